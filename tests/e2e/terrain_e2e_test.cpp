// The terrain brush and the brushes around it in both editors, headless: terrain strokes,
// rectangles, fills and erasing as single undo steps, the row of terrains, a terrain file
// that cannot be read, the random brush, flipped stamps and stamps' empty cells. Checked
// on the saved maps.
#include <fstream>
#include <set>
#include <sstream>

#include "editor_harness.h"
#include "formats/map.h"

namespace e2e {
namespace {

using Cell = std::pair<int, int>;

bool Grass(int t) { return t == 79 || t == 94; }

class Terrain : public ::testing::TestWithParam<int> {
protected:
    int ts() const { return GetParam(); }
    int at(int c) const { return c * ts() + ts() / 2; }
    Script& To(Script& s, int x, int y) { return s.mouse(at(x), at(y)); }

    // GAME.MAP: 30 x 20 cells of dirt (tile 2), tile 40 at (8, 5) painted by hand, with
    // the demo's terrain file beside the tile set.
    static void MakeProject(Project& p, const std::string& terrain = "") {
        MakeMap(p, 30, 20, [](int x, int y) {
            return std::pair<int, int>{x == 8 && y == 5 ? 40 : 2, x == 3 && y == 3 ? 7 : 0};
        });
        std::ifstream in(std::string(TRV_SRC_DIR) + "/demo/kado16/tiles.terrain");
        std::stringstream t;
        t << in.rdbuf();
        WriteBytes(p / "tiles.terrain", terrain.empty() ? t.str() : terrain);
    }
    static Script& Save(Script& s, const std::string& name) { return s.saveAs(name, 0); }
    static Script& Ctrl(Script& s, const std::string& k) { return s.line("keydown Ctrl").key(k).line("keyup Ctrl").wait(2); }
    static Script& Undo(Script& s) { return Ctrl(s, "Z"); }
    static fmt::MapData Saved(Project& p, const std::string& name) {
        fmt::MapData m;
        std::string err;
        EXPECT_TRUE(fmt::ReadMap(ReadBytes(p / (name + ".map")), m, err)) << name << ": " << err;
        return m;
    }
    static std::set<Cell> NotDirt(const fmt::MapData& m) {
        std::set<Cell> out;
        for (int y = 0; y <= m.height; y++)
            for (int x = 0; x <= m.width; x++)
                if (m.Tile(x, y) != 2 && !(x == 8 && y == 5)) out.insert({x, y});
        return out;
    }
    Script& Drag(Script& s, const char* button, Cell from, Cell to) {
        To(s, from.first, from.second).line(std::string("press ") + button).wait(2);
        To(s, to.first, to.second).wait(2).line(std::string("release ") + button).wait(3);
        return s;
    }
    RunResult Run(Project& p, Script& s) {
        RunResult r = p.Run(s.str());
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        return r;
    }
};

TEST_P(Terrain, AStrokePaintsTheTerrainAndTheEdgesAroundAsOneStep) {
    Project p(ts());
    MakeProject(p);
    Script s;
    s.start();
    s.key("T");  // GRASS, the first terrain
    Drag(s, "left", {2, 2}, {6, 2});
    Save(s, "EDIT");
    Undo(s);
    Save(s, "UNDO");
    Run(p, s);
    const fmt::MapData m = Saved(p, "EDIT");
    for (int x = 2; x <= 6; x++) EXPECT_TRUE(Grass(m.Tile(x, 2))) << x;
    // The cells around: grass at the corners they share with the stroke.
    EXPECT_EQ(m.Tile(1, 1), 81);  // se
    EXPECT_EQ(m.Tile(4, 1), 85);  // se, sw
    EXPECT_EQ(m.Tile(7, 3), 87);  // nw
    EXPECT_EQ(m.Tile(1, 2), 82);  // ne, se
    EXPECT_EQ(NotDirt(m).size(), 5u + 7 + 7 + 2);
    EXPECT_EQ(m.Block(3, 3), 7) << "block types stay";
    EXPECT_TRUE(NotDirt(Saved(p, "UNDO")).empty()) << "the whole stroke was one step";
}

TEST_P(Terrain, RectangleFillAndErasing) {
    Project p(ts());
    MakeProject(p);
    Script s;
    s.start();
    s.key("T");
    s.line("keydown Shift").wait(2);
    Drag(s, "left", {2, 2}, {4, 3});  // a rectangle of grass
    s.line("keyup Shift").wait(2);
    Save(s, "RECT");
    // Right button in terrain mode erases: the cell becomes empty, the grass around stays.
    // (The save's Esc put the tiles back as the brush: T again.)
    s.key("T");
    To(s, 3, 2).line("press right").wait(3).line("release right").wait(3);
    Save(s, "ERASE");
    // DIRT; Ctrl+click on the grass fills it with dirt.
    s.key("T").key("T");
    To(s, 2, 2).line("keydown Ctrl").wait(2).line("press left").wait(3).line("release left").wait(3);
    s.line("keyup Ctrl").wait(2);
    Save(s, "FILL");
    Run(p, s);
    const fmt::MapData r = Saved(p, "RECT");
    for (int y = 2; y <= 3; y++)
        for (int x = 2; x <= 4; x++) EXPECT_TRUE(Grass(r.Tile(x, y))) << x << "," << y;
    EXPECT_EQ(NotDirt(r).size(), 6u + 14);
    const fmt::MapData e = Saved(p, "ERASE");
    EXPECT_EQ(e.Tile(3, 2), 0);
    EXPECT_TRUE(Grass(e.Tile(2, 2)));
    EXPECT_EQ(e.Tile(3, 1), r.Tile(3, 1));
    // The fill covers the grass cells around the empty one, and the edges follow.
    const fmt::MapData f = Saved(p, "FILL");
    EXPECT_EQ(f.Tile(2, 2), 2);
    EXPECT_EQ(f.Tile(4, 3), 2);
    EXPECT_EQ(f.Tile(3, 2), 0) << "the empty cell bounds the fill";
    EXPECT_EQ(f.Tile(1, 1), 2);
}

TEST_P(Terrain, TheRowOfTerrainsBesideTheTilePanel) {
    Project p(ts());
    MakeProject(p);
    Script s;
    s.start();
    s.key("F1");
    // GRASS, DIRT, EMPTY left of the panel at the top: DIRT is the middle one.
    const int left = 288 - 3 * ts();
    s.click(left + ts() + ts() / 2, ts() / 2);
    s.key("F1");
    // Painting dirt on dirt changes nothing; on the hand-painted tile it paints dirt.
    To(s, 8, 5).line("press left").wait(3).line("release left").wait(3);
    s.key("F1");
    s.click(left + ts() / 2, ts() / 2);  // GRASS
    s.key("F1");
    To(s, 5, 2).line("press left").wait(3).line("release left").wait(3);
    Save(s, "EDIT");
    Run(p, s);
    const fmt::MapData m = Saved(p, "EDIT");
    EXPECT_EQ(m.Tile(8, 5), 2);
    EXPECT_TRUE(Grass(m.Tile(5, 2)));
    EXPECT_EQ(m.Tile(4, 1), 81);
}

TEST_P(Terrain, AFileThatCannotBeReadIsToldAndTheTilesStillPaint) {
    Project p(ts());
    MakeProject(p, "set GROUND corner\nterrain GROUND GRASS\ntile GROUND 1 ne=GRAS\n");
    Script s;
    s.wait(400).snap("message.png");  // past the start picture; the box shows no frames
    s.click(160, 100).wait(3);
    s.key("T");                  // no terrain: T does nothing
    To(s, 5, 5).line("press left").wait(3).line("release left").wait(3);
    Save(s, "EDIT");
    Run(p, s);
    const fmt::MapData m = Saved(p, "EDIT");
    EXPECT_EQ(m.Tile(5, 5), 1) << "the current tile, painted as always";
    EXPECT_EQ(m.Tile(4, 4), 2);
    EXPECT_EQ(m.Tile(10, 6), 2) << "the click that closed the box painted nothing";
    EXPECT_EQ(m.Tile(1, 1), 2);
    // The box over the map: its light grey title bar across the middle of the screen.
    const fmt::IndexedImage box = p.Snap("message.png");
    EXPECT_TRUE(RowIs(box, 70, 100, 220, NearestGrey(box, 63)));
    EXPECT_TRUE(RowIs(box, 79, 100, 220, NearestGrey(box, 43)));
}

TEST_P(Terrain, ARandomBrushOfTilesCtrlClickedInThePanel) {
    Project p(ts());
    MakeProject(p);
    Script s;
    s.start();
    s.key("F1");
    s.click(295, at(4));  // tile 4
    s.line("keydown Ctrl").wait(2);
    s.click(295, at(5));  // tiles 4 and 5
    s.line("keyup Ctrl").wait(2);
    s.key("F1");
    s.line("keydown Shift").wait(2);
    Drag(s, "left", {1, 1}, {8, 5});
    s.line("keyup Shift").wait(2);
    Save(s, "EDIT");
    // A plain click in the panel makes the brush one tile again.
    s.key("F1").click(295, at(4)).key("F1");
    To(s, 8, 0).line("press left").wait(3).line("release left").wait(3);
    Save(s, "ONE");
    Run(p, s);
    const fmt::MapData m = Saved(p, "EDIT");
    int four = 0, five = 0;
    for (int y = 1; y <= 5; y++)
        for (int x = 1; x <= 8; x++) {
            ASSERT_TRUE(m.Tile(x, y) == 4 || m.Tile(x, y) == 5) << x << "," << y;
            (m.Tile(x, y) == 4 ? four : five)++;
        }
    EXPECT_GT(four, 10);  // of 48
    EXPECT_GT(five, 10);
    EXPECT_EQ(Saved(p, "ONE").Tile(8, 0), 4);
}

TEST_P(Terrain, StampsFlipWithXAndYAndLeaveTheirEmptyCellsOut) {
    Project p(ts());
    MakeProject(p);
    Script s;
    s.start();
    // Cells (1,1)=4, (2,1)=5, (1,2)=0, (2,2)=6 painted first with the panel's tiles.
    auto paint = [&](int tile, int x, int y) {
        s.key("F1").click(295, at(tile)).key("F1");
        To(s, x, y).line("press left").wait(3).line("release left").wait(3);
    };
    paint(4, 1, 1);
    paint(5, 2, 1);
    paint(0, 1, 2);
    paint(3, 2, 2);
    To(s, 1, 1).line("keydown Ctrl").wait(2).line("press right").wait(3);
    To(s, 2, 2).wait(3).line("release right").line("keyup Ctrl").wait(3);
    s.key("X");  // mirrored left to right: 5 4 / 3 0
    To(s, 4, 3).line("press left").wait(3).line("release left").wait(3);
    s.key("Y");  // and top to bottom: 3 0 / 5 4
    To(s, 7, 3).line("press left").wait(3).line("release left").wait(3);
    Save(s, "EDIT");
    Run(p, s);
    const fmt::MapData m = Saved(p, "EDIT");
    EXPECT_EQ(m.Tile(4, 3), 5);
    EXPECT_EQ(m.Tile(5, 3), 4);
    EXPECT_EQ(m.Tile(4, 4), 3);
    EXPECT_EQ(m.Tile(5, 4), 2) << "the stamp's empty cell keeps what is under it";
    EXPECT_EQ(m.Tile(7, 3), 3);
    EXPECT_EQ(m.Tile(8, 3), 2);
    EXPECT_EQ(m.Tile(7, 4), 5);
    EXPECT_EQ(m.Tile(8, 4), 4);
}

INSTANTIATE_TEST_SUITE_P(Both, Terrain, ::testing::Values(16, 32), [](const auto& info) {
    return "kado" + std::to_string(info.param);
});

}  // namespace
}  // namespace e2e
