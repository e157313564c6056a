// Terrain files, the brush's choice of tiles, and Tiled's Wang sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "formats/terrain.h"
#include "formats/terrain_tiled.h"

using namespace fmt;

namespace {

// A corner set of A over B: all A (10, and its variant 11 three times as likely), all B
// (20), and B at one corner (30 ne, 31 se, 32 sw, 33 nw). The halves are missing, so
// the brush has to take the nearest there.
const char* kSmall =
    "# a small set\n"
    "set S corner tile=10\n"
    "terrain S A color=#00ff00 tile=10\n"
    "terrain S B color=#ff0000 tile=20\n"
    "tile S 10 ne=A se=A sw=A nw=A\n"
    "tile S 11 ne=A se=A sw=A nw=A probability=3\n"
    "tile S 20 ne=B se=B sw=B nw=B\n"
    "tile S 30 ne=B se=A sw=A nw=A\n"
    "tile S 31 ne=A se=B sw=A nw=A\n"
    "tile S 32 ne=A se=A sw=B nw=A\n"
    "tile S 33 ne=A se=A sw=A nw=B\n";

TerrainSet Small() {
    TerrainFile f;
    std::string err;
    EXPECT_TRUE(TerrainRead(kSmall, f, err)) << err;
    return f.sets.at(0);
}

struct Grid {
    int cols, rows;
    std::vector<uint8_t> t;
    Grid(int c, int r, uint8_t fill) : cols(c), rows(r), t(size_t(c * r), fill) {}
    uint8_t& at(int x, int y) { return t[size_t(y * cols + x)]; }
    void Apply(const std::vector<CellChange>& ch) {
        for (auto& c : ch) at(c.x, c.y) = c.tile;
    }
};

void Load(TerrainBrush& b, Grid& g) {
    b.Load(g.cols, g.rows, [&](int x, int y) { return g.at(x, y); });
}

bool IsA(uint8_t t) { return t == 10 || t == 11; }

}  // namespace

TEST(TerrainFile, ReadsAndWritesBack) {
    TerrainFile f;
    std::string err;
    const std::string text =
        "set \"Grass and Water\" mixed tile=4\n"
        "terrain \"Grass and Water\" \"Tall grass\" color=#8ab022 tile=0 probability=0.5\n"
        "terrain \"Grass and Water\" Water\n"
        "tile \"Grass and Water\" 4 n=\"Tall grass\" ne=Water sw=\"tall GRASS\" probability=0.25\n";
    ASSERT_TRUE(TerrainRead(text, f, err)) << err;
    ASSERT_EQ(f.sets.size(), 1u);
    const TerrainSet& s = f.sets[0];
    EXPECT_EQ(s.kind, TerrainKind::Mixed);
    EXPECT_EQ(s.tile, 4);
    ASSERT_EQ(s.terrains.size(), 2u);
    EXPECT_EQ(s.terrains[0].name, "Tall grass");
    EXPECT_EQ(s.terrains[0].probability, 0.5);
    ASSERT_EQ(s.tiles.size(), 1u);
    EXPECT_EQ(s.tiles[0].id, (WangId{1, 2, 0, 0, 0, 1, 0, 0}));  // names ignore case
    EXPECT_EQ(s.tiles[0].probability, 0.25);
    // Written and read again: the same sets.
    TerrainFile g;
    ASSERT_TRUE(TerrainRead(TerrainWrite(f), g, err)) << err << "\n" << TerrainWrite(f);
    EXPECT_EQ(TerrainWrite(g), TerrainWrite(f));
    EXPECT_NE(TerrainWrite(f).find("\"Tall grass\""), std::string::npos);
}

TEST(TerrainFile, BadLinesNameTheirLine) {
    const std::string head = "set S corner\nterrain S A\n";
    const struct {
        std::string line, message;
    } cases[] = {
        {"tile S 300 ne=A", "line 3: \"300\": a tile number 0..255 expected"},
        {"tile S 5 n=A", "line 3: position n is not used by the corner set \"S\""},
        {"tile S 5 ne=C", "line 3: no terrain \"C\" in set \"S\""},
        {"tile T 5 ne=A", "line 3: no set \"T\""},
        {"tile S 5 up=A", "line 3: unknown position up="},
        {"tile S 5 ne=A probability=-1", "line 3: probability=-1"},
        {"tile S 5 ne=A\ntile S 5 ne=A", "line 4: tile 5 is already in set \"S\" (line 3)"},
        {"set S edge", "line 3: set \"S\" is given twice"},
        {"set U diagonal", "line 3: \"diagonal\": corner, edge or mixed expected"},
        {"terrain S A", "line 3: terrain \"A\" is given twice"},
        {"terrain S B color=green", "line 3: color=green: #rrggbb expected"},
        {"terrain S \"B", "line 3: a text in double quotes is not closed"},
        {"paint S 1", "line 3: \"paint\": set, terrain or tile expected"},
        {"tile S ne=A 5", "line 3: \"5\" after the options"},
    };
    for (const auto& c : cases) {
        TerrainFile f;
        std::string err;
        EXPECT_FALSE(TerrainRead(head + c.line + "\n", f, err)) << c.line;
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << c.line << " -> " << err;
    }
}

