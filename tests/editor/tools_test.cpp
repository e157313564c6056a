// The tools' pieces on maps beyond what the screen can show: fill, stamps at every edge,
// the overview's scaling.
#include "editor/model/history.h"
#include "editor/ui/tools.h"
#include "editor_fixture.h"

namespace edtest {
namespace {

using namespace trv;

class Tools : public EditorTest {
protected:
    static void Size(int w, int h) {
        MapWidth = uint16_t(w);
        MapHeight = uint16_t(h);
        NewMap();
    }
    static uint8_t T(int x, int y) { return MapPos(int16_t(x), int16_t(y), mapF_Frame); }
    static uint8_t B(int x, int y) { return MapPos(int16_t(x), int16_t(y), mapBitFlag); }
};

TEST_F(Tools, FillFollowsAOneCellWideSnakeThroughALargeMap) {
    // Walls of tile 9 leave a path one cell wide that turns at every row: the longest
    // region a map of this size can have, deeper than any recursion would go.
    Size(1000, 600);
    for (int y = 1; y <= MapHeight; y += 2)
        for (int x = 0; x <= MapWidth; x++) {
            bool gap = (y / 2) % 2 == 0 ? x == MapWidth : x == 0;
            if (!gap) SetMapPos(int16_t(x), int16_t(y), mapF_Frame, 9);
        }
    CurTexture = 4;
    FloodFill(0, 0);
    int filled = 0, other = 0;
    for (int y = 0; y <= MapHeight; y++)
        for (int x = 0; x <= MapWidth; x++) {
            if (T(x, y) == 4) filled++;
            else if (T(x, y) != 9) other++;
        }
    EXPECT_EQ(other, 0) << "every cell of the path";
    EXPECT_EQ(T(MapWidth, MapHeight), 4);
    EXPECT_EQ(HistUndoCount(), 1u);
    ASSERT_TRUE(HistUndo());
    EXPECT_EQ(T(0, 0), 0);
    EXPECT_EQ(T(MapWidth, MapHeight), 0);
}

TEST_F(Tools, FillOfTheCurrentTileOrOutsideTheMapChangesNothing) {
    Size(20, 20);
    CurTexture = 0;
    FloodFill(3, 3);
    CurTexture = 5;
    FloodFill(-1, 3);
    FloodFill(21, 3);
    FloodFill(3, 21);
    EXPECT_EQ(HistUndoCount(), 0u);
    for (int y = 0; y <= 20; y++)
        for (int x = 0; x <= 20; x++) ASSERT_EQ(T(x, y), 0);
}

TEST_F(Tools, AStampIsCutAtEveryEdgeOfTheMap) {
    Size(10, 8);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++) {
            SetMapPos(int16_t(x), int16_t(y), mapF_Frame, uint8_t(10 + y * 3 + x));
            SetMapPos(int16_t(x), int16_t(y), mapBitFlag, uint8_t(100 + y * 3 + x));
        }
    TakeStamp(2, 2, 0, 0);  // any two corners
    ASSERT_EQ(StampWidth(), 3);
    ASSERT_EQ(StampHeight(), 3);
    struct Case {
        int x, y;  // top-left cell of the stamp
    };
    const Case cases[] = {{-2, -2}, {9, -1}, {-1, 7}, {9, 7}, {-5, 3}, {20, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Size(10, 8);
        HistBegin("STAMP", HistCells);
        PaintBrushAt(c.x, c.y);
        HistEnd();
        for (int y = 0; y <= 8; y++)
            for (int x = 0; x <= 10; x++) {
                int i = x - c.x, j = y - c.y;
                bool in = i >= 0 && i < 3 && j >= 0 && j < 3;
                ASSERT_EQ(T(x, y), in ? 10 + j * 3 + i : 0) << x << "," << y;
                ASSERT_EQ(B(x, y), in ? 100 + j * 3 + i : 0) << x << "," << y;
            }
    }
    SingleTileBrush();
    EXPECT_EQ(StampWidth(), 0);
}

TEST_F(Tools, TheOverviewFitsEveryMapOnTheScreen) {
    struct Case {
        int w, h;
        int ox, oy, pw, ph;  // where the map's picture lies
    };
    const Case cases[] = {
        {250, 200, 35, 0, 250, 200},   // one pixel a cell
        {15, 15, 62, 2, 195, 195},     // thirteen pixels a cell
        {640, 100, 0, 75, 320, 50},    // wider than the screen: scaled down
        {300, 1000, 130, 0, 60, 200},  // taller
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Size(c.w, c.h);
        int32_t cx, cy;
        EXPECT_FALSE(OverviewCell(c.ox - 1, c.oy, cx, cy));
        EXPECT_FALSE(OverviewCell(c.ox, c.oy + c.ph, cx, cy));
        ASSERT_TRUE(OverviewCell(c.ox, c.oy, cx, cy));
        EXPECT_EQ(cx, 0);
        EXPECT_EQ(cy, 0);
        ASSERT_TRUE(OverviewCell(c.ox + c.pw - 1, c.oy + c.ph - 1, cx, cy));
        // The last pixel shows one of the last cells (the last of them when not scaled down).
        EXPECT_LT(cx, c.w);
        EXPECT_LT(cy, c.h);
        EXPECT_GE(cx, c.w - (c.w + c.pw - 1) / c.pw);
        EXPECT_GE(cy, c.h - (c.h + c.ph - 1) / c.ph);
        // Cells of tile 3 (one colour) fill exactly that rectangle.
        tiles[3].data = nullptr;
        GetMem(tiles[3].data, ImageBlockSize(uint8_t(tilesize), uint8_t(tilesize)));
        tiles[3].data[0] = tiles[3].data[1] = uint8_t(tilesize);
        std::fill(tiles[3].data + 2, tiles[3].data + 2 + tilesize * tilesize, uint8_t(77));
        tiles[3].data[2] = 0;  // transparent pixels do not count
        for (int y = 0; y <= c.h; y++)
            for (int x = 0; x <= c.w; x++) SetMapPos(int16_t(x), int16_t(y), mapF_Frame, 3);
        MapX = int16_t(c.w * tilesize);  // the view outline out of the way, at the far edge
        MapY = int16_t(c.h * tilesize);
        map_calculate();
        ColorWhite = 200;
        ColorDark = 201;
        DrawOverview();
        int inside = 0, white = 0;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) {
                bool in = x >= c.ox && x < c.ox + c.pw && y >= c.oy && y < c.oy + c.ph;
                uint8_t p = Px(x, y);
                if (!in) {
                    ASSERT_EQ(p, 201) << x << "," << y;
                }
                inside += in && p == 77;
                white += p == 200;
            }
        EXPECT_EQ(inside + white, c.pw * c.ph);
        EXPECT_GT(white, 0) << "the view outlined";
        FreeImageBlock(tiles[3].data);
    }
}

}  // namespace
}  // namespace edtest
