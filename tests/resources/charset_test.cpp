// Charset loading and WText: placement, transparency, the target picture, bad files.
#include <cstring>
#include <random>

#include "res_fixture.h"

using namespace trv;
using namespace restest;

namespace {

// Glyph g: its code's value in every byte of row 0, its column number + 1 in row 1,
// 0 (transparent) elsewhere, except the space (g 0), which is all zeros.
uint8_t Pattern(int g, int i) {
    if (g == 0) return 0;
    // The first glyph stands for code 32, so 32 + g is the character's own code: glyph 33 gives
    // 65, 'A'. Tests can compare a pixel directly with the letter they expect.
    if (i < 7) return uint8_t(32 + g);
    if (i < 14) return uint8_t(i - 7 + 1);
    return 0;
}

class Text : public Resources {
protected:
    void SetUp() override {
        Resources::SetUp();
        // Pattern yields values from 0 to 95, so 0xAA (170) cannot come from one of its glyphs,
        // and a pixel that still holds it was not drawn.
        std::memset(pic, 0xAA, sizeof pic);
        SetTextSegment(pic);
    }
    void LoadFull() {
        File("charset.chr", Chr(64, 64, Pattern));
        ASSERT_TRUE(LoadCharset(false, "charset.chr", 1));
    }
    uint8_t At(int x, int y) const { return pic[y * 320 + x]; }
    // Pixels of the picture that are not the background, as a bounding box.
    void Changed(int& x0, int& y0, int& x1, int& y1) const {
        // The box starts inside out, so an unchanged picture comes back with x0 = y0 = 1 << 30 and
        // x1 = y1 = -1.
        x0 = y0 = 1 << 30;
        x1 = y1 = -1;
        for (int i = 0; i < 64000; ++i)
            if (pic[i] != 0xAA) {
                x0 = std::min(x0, i % 320), x1 = std::max(x1, i % 320);
                y0 = std::min(y0, i / 320), y1 = std::max(y1, i / 320);
            }
    }
    int ChangedCount() const {
        int n = 0;
        for (int i = 0; i < 64000; ++i) n += pic[i] != 0xAA;
        return n;
    }
    uint8_t pic[64000 + 320];  // one spare row to see that nothing is written below
};

TEST_F(Text, NothingBeforeACharsetIsLoaded) {
    WText(0, 0, "ABC", 1);
    EXPECT_EQ(ChangedCount(), 0);
}

TEST_F(Text, TwoLettersCoverFourteenColumnsAndSixRows) {
    // Apart from the space no byte is 0, so a letter's whole cell of 7 by 6 pixels shows and the
    // bounding box is its true size.
    File("charset.chr", Chr(64, 64, [](int g, int i) { return g == 0 ? 0 : uint8_t(g); }));
    ASSERT_TRUE(LoadCharset(false, "charset.chr", 1));
    EXPECT_TRUE(CharsetLoaded);
    WText(10, 20, "AB", 1);
    int x0, y0, x1, y1;
    Changed(x0, y0, x1, y1);
    EXPECT_EQ(x0, 10);
    // Two cells of 7 from column 10 end at 10 + 14 - 1 = 23, and six rows from 20 end at 25. 'B'
    // starts at column 17.
    EXPECT_EQ(x1, 23);
    EXPECT_EQ(y0, 20);
    EXPECT_EQ(y1, 25);
    EXPECT_EQ(At(10, 20), 'A' - 32);
    EXPECT_EQ(At(17, 25), 'B' - 32);
    EXPECT_EQ(ChangedCount(), 2 * 42);
}

TEST_F(Text, ZeroBytesLeaveTheBackground) {
    LoadFull();
    WText(0, 0, "A", 1);
    EXPECT_EQ(At(0, 0), 'A');
    // Column 6 of row 1 is glyph byte 13, for which Pattern gives 13 - 7 + 1 = 7.
    EXPECT_EQ(At(6, 1), 7);
    EXPECT_EQ(At(3, 2), 0xAA);
    EXPECT_EQ(At(6, 5), 0xAA);
}

TEST_F(Text, SpacesAndEmptyCellsAdvance) {
    LoadFull();
    // Joined from pieces because a plain literal would end at code 0. A cell takes seven columns
    // whether drawn or not, so the five start at 0, 7, 14, 21 and 28.
    WText(0, 0, std::string("A B") + '\0' + "C", 1);
    EXPECT_EQ(At(0, 0), 'A');
    EXPECT_EQ(At(7, 0), 0xAA);  // the space's glyph is all zeros
    EXPECT_EQ(At(14, 0), 'B');
    EXPECT_EQ(At(21, 0), 0xAA);  // code 0: nothing drawn
    EXPECT_EQ(At(28, 0), 'C');
}

TEST_F(Text, CodesWithoutAGlyphAreEmptyCells) {
    File("short.chr", Chr(34, 34, Pattern));  // codes 32..65: up to 'A'
    ASSERT_TRUE(LoadCharset(false, "short.chr", 1));
    // Only 'A' (third cell, column 14) and '!' (sixth cell, column 35) have glyphs; each shows 14
    // nonzero bytes, hence 28 changed pixels.
    WText(0, 0, "aBA\x7f\xff!", 1);
    EXPECT_EQ(At(0, 0), 0xAA);
    EXPECT_EQ(At(7, 0), 0xAA);
    EXPECT_EQ(At(14, 0), 'A');
    EXPECT_EQ(At(35, 0), '!');
    EXPECT_EQ(ChangedCount(), 28);
}

TEST_F(Text, ClippedAtTheRightAndBottomEdges) {
    LoadFull();
    // Five columns of the first 'A' fit, 315 to 319, and its two visible rows give 5 + 5 pixels.
    // The second 'A' would start at 322, wholly outside.
    WText(315, 195, "AA", 1);
    EXPECT_EQ(At(315, 195), 'A');
    EXPECT_EQ(At(319, 195), 'A');
    EXPECT_EQ(At(319, 196), 5);
    EXPECT_EQ(At(0, 196), 0xAA);  // nothing wraps to the next row
    EXPECT_EQ(ChangedCount(), 5 + 5);
    for (int i = 64000; i < 64320; ++i) ASSERT_EQ(pic[i], 0xAA);
    // In 16-bit arithmetic 65535 + 1 is 0, which would bring the glyph's second row or column back
    // onto the picture. The count staying at 10 rules that out.
    WText(0, 65535, "A", 1);
    WText(65535, 0, "A", 1);
    EXPECT_EQ(ChangedCount(), 10);
}

// The plain loop WText drew with before glyphs went a row at a time: every glyph byte
// that is not 0 and falls on the picture.
void ReferenceWText(uint8_t* pic, uint16_t Xpos, uint16_t Ypos, const std::string& text) {
    const int w = CharsetWidth[1], h = CharsetHeight[1];
    int x = Xpos;
    // The unsigned type matters: where plain char is signed, codes from 128 up would turn
    // negative.
    for (unsigned char c : text) {
        const uint8_t* g = (c >= FirstChar && c <= LastChar) ? Charset[1][c] : nullptr;
        if (g != nullptr)
            for (int r = 0; r < h && Ypos + r < 200; ++r)
                for (int k = 0; k < w; ++k)
                    if (g[r * w + k] != 0 && x + k < 320) pic[(Ypos + r) * 320 + x + k] = g[r * w + k];
        x += w;
    }
}

// Random glyphs (a short charset too, so some codes have none) and texts, near every edge
// of the picture and past it, against the plain loop: the whole picture and the spare row
// below it must come out the same.
TEST_F(Text, GlyphRowsDrawLikeThePlainLoop) {
    // The fixed seed repeats the same cases on every run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(2207);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int set = 0; set < 4; ++set) {
        // The share of zero bytes rises from 0 to 30, 60 and 90 percent. Set 3 brings only codes
        // 32 to 51; since a reload replaces just the glyphs in the file, codes 52 to 95 keep those
        // of set 2.
        const int glyphs = set == 3 ? 20 : 64, holes = set * 30;
        File("rand.chr", Chr(glyphs, glyphs, [&](int, int) { return uint8_t(any(0, 99) < holes ? 0 : any(1, 255)); }));
        ASSERT_TRUE(LoadCharset(false, "rand.chr", 1));
        for (int trial = 0; trial < 300; ++trial) {
            std::string text(size_t(any(0, 12)), ' ');
            for (char& c : text) c = char(any(0, 3) == 0 ? any(0, 255) : any(32, 95));
            // Picks a coordinate near 0, around the far edge, within the picture, or anywhere in
            // 16 bits. Twelve letters are 84 wide, so the second choice gives x from 320 - 84 - 9
            // = 227 to 322.
            auto place = [&](int edge, int size) {
                switch (any(0, 3)) {
                    case 0: return any(0, 8);
                    case 1: return any(edge - size - 9, edge + 2);
                    case 2: return any(0, edge - 1);
                    default: return any(0, 65535);
                }
            };
            const uint16_t x = uint16_t(std::max(0, place(320, 7 * int(text.size()))));
            const uint16_t y = uint16_t(std::max(0, place(200, 6)));
            std::vector<uint8_t> want(sizeof pic);
            // Both pictures start from the same random bytes, so pixels that should stay untouched
            // are compared as strictly as drawn ones.
            for (uint8_t& b : want) b = uint8_t(any(0, 255));
            std::memcpy(pic, want.data(), sizeof pic);
            ReferenceWText(want.data(), x, y, text);
            WText(x, y, text, 1);
            for (size_t i = 0; i < sizeof pic; ++i)
                ASSERT_EQ(pic[i], want[i]) << "set " << set << " text \"" << text << "\" at " << x << "," << y
                                           << ": first difference at x " << i % 320 << ", y " << i / 320;
        }
    }
}