TEST(TerrainFile, NamesOfTheFileBesideTheTileSet) {
    EXPECT_EQ(TerrainFileName("TILES.XAS"), "TILES.terrain");
    EXPECT_EQ(TerrainFileName("art\\CAVE.XAS"), "art\\CAVE.terrain");
    EXPECT_EQ(TerrainLibraryNames("TILES.XAS"), (std::vector<std::string>{"TILES.TRN"}));  // 13 characters do not fit
    EXPECT_EQ(TerrainLibraryNames("T.XAS"), (std::vector<std::string>{"T.terrain", "T.TRN"}));
}

TEST(TerrainFile, CheckListsTheMissingCombinations) {
    uint64_t total = 0;
    const auto missing = TerrainMissing(Small(), 100, total);
    // 16 combinations of two terrains, 6 with a tile.
    EXPECT_EQ(total, 10u);
    ASSERT_EQ(missing.size(), 10u);
    EXPECT_EQ(WangText(Small(), missing[0]), "ne=A se=A sw=B nw=B");
    EXPECT_EQ(TerrainMissing(Small(), 3, total).size(), 3u);
    EXPECT_EQ(total, 10u);
}

// ---- matching ---------------------------------------------------------------------------

TEST(TerrainBrush, ExactThenNearest) {
    TerrainBrush b(Small());
    Grid g(5, 5, 10);
    Load(b, g);
    std::vector<CellChange> ch;
    b.Paint({{2, 2}}, 2, ch);
    g.Apply(ch);
    EXPECT_EQ(g.at(2, 2), 20);
    // The diagonal neighbours have B at one corner: exact.
    EXPECT_EQ(g.at(1, 1), 31);
    EXPECT_EQ(g.at(3, 1), 32);
    EXPECT_EQ(g.at(1, 3), 30);
    EXPECT_EQ(g.at(3, 3), 33);
    // The side neighbours want two B corners, which no tile has: one of the tiles that
    // differ at one corner (not all B, which differs at two).
    const std::set<uint8_t> left{30, 31};
    EXPECT_TRUE(left.count(g.at(1, 2))) << int(g.at(1, 2));
    const TerrainWhy why = b.Why(1, 2);
    EXPECT_EQ(why.kind, TerrainWhy::Nearest);
    EXPECT_EQ(why.differing, 1);
    EXPECT_EQ(b.Why(1, 1).kind, TerrainWhy::Exact);
    // Cells two away keep their tiles.
    EXPECT_EQ(g.at(0, 0), 10);
    EXPECT_EQ(g.at(4, 2), 10);
    EXPECT_EQ(b.Explain(2, 2), "B");
    EXPECT_EQ(b.Explain(1, 1), "A/B CORNER");
    EXPECT_EQ(b.Explain(1, 2), "A/B CORNER, NEAREST 1 OFF");
}

TEST(TerrainBrush, VariantsByProbabilityAndTheSameEveryTime) {
    Grid g(40, 30, 20), h(40, 30, 20);
    std::vector<std::pair<int, int>> all;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++) all.push_back({x, y});
    TerrainBrush b(Small()), c(Small());
    Load(b, g);
    Load(c, h);
    std::vector<CellChange> ch, ch2;
    b.Paint(all, 1, ch);
    c.Paint(all, 1, ch2);
    g.Apply(ch);
    h.Apply(ch2);
    EXPECT_EQ(g.t, h.t);  // the same painting gives the same map
    int ten = 0, eleven = 0;
    for (uint8_t t : g.t) {
        ASSERT_TRUE(IsA(t)) << int(t);
        (t == 10 ? ten : eleven)++;
    }
    // 1 : 3 over 1200 cells.
    EXPECT_GT(eleven, 2 * ten);
    EXPECT_LT(eleven, 4 * ten);
    EXPECT_EQ(b.Why(5, 5).variants, 2);
    EXPECT_EQ(b.Explain(5, 5), "A, 2 VARIANTS");
    // Painting A again over A keeps the variants that are there.
    ch.clear();
    b.Paint(all, 1, ch);
    EXPECT_TRUE(ch.empty());
    // A probability of 0 is never chosen.
    TerrainSet s = Small();
    s.tiles[1].probability = 0;
    TerrainBrush z(s);
    Grid k(10, 10, 20);
    Load(z, k);
    ch.clear();
    z.Paint(all, 1, ch);
    k.Apply(ch);
    for (uint8_t t : k.t) EXPECT_EQ(t, 10);
}

