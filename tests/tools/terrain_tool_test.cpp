// trvtool map terrain and terrain check: painting a map file with the terrain brush.
#include <fstream>
#include <sstream>

#include "formats/map.h"
#include "tiled_fixture.h"
#include "tool_run.h"

using tooltest::Result;

namespace {

std::string DemoTerrain() {
    std::ifstream in(std::string(TRV_SRC_DIR) + "/demo/kado16/tiles.terrain");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TerrainTool : public tiledtest::ProjectTest {
protected:
    // LEVEL1.MAP of the fixture (8 x 6 stored cells) with all dirt (tile 2), and the
    // demo's grass over dirt beside it as the terrain of its tile set TILES.XAS.
    fmt::MapData m;
    void SetUp() override {
        ProjectTest::SetUp();
        m = tiledtest::Map(20);
        std::fill(m.tile.begin(), m.tile.end(), uint8_t(2));
        m.tile[m.Index(7, 0)] = 40;  // painted by hand
        WriteProject(16, m, tiledtest::Dat());
        WriteText("tiles.terrain", DemoTerrain());
    }
    fmt::MapData Saved(const std::string& name = "LEVEL1.MAP") {
        fmt::MapData s;
        std::string err;
        EXPECT_TRUE(fmt::ReadMap(Read(name), s, err)) << err;
        return s;
    }
};

TEST_F(TerrainTool, FillPaintsTheCellsAndTheirNeighbours) {
    Result r = Run({"map", "terrain", "LEVEL1.MAP", "--set", "ground", "--fill", "2", "1", "3", "2", "GRASS"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "LEVEL1.MAP: 20 cells changed (set GROUND)\n");  // 6 painted, 14 around
    const fmt::MapData s = Saved();
    // Demo tiles: 79/94 all grass, 80 + (ne 1, se 2, sw 4, nw 8) - 1 the mixes.
    for (int y = 1; y <= 2; y++)
        for (int x = 2; x <= 4; x++) EXPECT_TRUE(s.Tile(x, y) == 79 || s.Tile(x, y) == 94) << x << "," << y;
    const struct {
        int x, y, tile;
    } around[] = {
        {1, 0, 81},  // grass at its se corner
        {5, 0, 83},  // sw
        {1, 3, 80},  // ne
        {5, 3, 87},  // nw
        {3, 0, 85},  // the lower half
        {3, 3, 88},  // the upper half
        {1, 1, 80 + 3 - 1},  // the right half: ne + se
        {5, 2, 80 + 12 - 1}, // the left half: sw + nw
        {0, 0, 2},   // two away: dirt
        {7, 0, 40},  // by hand
    };
    for (const auto& c : around) EXPECT_EQ(s.Tile(c.x, c.y), c.tile) << c.x << "," << c.y;
    // Everything but the tiles as it was.
    fmt::MapData same = s;
    same.tile = m.tile;
    EXPECT_EQ(fmt::WriteMap(same), fmt::WriteMap(m));

    // Erased again, the painted cells are empty and the cells around keep their grass.
    r = Run({"map", "terrain", "LEVEL1.MAP", "--set", "GROUND", "--fill", "3", "1", "1", "1", "empty", "--out", "E.MAP"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Saved("E.MAP").Tile(3, 1), 0);
    EXPECT_EQ(Saved("E.MAP").Tile(2, 1), s.Tile(2, 1));
}

TEST_F(TerrainTool, RetileMendsTilesThatDoNotMatch) {
    // Two by two grass cells dropped into dirt by hand, no edges around them. A corner
    // takes the terrain most cells around it have; on a tie the set's first (GRASS).
    for (int y = 2; y <= 3; y++)
        for (int x = 2; x <= 3; x++) m.tile[m.Index(x, y)] = 79;
    Write("LEVEL1.MAP", fmt::WriteMap(m));
    Result r = Run({"map", "terrain", "LEVEL1.MAP", "--set", "GROUND", "--retile", "--region", "0", "0", "3", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "LEVEL1.MAP: 3 cells changed (set GROUND)\n");
    fmt::MapData s = Saved();
    EXPECT_EQ(s.Tile(2, 2), 86);  // grass but at nw, the block's outer corner
    EXPECT_EQ(s.Tile(2, 1), 81);  // grass at se
    EXPECT_EQ(s.Tile(1, 2), 81);
    EXPECT_EQ(s.Tile(1, 1), 2);   // the outer corner is dirt
    EXPECT_EQ(s.Tile(3, 3), 79);  // outside the region
    r = Run({"map", "terrain", "LEVEL1.MAP", "--set", "GROUND", "--retile"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "LEVEL1.MAP: 9 cells changed (set GROUND)\n");
    EXPECT_EQ(Saved().Tile(3, 3), 92);  // dirt at se only
    r = Run({"map", "terrain", "LEVEL1.MAP", "--set", "GROUND", "--retile"});
    EXPECT_EQ(r.out, "LEVEL1.MAP: 0 cells changed (set GROUND)\n");  // consistent now
}

TEST_F(TerrainTool, ClearMessages) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--set", "NOPE", "--retile"}, "tiles.terrain: no set \"NOPE\" (sets: GROUND)"},
        {{"--set", "GROUND", "--fill", "0", "0", "2", "2", "LAVA"},
         "set \"GROUND\" has no terrain \"LAVA\" (terrains: GRASS, DIRT, or empty)"},
        {{"--set", "GROUND", "--fill", "50", "0", "2", "2", "GRASS"}, "--fill: the rectangle lies outside the map"},
        {{"--set", "GROUND", "--fill", "0", "0", "0", "2", "GRASS"}, "--fill takes X Y W H"},
        {{"--set", "GROUND"}, "nothing to do"},
        {{"--retile"}, "--set NAME is needed"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> a = {"map", "terrain", "LEVEL1.MAP"};
        a.insert(a.end(), c.args.begin(), c.args.end());
        Result r = Run(a);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    WriteText("tiles.terrain", "set GROUND corner\nterrain GROUND GRASS\ntile GROUND 1 ne=GRAS\n");
    Result r = Run({"map", "terrain", "LEVEL1.MAP", "--set", "GROUND", "--retile"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tiles.terrain line 3: no terrain \"GRAS\" in set \"GROUND\""), std::string::npos) << r.err;
    r = Run({"terrain", "check", "tiles.terrain"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tiles.terrain line 3: "), std::string::npos) << r.err;
    std::filesystem::remove(P("tiles.terrain"));
    r = Run({"map", "terrain", "LEVEL1.MAP", "--set", "GROUND", "--retile"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no terrain file TILES.terrain for the tile set TILES.XAS"), std::string::npos) << r.err;
    EXPECT_EQ(Read("LEVEL1.MAP"), fmt::WriteMap(m));  // nothing written on a failure
}

TEST_F(TerrainTool, TheTerrainFileInTheLibrary) {
    std::filesystem::remove(P("tiles.terrain"));
    const std::string t = DemoTerrain();
    Write("GAME.DFP", tiledtest::Library({{"TILES.XAS", tiledtest::XasBytes(tiledtest::Tiles(16, 20))},
                                          {"TILES.TRN", fmt::Bytes(t.begin(), t.end())}}));
    Result r = Run({"map", "terrain", "LEVEL1.MAP", "--set", "GROUND", "--fill", "0", "0", "1", "1", "GRASS"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(Saved().Tile(0, 0), 2);
}

TEST_F(TerrainTool, CheckListsWhatASetLacks) {
    WriteText("t.terrain", "set S corner\nterrain S A\nterrain S B\nterrain S C\n"
                           "tile S 1 ne=A se=A sw=A nw=A\ntile S 2 ne=B se=B sw=B nw=B\n");
    Result r = Run({"terrain", "check", "t.terrain", "--limit", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "S: corner set, 3 terrains, 2 tiles, 79 combinations without a tile (the brush takes the nearest):\n"
              "  ne=A se=A sw=A nw=B\n"
              "  ne=A se=A sw=A nw=C\n"
              "  ... and 77 more\n"
              "  terrain C is on no tile\n");
    r = Run({"terrain", "check", "tiles.terrain"});
    EXPECT_EQ(r.out, "GROUND: corner set, 2 terrains, 17 tiles, every combination has a tile\n");
}

}  // namespace
