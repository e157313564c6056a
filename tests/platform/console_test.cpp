// The text screen, the console services and the screen printed at the end.
#include <cstdio>

#include "fixture.h"
#include "platform/internal.h"

namespace plattest {
namespace {

using Console = Fresh;

// Row y (from 1) of the text screen as plain text, trailing blanks cut.
std::string row(int y) {
    std::string s;
    // A cell keeps its character in the low byte and its colours in the high byte; the mask leaves
    // the CP437 code.
    for (int x = 0; x < 80; ++x) s += char(plat::textMemory()[(y - 1) * 80 + x] & 0xFF);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Writes the cells directly, without moving the cursor or checking bounds. The unsigned cast keeps
// a code such as 0xC9 from widening to a negative number and overwriting the attribute.
void put(int x, int y, const std::string& cp437, uint8_t attr = 0x07) {
    for (size_t i = 0; i < cp437.size(); ++i)
        plat::textMemory()[(y - 1) * 80 + (x - 1) + int(i)] =
            uint16_t(attr << 8 | static_cast<unsigned char>(cp437[i]));
}

TEST_F(Console, WriteLineScrollsInsideTheWindow) {
    put(1, 25, "status");
    put(80, 12, "|");
    plat::textWindow(1, 10, 79, 24);
    for (int i = 1; i <= 20; ++i) plat::writeLine("line " + std::to_string(i));
    EXPECT_EQ(row(10), "line 7");
    EXPECT_EQ(row(23), "line 20");
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(row(25), "status");  // outside the window
    EXPECT_EQ(row(12).size(), 80u); // column 80 is outside too
    EXPECT_EQ(plat::whereX(), 1);
    EXPECT_EQ(plat::whereY(), 15);
}

TEST_F(Console, LongTextWrapsAtTheWindowEdge) {
    plat::textWindow(11, 3, 20, 5);
    plat::writeText("0123456789abcd");
    EXPECT_EQ(row(3), std::string(10, ' ') + "0123456789");
    EXPECT_EQ(row(4), std::string(10, ' ') + "abcd");
    EXPECT_EQ(plat::whereX(), 5);
    // Positions count from the window's corner: column 3, row 3 is screen column 13, row 5.
    plat::gotoXY(3, 3);
    plat::writeText("X");
    EXPECT_EQ(row(5), std::string(12, ' ') + "X");
    plat::gotoXY(11, 1);  // outside the window: ignored
    EXPECT_EQ(plat::whereX(), 4);
}

TEST_F(Console, BadWindowsAreIgnoredAndClearUsesTheColours) {
    put(1, 1, "keep");
    plat::textWindow(5, 5, 4, 10);   // reversed
    plat::textWindow(0, 1, 80, 25);  // outside the screen
    plat::textWindow(1, 1, 81, 25);
    plat::textColor(14);
    plat::textBackground(4);
    EXPECT_EQ(plat::textAttr(), 0x4E);
    plat::textWindow(1, 2, 80, 25);
    plat::clrScr();
    EXPECT_EQ(row(1), "keep");
    // Index 80 is the first cell of row 2, now a blank (0x20) in yellow on red.
    EXPECT_EQ(plat::textMemory()[80], 0x4E20);
    plat::textColor(0x11);  // above 15: blink
    // Colour 0x11 gives foreground 1 and the blink bit 0x80; background 4 stays, so 0x80 + 0x40 +
    // 0x01 = 0xC1.
    EXPECT_EQ(plat::textAttr(), 0xC1);
}

TEST_F(Console, TheFinalScreenIsUtf8WithoutTrailingBlanks) {
    put(3, 2, "\xC9\xCD\xBB   ");
    // The literal is split so that "a" and "b" are not read as hex digits, and the length 5 keeps
    // the zero byte, which prints as a blank.
    put(3, 3, std::string("\xBA" "a\x00" "b\xBA", 5), 0x1F);
    put(3, 4, "\xC8\xCD\xBC\xC4\xB3\xDB\x81");
    put(1, 5, "      ");
    EXPECT_EQ(plat::textScreenUtf8(), "\n  ╔═╗\n  ║a b║\n  ╚═╝─│█ü\n");
}

TEST_F(Console, AnEmptyScreenPrintsNothing) { EXPECT_EQ(plat::textScreenUtf8(), ""); }

TEST_F(Console, ColoursOnlyWhenAsked) {
    put(1, 1, "Hi", 0x1F);
    put(3, 1, "!", 0x07);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    plat::detail::printFinalScreen(f, true);
    std::rewind(f);
    char buf[256] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // PC and ANSI number colours differently: 0x1F is bright white (97) on blue (44). The reset
    // comes before the newline.
    EXPECT_EQ(std::string(buf, n), "\x1b[0;97;44mHi\x1b[0;37;40m!\x1b[0m\n");
}

TEST_F(Console, ShutdownPrintsTheScreenToStandardOutput) {
    int rc = -1;
    ASSERT_TRUE(start({"--headless"}, rc));
    plat::writeLine("Torvane \xCD\xCD");
    ::testing::internal::CaptureStdout();
    plat::shutdown();
    plat::shutdown();  // once only
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Torvane ══\n");
}

TEST_F(Console, Cp437AndUtf8RoundTrip) {
    std::string box = "╔═══╤══╗║Base Memory : 640 kb│╟───┼─┴╢╚═══╧══╝ é ½ ░▒▓ ■";
    std::string cp = plat::utf8ToCp437(box);
    EXPECT_EQ(cp.substr(0, 3), "\xC9\xCD\xCD");
    EXPECT_EQ(plat::cp437ToUtf8(cp), box);
    EXPECT_EQ(plat::utf8ToCp437("€"), "?");
    std::string all;
    // Two codes sharing one UTF-8 form would fail here, since only one could come back.
    for (int c = 1; c < 256; ++c) all += char(c);
    EXPECT_EQ(plat::utf8ToCp437(plat::cp437ToUtf8(all)), all);
}

}  // namespace
}  // namespace plattest
