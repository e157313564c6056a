// The drawing routines, the image and shade queues, the effects and the wave table.
#include <cmath>

#include "world/world_fixture.h"

using namespace worldtest;
using namespace trv;

namespace {

// Draws small pictures straight onto the virtual screen and reads single pixels back, so that
// clipping, inks, queue order and effect timing show up as plain numbers. Where clipping matters,
// the pixel value encodes the source column or row, which tells what landed where. The queue and
// effect tests also follow the engine's linked lists through their first and last pointers. Each
// test starts from a page of zeros with a marked strip behind its 64000 bytes, and the strip is
// compared once the test is over.
class Sprites : public World {
protected:
    void SetUp() override {
        // The base has to run first: it resets the engine and calls InitBitmap, and the fills
        // below write to the page that this leaves in place.
        World::SetUp();
        Fill(0);
        std::fill(Vpage_Ptr + 64000, Vpage_Ptr + 64535, 0xAB);
    }
    // The block behind the screen is never written by a clipped picture.
    void TearDown() override {
        // Compared before World::TearDown resets the engine, while the page is as the test left
        // it. ADD_FAILURE does not leave the function, so the base teardown still runs, and the
        // break limits the report to the first changed byte.
        for (int i = 64000; i < 64535; ++i)
            if (Vpage_Ptr[i] != 0xAB) {
                ADD_FAILURE() << "byte " << i << " behind the screen written";
                break;
            }
        World::TearDown();
    }
    // Source column of each screen column of row `y` (pictures encode column + 1), 0 for none.
    static std::vector<int> RowCols(int y, int from, int to) {
        // Both ends are included: 0 to 3 gives four values.
        std::vector<int> v;
        for (int x = from; x <= to; ++x) v.push_back(Px(x, y));
        return v;
    }
};

using DrawFn = void (*)(int16_t, int16_t, const uint8_t*);

// Pixel value = source column + 1 (so 0 never appears): where each column lands.
TEST_F(Sprites, HorizontalClipping) {
    const Bytes pic = Img(10, 1, [](int x, int) { return uint8_t(x + 1); });
    struct Case {
        const char* name;
        DrawFn fn;
        int16_t x;
        int from, to;
        std::vector<int> want;
    };
    // A plain sprite at -9 has only source column 9 left on the screen, value 10. A flipped one
    // counts down from the right end: at -2, screen column 0 shows source column 9 - 2 = 7, value
    // 8. At 315 the flip shows 10 to 6, so the source columns cut off at the right edge are the
    // first ones.
    const Case cases[] = {
        {"sprite at -10 draws nothing", Sprite, -10, 0, 3, {0, 0, 0, 0}},
        {"sprite at -9 draws the last column", Sprite, -9, 0, 2, {10, 0, 0}},
        {"sprite at 319 draws one column", Sprite, 319, 317, 319, {0, 0, 1}},
        {"sprite at 310 draws all", Sprite, 310, 309, 319, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"sprite at 315", Sprite, 315, 314, 319, {0, 1, 2, 3, 4, 5}},
        {"flip at -2", XFlipSprite, -2, 0, 9, {8, 7, 6, 5, 4, 3, 2, 1, 0, 0}},
        {"flip at 0", XFlipSprite, 0, 0, 10, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"flip at 315", XFlipSprite, 315, 314, 319, {0, 10, 9, 8, 7, 6}},
        {"flip at -10", XFlipSprite, -10, 0, 3, {0, 0, 0, 0}},
        {"flip at 319", XFlipSprite, 319, 318, 319, {0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(0);
        c.fn(c.x, 50, pic.data());
        EXPECT_EQ(RowCols(50, c.from, c.to), c.want);
        // A write left of column 0 would land at the right end of the row above, so row 49 has to
        // stay empty across its full width.
        EXPECT_EQ(RowCols(49, 0, 319), std::vector<int>(320, 0));
    }
}

TEST_F(Sprites, VerticalClipping) {
    const Bytes pic = Img(1, 10, [](int, int y) { return uint8_t(y + 1); });
    struct Case {
        int16_t y;
        std::vector<int> col;  // rows 0..4 and 195..199 of column 7
    };
    // At -3 the first three source rows are cut off and screen row 0 shows source row 3, value 4.
    // At 197 only three rows fit, so rows 197 to 199 show 1, 2, 3. At -10 and 200 the picture lies
    // just outside.
    const Case cases[] = {
        {-10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-9, {10, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-3, {4, 5, 6, 7, 8, 0, 0, 0, 0, 0}},
        {197, {0, 0, 0, 0, 0, 0, 0, 1, 2, 3}},
        {199, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {200, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        Fill(0);
        Sprite(7, c.y, pic.data());
        std::vector<int> got;
        for (int y : {0, 1, 2, 3, 4, 195, 196, 197, 198, 199}) got.push_back(Px(7, y));
        EXPECT_EQ(got, c.col);
    }
    Fill(0);
    // 320 is the first column off the right edge, where none of the three routines may leave a
    // pixel in row 0.
    Sprite(320, 0, pic.data());
    SpriteNoMask(320, 0, pic.data());
    XFlipSpriteBLINK(320, 0, pic.data());
    EXPECT_EQ(RowCols(0, 0, 319), std::vector<int>(320, 0));
}

TEST_F(Sprites, InksOfTheRoutines) {
    const Bytes pic = Img(4, 1, [](int x, int) { return uint8_t(x % 2 ? 5 : 0); });  // 0 5 0 5
    struct Case {
        const char* name;
        DrawFn fn;
        std::vector<int> want;  // columns 10..13 over a background of 9
    };
    // The background of 9 tells a skipped pixel from a drawn 0: only SpriteNoMask writes its
    // zeros. The BLINK routines replace the colour by 246 whatever it was, 5 here and 7 in the
    // image queue test, but still skip zeros. Flipping turns 0 5 0 5 into 5 0 5 0.
    const Case cases[] = {
        {"Sprite", Sprite, {9, 5, 9, 5}},
        {"SpriteNoMask", SpriteNoMask, {0, 5, 0, 5}},
        {"SpriteBLINK", SpriteBLINK, {9, 246, 9, 246}},
        {"XFlipSprite", XFlipSprite, {5, 9, 5, 9}},
        {"XFlipSpriteBLINK", XFlipSpriteBLINK, {246, 9, 246, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(9);
        c.fn(10, 20, pic.data());
        EXPECT_EQ(RowCols(20, 10, 13), c.want);
    }
}

TEST_F(Sprites, NoMaskCopiesEveryWidth) {
    // The width is one byte in the picture's header, so 255 is the widest possible; from column 60
    // it ends at column 314 and still fits on the screen.
    for (int w : {1, 2, 3, 4, 5, 7, 255}) {
        SCOPED_TRACE(w);
        Fill(0);
        // The values run from 1 to 200 and are never 0, so a 0 in the columns beside the picture
        // proves that the copy kept to its width.
        const Bytes pic = Img(w, 3, [](int x, int y) { return uint8_t(1 + (x + y) % 200); });
        SpriteNoMask(60, 100, pic.data());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w && 60 + x < 320; ++x) ASSERT_EQ(Px(60 + x, 100 + y), 1 + (x + y) % 200);
        EXPECT_EQ(Px(59, 100), 0);
        if (60 + w < 320) {
            EXPECT_EQ(Px(60 + w, 100), 0);
        }
    }
}

TEST_F(Sprites, ShadeSprite) {
    // The table ignores the colour and returns 100 plus the column, so a result names the column
    // that was used. Shade level n uses column n - 1: level 1 gives 100 and level 4 gives 103.
    // Level 0 leaves the pixel as it was.
    for (int c = 0; c < 256; ++c)
        for (int b = 0; b < 32; ++b) ColorMap[c][b] = uint8_t(100 + b);
    const Bytes shade = Img(4, 2, [](int x, int) { return uint8_t(x == 1 ? 0 : x + 1); });  // 1 0 3 4
    // World coordinates: the view's origin is subtracted.
    MapX = 100;
    MapY = 10;
    Fill(10);
    // World (150, 30) less the origin (100, 10) is screen (50, 20). The shade is two rows high, so
    // row 21 is changed and row 22 is not.
    ShadeSprite(150, 30, shade.data());
    EXPECT_EQ(RowCols(20, 49, 54), (std::vector<int>{10, 100, 10, 102, 103, 10}));
    EXPECT_EQ(Px(50, 21), 100);
    EXPECT_EQ(Px(50, 22), 10);

    struct Case {
        const char* name;
        int16_t x, y;
        std::vector<int> row0;  // screen row `y` columns 0..3 or 316..319
        bool left;
    };
    // The edges are not treated alike. On the left the shade is cut by column: at -3 only its
    // fourth column, level 4, remains and gives 103. On the right and at the bottom it is dropped
    // as a whole once its last column or row is off the screen: 316 + 3 = 319 is drawn, 317 + 3 =
    // 320 is not, and neither is 199 + 1 = 200.
    const Case cases[] = {
        {"left edge at -3 keeps the last column", -3, 0, {103, 10, 10, 10}, true},
        {"right edge at 319 drawn", 316, 0, {100, 10, 102, 103}, false},
        {"right edge at 320 not drawn", 317, 0, {10, 10, 10, 10}, false},
        {"bottom edge past 199 not drawn", 0, 199, {10, 10, 10, 10}, true},
    };
    // With the origin at 0, the world coordinates of the cases are screen coordinates.
    MapX = MapY = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(10);
        ShadeSprite(c.x, c.y, shade.data());
        EXPECT_EQ(RowCols(c.y, c.left ? 0 : 316, c.left ? 3 : 319), c.row0);
    }

    // Levels above 32 are held at the last column of the table.
    const Bytes strong = Solid(1, 1, 200);
    Fill(10);
    ShadeSprite(5, 5, strong.data());
    EXPECT_EQ(Px(5, 5), 131);
}

TEST_F(Sprites, ShadeLowDetailDoublesEveryOtherColumn) {
    for (int c = 0; c < 256; ++c)
        for (int b = 0; b < 32; ++b) ColorMap[c][b] = uint8_t(c + 1);
    LowDetail = true;
    // Each pixel holds its own column number, so the result shows which column a shaded pixel was
    // read from.
    for (int x = 0; x < 320; ++x) Px(x, 0) = uint8_t(x);
    const Bytes shade = Solid(5, 1, 1);
    ShadeSprite(10, 0, shade.data());
    // Columns 10, 12 and 14 are read, raised by 1 and written to themselves and their right
    // neighbour: 10 and 11 both become 11. With an odd width of 5 the last pair reaches column 15,
    // one past the shade's own columns 10 to 14.
    EXPECT_EQ(RowCols(0, 9, 16), (std::vector<int>{9, 11, 11, 13, 13, 15, 15, 16}));
}

TEST_F(Sprites, ImageQueueDrawsInOrderAndEmpties) {
    const Bytes a = Solid(4, 4, 1), b = Solid(4, 4, 2), c = Solid(4, 4, 3);
    const Bytes half = Img(2, 1, [](int x, int) { return uint8_t(x == 0 ? 7 : 0); });  // 7 0
    EXPECT_TRUE(AddIMAGE(0, 0, a.data(), false, false));
    EXPECT_TRUE(AddIMAGE(2, 0, b.data(), false, false));
    EXPECT_TRUE(AddIMAGE(3, 0, c.data(), false, false));
    EXPECT_TRUE(AddIMAGE(20, 0, half.data(), true, false));
    EXPECT_TRUE(AddIMAGE(30, 0, half.data(), false, true));
    EXPECT_TRUE(AddIMAGE(40, 0, half.data(), true, true));
    EXPECT_EQ(maxSprites, Kado32 ? 6 : 0);  // kado32 counts the pictures of a frame
    // The queue keeps the caller's pointer, so a picture has to live until doImages has drawn it.
    EXPECT_EQ(FirstActive->IMG, a.data());
    EXPECT_EQ(LastActive->Xpos, 40);
    doImages();
    // Later entries cover earlier ones: the first keeps columns 0 and 1, the second only column 2,
    // and the third all four from 3 to 6.
    EXPECT_EQ(RowCols(0, 0, 7), (std::vector<int>{1, 1, 2, 3, 3, 3, 3, 0}));
    // The fourth argument flips and the fifth blinks: 7 0 becomes 0 7, then 246 0, and with both 0
    // 246.
    EXPECT_EQ(RowCols(0, 20, 21), (std::vector<int>{0, 7}));
    EXPECT_EQ(RowCols(0, 30, 31), (std::vector<int>{246, 0}));
    EXPECT_EQ(RowCols(0, 40, 41), (std::vector<int>{0, 246}));
    EXPECT_EQ(FirstActive, nullptr);
    EXPECT_EQ(LastActive, nullptr);
    EXPECT_FALSE(EraseIMAGE(nullptr));
}

TEST_F(Sprites, EraseImageUnlinks) {
    const Bytes a = Solid(1, 1, 1);
    AddIMAGE(0, 0, a.data(), false, false);
    AddIMAGE(1, 0, a.data(), false, false);
    AddIMAGE(2, 0, a.data(), false, false);
    // The middle entry goes first, which needs both neighbours relinked, then the head, which
    // needs FirstActive moved on and the new head's prev cleared.
    EXPECT_TRUE(EraseIMAGE(FirstActive->next));
    EXPECT_EQ(FirstActive->next, LastActive);
    EXPECT_EQ(LastActive->prev, FirstActive);
    EXPECT_TRUE(EraseIMAGE(FirstActive));
    EXPECT_EQ(FirstActive, LastActive);
    EXPECT_EQ(FirstActive->prev, nullptr);
    EXPECT_EQ(FirstActive->Xpos, 2);
}

TEST_F(Sprites, ShadeQueueDrawsAndEmpties) {
    for (int c = 0; c < 256; ++c)
        for (int b = 0; b < 32; ++b) ColorMap[c][b] = uint8_t(c + b + 1);
    const Bytes s = Solid(2, 2, 2);
    for (int i = 0; i < 2; ++i) {
        // The entries are linked by hand at the tail, with prev and next both kept, since doShades
        // walks this list.
        PShade e = new TShade{s.data(), int16_t(10), int16_t(10), LastShade, nullptr};
        if (LastShade)
            LastShade->next = e;
        else
            FirstShade = e;
        LastShade = e;
    }
    doShades();
    EXPECT_EQ(Px(10, 10), 4);  // 0 -> 2 -> 4: both drawn, in order
    EXPECT_EQ(FirstShade, nullptr);
    EXPECT_EQ(LastShade, nullptr);
}

// Effects: frame 1 -> 2 -> 3 -> 3 (self-linked end), or a chain back to the first frame.
class Effects : public Sprites {
protected:
    void SetUp() override {
        Sprites::SetUp();
        // Frame i shows as colour i * 10, so the numbers that Run returns can be read as frames.
        for (int i = 1; i <= 4; ++i) {
            pics_[i] = Solid(1, 1, uint8_t(i * 10));
            FXS[i].data = pics_[i].data();
        }
    }
    void TearDown() override {
        // The table only borrows the pixels of pics_, which die with the fixture. Clearing it
        // first means no entry still points at them when World::TearDown resets the engine.
        for (auto& f : FXS) f = SpriteTyp{};
        Sprites::TearDown();
    }
    static PFx Start(uint8_t first, uint8_t t, uint8_t s) {
        PFx e = new TFx;
        e->xpos = 5;
        e->ypos = 5;
        e->f_Frame = first;
        e->c_frame = first;
        e->t_frame = t;
        e->s_Frame = s;
        e->prev = LastFX;
        if (LastFX)
            LastFX->next = e;
        else
            FirstFX = e;
        LastFX = e;
        return e;
    }
    // What each call of DoFX shows at the effect's place (0: nothing, -1: gone).
    static std::vector<int> Run(int calls) {
        std::vector<int> v;
        for (int i = 0; i < calls; ++i) {
            // Cleared before each call, so that a picture left by the previous call is not taken
            // for a new one.
            Px(5, 5) = 0;
            DoFX();
            v.push_back(FirstFX ? Px(5, 5) : -1);
        }
        return v;
    }
    Bytes pics_[5];
};

TEST_F(Effects, Lifetimes) {
    struct Case {
        const char* name;
        uint8_t links[5];  // A_Frame of FXS[0..4]
        uint8_t first, t, s;
        std::vector<int> want;
    };
    // The first frame lasts t calls and each later one s + 1. With t 0 it is never seen: in the
    // third case frame 2 shows at once, for two calls. The effect ends, without another picture,
    // when the chain reaches a frame linked to itself, comes back to the first frame or meets the
    // link 77.
    const Case cases[] = {
        {"self-linked first frame, t 3", {0, 1, 0, 0, 0}, 1, 3, 0, {10, 10, 10, -1}},
        {"self-linked first frame, t 0", {0, 1, 0, 0, 0}, 1, 0, 0, {-1}},
        {"chain to a self-linked end", {0, 2, 3, 3, 0}, 1, 0, 1, {20, 20, -1}},
        {"chain of speed 0", {0, 2, 3, 4, 4}, 1, 1, 0, {10, 20, 30, -1}},
        {"chain back to the first", {0, 2, 3, 1, 0}, 1, 0, 2, {20, 20, 20, 30, 30, 30, -1}},
        {"chain leaving the table", {0, 2, 77, 0, 0}, 1, 0, 0, {20, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (FirstFX) EraseFX(FirstFX);
        for (int i = 0; i < 5; ++i) FXS[i].A_Frame = c.links[i];
        Start(c.first, c.t, c.s);
        EXPECT_EQ(Run(int(c.want.size())), c.want);
        EXPECT_EQ(FirstFX, nullptr);
        EXPECT_EQ(LastFX, nullptr);
    }
    // Each case ends with an empty list, so the loop's own EraseFX finds nothing to remove; the
    // name comes from the removal inside DoFX.
    EXPECT_EQ(Halt_Proc, "EraseFX");
}

TEST_F(Effects, DrawnInWorldCoordinatesAndErasedFromMiddle) {
    FXS[1].A_Frame = 2;
    FXS[2].A_Frame = 1;
    MapX = 3;
    MapY = 4;
    PFx a = Start(1, 5, 0);
    PFx b = Start(1, 5, 0);
    PFx c = Start(1, 5, 0);
    DoFX();
    // World (5, 5) less the origin (3, 4) is screen (2, 1).
    EXPECT_EQ(Px(2, 1), 10);
    EXPECT_TRUE(EraseFX(b));
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->prev, a);
    // Erasing null counts as success here, whereas EraseIMAGE returns false for it.
    EXPECT_TRUE(EraseFX(nullptr));
    EXPECT_TRUE(EraseFX(a));
    EXPECT_TRUE(EraseFX(c));
    EXPECT_EQ(FirstFX, nullptr);
    EXPECT_EQ(LastFX, nullptr);
}

TEST_F(Sprites, WaveTable) {
    InitSinus();
    EXPECT_EQ(LineData[0].YDest, 0);
    // Entry i stands for 220 + 2 * i degrees with a swing of 30 lines. For entry 0, 30 * sin(220)
    // is about -19.3, so YSource is 19 and 200 - 19 = 181 lines remain. After 180 steps of 2
    // degrees the circle is closed and entry 180 repeats entry 0.
    EXPECT_EQ(LineData[0].YSource, 19);
    EXPECT_EQ(LineData[0].LineLength, 181);
    EXPECT_EQ(LineData[180].YSource, LineData[0].YSource);
    EXPECT_EQ(LineData[180].YDest, LineData[0].YDest);
    // 220 + 2 * 25 = 270 degrees: the deepest point.
    EXPECT_EQ(LineData[25].YSource, 30);
    // 220 + 2 * 115 - 360 = 90 degrees: the highest.
    EXPECT_EQ(LineData[115].YDest, 30);
    EXPECT_EQ(LineData[115].LineLength, 170);
    // The sum of 200 keeps both the lines read and the lines written within the height of the
    // screen.
    for (const TLineData& l : LineData) EXPECT_EQ(l.YDest + l.YSource + l.LineLength, 200);
}

}  // namespace
