// The map view: clamping, tile animation, the parallax layer, the cell passes.
#include <algorithm>

#include "world/world_fixture.h"

using namespace worldtest;
using namespace trv;

namespace {

class Render : public World {
protected:
    // A w x h map whose every cell holds tile `t`, block type `f`.
    static void MakeMap(uint16_t w, uint16_t h, uint8_t t = 0, uint8_t f = 0) {
        MapWidth = w;
        MapHeight = h;
        NewMap();
        for (int x = 0; x <= w; ++x)
            for (int y = 0; y <= h; ++y) {
                SetMapPos(int16_t(x), int16_t(y), mapF_Frame, t);
                SetMapPos(int16_t(x), int16_t(y), mapBitFlag, f);
            }
    }
    static void Cell(int x, int y, uint8_t t, uint8_t f = 0) {
        SetMapPos(int16_t(x), int16_t(y), mapF_Frame, t);
        SetMapPos(int16_t(x), int16_t(y), mapBitFlag, f);
    }
    static void Plain() {
        UseCopper = UseLayer = false;
        InitCopper();
    }
};

TEST_F(Render, MapCalculateClamps) {
    struct Case {
        uint16_t w, h;
        int16_t x, y;
        int16_t x16, y16, x32, y32;  // expected view per build
    };
    const Case cases[] = {
        {15, 15, 300, 0, 0, 0, 160, 0},          // 16: narrower than the view
        {100, 100, -4, -9, 0, 0, 0, 0},
        {100, 100, 2000, 1500, 1280, 1400, 2000, 1500},
        {100, 12, 10, 50, 10, 0, 10, 50},        // 16: 192 pixels high, held at 0
        {20, 100, 5, 5, 0, 5, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.x << "," << c.y);
        MapWidth = c.w;
        MapHeight = c.h;
        MapX = c.x;
        MapY = c.y;
        map_calculate();
        EXPECT_EQ(MapX, Kado16 ? c.x16 : c.x32);
        EXPECT_EQ(MapY, Kado16 ? c.y16 : c.y32);
        EXPECT_EQ(LeftX, MapX >> tileshiftfactor);
        EXPECT_EQ(RightX, LeftX + XtilesAmount);
        EXPECT_EQ(TopY, MapY >> tileshiftfactor);
        EXPECT_EQ(BotY, TopY + YtilesAmount);
    }
}

TEST_F(Render, MapCalculateKado16Examples) {
    if (!Kado16) GTEST_SKIP() << "values of the 16-pixel build";
    MapWidth = 100;
    MapHeight = 100;
    MapX = 2000;
    MapY = 1500;
    map_calculate();
    EXPECT_EQ(MapX, 1280);
    EXPECT_EQ(LeftX, 80);
    EXPECT_EQ(RightX, 100);
    EXPECT_EQ(MapY, 1400);
    EXPECT_EQ(TopY, 87);
    EXPECT_EQ(BotY, 100);
    MapWidth = 15;
    MapX = 77;
    map_calculate();
    EXPECT_EQ(MapX, 0);
    EXPECT_EQ(RightX, 20);
}

// Tile t shows t, then its A_Frame, ... each for S_Frame + 1 frames.
TEST_F(Render, AnimationCadence) {
    for (uint8_t speed : {uint8_t(0), uint8_t(3)}) {
        SCOPED_TRACE(int(speed));
        ResetResources();
        Plain();
        MakeMap(30, 30, 1);
        SetTile(1, Solid(tilesize, tilesize, 11), 2, speed);
        SetTile(2, Solid(tilesize, tilesize, 12), 3, speed);
        SetTile(3, Solid(tilesize, tilesize, 13), 1, speed);
        TilesInFile = 4;
        Animated = true;
        map_calculate();
        std::vector<int> shown;
        for (int f = 0; f < 3 * (speed + 1) + 1; ++f) {
            UpdateMap();
            shown.push_back(Px(0, 0));
        }
        std::vector<int> want;
        // The countdown starts at S_Frame, so the first picture lasts S_Frame + 1 frames
        // before the first change.
        for (int f = 0; f < int(shown.size()); ++f) want.push_back(11 + ((f + 1) / (speed + 1)) % 3);
        EXPECT_EQ(shown, want);
    }
}

TEST_F(Render, AnimationOffWhenNotAnimated) {
    Plain();
    MakeMap(30, 30, 1);
    SetTile(1, Solid(tilesize, tilesize, 11), 2, 0);
    SetTile(2, Solid(tilesize, tilesize, 12), 1, 0);
    TilesInFile = 3;
    Animated = false;
    map_calculate();
    UpdateMap();
    UpdateMap();
    EXPECT_EQ(Px(5, 5), 11);
    EXPECT_EQ(tiles[1].c_frame, 1);
}

TEST_F(Render, SkyShowsThroughTileZeroOnlyWithSkyOrLayer) {
    MakeMap(30, 30, 0);
    SetTile(0, Img(tilesize, tilesize, [](int x, int) { return uint8_t(x == 0 ? 0 : 5); }));
    Fill(99);
    UseCopper = false;
    UseLayer = false;
    InitCopper();
    map_calculate();
    UpdateMap();
    EXPECT_EQ(Px(0, 0), 0);  // drawn opaque, colour 0 included
    EXPECT_EQ(Px(1, 0), 5);

    UseCopper = true;
    CopperTop = CopperBottom = 30;
    CopperRevers = false;
    InitCopper();
    UpdateMap();
    EXPECT_EQ(Px(1, 0), 30);  // tile 0 skipped: the sky shows
}

TEST_F(Render, NonSolidTilesTransparentOverSky) {
    MakeMap(30, 30, 1);
    SetTile(1, Img(tilesize, tilesize, [](int x, int) { return uint8_t(x == 0 ? 0 : 5); }));
    SetTile(2, Solid(tilesize, tilesize, 6));
    Cell(1, 0, 2);
    UseCopper = true;
    CopperTop = CopperBottom = 30;
    InitCopper();
    map_calculate();
    UpdateMap();
    EXPECT_EQ(Px(0, 0), 30);
    EXPECT_EQ(Px(1, 0), 5);
    EXPECT_EQ(Px(tilesize, 0), 6);
}

TEST_F(Render, ForegroundCellsCoverQueuedPictures) {
    Plain();
    MakeMap(30, 30, 0);
    SetTile(1, Img(tilesize, tilesize, [](int x, int) { return uint8_t(x < 2 ? 0 : 7); }));
    const uint8_t flags[] = {0, 1, 2, 3, 127, 128, 255};
    for (int i = 0; i < 7; ++i) Cell(i, 0, 1, flags[i]);
    Cell(7, 0, 0, 3);  // tile 0 in the foreground is drawn too
    SetTile(0, Solid(tilesize, tilesize, 8));
    map_calculate();
    Bytes pic = Solid(7 * tilesize, 4, 50);
    AddIMAGE(0, 0, pic.data(), false, false);
    UpdateMap();
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(int(flags[i]));
        const bool fore = flags[i] >= 3 && flags[i] <= 127;
        EXPECT_EQ(Px(i * tilesize + 5, 1), fore ? 7 : 50);
        EXPECT_EQ(Px(i * tilesize + 0, 1), 50);       // transparent pixels of the foreground
        EXPECT_EQ(Px(i * tilesize + 5, 10), 7);       // below the picture
    }
    EXPECT_EQ(Px(7 * tilesize + 3, 1), 8);
}

