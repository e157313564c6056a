// The editor's drawing primitives and the choice of the interface colours.
#include <array>

#include "editor_fixture.h"

namespace edtest {
namespace {

using namespace trv;

// Checks the pixel, line and run primitives by drawing into the 320 by 200 virtual screen and
// counting the pixels of one colour, then checks how the interface colours are picked from the DAC
// and how art is recoloured to match. Tests that draw several pictures clear the screen between
// them, since a count takes in the entire screen. The colour tests first write all 256 DAC entries
// through Dac, because an entry left from elsewhere could be the nearest one.
class Drawing : public EditorTest {};

TEST_F(Drawing, PixelsOutsideTheScreenAreDropped) {
    struct Case {
        int x, y;
        bool drawn;
    };
    // At y * 320 + x the point (320, 0) would land on (0, 1), so a missing clip in x shows up as a
    // counted pixel in the next row.
    for (Case c : {Case{0, 0, true}, Case{319, 199, true}, Case{320, 0, false}, Case{0, 200, false},
                   Case{65535, 5, false}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        ClearScreen();
        FPutPixel(uint16_t(c.x), uint16_t(c.y), 9);
        EXPECT_EQ(CountColour(9), c.drawn ? 1 : 0);
        if (c.drawn) {
            EXPECT_EQ(Px(c.x, c.y), 9);
        }
    }
}

TEST_F(Drawing, LineIncludesBothEndsAndClipsPixelByPixel) {
    ClearScreen();
    // The line spans 11 pixels, x from -5 to 5, of which the six from 0 to 5 are on the screen.
    Line(-5, 10, 5, 10, 7);
    EXPECT_EQ(CountColour(7), 6);
    for (int x = 0; x <= 5; x++) EXPECT_EQ(Px(x, 10), 7);

    struct Case {
        int x1, y1, x2, y2;
    };
    for (Case c : {Case{10, 10, 40, 20}, Case{40, 20, 10, 10}, Case{5, 5, 8, 60}, Case{100, 100, 100, 100},
                   Case{300, 150, 250, 190}}) {
        ClearScreen();
        Line(int16_t(c.x1), int16_t(c.y1), int16_t(c.x2), int16_t(c.y2), 3);
        // One pixel for each step along the longer axis, plus one because both ends are drawn:
        // (10,10) to (40,20) gives max(30, 10) + 1 = 31, and a single point gives 1.
        int want = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1;
        EXPECT_EQ(CountColour(3), want);
        EXPECT_EQ(Px(c.x1, c.y1), 3);
        EXPECT_EQ(Px(c.x2, c.y2), 3);
    }
}

TEST_F(Drawing, RunsStopBeforeTheirEnd) {
    ClearScreen();
    // The arguments are start, end, the fixed coordinate and the colour; the end is exclusive, so
    // rows 90 to 109 make 20 pixels.
    VLine(90, 110, 50, 4);
    EXPECT_EQ(CountColour(4), 20);
    EXPECT_EQ(Px(50, 90), 4);
    EXPECT_EQ(Px(50, 109), 4);
    EXPECT_EQ(Px(50, 110), 0);

    ClearScreen();
    HLine(80, 255, 30, 5);
    EXPECT_EQ(CountColour(5), 175);
    EXPECT_EQ(Px(80, 30), 5);
    EXPECT_EQ(Px(254, 30), 5);
    EXPECT_EQ(Px(255, 30), 0);

    ClearScreen();
    HLine(80, 80, 30, 5);
    VLine(40, 30, 30, 5);
    EXPECT_EQ(CountColour(5), 0);
}

TEST_F(Drawing, RunsLeavingTheScreenDrawOnlyTheirVisiblePart) {
    ClearScreen();
    // The runs do not overlap, so their visible lengths add up: x 0 to 9, x 310 to 319, y 0 to 2
    // and y 195 to 199.
    HLine(-20, 10, 199, 6);
    HLine(310, 400, 0, 6);
    VLine(-5, 3, 300, 6);
    VLine(195, 260, 100, 6);
    HLine(0, 320, 200, 6);  // below the screen
    VLine(0, 200, 320, 6);  // right of it
    EXPECT_EQ(CountColour(6), 10 + 10 + 3 + 5);
}

// The DAC all black but for the entries given.
static void Dac(std::initializer_list<std::array<int, 4>> entries) {
    for (int i = 0; i < 256; i++) plat::dacWrite(uint8_t(i), 0, 0, 0);
    for (const auto& e : entries) plat::dacWrite(uint8_t(e[0]), uint8_t(e[1]), uint8_t(e[2]), uint8_t(e[3]));
}

TEST_F(Drawing, NearestGreyTakesTheLowestOfEqualEntries) {
    // White goes to entry 200 before entry 15, so the expected 15 shows that the lowest index wins
    // and not the first one written.
    Dac({{200, 63, 63, 63}, {15, 63, 63, 63}, {16, 40, 40, 40}, {17, 43, 43, 44}, {18, 23, 23, 23}});
    EXPECT_EQ(NearestGrey(63), 15);
    EXPECT_EQ(NearestGrey(43), 17) << "distance 1 beats distance 9";
    EXPECT_EQ(NearestGrey(23), 18);
    EXPECT_EQ(NearestGrey(35), 16) << "40 is 15 away, 23 is 36 away";
}

TEST_F(Drawing, NoEntryNearEnoughGivesEntryZero) {
    // Everything at distance 189 from white: never chosen over entry 0.
    Dac({});
    EXPECT_EQ(NearestGrey(63), 0);
    Dac({{0, 63, 0, 0}, {9, 0, 63, 63}});
    EXPECT_EQ(NearestGrey(0), 1) << "the first black entry; 0 is 63 away, 9 is 126 away";
}

TEST_F(Drawing, ArtIsRecolouredFromTheOldChoicesToTheNewOnes) {
    // White at 167, which is the art's old mid grey: a white pixel becomes 167 and then
    // the mid test moves it on to the new mid.
    Dac({{167, 63, 63, 63}, {30, 43, 43, 43}, {31, 23, 23, 23}, {32, 35, 35, 35}});
    uint8_t* p = nullptr;
    GetMem(p, 16);
    ASSERT_NE(p, nullptr);
    const uint8_t pic[] = {3, 2, 246, 167, 172, 169, 5, 0};
    std::copy(std::begin(pic), std::end(pic), p);
    Art[0].data = p;
    ArtA = 1;
    GetNearestColors();
    EXPECT_EQ(ColorWhite, 167);
    EXPECT_EQ(ColorMid, 30);
    EXPECT_EQ(ColorMid2, 31);
    EXPECT_EQ(ColorDark, 32);
    // 246 was the art's white, 167 its mid, 172 its second mid and 169 its dark; the pixels 3, 2,
    // 5 and 0 match none of them and stay.
    const uint8_t want[] = {3, 2, 30, 30, 31, 32, 5, 0};
    EXPECT_TRUE(std::equal(std::begin(want), std::end(want), p));

    // A second palette maps from these choices, not from the art's first greys.
    Dac({{1, 63, 63, 63}, {2, 43, 43, 43}, {3, 23, 23, 23}, {4, 35, 35, 35}});
    // The colours to replace are now 167, 30, 31 and 32, so 30 becomes 2, 31 becomes 3 and 32
    // becomes 4, while the leading 3 and 2 are left alone.
    GetNearestColors();
    const uint8_t again[] = {3, 2, 2, 2, 3, 4, 5, 0};
    EXPECT_TRUE(std::equal(std::begin(again), std::end(again), p));
    FreeMem(p);
    // The slot must not keep pointing at the freed block when TearDown resets the editor.
    Art[0].data = nullptr;
}

}  // namespace
}  // namespace edtest