TEST(TerrainBrush, MapEdgesAndTheOutside) {
    // The outside of the map has no terrain: a border cell is judged by the cells inside.
    TerrainBrush b(Small());
    Grid g(3, 2, 20);
    Load(b, g);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) EXPECT_EQ(b.Why(x, y).kind, TerrainWhy::Exact) << x << "," << y;
    std::vector<CellChange> ch;
    b.Retile(0, 0, 3, 2, ch);
    EXPECT_TRUE(ch.empty());
    // Painting the corner cell touches only cells inside the map.
    b.Paint({{0, 0}, {-1, 0}, {5, 5}}, 1, ch);
    g.Apply(ch);
    for (const auto& c : ch) EXPECT_TRUE(c.x >= 0 && c.y >= 0 && c.x < 3 && c.y < 2);
    EXPECT_TRUE(IsA(g.at(0, 0)));
    EXPECT_NE(g.at(1, 0), 20);  // shares two corners with the painted cell
    // Shares one: no tile has B with one A corner, and all B is the nearest.
    EXPECT_EQ(g.at(1, 1), 20);
    EXPECT_EQ(b.Why(1, 1).kind, TerrainWhy::Nearest);
    EXPECT_EQ(g.at(2, 0), 20);
}

TEST(TerrainBrush, NoTerrainAndTilesByHand) {
    // 99 has no terrain (painted by hand); 0 is the empty cell.
    TerrainBrush b(Small());
    Grid g(3, 3, 10);
    g.at(1, 0) = 99;
    g.at(0, 1) = 0;
    Load(b, g);
    EXPECT_EQ(b.Why(1, 0).kind, TerrainWhy::ByHand);
    EXPECT_EQ(b.Why(0, 1).kind, TerrainWhy::NoTerrain);
    EXPECT_EQ(b.Explain(1, 0), "TILE 99 BY HAND");
    std::vector<CellChange> ch;
    b.Paint({{1, 1}}, 2, ch);
    g.Apply(ch);
    EXPECT_EQ(g.at(1, 1), 20);
    EXPECT_EQ(g.at(1, 0), 99);  // stays as painted
    EXPECT_EQ(g.at(0, 1), 0);
    EXPECT_EQ(g.at(0, 0), 31);
    // Painted over, the hand tile takes the terrain.
    ch.clear();
    b.Paint({{1, 0}}, 2, ch);
    g.Apply(ch);
    EXPECT_EQ(g.at(1, 0), 20);
    // Erasing gives the empty cell, and the neighbours keep what they have where the
    // erased cell no longer says anything.
    ch.clear();
    b.Paint({{1, 1}}, 0, ch);
    g.Apply(ch);
    EXPECT_EQ(g.at(1, 1), 0);
    EXPECT_EQ(g.at(1, 0), 20);
}

TEST(TerrainBrush, EmptyAsATerrainOfTheSet) {
    // A wall set with ends: W next to nothing. Painting on an empty map gives the ends.
    TerrainFile f;
    std::string err;
    ASSERT_TRUE(TerrainRead("set WALLS edge\nterrain WALLS W\n"
                            "tile WALLS 1 n=W e=W s=W w=W\n"
                            "tile WALLS 2 e=W w=W\n"
                            "tile WALLS 3 w=W\n"
                            "tile WALLS 4 e=W\n",
                            f, err))
        << err;
    TerrainBrush b(f.sets[0]);
    Grid g(6, 3, 0);
    Load(b, g);
    std::vector<CellChange> ch;
    b.Paint({{2, 1}, {3, 1}}, 1, ch);
    g.Apply(ch);
    EXPECT_EQ(g.at(1, 1), 4);  // the end on the left
    EXPECT_EQ(g.at(4, 1), 3);  // and on the right
    EXPECT_EQ(g.at(2, 1), 1);
    // Above: wants a wall below it, which no tile has; the empty cell is the nearest.
    EXPECT_EQ(g.at(2, 0), 0);
    ch.clear();
    // A wall at the map's border: nothing outside to end it on, nothing changed there.
    b.Paint({{0, 2}}, 1, ch);
    g.Apply(ch);
    for (const auto& c : ch) EXPECT_TRUE(c.x >= 0 && c.y >= 0 && c.x < 6 && c.y < 3);
    EXPECT_EQ(g.at(0, 2), 1);
    EXPECT_EQ(g.at(1, 2), 3);
}

