// The designer's tools in both editors, headless: strokes, rectangles, fill, stamps,
// the overview, the wheel and the middle-button pan, the grid and overlay switches, the
// status-line labels and the keys of the question boxes. Checked on saved maps and snaps.
#include <functional>
#include <set>

#include "editor_harness.h"
#include "formats/map.h"

namespace e2e {
namespace {

using Cell = std::pair<int, int>;

class Tools : public ::testing::TestWithParam<int> {
protected:
    int ts() const { return GetParam(); }
    // The screen pixel in the middle of cell (x, y) while the view is at the map's corner.
    int at(int c) const { return c * ts() + ts() / 2; }
    Script& To(Script& s, int x, int y) { return s.mouse(at(x), at(y)); }

    // From the edit loop: SAVE MAP under a new name, the title kept, message closed.
    static Script& Save(Script& s, const std::string& name) { return s.saveAs(name, 0); }
    static Script& Undo(Script& s) { return s.line("keydown Ctrl").key("Z").line("keyup Ctrl").wait(2); }
    // The edit saved as EDIT, then one Ctrl+Z saved as UNDO.
    static Script& SaveEditAndUndo(Script& s) { return Save(Undo(Save(s, "EDIT")), "UNDO"); }
    static Script& Ctrl(Script& s, const std::string& k) { return s.line("keydown Ctrl").key(k).line("keyup Ctrl").wait(2); }
    static fmt::MapData Saved(Project& p, const std::string& name) {
        fmt::MapData m;
        std::string err;
        EXPECT_TRUE(fmt::ReadMap(ReadBytes(p / (name + ".map")), m, err)) << name << ": " << err;
        return m;
    }
    // The cells whose tile or block type differ between two maps of one size.
    static std::set<Cell> Changed(const fmt::MapData& a, const fmt::MapData& b) {
        std::set<Cell> out;
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        if (a.width != b.width || a.height != b.height) return out;
        for (int y = 0; y <= a.height; y++)
            for (int x = 0; x <= a.width; x++)
                if (a.Tile(x, y) != b.Tile(x, y) || a.Block(x, y) != b.Block(x, y)) out.insert({x, y});
        return out;
    }
    // The stored cells whose tile is not `tile`.
    static std::set<Cell> CellsNot(const fmt::MapData& m, int tile) {
        std::set<Cell> out;
        for (int y = 0; y <= m.height; y++)
            for (int x = 0; x <= m.width; x++)
                if (m.Tile(x, y) != tile) out.insert({x, y});
        return out;
    }
    // The event lines' corner of a snap.
    static std::vector<uint8_t> EventRows(const fmt::IndexedImage& img) {
        std::vector<uint8_t> v;
        for (int y = 7; y < 14; y++)
            for (int x = 5; x < 260; x++) v.push_back(Px(img, x, y));
        return v;
    }
    RunResult Run(Project& p, Script& s) {
        RunResult r = p.Run(s.str());
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        return r;
    }
};

auto Plain(int t) {
    return [t](int, int) { return std::pair<int, int>(t, 0); };
}

TEST_P(Tools, AFastDragPaintsEveryCellOnItsWayAndIsOneUndoStep) {
    Project p(ts());
    MakeMap(p, 40, 30, Plain(2));
    const int n = ts() == 16 ? 8 : 4;  // cells of the diagonal, within the screen
    Script s;
    s.start();
    Save(s, "BASE");
    // One frame's move each: a diagonal, a steep line back up, a straight row.
    To(s, 1, 1).line("press left").wait(3);
    To(s, 1 + n, 1 + n).wait(3);
    To(s, 1 + n + 3, 1).wait(3);
    To(s, 1, 0).wait(3).line("release left").wait(3);
    SaveEditAndUndo(s);
    Run(p, s);
    fmt::MapData base = Saved(p, "BASE"), edit = Saved(p, "EDIT"), undo = Saved(p, "UNDO");
    std::set<Cell> painted = Changed(base, edit);
    for (const Cell& c : painted) EXPECT_EQ(edit.Tile(c.first, c.second), 1) << c.first << "," << c.second;
    // The diagonal: exactly its cells.
    for (int i = 0; i <= n; i++) EXPECT_TRUE(painted.count({1 + i, 1 + i})) << "diagonal cell " << i;
    // The steep line from (1+n, 1+n) to (4+n, 1): one cell on each row, each next to the last.
    int lastX = 1 + n;
    for (int y = n; y >= 1; y--) {
        int found = 0, fx = -1;
        for (int x = 1 + n; x <= 4 + n; x++)
            if (painted.count({x, y}) && !(y == 1 && x < 4 + n)) {
                found++;
                fx = x;
            }
        EXPECT_EQ(found, 1) << "row " << y;
        EXPECT_LE(std::abs(fx - lastX), 1) << "row " << y;
        lastX = fx;
    }
    // The row from (4+n, 1) to (1, 0): every column between.
    for (int x = 1; x <= 4 + n; x++)
        EXPECT_TRUE(painted.count({x, 0}) || painted.count({x, 1})) << "column " << x;
    EXPECT_LE(painted.size(), size_t(n + 1 + n + 4 + n + 4)) << "nothing beside the lines";
    EXPECT_TRUE(Changed(base, undo).empty()) << "one Ctrl+Z undoes the whole stroke";
}

TEST_P(Tools, ShiftDragsARectangleShownInWhiteAndFilledOnRelease) {
    Project p(ts());
    MakeMap(p, 40, 30, Plain(2));
    Script s;
    s.start();
    Save(s, "BASE");
    To(s, 2, 1).line("keydown Shift").wait(2).line("press left").wait(3).line("keyup Shift").wait(2);
    To(s, 5, 3).wait(3).snap("held.png").line("release left").wait(3);
    SaveEditAndUndo(s);
    Run(p, s);
    fmt::MapData base = Saved(p, "BASE"), edit = Saved(p, "EDIT");
    std::set<Cell> want;
    for (int y = 1; y <= 3; y++)
        for (int x = 2; x <= 5; x++) want.insert({x, y});
    EXPECT_EQ(Changed(base, edit), want);
    for (const Cell& c : want) EXPECT_EQ(edit.Tile(c.first, c.second), 1);
    EXPECT_TRUE(Changed(base, Saved(p, "UNDO")).empty());
    // While held, the outline: rows 1*ts and 4*ts-1, columns 2*ts and 6*ts-1.
    fmt::IndexedImage img = p.Snap("held.png");
    int white = NearestGrey(img, 63);
    const int t = ts();
    EXPECT_TRUE(RowIs(img, t, 2 * t, 6 * t, white));
    EXPECT_TRUE(RowIs(img, 4 * t - 1, 2 * t, at(5), white));  // the pointer right of it
    for (int y = t; y < 4 * t; y++) EXPECT_EQ(Px(img, 2 * t, y), white) << y;
    for (int y = t; y < at(3); y++) EXPECT_EQ(Px(img, 6 * t - 1, y), white) << y;  // the pointer below
    EXPECT_NE(Px(img, 2 * t - 1, t + 3), white) << "nothing outside the outline";
}

TEST_P(Tools, CtrlClickFillsTheRegionBoundedByOtherTilesAndBlockTypes) {
    Project p(ts());
    // A wall of tile 3 at column 6, a row of block type 5 at row 4 (tile 2 like the
    // rest), and an island of block type 5 inside.
    MakeMap(p, 40, 30, [](int x, int y) {
        if (x == 6) return std::pair<int, int>(3, 0);
        if (y == 4 || (x == 2 && y == 2)) return std::pair<int, int>(2, 5);
        return std::pair<int, int>(2, 0);
    });
    Script s;
    s.start();
    Save(s, "BASE");
    To(s, 1, 1).line("keydown Ctrl").wait(2).line("press left").wait(3);
    To(s, 4, 2).wait(3).line("release left").line("keyup Ctrl").wait(3);  // a fill paints no stroke
    SaveEditAndUndo(s);
    Run(p, s);
    fmt::MapData base = Saved(p, "BASE"), edit = Saved(p, "EDIT");
    std::set<Cell> want;
    for (int y = 0; y <= 3; y++)
        for (int x = 0; x <= 5; x++)
            if (!(x == 2 && y == 2)) want.insert({x, y});
    EXPECT_EQ(Changed(base, edit), want);
    for (const Cell& c : want) {
        EXPECT_EQ(edit.Tile(c.first, c.second), 1);
        EXPECT_EQ(edit.Block(c.first, c.second), 0) << "a fill keeps the block types";
    }
    EXPECT_TRUE(Changed(base, Saved(p, "UNDO")).empty());
}

TEST_P(Tools, AFillCoversTheLargestMapInOneStep) {
    Project p(ts());
    MakeMap(p, 250, 200, Plain(0));
    Script s;
    s.start();
    To(s, 3, 3).line("keydown Ctrl").wait(2).line("press left").wait(3).line("release left").line("keyup Ctrl").wait(3);
    SaveEditAndUndo(s);
    Run(p, s);
    fmt::MapData edit = Saved(p, "EDIT"), undo = Saved(p, "UNDO");
    ASSERT_EQ(edit.width, 250);
    size_t ones = 0, zeros = 0;
    for (uint8_t t : edit.tile) ones += t == 1;
    for (uint8_t t : undo.tile) zeros += t == 0;
    EXPECT_EQ(ones, 250u * 200u) << "every cell of the map, not the store's hidden column and row";
    EXPECT_EQ(zeros, 251u * 201u) << "one Ctrl+Z takes it all back";
}

TEST_P(Tools, AStampKeepsTilesAndBlockTypesAndIsClippedAtTheMapEdge) {
    Project p(ts());
    const int w = 320 / ts() - 1;  // the store's last column is the screen's last
    MakeMap(p, w, 30, [](int x, int y) {
        if (x == 1 && y == 1) return std::pair<int, int>(4, 3);
        if (x == 2 && y == 1) return std::pair<int, int>(5, 0);
        if (x == 1 && y == 2) return std::pair<int, int>(6, 7);
        if (x == 2 && y == 2) return std::pair<int, int>(7, 1);
        return std::pair<int, int>(2, 0);
    });
    Script s;
    s.start();
    Save(s, "BASE");
    Ctrl(s, "B");  // the overlay off, so the preview shows the tiles alone
    To(s, 1, 1).line("keydown Ctrl").wait(2).line("press right").wait(3);
    To(s, 2, 2).wait(3).snap("choosing.png").line("release right").line("keyup Ctrl").wait(3);
    To(s, 1, 4).wait(3).snap("stamp.png");
    Ctrl(s, "B").snap("digits.png");  // the overlay on again: the stamp shows its block types
    s.line("press left").wait(3).line("release left").wait(3);  // a whole stamp at (1, 4)
    To(s, w, 2).wait(2).line("press left").wait(3).line("release left").wait(3);  // its left column at the edge
    Save(s, "EDIT");
    Undo(s);
    Save(s, "UNDO1");
    // A plain right click makes the brush one tile again: the tile picked.
    To(s, 2, 1).line("press right").wait(2).line("release right").wait(2);
    To(s, 4, 3).wait(2).line("press left").wait(3).line("release left").wait(3);
    // Esc does it too.
    To(s, 1, 1).line("keydown Ctrl").wait(2).line("press right").wait(3).line("release right").line("keyup Ctrl");
    s.key("Esc");
    To(s, 5, 3).wait(2).line("press left").wait(3).line("release left").wait(3);
    Save(s, "SINGLE");
    Run(p, s);
    fmt::MapData base = Saved(p, "BASE"), edit = Saved(p, "EDIT");
    ASSERT_EQ(edit.width, w);
    std::set<Cell> want = {{1, 4}, {2, 4}, {1, 5}, {2, 5}, {w, 2}, {w, 3}};
    EXPECT_EQ(Changed(base, edit), want);
    const int tiles[2][2] = {{4, 5}, {6, 7}}, blocks[2][2] = {{3, 0}, {7, 1}};
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(edit.Tile(1 + i, 4 + j), tiles[j][i]);
            EXPECT_EQ(edit.Block(1 + i, 4 + j), blocks[j][i]);
        }
    EXPECT_EQ(edit.Tile(w, 2), 4);
    EXPECT_EQ(edit.Block(w, 2), 3);
    EXPECT_EQ(edit.Tile(w, 3), 6);
    EXPECT_EQ(edit.Block(w, 3), 7);
    std::set<Cell> first = {{1, 4}, {2, 4}, {1, 5}, {2, 5}};
    EXPECT_EQ(Changed(base, Saved(p, "UNDO1")), first) << "the stamp at the edge was one step";
    fmt::MapData single = Saved(p, "SINGLE");
    std::set<Cell> ones = first;
    ones.insert({4, 3});
    ones.insert({5, 3});
    EXPECT_EQ(Changed(base, single), ones);
    EXPECT_EQ(single.Tile(4, 3), 5) << "the picked tile";
    EXPECT_EQ(single.Tile(5, 3), 5) << "Esc left the picked tile";

