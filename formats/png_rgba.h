// PNG pictures of any kind (palette, grey, true colour, with or without alpha) read as
// 8-bit RGBA: the pictures of tile sets made in other programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/bytes.h"

namespace fmt {

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4: red, green, blue, alpha; rows from the top
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// Limits of a tile-set picture: a side of at most kRgbaMaxSide pixels and at most
// kRgbaMaxPixels pixels in all (a 4096 x 4096 sheet holds 65536 tiles of 16 pixels);
// larger pictures are refused from their header, before any row is unpacked. Ancillary
// chunks are limited to 1 MB each (a text chunk cannot take the memory).
constexpr int kRgbaMaxSide = 16384;
constexpr uint64_t kRgbaMaxPixels = uint64_t(1) << 24;
bool DecodePngRgba(const Bytes& in, RgbaImage& img, std::string& err);

}  // namespace fmt