TEST(TerrainBrush, FillRegionTakesVariantsAlong) {
    TerrainBrush b(Small());
    Grid g(4, 1, 10);
    g.at(1, 0) = 11;
    g.at(2, 0) = 20;
    Load(b, g);
    const auto r = b.FillRegion(0, 0);
    using Cells = std::set<std::pair<int, int>>;
    EXPECT_EQ(Cells(r.begin(), r.end()), (Cells{{0, 0}, {1, 0}}));
    EXPECT_EQ(b.FillRegion(3, 0).size(), 1u);
    EXPECT_TRUE(b.FillRegion(4, 0).empty());
}

// ---- Tiled's Wang sets ----------------------------------------------------------------

namespace {
const char* kTsx = R"(<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="t" tilewidth="16" tileheight="16" tilecount="256" columns="16">
 <image source="t.png" width="256" height="256"/>
 <tile id="11" probability="3"/>
 <wangsets>
  <wangset name="S" type="corner" tile="10">
   <properties>
    <property name="note" value="x"/>
   </properties>
   <wangcolor name="A" color="#00ff00" tile="10" probability="1"/>
   <wangcolor name="B" color="#ff0000" tile="20" probability="1"/>
   <wangtile tileid="10" wangid="0,1,0,1,0,1,0,1"/>
   <wangtile tileid="11" wangid="0,1,0,1,0,1,0,1"/>
   <wangtile tileid="20" wangid="0,2,0,2,0,2,0,2"/>
   <wangtile tileid="300" wangid="0,2,0,2,0,2,0,2"/>
  </wangset>
 </wangsets>
</tileset>
)";
}

TEST(TerrainTiled, ImportsWangSetsAndNamesWhatIsLeftOut) {
    WangTileset ts;
    std::string err;
    ASSERT_TRUE(ReadTiledTileset(kTsx, "t.tsx", ts, err)) << err;
    std::vector<std::string> warn;
    const TerrainFile f = TerrainFromTiled(ts, "t.tsx", [](int id) { return id; }, warn);
    ASSERT_EQ(f.sets.size(), 1u);
    const TerrainSet& s = f.sets[0];
    EXPECT_EQ(s.tile, 10);
    ASSERT_EQ(s.tiles.size(), 3u);
    EXPECT_EQ(s.tiles[1].probability, 3);
    EXPECT_EQ(s.tiles[2].id, (WangId{0, 2, 0, 2, 0, 2, 0, 2}));
    ASSERT_EQ(warn.size(), 2u);
    EXPECT_EQ(warn[0], "t.tsx line 7: <properties> in <wangset> left out");
    EXPECT_EQ(warn[1], "t.tsx line 15: tile 300 of Wang set \"S\" is not in the Kado tile set: left out");
}

TEST(TerrainTiled, ExportThenImportGivesTheSetsBack) {
    TerrainFile small;
    std::string err;
    ASSERT_TRUE(TerrainRead(kSmall, small, err));
    std::string tsx;
    std::vector<std::string> warn;
    ASSERT_TRUE(TsxWithTerrain(kTsx, "t.tsx", small, [](int t) { return t; }, tsx, warn, err)) << err;
    EXPECT_TRUE(warn.empty());
    EXPECT_EQ(tsx.find("tileid=\"300\""), std::string::npos);  // the old Wang sets are replaced
    EXPECT_NE(tsx.find("<image source=\"t.png\""), std::string::npos);
    WangTileset ts;
    ASSERT_TRUE(ReadTiledTileset(tsx, "t.tsx", ts, err)) << err;
    const TerrainFile back = TerrainFromTiled(ts, "t.tsx", [](int id) { return id; }, warn);
    EXPECT_TRUE(warn.empty()) << warn[0];
    EXPECT_EQ(TerrainWrite(back), TerrainWrite(small));
}

TEST(TerrainTiled, SetsOfTwoTileSetsInOneFile) {
    TerrainFile a, b;
    std::string err;
    ASSERT_TRUE(TerrainRead(kSmall, a, err));
    ASSERT_TRUE(TerrainRead(kSmall, b, err));
    std::vector<std::string> warn;
    TerrainMerge(a, b, warn);
    ASSERT_EQ(a.sets.size(), 2u);
    EXPECT_EQ(a.sets[1].name, "S 2");
    EXPECT_EQ(warn, (std::vector<std::string>{"terrain set \"S\" is called \"S 2\" here"}));
    TerrainFile back;
    EXPECT_TRUE(TerrainRead(TerrainWrite(a), back, err)) << err;
}