    // The selection outlined while chosen; the stamp drawn under the pointer as the map
    // draws those cells.
    fmt::IndexedImage choosing = p.Snap("choosing.png"), stamp = p.Snap("stamp.png");
    int white = NearestGrey(choosing, 63);
    const int t = ts();
    EXPECT_TRUE(RowIs(choosing, t, t, 3 * t, white));
    EXPECT_TRUE(RowIs(choosing, 3 * t - 1, t, at(2), white));  // the pointer right of it
    fmt::IndexedImage digits = p.Snap("digits.png");
    for (const fmt::IndexedImage* img : {&stamp, &digits})
        for (int y = 0; y < 2 * t; y++)
            for (int x = 0; x < 2 * t; x++) {
                if (x >= t / 2 && x < t / 2 + 20 && y >= t / 2 && y < t / 2 + 20) continue;  // the pointer
                ASSERT_EQ(Px(*img, t + x, 4 * t + y), Px(*img, t + x, t + y)) << x << "," << y;
            }
    EXPECT_NE(Px(digits, t, t), Px(stamp, t, t)) << "the digit 3 over cell (1, 1)";
}

// The store keeps a column and a row past a map wider and taller than the screen that the
// view never shows, so no stroke reaches them: a fill and a stamp leave them alone too
// (a fill of open sky on a 40 x 24 map used to paint 65 hidden cells).
TEST_P(Tools, FillsAndStampsChangeOnlyCellsThatCanBePaintedByHand) {
    Project p(ts());
    MakeMap(p, 40, 24, [](int x, int y) { return std::pair<int, int>(x == 1 && y == 1 ? 4 : 0, x == 1 && y == 1 ? 3 : 0); });
    Script s;
    s.start();
    Save(s, "BASE");
    // A fill of the open sky from cell (5, 5).
    To(s, 5, 5).line("keydown Ctrl").wait(2).line("press left").wait(3).line("release left").line("keyup Ctrl").wait(3);
    Save(s, "FILL");
    // A 2 x 2 stamp from (1, 1), painted with its top-left cell on the last cell the view
    // shows at the far corner.
    To(s, 1, 1).line("keydown Ctrl").wait(2).line("press right").wait(3);
    To(s, 2, 2).wait(3).line("release right").line("keyup Ctrl").wait(3);
    s.line("keydown Shift").line("wheel -60").wait(2).line("keyup Shift").line("wheel -60").wait(3);
    s.mouse(320 - ts() / 2, 200 - ts() / 2).line("press left").wait(3).line("release left").wait(3);
    Save(s, "STAMP");
    Run(p, s);
    fmt::MapData base = Saved(p, "BASE"), fill = Saved(p, "FILL"), stamp = Saved(p, "STAMP");
    std::set<Cell> want;
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 40; x++)
            if (!(x == 1 && y == 1)) want.insert({x, y});
    EXPECT_EQ(Changed(base, fill), want) << "the visible sky, not column 40 or row 24";
    EXPECT_EQ(Changed(fill, stamp), (std::set<Cell>{{39, 23}})) << "the stamp clipped to what can be painted";
    EXPECT_EQ(stamp.Tile(39, 23), 4);
    EXPECT_EQ(stamp.Block(39, 23), 3);
}

