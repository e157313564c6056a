/*
 * Checks the XAS reader and writer against one hand-built byte string and against sets made in
 * memory. The fixture is read field by field, written back for an exact comparison, and cut at
 * chosen offsets to provoke each size error. Those offsets depend on the fixture's layout, so a
 * change to its bytes must be carried into the refusal cases.
 */
#include <gtest/gtest.h>

#include "formats/xas.h"

using fmt::Bytes;

namespace {

// Two frames: 2x1 animated to frame 1 with speed 5 and a cycle byte, then 1x1.
Bytes Fixture() {
    // Numbers are little-endian: 78 56 34 12 reads as 0x12345678. The header takes 11 bytes and
    // each frame 7 before its pixels, so the frames start at 11 and 20 and the trailing bytes at
    // 28.
    return Bytes{'X', 'A', 'S', 'v', '4', 2, 0, 0x78, 0x56, 0x34, 0x12,  // count 2, datamem
                 2, 0, 1, 0, 1, 5, 9, 10, 0,                            // 2x1 next 1 speed 5 cycle 9
                 1, 0, 1, 0, 0, 0, 0, 7,                                // 1x1
                 0xAA, 0xBB};                                           // trailing bytes
}

TEST(Xas, ReadsEveryField) {
    fmt::Xas x;
    std::string err;
    ASSERT_TRUE(fmt::XasRead(Fixture(), x, err)) << err;
    EXPECT_EQ(x.datamem, 0x12345678u);
    ASSERT_EQ(x.frames.size(), 2u);
    EXPECT_EQ(x.frames[0].width, 2);
    EXPECT_EQ(x.frames[0].height, 1);
    EXPECT_EQ(x.frames[0].next, 1);
    EXPECT_EQ(x.frames[0].speed, 5);
    EXPECT_EQ(x.frames[0].cycle, 9);
    EXPECT_EQ(x.frames[0].pixels, (Bytes{10, 0}));
    EXPECT_EQ(x.frames[1].pixels, (Bytes{7}));
    EXPECT_EQ(x.trailing, (Bytes{0xAA, 0xBB}));
}

// The stored datamem must survive as read: the fixture's 0x12345678 is far from its 3 pixel bytes,
// so recomputing it would fail here.
TEST(Xas, WriteGivesTheSameBytesBack) {
    fmt::Xas x;
    std::string err;
    ASSERT_TRUE(fmt::XasRead(Fixture(), x, err));
    Bytes out;
    ASSERT_TRUE(fmt::XasWrite(x, out, err)) << err;
    EXPECT_EQ(out, Fixture());
}

TEST(Xas, EmptySetIsJustTheHeader) {
    fmt::Xas x;
    Bytes out;
    std::string err;
    ASSERT_TRUE(fmt::XasWrite(x, out, err));
    EXPECT_EQ(out, (Bytes{'X', 'A', 'S', 'v', '4', 0, 0, 0, 0, 0, 0}));
    fmt::Xas back;
    ASSERT_TRUE(fmt::XasRead(out, back, err));
    EXPECT_TRUE(back.frames.empty());
}

TEST(Xas, RefusesBrokenFiles) {
    // Cuts at 9 and 14 fall inside the file header and frame 0's header; 19 leaves one of two
    // pixels, 27 none for frame 1.
    Bytes full = Fixture();
    struct Case {
        Bytes data;
        const char* what;
    } cases[] = {
        {Bytes{'X', 'A', 'S', 'v', '3', 0, 0, 0, 0, 0, 0}, "not an XAS"},
        {Bytes{'x', 'a', 's', 'v', '4', 0, 0, 0, 0, 0, 0}, "not an XAS"},
        {Bytes(full.begin(), full.begin() + 9), "header is incomplete"},
        {Bytes(full.begin(), full.begin() + 14), "frame 0 of 2 has no complete header"},
        {Bytes(full.begin(), full.begin() + 19), "frame 0 (2x1) needs 2 pixel bytes, 1 left"},
        {Bytes(full.begin(), full.begin() + 27), "frame 1 (1x1) needs 1 pixel bytes, 0 left"},
    };
    for (const auto& c : cases) {
        fmt::Xas x;
        std::string err;
        EXPECT_FALSE(fmt::XasRead(c.data, x, err)) << c.what;
        EXPECT_NE(err.find(c.what), std::string::npos) << err;
    }
}

TEST(Xas, WriteRefusesPixelsThatDoNotMatchTheSize) {
    fmt::Xas x;
    // 2x2 needs 4 pixel bytes and gets 3.
    x.frames.push_back(fmt::XasFrame{2, 2, 0, 0, 0, Bytes{1, 2, 3}});
    Bytes out;
    std::string err;
    EXPECT_FALSE(fmt::XasWrite(x, out, err));
}

TEST(Xas, DefaultDatamemCountsPixelBytes) {
    fmt::Xas x;
    x.frames.push_back(fmt::XasFrame{16, 16, 0, 0, 0, Bytes(256)});
    x.frames.push_back(fmt::XasFrame{3, 2, 0, 0, 0, Bytes(6)});
    // 16 * 16 + 3 * 2 = 262; frame headers are not counted.
    EXPECT_EQ(fmt::XasDefaultDatamem(x), 262u);
}

}  // namespace