TEST_F(Render, CellsWithoutPictureAreSkipped) {
    Plain();
    MakeMap(30, 30, 200);
    Fill(42);
    map_calculate();
    UpdateMap();
    EXPECT_EQ(Px(100, 100), 42);
}

// An entry beyond the loaded set has no picture of its own and a c_frame of 0: it must
// not borrow tile 0's picture, with the sky or without.
TEST_F(Render, ATileWithoutPictureDoesNotShowTileZero) {
    SetTile(0, Solid(tilesize, tilesize, 222));  // no colour of the sky's bars
    for (bool sky : {false, true}) {
        SCOPED_TRACE(sky ? "foreground over the sky" : "plain");
        Plain();
        if (sky) {
            UseCopper = true;
            InitCopper();
        }
        MakeMap(30, 30, 200, sky ? 3 : 0);
        Cell(2, 2, 0);
        Fill(42);
        map_calculate();
        UpdateMap();
        if (!sky) {
            EXPECT_EQ(Px(100, 100), 42) << "nothing drawn";
            EXPECT_EQ(Px(2 * tilesize + 1, 2 * tilesize + 1), 222) << "tile 0 itself is drawn";
        } else {
            EXPECT_NE(Px(100, 100), 222) << "the sky shows";
            EXPECT_EQ(Px(100, 100), Px(100 + 2 * tilesize, 100)) << "the sky's bars are rows";
        }
    }
}

