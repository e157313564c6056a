// Indexed PNG in and out (libpng). Pixel values are palette indices and stay so: a
// picture read here gives back exactly the indices that were written.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formats/bytes.h"

namespace fmt {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height indices, row by row from the top
    std::vector<Rgb> palette;     // 8-bit levels; up to 256 entries (written padded to 256)
    std::vector<std::pair<std::string, std::string>> text;  // tEXt chunks (keyword, text)

    uint8_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
    uint8_t& At(int x, int y) { return pixels[size_t(y) * width + x]; }
    // The text of the first tEXt chunk with this keyword, or empty.
    std::string Text(const std::string& keyword) const;
};

// A blank picture of the given size, every pixel `fill`.
IndexedImage MakeImage(int width, int height, uint8_t fill = 0);

// Pictures larger than this in either direction are refused on reading.
constexpr int kMaxPngSide = 16384;

// How hard the encoder works: the default, or the fastest (zlib level 1, no row
// filters: larger files, the same pixels).
enum class PngEffort { Default, Fast };

// Encoding: 8-bit palette PNG with a 256-entry PLTE (missing entries black).
bool EncodePng(const IndexedImage& img, Bytes& out, std::string& err, PngEffort effort = PngEffort::Default);
// What a reader will take: pictures wider or taller than maxSide are refused before
// anything is decoded; with paletteOnly only the header, colour table and the text before
// the pixels are read (pixels stays empty). Chunks other than the pixels are held to a few
// megabytes, so a chunk that claims gigabytes is refused without taking them.
struct PngLimits {
    int maxSide = kMaxPngSide;
    bool paletteOnly = false;
};
constexpr size_t kMaxPngChunk = size_t(8) << 20;

// Decoding accepts palette PNGs of any bit depth (1, 2, 4, 8); anything else is refused,
// since its pixels carry no palette indices.
bool DecodePng(const Bytes& in, IndexedImage& img, std::string& err, const PngLimits& limits = {});

// File forms; messages name the file.
bool WritePng(const std::string& path, const IndexedImage& img, std::string& err,
              PngEffort effort = PngEffort::Default);
bool ReadPng(const std::string& path, IndexedImage& img, std::string& err, const PngLimits& limits = {});

// 6-bit DAC level to 8-bit and back ((v << 2) | (v >> 4), and v >> 2): the pair is exact
// for every level 0..63.
inline uint8_t Level6To8(uint8_t v) { return uint8_t((v << 2) | ((v & 63) >> 4)); }
inline uint8_t Level8To6(uint8_t v) { return uint8_t(v >> 2); }

}  // namespace fmt
