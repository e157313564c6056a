/*
 * Tests PCX writing and reading at three depths: the run coding of one row, the header and trailer
 * of a written file, and whole pictures encoded and decoded again. The encoder is held to exact
 * bytes, since several codings of the same row would decode alike. The decoder is fed files with
 * altered headers or hand-made pixel data, to fix what it tolerates and what it refuses.
 */
#include <gtest/gtest.h>

#include <random>

#include "formats/pcx.h"

using fmt::Bytes;

namespace {

Bytes Row(int width, uint8_t v) { return Bytes(size_t(width), v); }

// A pixel is counted into a run only while its successor is equal, and next stands in as the
// successor of the row's last pixel. Of 320 fives before a 6, 319 have an equal successor: five
// runs of 63 (0xFF), one of 4 (0xC4), then the last 5 by itself. Before another 5 that final run
// is 0xC5. A lone value from 0xC0 up needs a run byte of 1, as it would otherwise read as a count.
TEST(PcxRow, CodesAsTheScreenshotDoes) {
    struct Case {
        const char* what;
        Bytes row;
        uint8_t next;
        Bytes expect;
    } cases[] = {
        {"one value, next row differs", Row(320, 5), 6,
         {0xFF, 5, 0xFF, 5, 0xFF, 5, 0xFF, 5, 0xFF, 5, 0xC4, 5, 5}},
        {"one value, next row starts alike", Row(320, 5), 5,
         {0xFF, 5, 0xFF, 5, 0xFF, 5, 0xFF, 5, 0xFF, 5, 0xC5, 5}},
        {"single pixel with the top bits set", {200}, 0, {0xC1, 200}},
        {"single plain pixel", {100}, 0, {100}},
        {"last pixel equal to the next row's first", {1, 2}, 2, {1, 0xC1, 2}},
        {"a run repeats its last pixel", {3, 3, 3, 4}, 9, {0xC2, 3, 3, 4}},
        {"run value with the top bits set", {0xC0, 0xC0}, 1, {0xC1, 0xC0, 0xC1, 0xC0}},
    };
    for (const auto& c : cases) {
        Bytes out;
        fmt::PcxEncodeRow(c.row.data(), int(c.row.size()), c.next, out);
        EXPECT_EQ(out, c.expect) << c.what;
    }
}

TEST(PcxFile, HeaderHasTheWrittenValues) {
    std::array<fmt::Rgb, 256> pal{};
    pal[1] = fmt::Rgb{4, 8, 252};
    Bytes pixels(320 * 200, 0);
    Bytes out;
    std::string err;
    ASSERT_TRUE(fmt::PcxEncode(320, 200, pixels, pal, out, err));
    // 128 bytes of header, and at the end a marker byte with 768 palette bytes.
    ASSERT_GE(out.size(), 128u + 769u);
    Bytes head(out.begin(), out.begin() + 16);
    // The corner fields hold the last column and row, 319 (0x3F, 1) and 199, whereas the two after
    // them hold the full 320 and 200.
    EXPECT_EQ(head, (Bytes{10, 5, 1, 8, 0, 0, 0, 0, 0x3F, 1, 199, 0, 0x40, 1, 200, 0}));
    EXPECT_EQ(out[65], 1);                       // planes
    EXPECT_EQ(out[66] | (out[67] << 8), 320);    // bytes per line
    EXPECT_EQ(out[68] | (out[69] << 8), 1);      // palette info
    for (size_t i = 16; i < 64; ++i) EXPECT_EQ(out[i], 0);
    for (size_t i = 70; i < 128; ++i) EXPECT_EQ(out[i], 0);
    size_t trailer = out.size() - 769;
    EXPECT_EQ(out[trailer], 12);
    // The colours start one byte after the marker, so entry 1 is at 1 + 3 = 4. Its levels are
    // stored as given, without scaling.
    EXPECT_EQ(out[trailer + 4], 4);
    EXPECT_EQ(out[trailer + 6], 252);
}

TEST(PcxFile, EncodeThenDecodeKeepsEveryPixel) {
    // A fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (auto [w, h] : std::vector<std::pair<int, int>>{{320, 200}, {360, 480}, {1, 1}, {17, 3}}) {
        Bytes px(size_t(w) * h);
        // Runs and noise, so both codings occur, including values with the top bits set.
        for (size_t i = 0; i < px.size(); ++i) px[i] = (i / 37) % 3 ? uint8_t(rng()) : uint8_t(0xC7);
        std::array<fmt::Rgb, 256> pal{};
        for (int i = 0; i < 256; ++i) pal[i] = fmt::Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
        Bytes file;
        std::string err;
        ASSERT_TRUE(fmt::PcxEncode(w, h, px, pal, file, err));
        fmt::PcxPicture pic;
        ASSERT_TRUE(fmt::PcxDecode(file, pic, err)) << err;
        EXPECT_EQ(pic.width, w);
        EXPECT_EQ(pic.height, h);
        EXPECT_EQ(pic.pixels, px) << w << "x" << h;
        EXPECT_TRUE(pic.hasPalette);
        EXPECT_EQ(pic.palette, pal);
    }
}

