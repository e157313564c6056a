/*
 * Exercises the reader and writer of a charset file, the letters CHR, a 16-bit count and then
 * glyph bytes, on files built in memory, where the builder's output also serves as the expected
 * result of a write.
 */
#include <gtest/gtest.h>

#include "formats/chr.h"

using fmt::Bytes;

namespace {

// The count goes low byte first and glyphBytes is independent of it, so a test can supply too
// little data or too much. The filler wraps after 255.
Bytes Chr(uint16_t count, size_t glyphBytes) {
    Bytes b{'C', 'H', 'R', uint8_t(count), uint8_t(count >> 8)};
    for (size_t i = 0; i < glyphBytes; ++i) b.push_back(uint8_t(i));
    return b;
}

TEST(Chr, ReadsTheAnnouncedGlyphs) {
    fmt::Chr c;
    std::string err;
    ASSERT_TRUE(fmt::ChrRead(Chr(64, 64 * 42), c, err)) << err;
    EXPECT_EQ(c.count, 64);
    EXPECT_EQ(c.glyphs.size(), 64u * 42);
    EXPECT_EQ(c.glyphs[43], 43);
    EXPECT_TRUE(c.trailing.empty());
    Bytes out;
    ASSERT_TRUE(fmt::ChrWrite(c, out, err));
    EXPECT_EQ(out, Chr(64, 64 * 42));
}

TEST(Chr, CountZeroStillHoldsOneGlyph) {
    fmt::Chr c;
    std::string err;
    ASSERT_TRUE(fmt::ChrRead(Chr(0, 42), c, err)) << err;
    // A stored count of 0 is taken as one glyph, so 42 bytes suffice and 41 do not.
    EXPECT_EQ(c.StoredGlyphs(), 1);
    EXPECT_FALSE(fmt::ChrRead(Chr(0, 41), c, err));
    EXPECT_NE(err.find("truncated"), std::string::npos);
}

TEST(Chr, RefusesBrokenFiles) {
    struct Case {
        Bytes data;
        const char* what;
    } cases[] = {
        {Bytes{'c', 'h', 'r', 1, 0}, "not a charset"},
        {Bytes{'C', 'H'}, "not a charset"},
        {Bytes{'C', 'H', 'R', 1}, "count is missing"},
        {Chr(2, 83), "2 glyphs of 7x6 need 84 bytes, 83 follow"},
    };
    for (const auto& c : cases) {
        fmt::Chr chr;
        std::string err;
        EXPECT_FALSE(fmt::ChrRead(c.data, chr, err)) << c.what;
        EXPECT_NE(err.find(c.what), std::string::npos) << err;
    }
}

TEST(Chr, OtherGlyphSizes) {
    fmt::Chr c;
    std::string err;
    // Three 4x4 glyphs take 48 bytes; the 2 left over go to trailing.
    ASSERT_TRUE(fmt::ChrRead(Chr(3, 3 * 16 + 2), c, err, 4, 4));
    EXPECT_EQ(c.glyphs.size(), 48u);
    EXPECT_EQ(c.trailing.size(), 2u);
}

}  // namespace
