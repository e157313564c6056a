/*
 * Covers the palette side of the formats: raw 768-byte palettes, GIMP text palettes and the
 * brightness table derived from a palette. Palettes are held with 6-bit levels (0..63), while GIMP
 * text carries 8-bit ones, so the tests going through text also pass through the level
 * conversions. Write and read are paired to show that nothing is lost, and the refusals check the
 * message as well as the result.
 */
#include <gtest/gtest.h>

#include "formats/palette.h"

using fmt::Bytes;
using fmt::Rgb;

namespace {

// Red alone decides for its entry, and the shift is by two bits: 252, 4, 128 becomes 63, 1, 32,
// and 64, 3, 3 becomes 16, 0, 0.
TEST(Col, EntriesWithRedAbove63AreEightBit) {
    Bytes b(768, 0);
    auto set = [&](int i, uint8_t r, uint8_t g, uint8_t bl) {
        b[3 * i] = r;
        b[3 * i + 1] = g;
        b[3 * i + 2] = bl;
    };
    set(0, 63, 1, 0);       // 6-bit, unchanged
    set(1, 252, 4, 128);    // 8-bit: all three shifted
    set(2, 63, 200, 255);   // red at most 63: green and blue kept as they are
    set(3, 64, 3, 3);       // red 64 counts as 8-bit
    fmt::Palette p;
    std::string err;
    ASSERT_TRUE(fmt::ColRead(b, p, err));
    EXPECT_EQ(p[0], (Rgb{63, 1, 0}));
    EXPECT_EQ(p[1], (Rgb{63, 1, 32}));
    EXPECT_EQ(p[2], (Rgb{63, 200, 255}));
    EXPECT_EQ(p[3], (Rgb{16, 0, 0}));
}

// 768 bytes are the minimum, and the message names the size found. Bytes beyond them do not make
// the read fail.
TEST(Col, ShortFilesAreRefusedLongerOnesRead) {
    fmt::Palette p;
    std::string err;
    EXPECT_FALSE(fmt::ColRead(Bytes(767, 1), p, err));
    EXPECT_NE(err.find("767"), std::string::npos);
    EXPECT_TRUE(fmt::ColRead(Bytes(800, 1), p, err));
}

TEST(Col, WriteThenReadIsExact) {
    fmt::Palette p{};
    // The three levels stay within 0..63. A red above 63 would make the reader take the entry for
    // 8-bit and shift it, and the round trip would no longer be exact.
    for (int i = 0; i < 256; ++i) p[i] = Rgb{uint8_t(i % 64), uint8_t((i * 7) % 64), uint8_t(63 - i % 64)};
    Bytes b;
    fmt::ColWrite(p, b);
    ASSERT_EQ(b.size(), 768u);
    EXPECT_EQ(b[3], 1);
    fmt::Palette back;
    std::string err;
    ASSERT_TRUE(fmt::ColRead(b, back, err));
    EXPECT_EQ(back, p);
}

// The expansion must reach both ends, 0 and 255, and still return to the same 6-bit level; the
// other round trips through 8 bits depend on this.
TEST(Levels, SixToEightBitAndBackIsExact) {
    for (int v = 0; v < 64; ++v) EXPECT_EQ(fmt::Level8To6(fmt::Level6To8(uint8_t(v))), v);
    EXPECT_EQ(fmt::Level6To8(63), 255);
    EXPECT_EQ(fmt::Level6To8(0), 0);
}

// The text has a byte order mark, CRLF line ends, a comment and a blank line, none of which may
// end up in a name or label. A label may follow a tab or a space, and a colour without one gets an
// empty label.
TEST(Gpl, ParsesGimpPalettes) {
    std::string text =
        "\xEF\xBB\xBFGIMP Palette\r\nName: Test\r\nColumns: 4\r\n# comment\r\n\r\n"
        "255   0   0\tRed\r\n  0 128 255 Sky blue\r\n1 2 3\r\n";
    fmt::Gpl g;
    std::string err;
    ASSERT_TRUE(fmt::GplParse(text, g, err)) << err;
    EXPECT_EQ(g.name, "Test");
    EXPECT_EQ(g.columns, 4);
    ASSERT_EQ(g.colors.size(), 3u);
    EXPECT_EQ(g.colors[1], (Rgb{0, 128, 255}));
    EXPECT_EQ(g.labels[1], "Sky blue");
    EXPECT_EQ(g.labels[2], "");
}

TEST(Gpl, RefusesBadText) {
    std::string many = "GIMP Palette\n";
    for (int i = 0; i < 257; ++i) many += "1 2 3\n";
    struct Case {
        std::string text;
        const char* what;
    } cases[] = {
        {"", "empty"},
        {"JASC-PAL\n0100\n", "first line"},
        {"GIMP Palette\n1 2\n", "line 2: expected three levels"},
        {"GIMP Palette\n1 2 256\n", "line 2"},
        {"GIMP Palette\n#\n1 -2 3\n", "line 3"},
        {"GIMP Palette\n1 2 3x\n", "line 2"},
        {"GIMP Palette\n12345 2 3\n", "line 2"},
        {many, "line 258: more than 256"},
    };
    for (const auto& c : cases) {
        fmt::Gpl g;
        std::string err;
        EXPECT_FALSE(fmt::GplParse(c.text, g, err)) << c.what;
        EXPECT_NE(err.find(c.what), std::string::npos) << err;
    }
}

TEST(Gpl, FormatThenParseGivesTheColoursBack) {
    fmt::Palette p{};
    for (int i = 0; i < 256; ++i) p[i] = Rgb{uint8_t(i % 64), uint8_t(i / 4), uint8_t((i * 5) % 64)};
    fmt::Gpl g;
    g.name = "Round";
    g.colors = fmt::PaletteTo8(p);
    fmt::Gpl back;
    std::string err;
    ASSERT_TRUE(fmt::GplParse(fmt::GplFormat(g), back, err)) << err;
    EXPECT_EQ(back.name, "Round");
    EXPECT_EQ(fmt::PaletteFrom8(back.colors), p);

    // A line break in the name would split the header line, so it comes back as a space.
    g.name = "two\nlines";
    ASSERT_TRUE(fmt::GplParse(fmt::GplFormat(g), back, err)) << err;
    EXPECT_EQ(back.name, "two lines");
    // back still held 256 colours from the first parse, so this also shows that parsing replaces
    // them instead of appending.
    EXPECT_EQ(back.colors.size(), 256u);
}

TEST(Gpl, ShortPalettesArePaddedWithBlack) {
    fmt::Palette p = fmt::PaletteFrom8({Rgb{255, 255, 255}});
    EXPECT_EQ(p[0], (Rgb{63, 63, 63}));
    EXPECT_EQ(p[1], (Rgb{0, 0, 0}));
    EXPECT_EQ(p[255], (Rgb{0, 0, 0}));
}

TEST(ColorMap, LevelSixteenIsTheColourItselfOthersDarkerOrBrighter) {
    // A grey ramp 0..63 at 0..63 and duplicates of it above, so level 16 must not move
    // a colour to the lower duplicate.
    fmt::Palette p{};
    for (int i = 0; i < 256; ++i) p[i] = Rgb{uint8_t(i % 64), uint8_t(i % 64), uint8_t(i % 64)};
    fmt::ColorMapTable m = fmt::MakeColorMap(p);
    // Colour 104 has the same levels as colour 40, so a plain search for the nearest match could
    // return 40 for it.
    for (int c = 0; c < 256; ++c) EXPECT_EQ(m[c][16], c);
    EXPECT_EQ(m[40][0], 0);          // level 0 is black
    EXPECT_EQ(m[40][8], 20);         // half brightness
    EXPECT_EQ(m[40][24], 51);        // half way to white, 51.5: the tie goes to the lower index
    // Above 16 the level moves towards white in sixteenths: 40 + 23 * 15 / 16 = 61.56, and the
    // nearest grey is 62.
    EXPECT_EQ(m[40][31], 62);
    for (int b = 1; b < 32; ++b) EXPECT_GE(m[40][b], m[40][b - 1]);
}

// The byte for colour c at level b is at c * 32 + b, giving 256 * 32 = 8192 bytes; one byte less
// is refused.
TEST(ColorMap, FileLayoutIsColourMajor) {
    fmt::ColorMapTable m{};
    m[1][0] = 7;
    m[2][31] = 9;
    Bytes b;
    fmt::ColorMapWrite(m, b);
    ASSERT_EQ(b.size(), 8192u);
    EXPECT_EQ(b[32], 7);
    EXPECT_EQ(b[2 * 32 + 31], 9);
    fmt::ColorMapTable back;
    std::string err;
    ASSERT_TRUE(fmt::ColorMapRead(b, back, err));
    EXPECT_EQ(back, m);
    b.resize(8191);
    EXPECT_FALSE(fmt::ColorMapRead(b, back, err));
}

}  // namespace