// A file of the given header fields and data, with a trailer of `marker` and zeros.
Bytes PcxFileOf(int w, int h, const Bytes& data, uint8_t marker = 12, uint8_t planes = 1, uint8_t enc = 1,
                uint8_t bpp = 8) {
    // Starts from the header the encoder would write, so a refusal comes from the field a test
    // changed. The size is not checked here, and data need not match it.
    fmt::PcxHeader hd = fmt::PcxWrittenHeader(w, h);
    hd.nplanes = planes;
    hd.encoding = enc;
    hd.bitsPerPixel = bpp;
    hd.manu = 7;      // read: any value
    hd.version = 3;   // read: any value
    Bytes f;
    fmt::PcxPutHeader(hd, f);
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(marker);
    f.resize(f.size() + 768, 0);
    return f;
}

TEST(PcxFile, DecodeFollowsTheLoader) {
    fmt::PcxPicture pic;
    std::string err;
    // A run passing the row's end is written on in that row; the next row starts at 0.
    ASSERT_TRUE(fmt::PcxDecode(PcxFileOf(3, 2, {0xC4, 9, 1, 2, 3}), pic, err)) << err;
    // The run of 4 fills the 3 pixels of row 0. Its fourth pixel must not appear in row 1, which
    // still begins with 1.
    EXPECT_EQ(pic.pixels, (Bytes{9, 9, 9, 1, 2, 3}));
    // A run byte of count 0 consumes its value and writes nothing.
    ASSERT_TRUE(fmt::PcxDecode(PcxFileOf(2, 1, {0xC0, 7, 4, 5}), pic, err)) << err;
    // Had the 7 not been consumed with its count byte, it would have become the first pixel.
    EXPECT_EQ(pic.pixels, (Bytes{4, 5}));
    // Without the marker 12 the picture carries no palette.
    ASSERT_TRUE(fmt::PcxDecode(PcxFileOf(1, 1, {4}, 0), pic, err));
    EXPECT_FALSE(pic.hasPalette);
}

TEST(PcxFile, DecodeRefusesWhatTheLoaderRefuses) {
    Bytes small = PcxFileOf(1, 1, {});
    // Long enough for the 128-byte header but not for the 769-byte trailer after it, so this
    // reaches a different check than the 100-byte file.
    small.resize(500);
    // Pixel data stops where the trailer begins. With 0xC4 alone, the marker 12 comes next in the
    // file but must not serve as the run's value. With 0xC4, 1, 2 at width 4, row 0 is complete
    // and row 1 gets one pixel before the data ends.
    struct Case {
        Bytes file;
        const char* what;
    } cases[] = {
        {PcxFileOf(2, 1, {1, 2}, 12, 4), "Wrong PCX format"},
        {PcxFileOf(2, 1, {1, 2}, 12, 1, 0), "Wrong PCX format"},
        {PcxFileOf(2, 1, {1, 2}, 12, 1, 1, 4), "Wrong PCX format"},
        {Bytes(100, 0), "shorter than the 128-byte"},
        {small, "shorter than the header"},
        {PcxFileOf(4, 2, {0xC4, 1, 2}), "pixel data ends at row 1"},
        {PcxFileOf(4, 2, {0xC4}), "ends inside a run"},
        {PcxFileOf(5000, 1, {}), "bad picture size 5000x1"},
    };
    for (const auto& c : cases) {
        fmt::PcxPicture pic;
        std::string err;
        EXPECT_FALSE(fmt::PcxDecode(c.file, pic, err)) << c.what;
        EXPECT_NE(err.find(c.what), std::string::npos) << err;
    }
}

}  // namespace