TEST(TerrainTiled, JsonTileSets) {
    const std::string tsj = R"({"type":"tileset","name":"t","tilecount":64,
      "tiles":[{"id":3,"probability":0.5}],
      "wangsets":[{"name":"E","type":"edge","tile":-1,"class":"x",
        "colors":[{"name":"Road","color":"#777777","tile":-1,"probability":1}],
        "wangtiles":[{"tileid":3,"wangid":[1,0,1,0,1,0,1,0]},{"tileid":4,"wangid":[1,1,0,0,0,0,0,0]}]}]})";
    WangTileset ts;
    std::string err;
    ASSERT_TRUE(ReadTiledTileset(tsj, "t.tsj", ts, err)) << err;
    std::vector<std::string> warn;
    const TerrainFile f = TerrainFromTiled(ts, "t.tsj", [](int id) { return id + 1; }, warn);
    ASSERT_EQ(f.sets.size(), 1u);
    EXPECT_EQ(f.sets[0].kind, TerrainKind::Edge);
    ASSERT_EQ(f.sets[0].tiles.size(), 2u);
    EXPECT_EQ(f.sets[0].tiles[0].tile, 4);
    EXPECT_EQ(f.sets[0].tiles[0].probability, 0.5);
    ASSERT_EQ(warn.size(), 2u);
    EXPECT_EQ(warn[0], "t.tsj: wangsets[0]: member \"class\" left out");
    EXPECT_NE(warn[1].find("wangsets[0].wangtiles[1]: tile 4: the ne position is not used by edge sets"), std::string::npos)
        << warn[1];
    EXPECT_FALSE(ReadTiledTileset("{\"wangsets\": [", "t.tsj", ts, err));
    EXPECT_EQ(err.rfind("t.tsj: ", 0), 0u);
}

TEST(TerrainTiled, RefusesWhatItCannotRead) {
    WangTileset ts;
    std::string err;
    EXPECT_FALSE(ReadTiledTileset("<tileset>\n<wangsets>\n<wangset name=\"x\" type=\"corner\">\n"
                                  "<wangtile tileid=\"1\" wangid=\"0x10101010\"/></wangset></wangsets></tileset>",
                                  "old.tsx", ts, err));
    EXPECT_EQ(err.rfind("old.tsx line 4: wang id 0x10101010 is in the form of Tiled before 1.5", 0), 0u) << err;
    EXPECT_FALSE(ReadTiledTileset("<map/>", "m.tmx", ts, err));
    EXPECT_FALSE(ReadTiledTileset("<tileset><tile id=\"1\"></tileset>", "bad.tsx", ts, err));
    EXPECT_EQ(err.rfind("bad.tsx line 1: ", 0), 0u) << err;
}

TEST(TerrainTiled, ATileSetOfTiledsOwnExamples) {
    const std::string path = "/usr/share/doc/tiled/examples/desert.tsx";
    std::ifstream in(path);
    if (!in) GTEST_SKIP() << path << " not installed (Debian package tiled)";
    std::stringstream text;
    text << in.rdbuf();
    WangTileset ts;
    std::string err;
    ASSERT_TRUE(ReadTiledTileset(text.str(), "desert.tsx", ts, err)) << err;
    std::vector<std::string> warn;
    const TerrainFile f = TerrainFromTiled(ts, "desert.tsx", [](int id) { return id; }, warn);
    EXPECT_TRUE(warn.empty());
    ASSERT_EQ(f.sets.size(), 1u);
    EXPECT_EQ(f.sets[0].terrains.size(), 4u);
    EXPECT_EQ(f.sets[0].tiles.size(), 48u);
    // Painted with its terrain 3 in the middle of terrain 1, the map has its tiles.
    TerrainBrush b(f.sets[0]);
    Grid g(5, 5, 29);  // all Desert
    Load(b, g);
    std::vector<CellChange> ch;
    b.Paint({{2, 2}}, 3, ch);
    g.Apply(ch);
    EXPECT_EQ(g.at(2, 2), 33);  // all Cobblestone
    EXPECT_EQ(g.at(1, 1), 24);  // 0,1,0,3,0,1,0,1: Cobblestone at the bottom right
    EXPECT_EQ(g.at(2, 1), 25);  // the lower half
}
