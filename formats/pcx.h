// PCX pictures in the one form the engine reads and writes: 8 bits per pixel, one plane,
// run-length coded, a 128-byte header, and a trailer of the byte 12 and 256 RGB entries
// (8-bit levels) as the last 769 bytes of the file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "formats/bytes.h"
#include "formats/png.h"

namespace fmt {

constexpr size_t kPcxHeaderSize = 128;
constexpr size_t kPcxTrailerSize = 769;
constexpr uint8_t kPcxPaletteMarker = 12;

struct PcxHeader {
    uint8_t manu = 10, version = 5, encoding = 1, bitsPerPixel = 8;
    uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0, hres = 0, vres = 0;
    std::array<uint8_t, 48> colormap{};
    uint8_t reserve = 0, nplanes = 1;
    uint16_t bpline = 0, palinfo = 1;
    std::array<uint8_t, 58> filler{};
};

bool PcxParseHeader(const Bytes& in, PcxHeader& h, std::string& err);
// The header as the screenshot writes it, for a picture of w x h pixels (320 x 200 for
// a screenshot: xmax 319, ymax 199, hres 320, vres 200, bpline 320).
PcxHeader PcxWrittenHeader(int w, int h);
void PcxPutHeader(const PcxHeader& h, Bytes& out);

struct PcxPicture {
    int width = 0, height = 0;
    Bytes pixels;
    bool hasPalette = false;           // the trailer started with 12
    std::array<Rgb, 256> palette{};    // 8-bit levels as stored
};

// Decodes as the engine's picture loader does: runs fill the picture row by row, a run
// is not cut at the row's end (its pixels past the width are dropped here), the data is
// everything between the header and the 769-byte trailer. Refuses anything but 8-bit,
// one plane, run-length coded, sides above kMaxPcxSide, and data that ends early.
constexpr int kMaxPcxSide = 4096;
bool PcxDecode(const Bytes& in, PcxPicture& out, std::string& err);

// One row coded exactly as the engine's screenshot codes it. `next` is the pixel that
// follows the row in memory (the first pixel of the next row, or for the last row the
// byte after the picture): a row whose last pixel equals it ends with a run of 1.
// Appends at most 2 * width bytes.
void PcxEncodeRow(const uint8_t* row, int width, uint8_t next, Bytes& out);

// A whole file: the written header, each row coded as above, the marker and the palette
// (8-bit levels, written as given). `after` stands for the byte after the last row.
bool PcxEncode(int width, int height, const Bytes& pixels, const std::array<Rgb, 256>& palette, Bytes& out,
               std::string& err, uint8_t after = 0);

}  // namespace fmt