TEST_F(Text, DrawsIntoTheDisplayWhenPointedThere) {
    LoadFull();
    plat::setVideoMode(plat::VideoMode::Mode13h);
    SetTextSegment(nullptr);
    WText(100, 50, "A", 1);
    EXPECT_EQ(plat::vram()[50 * 320 + 100], 'A');
    EXPECT_EQ(ChangedCount(), 0);
}

TEST_F(Text, CountZeroStillReadsOneGlyph) {
    // The header's count is 0 but one glyph's data follows, and that glyph is loaded for code 32;
    // byte 41 is the last of its 6 * 7 bytes.
    File("zero.chr", Chr(0, 1, [](int, int) { return 9; }));
    ASSERT_TRUE(LoadCharset(false, "zero.chr", 1));
    ASSERT_NE(Charset[1][32], nullptr);
    EXPECT_EQ(Charset[1][32][41], 9);
    EXPECT_EQ(Charset[1][33], nullptr);

    File("empty.chr", Chr(0, 0, Pattern));
    // With no glyph data at all, the one glyph that is read even for count 0 runs into the end of
    // the file.
    EXPECT_EQ(EndCode([] { LoadCharset(false, "empty.chr", 1); }), 100);
}

TEST_F(Text, CountsAboveTheSlotStopAtSixtyFour) {
    File("big.chr", Chr(70, 64, Pattern));  // promises 70, holds 64
    ASSERT_TRUE(LoadCharset(false, "big.chr", 1));
    ASSERT_NE(Charset[1][95], nullptr);
    EXPECT_EQ(Charset[1][95][0], 95);
    EXPECT_FALSE(LIB_FILE.IsOpen());
}

