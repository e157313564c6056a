/*
 * Tests storing indexed pictures as PNG and getting the same indices, colours and text back. Files
 * from our own encoder serve for the round trip and, once cut or altered, for the failures. Forms
 * that encoder does not produce, such as low bit depths and pictures without a palette, are
 * written directly with libpng and given to the decoder.
 */
#include <gtest/gtest.h>
#include <png.h>

#include "formats/png.h"

using fmt::Bytes;

namespace {

TEST(Png, IndicesPaletteAndTextRoundTrip) {
    fmt::IndexedImage img = fmt::MakeImage(256, 3);
    for (int x = 0; x < 256; ++x) {
        img.At(x, 0) = uint8_t(x);
        img.At(x, 1) = uint8_t(255 - x);
        img.At(x, 2) = uint8_t(x * 7);
    }
    // Ten colours for pixels that use indices up to 255: the encoder has to fill up the palette,
    // or most indices would have no entry.
    for (int i = 0; i < 10; ++i) img.palette.push_back(fmt::Rgb{uint8_t(i), uint8_t(i * 2), uint8_t(i * 3)});
    // The first text holds line breaks, which must come back unchanged.
    img.text = {{"trv-xas", "grid 16 16 4\nanim 0 1 2 3\n"}, {"Comment", "hello"}};
    Bytes data;
    std::string err;
    ASSERT_TRUE(fmt::EncodePng(img, data, err)) << err;
    fmt::IndexedImage back;
    ASSERT_TRUE(fmt::DecodePng(data, back, err)) << err;
    EXPECT_EQ(back.width, 256);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.pixels, img.pixels);
    ASSERT_EQ(back.palette.size(), 256u);  // written padded with black
    EXPECT_EQ(back.palette[9], (fmt::Rgb{9, 18, 27}));
    EXPECT_EQ(back.palette[10], (fmt::Rgb{0, 0, 0}));
    EXPECT_EQ(back.Text("trv-xas"), "grid 16 16 4\nanim 0 1 2 3\n");
    EXPECT_EQ(back.Text("Comment"), "hello");
    // A missing key gives an empty string, so the result does not tell it from a key with empty
    // text.
    EXPECT_EQ(back.Text("missing"), "");
}

// A PNG written straight with libpng, for the forms our writer never makes.
Bytes LibPng(int colorType, int depth, int w, int h, const Bytes& packedRows, int npal = 16) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands over the file in pieces, and the callback appends them to out through the
    // pointer registered here, so out must outlive the writer.
    png_set_write_fn(
        png, &out, [](png_structp p, png_bytep d, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal(size_t(npal), png_color{1, 2, 3});
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, pal.data(), npal);
    png_write_info(png, info);
    // packedRows must hold h rows of equal length, already packed for the given depth; the row
    // length is derived from the total.
    size_t stride = packedRows.size() / size_t(h);
    for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(packedRows.data() + stride * size_t(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(Png, LowBitDepthPalettesGiveOneIndexPerPixel) {
    // 4 bits per pixel, 3 pixels per row: 0x12, 0x30 -> 1, 2, 3.
    Bytes data = LibPng(PNG_COLOR_TYPE_PALETTE, 4, 3, 2, {0x12, 0x30, 0xF0, 0x10});
    fmt::IndexedImage img;
    std::string err;
    ASSERT_TRUE(fmt::DecodePng(data, img, err)) << err;
    // Two 4-bit indices share a byte, high half first, so 0xF0, 0x10 gives 15, 0, 1. The low half
    // of a row's second byte is padding and must not become a fourth pixel.
    EXPECT_EQ(img.pixels, (Bytes{1, 2, 3, 15, 0, 1}));
    // The decoder keeps the file's palette size; filling up to 256 happens on writing.
    EXPECT_EQ(img.palette.size(), 16u);
}

TEST(Png, RefusesWhatHasNoIndices) {
    fmt::IndexedImage img;
    std::string err;
    EXPECT_FALSE(fmt::DecodePng(LibPng(PNG_COLOR_TYPE_GRAY, 8, 2, 1, {0, 255}), img, err));
    EXPECT_NE(err.find("not an indexed"), std::string::npos) << err;
    EXPECT_FALSE(fmt::DecodePng(LibPng(PNG_COLOR_TYPE_RGB, 8, 1, 1, {1, 2, 3}), img, err));
    EXPECT_FALSE(fmt::DecodePng(Bytes{'G', 'I', 'F', '8'}, img, err));
    EXPECT_NE(err.find("not a PNG"), std::string::npos);
}

TEST(Png, TruncatedAndCorruptFilesFailCleanly) {
    fmt::IndexedImage src = fmt::MakeImage(40, 40, 3);
    Bytes data;
    std::string err;
    ASSERT_TRUE(fmt::EncodePng(src, data, err));
    // The signature is 8 bytes and the header chunk ends at 33, so these cuts leave the signature
    // alone, stop inside the header chunk, and stop inside the start of the next chunk. The last
    // one removes the 12-byte end chunk and one byte before it.
    for (size_t cut : {size_t(8), size_t(20), size_t(40), data.size() / 2, data.size() - 13}) {
        fmt::IndexedImage img;
        Bytes part(data.begin(), data.begin() + long(cut));
        EXPECT_FALSE(fmt::DecodePng(part, img, err)) << cut;
        EXPECT_EQ(img.width, 0) << "nothing half-decoded is handed out";
    }
    Bytes bad = data;
    bad[bad.size() / 2] ^= 0xFF;  // breaks the image data or its checksum
    fmt::IndexedImage img;
    EXPECT_FALSE(fmt::DecodePng(bad, img, err));
}

TEST(Png, EncodeRefusesImpossiblePictures) {
    Bytes data;
    std::string err;
    EXPECT_FALSE(fmt::EncodePng(fmt::MakeImage(0, 5), data, err));
    fmt::IndexedImage wrong = fmt::MakeImage(4, 4);
    // Leaves 15 pixels for a 4x4 picture, so the size no longer agrees with the data.
    wrong.pixels.pop_back();
    EXPECT_FALSE(fmt::EncodePng(wrong, data, err));
    fmt::IndexedImage pal = fmt::MakeImage(1, 1);
    // One colour more than an 8-bit index can reach.
    pal.palette.resize(257);
    EXPECT_FALSE(fmt::EncodePng(pal, data, err));
}

}  // namespace