TEST_F(Render, NoStoreDrawsNoCells) {
    Plain();
    DeAllocMap();
    MapWidth = 30;
    MapHeight = 30;
    SetTile(0, Solid(tilesize, tilesize, 8));
    Fill(42);
    UpdateMap();
    EXPECT_EQ(Px(0, 0), 42);
}

// A short, wide map reads far past its store; those cells come out as tile 0.
TEST_F(Render, CellsPastTheStoreReadAsTileZero) {
    Plain();
    MakeMap(250, 1, 1);
    SetTile(0, Solid(tilesize, tilesize, 3));
    SetTile(1, Solid(tilesize, tilesize, 4));
    map_calculate();
    UpdateMap();
    EXPECT_EQ(Px(0, 0), 4);
    EXPECT_EQ(Px(0, 199), 3);
}

// Small maps show the next row's first cells past their right edge.
TEST_F(Render, NarrowMapWrapsIntoNextRow) {
    Plain();
    MakeMap(3, 20, 0);
    SetTile(0, Solid(tilesize, tilesize, 3));
    SetTile(1, Solid(tilesize, tilesize, 4));
    Cell(0, 1, 1);  // row 1, column 0 is store cell 4 + 0
    map_calculate();
    UpdateMap();
    EXPECT_EQ(Px(4 * tilesize, 0), 4);  // column 4 of row 0 is cell (0, 1)
    EXPECT_EQ(Px(0, tilesize), 4);
}

TEST_F(Render, SingleLayerRow) {
    MakeMap(100, 30, 0);
    UseCopper = false;
    UseLayer = true;
    FullLayer = false;
    LayerNR = 2;
    InitCopper();
    SetLayer(2, Img(64, 64, [](int x, int) { return uint8_t(x + 1); }));
    MapX = 200;
    map_calculate();
    Fill(0);
    UpdateMap();
    // Shift -36: screen column 0 shows picture column 36.
    EXPECT_EQ(Px(0, 120), 37);
    EXPECT_EQ(Px(28, 150), 1);
    EXPECT_EQ(Px(319, 183), uint8_t((319 + 36) % 64 + 1));
    EXPECT_EQ(Px(5, 119), 0);
    EXPECT_EQ(Px(5, 184), 0);
    EXPECT_EQ(LayerNR, 2);
}

TEST_F(Render, FullLayerWithMultipleSpeeds) {
    MakeMap(100, 30, 0);
    UseCopper = false;
    UseLayer = FullLayer = MultipleSpeeds = true;
    InitCopper();
    for (int i = 0; i < 4; ++i)
        SetLayer(i, Img(64, 64, [i](int x, int) { return uint8_t(i * 64 + x); }));
    MapX = 300;
    map_calculate();
    ASSERT_EQ(MapX, 300);
    UpdateMap();
    // Rows from the bottom: shifts -22, -11, -37, -18.
    EXPECT_EQ(Px(0, 195), 0 * 64 + 22);
    EXPECT_EQ(Px(0, 130), 1 * 64 + 11);
    EXPECT_EQ(Px(0, 70), 2 * 64 + 37);
    EXPECT_EQ(Px(0, 10), 3 * 64 + 18);
    EXPECT_EQ(LayerNR, 4);

    MultipleSpeeds = false;
    UpdateMap();
    for (int y : {195, 130, 70, 10}) EXPECT_EQ(Px(0, y) % 64, 22) << y;
}