TEST_F(Text, ReloadReplacesOnlyTheGlyphsInTheFile) {
    LoadFull();
    // Two glyphs cover codes 32 and 33 only, so code 34 must still show the value from the full
    // charset.
    File("two.chr", Chr(2, 2, [](int, int i) { return uint8_t(200); }));
    ASSERT_TRUE(LoadCharset(false, "two.chr", 1));
    EXPECT_EQ(Charset[1][33][0], 200);
    EXPECT_EQ(Charset[1][34][0], 34);
}

TEST_F(Text, ShortGlyphDataIsAReadError) {
    Bytes b = Chr(64, 64, Pattern);
    b.resize(b.size() - 1);
    File("cut.chr", b);
    EXPECT_EQ(EndCode([] { LoadCharset(false, "cut.chr", 1); }), 100);
}

TEST_F(Text, Refusals) {
    UseLibrary({{"CHARSET.CHR", Chr(1, 1, Pattern, "chr")}});
    struct Case {
        bool lib;
        const char* name;
        const char* message;  // nullptr: Halt_Error untouched
    };
    File("fnt.chr", Chr(1, 1, Pattern, "CHX"));
    const Case cases[] = {
        {false, "gone.chr", "unable to open file gone.chr"},
        {true, "gone.chr", nullptr},
        {true, "charset.chr", "unable to open file charset.chr, non valid"},
        {false, "fnt.chr", "unable to open file fnt.chr, non valid"},
    };
    for (const Case& c : cases) {
        // A known text beforehand shows whether a refusal wrote Halt_Error or left it alone, as
        // the library case with a missing name does.
        Halt_Error = "earlier";
        EXPECT_FALSE(LoadCharset(c.lib, c.name, 1)) << c.name;
        EXPECT_EQ(Halt_Proc, "LoadCharset");
        EXPECT_EQ(Halt_Error, c.message ? c.message : "earlier");
        EXPECT_FALSE(LIB_FILE.IsOpen());
        EXPECT_FALSE(CharsetLoaded);
    }
    // The file itself is good, so only the slot numbers 0 and 2 can be the cause of these
    // refusals.
    File("ok.chr", Chr(64, 64, Pattern));
    EXPECT_FALSE(LoadCharset(false, "ok.chr", 0));
    EXPECT_FALSE(LoadCharset(false, "ok.chr", 2));
    EXPECT_FALSE(CharsetLoaded);
}

TEST_F(Text, ExhaustedMemoryIsReported) {
    File("charset.chr", Chr(64, 64, Pattern));
    {
        // The inner block ends the hog's life before the next load, which needs the memory back.
        MemoryHog hog(10 * 64);
        EXPECT_FALSE(LoadCharset(false, "charset.chr", 1));
        EXPECT_EQ(Halt_Error, "not enough memory (charset.chr)");
        EXPECT_FALSE(LIB_FILE.IsOpen());
        EXPECT_FALSE(CharsetLoaded);
    }
    // Reloading a full charset replaces its glyphs in the room of one charset.
    ASSERT_TRUE(LoadCharset(false, "charset.chr", 1));
    MemoryHog hog(0);
    EXPECT_TRUE(LoadCharset(false, "charset.chr", 1));
}

TEST_F(Text, FromTheLibrary) {
    // A record in front keeps the charset from being the first data in the library, so the load
    // depends on the looked-up position.
    UseLibrary({{"X", Bytes(5, 1)}, {"CHARSET.CHR", Chr(64, 64, Pattern)}});
    ASSERT_TRUE(LoadCharset(true, "charset.chr", 1));
    WText(0, 0, "Z", 1);
    EXPECT_EQ(At(0, 0), 'Z');
}

}  // namespace