// Esc or a right click while a rectangle is dragged drops it: nothing painted, nothing
// picked, no undo step. Esc or the left button drops a stamp being taken likewise.
TEST_P(Tools, ARectangleOrAStampBeingTakenCanBeCancelled) {
    struct Case {
        const char* name;
        void (*cancel)(Script&);
        bool stamp;  // a stamp being taken, else a rectangle
    };
    const Case cases[] = {
        {"rectangle, Esc", [](Script& s) { s.key("Esc"); }, false},
        {"rectangle, right click", [](Script& s) { s.line("press right").wait(3).line("release right").wait(3); }, false},
        {"stamp, Esc", [](Script& s) { s.key("Esc"); }, true},
        {"stamp, left click", [](Script& s) { s.line("press left").wait(3).line("release left").wait(3); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p(ts());
        MakeMap(p, 40, 30, [](int x, int y) { return std::pair<int, int>(x == 4 && y == 3 ? 5 : 2, 0); });
        Script s;
        s.start();
        Save(s, "BASE");
        To(s, 8, 1).line("press left").wait(3).line("release left").wait(3);  // one step before
        Save(s, "ONE");
        To(s, 2, 1);
        if (c.stamp)
            s.line("keydown Ctrl").wait(2).line("press right").wait(3).line("keyup Ctrl").wait(2);
        else
            s.line("keydown Shift").wait(2).line("press left").wait(3).line("keyup Shift").wait(2);
        To(s, 4, 3).wait(3);
        c.cancel(s);
        To(s, 5, 4).wait(3).line(c.stamp ? "release right" : "release left").wait(3);
        Save(s, "CANCELLED");
        Undo(s);
        Save(s, "UNDO");
        To(s, 6, 5).line("press left").wait(3).line("release left").wait(3);  // the brush after it
        Save(s, "AFTER");
        Run(p, s);
        fmt::MapData base = Saved(p, "BASE"), one = Saved(p, "ONE");
        EXPECT_TRUE(Changed(one, Saved(p, "CANCELLED")).empty()) << "nothing painted";
        EXPECT_TRUE(Changed(base, Saved(p, "UNDO")).empty()) << "no undo step: Ctrl+Z took the step before";
        fmt::MapData after = Saved(p, "AFTER");
        EXPECT_EQ(Changed(Saved(p, "UNDO"), after), (std::set<Cell>{{6, 5}})) << "a single-tile brush";
        EXPECT_EQ(after.Tile(6, 5), 1) << "the tile under the pointer was not picked";
    }
}

// A block-type digit held while the pointer moves fast sets every cell on its way, as a
// stroke of the left button paints them, and the whole stroke is one undo step (it used
// to set 2 of 14 cells).
TEST_P(Tools, AHeldDigitSetsEveryCellOnItsWayInOneStep) {
    Project p(ts());
    MakeMap(p, 40, 30, Plain(2));
    const int n = ts() == 16 ? 14 : 8;
    Script s;
    s.start();
    Save(s, "BASE");
    To(s, 1, 2).line("keydown 7").wait(3);
    To(s, 1 + n / 2, 2).wait(1);
    To(s, 1 + n - 1, 2).wait(1);
    To(s, 1 + n - 1, 5).wait(1).line("keyup 7").wait(3);
    Save(s, "EDIT");
    Undo(s);
    Save(s, "UNDO");
    Run(p, s);
    fmt::MapData base = Saved(p, "BASE"), edit = Saved(p, "EDIT");
    std::set<Cell> want;
    for (int x = 1; x < 1 + n; x++) want.insert({x, 2});
    for (int y = 3; y <= 5; y++) want.insert({n, y});
    EXPECT_EQ(Changed(base, edit), want);
    for (const Cell& c : want) EXPECT_EQ(edit.Block(c.first, c.second), 7);
    EXPECT_TRUE(Changed(base, Saved(p, "UNDO")).empty()) << "one Ctrl+Z undoes the whole stroke";
}

// On a map narrower and lower than the screen, R and object placing over cells past the
// map's end do nothing and say so on the event line.
TEST_P(Tools, PlayerStartAndObjectsOutsideTheMapAreRefused) {
    struct Case {
        const char* name;
        const char* told;
        void (*act)(Script&, int ts);
    };
    const Case cases[] = {
        {"player start", "OUTSIDE THE MAP - START NOT MOVED",
         [](Script& s, int t) { s.mouse(290, 2 * t + 2).key("R"); }},
        {"object", "OUTSIDE THE MAP - OBJECT NOT PLACED",
         [](Script& s, int t) {
             s.key("F3").click(250, 3).key("F3").click(290, 2 * t + 2).rclick(10, 10);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 15 x 15 cells in kado16 (the screen shows 20), 7 x 5 in kado32 (10 x 6).
        const int w = ts() == 16 ? 15 : 7, h = ts() == 16 ? 15 : 5;
        Project want(ts()), got(ts());
        for (Project* p : {&want, &got}) {
            MakeMap(*p, w, h, Plain(2));
            WriteBytes(*p / "OBJECTS.TXT", "art.xas\r\n");
            WriteBytes(*p / "kado.cfg", std::string("\x08GAME.MAP\x08kado.dfp\x09TILES.XAS\x0cPARALLAX.XAS\x0bPALETTE.COL", 53) +
                                            std::string("\0\0\0\1", 4));
        }
        WriteBytes(want / "autoexec.trv", "ADDEVENT(\"" + std::string(c.told) + "\")\n");
        Script w0;
        w0.start().mouse(250, 180).wait(3).snap("told.png");
        want.Run(w0.str());
        Script s;
        s.start();
        Save(s, "BASE");
        c.act(s, ts());
        s.mouse(250, 180).wait(3).snap("told.png");
        Save(s, "EDIT");
        Run(got, s);
        EXPECT_EQ(ReadBytes(got / "EDIT.map"), ReadBytes(got / "BASE.map")) << "the start stays";
        EXPECT_EQ(ReadBytes(got / "EDIT.dat"), ReadBytes(got / "BASE.dat")) << "no object placed";
        EXPECT_EQ(EventRows(got.Snap("told.png")), EventRows(want.Snap("told.png")));
    }
}

// The block-type digits are drawn on every cell the renderer shows, also the wrapped
// cells right of a map narrower than the screen, which show the next row's cells.
TEST_P(Tools, BlockTypeDigitsAreDrawnOnTheWrappedCellsToo) {
    Project p(ts());
    const int w = ts() == 16 ? 8 : 4;  // the screen shows 20 or 10 columns
    MakeMap(p, w, 10, [](int x, int y) { return std::pair<int, int>(2, x == 1 && y == 1 ? 7 : 0); });
    Script s;
    s.start().mouse(300, 190).wait(3).snap("view.png");
    Run(p, s);
    fmt::IndexedImage v = p.Snap("view.png");
    // Cell (w + 2, 0) is the store's cell (1, 1) again, digit and all.
    const int t = ts();
    bool digit = false;
    for (int y = 0; y < t; y++)
        for (int x = 0; x < t; x++) {
            ASSERT_EQ(Px(v, (w + 2) * t + x, y), Px(v, t + x, t + y)) << x << "," << y;
            digit = digit || Px(v, t + x, t + y) != Px(v, 2 * t + x, t + y);
        }
    EXPECT_TRUE(digit) << "cell (1, 1) shows its digit";
}

TEST_P(Tools, TheStampUnderThePointerLooksAsThePaintedCellsWill) {
    // Under a copper sky: an empty cell, a tile, a foreground cell, and tile 2 around.
    Project p(ts());
    MakeMap(
        p, 40, 30,
        [](int x, int y) {
            if (x == 1 && y == 1) return std::pair<int, int>(0, 0);
            if (x == 2 && y == 1) return std::pair<int, int>(4, 0);
            if (x == 1 && y == 2) return std::pair<int, int>(5, 4);
            if (x == 2 && y == 2) return std::pair<int, int>(0, 0);
            return std::pair<int, int>(2, 0);
        },
        true);
    const int t = ts();
    Script s;
    s.start();
    To(s, 1, 1).line("keydown Ctrl").wait(2).line("press right").wait(3);
    To(s, 2, 2).wait(3).line("release right").line("keyup Ctrl").wait(3);
    To(s, 4, 3).wait(3).snap("preview.png").line("press left").wait(3).line("release left").wait(3);
    s.mouse(300, 190).wait(3).snap("painted.png");
    Save(s, "EDIT");
    Run(p, s);
    fmt::MapData edit = Saved(p, "EDIT");
    EXPECT_EQ(edit.Tile(4, 3), 2) << "the stamp's empty cells keep what is under them";
    EXPECT_EQ(edit.Tile(5, 4), 2);
    EXPECT_EQ(edit.Tile(5, 3), 4);
    EXPECT_EQ(edit.Tile(4, 4), 5);
    EXPECT_EQ(edit.Block(4, 4), 4);
    fmt::IndexedImage preview = p.Snap("preview.png"), painted = p.Snap("painted.png");
    int differ = 0;
    for (int y = 0; y < 2 * t; y++)
        for (int x = 0; x < 2 * t; x++) {
            if (x >= t / 2 && x < t / 2 + 20 && y >= t / 2 && y < t / 2 + 20) continue;  // the pointer
            differ += Px(preview, 4 * t + x, 3 * t + y) != Px(painted, 4 * t + x, 3 * t + y);
        }
    EXPECT_EQ(differ, 0);
    // The empty cells show the tile 2 they leave, not the sky.
    int sky = 0;
    for (int x = 0; x < t; x++) sky += Px(painted, 5 * t + x, 4 * t + t - 1) != Px(painted, 7 * t + x, 4 * t + t - 1);
    EXPECT_EQ(sky, 0);
}

TEST_P(Tools, TheOverviewShowsTheWholeMapAndAClickMovesTheView) {
    Project p(ts());
    MakeMap(p, 250, 200, Plain(2));
    Script s;
    s.start();
    // Tab twice: closed without moving; the click paints the middle of the first screen.
    s.key("Tab").wait(3).snap("overview.png").key("Tab").wait(3);
    s.mouse(160, 100).line("press left").wait(2).line("release left").wait(3);
    // Esc closes it too.
    s.key("Tab").wait(3).key("Esc").wait(3);
    // A click on the overview at cell (125, 100): the view is centred there.
    s.key("Tab").wait(3).click(35 + 125, 100).wait(3);
    s.mouse(160, 100).line("press left").wait(2).line("release left").wait(3);
    Save(s, "EDIT");
    Run(p, s);
    fmt::MapData edit = Saved(p, "EDIT");
    std::set<Cell> ones = CellsNot(edit, 2);
    std::set<Cell> want = {{160 / ts(), 100 / ts()}, {125, 100}};
    EXPECT_EQ(ones, want) << "the overview's own click painted nothing";

    // 250 x 200 cells at one pixel each from x 35; the view (20 x 12 cells of 16, or
    // 10 x 6 of 32) outlined in white at the map's corner.
    fmt::IndexedImage img = p.Snap("overview.png");
    int white = NearestGrey(img, 63);
    int vw = 320 / ts(), vh = 200 / ts();
    EXPECT_TRUE(RowIs(img, 0, 35, 35 + vw, white));
    EXPECT_TRUE(RowIs(img, vh - 1, 35, 35 + vw, white));
    for (int y = 0; y < vh; y++) EXPECT_EQ(Px(img, 35, y), white) << y;
    // Every other cell one colour (tile 2's), the border beside the map another.
    uint8_t c = Px(img, 200, 150);
    EXPECT_NE(c, white);
    EXPECT_TRUE(RowIs(img, 199, 35, 285, c));
    EXPECT_TRUE(RowIs(img, 100, 35 + vw, 285, c));
    EXPECT_NE(Px(img, 34, 100), c);
    EXPECT_NE(Px(img, 285, 100), c);
}

// The platform keeps notches until they are read: those turned while the overview, a
// question or a text dialog is open must not scroll the map once it closes.
TEST_P(Tools, NotchesTurnedWhileTheOverviewOrABoxIsOpenLeaveTheViewAlone) {
    Project p(ts());
    MakeMap(p, 250, 200, Plain(2));
    Script s;
    s.start();
    // The overview: turned, then a click at cell (125, 100) centres the view there.
    s.key("Tab").wait(3).mouse(160, 100).line("wheel 5").wait(3).click(35 + 125, 100).wait(3);
    s.mouse(160, 100).line("press left").wait(2).line("release left").wait(3);
    // QUIT's question, turned over the map, answered NO; the menu closed.
    s.menu().button(1, 6).mouse(100, 60).line("wheel -3").wait(3).no().key("Esc");
    s.mouse(160 + ts(), 100).line("press left").wait(2).line("release left").wait(3);
    // MAP SIZE's text dialog, turned with Shift, cancelled with Esc.
    s.menu().button(0, 0).mouse(100, 60).line("keydown Shift").wait(2).line("wheel 4").wait(3);
    s.line("keyup Shift").wait(2).key("Esc").key("Esc");
    s.mouse(160 + 2 * ts(), 100).line("press left").wait(2).line("release left").wait(3);
    // A notch in the edit loop still scrolls: one cell up.
    s.line("wheel 1").wait(3).mouse(160 + 3 * ts(), 100).line("press left").wait(2).line("release left").wait(3);
    Save(s, "EDIT");
    Run(p, s);
    fmt::MapData edit = Saved(p, "EDIT");
    std::set<Cell> ones = CellsNot(edit, 2);
    // The view's left column and top row are those the overview's click set.
    const int c = 125 - 160 / ts(), r = 100 - 100 / ts();
    std::set<Cell> want = {{c + 160 / ts(), r + 100 / ts()},
                           {c + 160 / ts() + 1, r + 100 / ts()},
                           {c + 160 / ts() + 2, r + 100 / ts()},
                           {c + 160 / ts() + 3, r + 100 / ts() - 1}};
    EXPECT_EQ(ones, want);
}

TEST_P(Tools, TheWheelAndTheMiddleButtonMoveTheViewAndTheLists) {
    Project p(ts());
    MakeMap(p, 40, 30, Plain(0));
    const int t = ts();
    Script s;
    s.start();
    auto paint = [&s](int x, int y) { s.mouse(x, y).line("press left").wait(2).line("release left").wait(3); };
    s.mouse(100, 100).line("wheel -3").wait(3);  // three cells down
    paint(8, 8);
    s.line("keydown Shift").line("wheel -2").wait(3).line("keyup Shift").wait(2);  // two to the right
    paint(8, 8);
    s.line("wheel 1").wait(3);  // one back up
    paint(8, 8);
    // Dragged with the middle button four cells left and one up: the map follows.
    s.mouse(200, 150).line("press middle").wait(2).mouse(200 - 4 * t, 150 - t).wait(2).line("release middle").wait(2);
    paint(8, 8);
    // Over the tile panel the wheel scrolls the list: its first row is then tile 2.
    s.key("F1").mouse(300, 100).line("wheel -2").wait(3).snap("panel.png").click(300, 5).key("Esc");
    paint(8 + t, 8);
    Save(s, "EDIT");
    Run(p, s);
    fmt::MapData edit = Saved(p, "EDIT");
    ASSERT_EQ(edit.width, 40);
    std::set<Cell> painted = CellsNot(edit, 0);
    std::set<Cell> want = {{0, 3}, {2, 3}, {2, 2}, {6, 3}, {7, 3}};
    EXPECT_EQ(painted, want);
    EXPECT_EQ(edit.Tile(7, 3), 2) << "the first tile of the scrolled panel";
    EXPECT_EQ(edit.Tile(6, 3), 1);
}

TEST_P(Tools, GridAndOverlaySwitchesAndButtonLabels) {
    Project p(ts());
    MakeMap(p, 40, 30, [](int x, int y) { return std::pair<int, int>(2, x == 3 && y == 2 ? 5 : 0); });
    const int t = ts();
    Script s;
    s.start().mouse(300, 150).wait(2).snap("plain.png");
    Ctrl(s, "G").snap("grid.png");
    Ctrl(s, "G");
    Ctrl(s, "B").snap("nooverlay.png");
    Ctrl(s, "B").snap("overlay.png");
    s.menu().mouse(311, 24).wait(2).snap("save.png").mouse(296, 72).wait(2).snap("layer.png");
    s.mouse(296, 150).wait(2).snap("nobutton.png").key("Esc");
    s.key("F1").mouse(296, 196).wait(2).snap("up.png").key("Esc");
    Run(p, s);
    fmt::IndexedImage plain = p.Snap("plain.png"), grid = p.Snap("grid.png");
    int dark = NearestGrey(grid, 35);
    for (int y = 20; y < 180; y++) {
        EXPECT_EQ(Px(grid, t, y), dark) << y;
        EXPECT_EQ(Px(grid, 3 * t, y), dark) << y;
    }
    EXPECT_TRUE(RowIs(grid, 2 * t, 20, 280, dark));
    EXPECT_NE(Px(plain, t, 100), dark) << "no grid before";
    // Block type 5 at cell (3, 2) is drawn, then hidden, then drawn again.
    fmt::IndexedImage off = p.Snap("nooverlay.png"), on = p.Snap("overlay.png");
    auto cellDiffers = [t](const fmt::IndexedImage& img) {
        for (int y = 0; y < t; y++)
            for (int x = 0; x < t; x++)
                if (Px(img, 3 * t + x, 2 * t + y) != Px(img, 4 * t + x, 2 * t + y)) return true;
        return false;
    };
    EXPECT_TRUE(cellDiffers(plain));
    EXPECT_FALSE(cellDiffers(off));
    EXPECT_TRUE(cellDiffers(on));
    // The status line names the button under the pointer instead of the program.
    auto status = [](const fmt::IndexedImage& img) {
        std::vector<uint8_t> v;
        for (int y = 192; y < 199; y++)
            for (int x = 1; x < 100; x++) v.push_back(Px(img, x, y));
        return v;
    };
    fmt::IndexedImage save = p.Snap("save.png"), layer = p.Snap("layer.png"), none = p.Snap("nobutton.png"),
                      up = p.Snap("up.png");
    EXPECT_EQ(status(none), status(plain)) << "KADO V2.0 off the buttons";
    EXPECT_NE(status(save), status(plain));
    EXPECT_NE(status(layer), status(plain));
    EXPECT_NE(status(save), status(layer));
    EXPECT_NE(status(up), status(plain));
    EXPECT_NE(status(up), status(save));
}

// Below a single row of parallax pictures the see-through cells are not drawn again each
// frame: a label and the program's name that follows it must not print over each other.
TEST_P(Tools, LabelsNeverPrintOverEachOther) {
    Project p(ts());
    MakeMap(p, 40, 30, [](int, int) { return std::pair<int, int>(0, 0); }, false, true);
    Script s;
    s.start().mouse(300, 150).wait(2).snap("plain.png");
    s.menu().mouse(296, 56).wait(2).snap("label.png").mouse(311, 24).wait(2).snap("other.png");
    s.mouse(296, 150).wait(2).key("Esc").wait(3).snap("after.png");
    Run(p, s);
    // The status strip's pixels in the charset's white.
    auto inked = [](const fmt::IndexedImage& img) {
        const int white = NearestGrey(img, 63);
        int n = 0;
        for (int y = 192; y < 198; y++)
            for (int x = 1; x < 120; x++) n += Px(img, x, y) == white;
        return n;
    };
    fmt::IndexedImage plain = p.Snap("plain.png"), label = p.Snap("label.png"), other = p.Snap("other.png"),
                      after = p.Snap("after.png");
    ASSERT_GT(inked(plain), 0);
    EXPECT_EQ(inked(after), inked(plain)) << "KADO V2.0 alone once the pointer left the buttons";
    EXPECT_NE(inked(label), inked(plain));
    EXPECT_NE(inked(other), inked(label));
}

TEST_P(Tools, QuestionsAnswerToYAndEscAndNotToAReturnHeldFromADialog) {
    Project p(ts());
    Script s;
    s.start();
    // LOAD LAYER TILES, a name ended by a held Return: the question after it waits.
    s.menu().button(0, 4).type("NONE.XAS").line("keydown Return").wait(20).snap("held.png");
    s.line("keyup Return").wait(5).snap("asked.png").key("N").wait(5).snap("answered.png").click(10, 10);
    // QUITING?: Esc says no and leaves the menu open, Y says yes.
    s.button(1, 6).key("Esc").wait(5).snap("stayed.png").button(1, 6).key("Y").wait(10);
    s.key("Y").wait(40);  // and to the unsaved-changes question, should the failed load count
    Run(p, s);
    EXPECT_TRUE(fs::exists(p / "kado.cfg")) << "Y quit the editor";
    auto question = [](const fmt::IndexedImage& img) {
        return RowIs(img, 120, 150, 170, NearestGrey(img, 35)) && RowIs(img, 70, 150, 170, NearestGrey(img, 63));
    };
    auto message = [](const fmt::IndexedImage& img) {
        return RowIs(img, 100, 150, 170, NearestGrey(img, 35)) && !RowIs(img, 120, 150, 170, NearestGrey(img, 35));
    };
    EXPECT_TRUE(question(p.Snap("held.png"))) << "Return held: the question is still asked";
    EXPECT_TRUE(question(p.Snap("asked.png")));
    EXPECT_TRUE(message(p.Snap("answered.png"))) << "N: from disk, not found";
    fmt::IndexedImage stayed = p.Snap("stayed.png");
    EXPECT_FALSE(question(stayed));
    EXPECT_TRUE(RowIs(stayed, 150, 287, 320, NearestGrey(stayed, 43))) << "the menu is still open";
}

INSTANTIATE_TEST_SUITE_P(BothEditors, Tools, ::testing::Values(16, 32),
                         [](const ::testing::TestParamInfo<int>& i) { return "kado" + std::to_string(i.param); });

}  // namespace
}  // namespace e2e