// The backdrop drawn into a buffer of a tool is the one the page gets, and leaves the
// page alone: the sky up and down, the single row, the full layer over the sky.
TEST_F(Render, BackdropIntoABufferIsThePagesBackdrop) {
    MakeMap(100, 30, 0);
    for (int i = 0; i < 4; ++i)
        SetLayer(i, Img(64, 64, [i](int x, int y) { return uint8_t(i * 50 + (x ^ y) % 50 + 1); }));
    struct Case {
        bool copper, reverse, layer, full;
    };
    for (Case c : {Case{true, false, false, false}, Case{true, true, false, false}, Case{false, false, true, false},
                   Case{true, false, true, true}}) {
        UseCopper = c.copper;
        CopperRevers = c.reverse;
        UseLayer = c.layer;
        FullLayer = MultipleSpeeds = c.full;
        CopperTop = 10;
        CopperBottom = 40;
        LayerNR = 1;
        InitCopper();
        MapX = 300;
        map_calculate();
        Fill(0);
        DrawBackdrop();
        const std::vector<uint8_t> page(trv::Vpage_Ptr, trv::Vpage_Ptr + 64000);
        ASSERT_NE(std::count(page.begin(), page.end(), uint8_t(0)), 64000);
        LayerNR = 1;
        Fill(7);
        std::vector<uint8_t> buffer(64000, 0);
        DrawBackdrop(buffer.data());
        EXPECT_EQ(buffer, page) << c.copper << c.reverse << c.layer << c.full;
        EXPECT_EQ(std::count(trv::Vpage_Ptr, trv::Vpage_Ptr + 64000, uint8_t(7)), 64000) << "the page is untouched";
    }
}

TEST_F(Render, LayerNumberNamingNoPictureDrawsNoRow) {
    MakeMap(100, 30, 0);
    UseCopper = false;
    UseLayer = true;
    LayerNR = 7;
    InitCopper();
    map_calculate();
    Fill(9);
    UpdateMap();
    EXPECT_EQ(Px(10, 150), 9);
}

TEST_F(Render, LowDetailRedrawsBackgroundEverySecondFrame) {
    MakeMap(30, 30, 1);
    SetTile(1, Solid(tilesize, tilesize, 5));
    Plain();
    LowDetail = true;
    map_calculate();
    std::vector<int> seen;
    for (int f = 0; f < 4; ++f) {
        Fill(99);
        UpdateMap();
        seen.push_back(Px(3, 3));
    }
    EXPECT_EQ(seen, (std::vector<int>{5, 99, 5, 99}));
}

// A frame at pixels the rules fix: sky, background, queued picture, light, foreground.
TEST_F(Render, WholeFrameInOrder) {
    MakeMap(40, 40, 0);
    SetTile(1, Solid(tilesize, tilesize, 60));
    SetTile(2, Img(tilesize, tilesize, [](int x, int) { return uint8_t(x < 4 ? 70 : 0); }));
    Cell(1, 1, 1);        // background
    Cell(2, 1, 2, 5);     // foreground
    UseCopper = true;
    UseLayer = false;
    CopperTop = CopperBottom = 30;
    CopperRevers = false;
    InitCopper();
    for (int c = 0; c < 256; ++c)
        for (int b = 0; b < 32; ++b) ColorMap[c][b] = uint8_t(c + b);
    AddLight(0, 0, 320, 200, 1, false, 0);
    Bytes pic = Solid(8, 4, 90);
    AddIMAGE(int16_t(2 * tilesize), int16_t(tilesize), pic.data(), false, false);
    map_calculate();
    UpdateMap();
    EXPECT_EQ(Px(0, 0), 31);                           // sky 30, lit by 1
    EXPECT_EQ(Px(tilesize + 3, tilesize + 3), 61);     // background tile, lit
    EXPECT_EQ(Px(2 * tilesize, tilesize), 70);         // foreground over the picture, unlit
    EXPECT_EQ(Px(2 * tilesize + 5, tilesize + 1), 91); // picture under the transparent part, lit
    EXPECT_EQ(FirstActive, nullptr);
}

}  // namespace

namespace {

// Kado16 draws the images, then the shades over them; Kado32 the shades first.
TEST_F(Render, ShadesAndImagesInEachBuildsOrder) {
    MapWidth = MapHeight = 30;
    NewMap();
    UseCopper = UseLayer = false;
    InitCopper();
    map_calculate();
    for (int c = 0; c < 256; ++c)
        for (int b = 0; b < 32; ++b) ColorMap[c][b] = uint8_t(c + 100);
    Bytes pic = Solid(4, 4, 20);
    Bytes shade = Solid(4, 4, 1);
    AddIMAGE(0, 0, pic.data(), false, false);
    PShade s = new TShade{shade.data(), 0, 0, nullptr, nullptr};
    FirstShade = LastShade = s;
    UpdateMap();
    EXPECT_EQ(Px(1, 1), Kado16 ? 120 : 20);
}

}  // namespace
