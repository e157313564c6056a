// What the script draws on the graphics screen: the event lines and kado32's registers
// display, with a charset whose every glyph is filled with its own character code.
#include "script_fixture.h"

using namespace trv;
using scripttest::ScriptRun;

namespace {

class ScriptScreen : public ScriptRun {
protected:
    void SetUp() override {
        ScriptRun::SetUp();
        std::string chr = "CHR";
        chr += char(64);
        chr += char(0);
        for (int c = 32; c <= 95; ++c) chr += std::string(7 * 6, char(c));
        Write("codes.chr", chr);
        ASSERT_TRUE(LoadCharset(false, "codes.chr", 1));
        InitBitmap();
        ASSERT_NE(Vpage_Ptr, nullptr);
    }
    uint8_t At(int x, int y) const { return Vpage_Ptr[y * 320 + x]; }
};

TEST_F(ScriptScreen, EventLinesOneRowEachOldestOnTop) {
    SetTextSegment(Vpage_seg);
    _AddEvent("A");
    _AddEvent("BC");
    _ShowEvents();
    // Line i at x 5 and y = i * the glyph width (7).
    EXPECT_EQ(At(5, 7), 'A');
    EXPECT_EQ(At(11, 12), 'A');
    EXPECT_EQ(At(12, 7), 0);
    EXPECT_EQ(At(5, 6), 0);
    EXPECT_EQ(At(5, 13), 0);
    EXPECT_EQ(At(5, 14), 'B');
    EXPECT_EQ(At(12, 19), 'C');
    EXPECT_EQ(At(4, 14), 0);
}

TEST_F(ScriptScreen, AnExpiredLineIsNotDrawn) {
    SetTextSegment(Vpage_seg);
    _AddEvent("A");
    for (int f = 0; f < 255; ++f) _ShowEvents();
    EXPECT_EQ(At(5, 7), 'A');
    ClearScreen();
    _ShowEvents();
    EXPECT_EQ(At(5, 7), 0);
    EXPECT_EQ(eventnext, 0);
}

TEST_F(ScriptScreen, RegistersDisplay) {
    std::fill(Vpage_Ptr, Vpage_Ptr + 64000, uint8_t(5));
    MapX = 123;
    MapY = 45;
    totalMaxSprites = 9;
    FramePerSecond = 70;
    LowDetail = true;
    SetTextSegment(nullptr);
    _TRV_REGISTERS();
    EXPECT_EQ(TEXTSEG, nullptr);  // put back after drawing
    // Frame: sides at x 19 and 80 over rows 21..68, top, rule and bottom over x 20..79.
    for (auto [x, y] : {std::pair{19, 21}, {80, 68}, {20, 20}, {79, 20}, {50, 28}, {79, 69}})
        EXPECT_EQ(At(x, y), colorwhite) << x << "," << y;
    for (auto [x, y] : {std::pair{19, 20}, {80, 69}, {18, 40}, {81, 40}, {50, 19}, {50, 70}})
        EXPECT_EQ(At(x, y), 5) << x << "," << y;
    EXPECT_EQ(At(78, 40), 0);  // black inside
    EXPECT_EQ(At(22, 22), 'V');  // "VARIABLE"
    EXPECT_EQ(At(22 + 4 * 7, 30), '1');  // "M-X:123"
    EXPECT_EQ(At(22 + 6 * 7, 30), '3');
    EXPECT_EQ(At(22 + 4 * 7, 38), '4');  // "M-Y:45"
    EXPECT_EQ(At(22 + 4 * 7, 46), '9');  // "MSP:9"
    EXPECT_EQ(At(22 + 5 * 7, 54), '0');  // "FPS:70"
    EXPECT_EQ(At(22 + 4 * 7, 62), 'L');  // "DET:LOW"
    LowDetail = false;
    _TRV_REGISTERS();
    EXPECT_EQ(At(22 + 4 * 7, 62), 'H');  // "DET:HI"
    EXPECT_EQ(At(22 + 6 * 7, 62), 0);
}

}  // namespace
