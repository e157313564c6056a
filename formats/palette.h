// Palettes: the engine's .col file (768 bytes, 256 x red, green, blue), GIMP palettes
// (.gpl, the form designers edit), and the colour map (COLOR.MAP, 256 x 32 bytes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "formats/png.h"

namespace fmt {

using Palette = std::array<Rgb, 256>;  // 6-bit DAC levels 0..63 unless said otherwise

constexpr size_t kColSize = 768;

// Reads the first 768 bytes as the engine does: an entry whose red byte is above 63 is
// taken as 8-bit and all three of its bytes are shifted right by 2; other entries are
// taken as they are. Anything after 768 bytes is ignored.
bool ColRead(const Bytes& in, Palette& pal, std::string& err);
// 768 bytes, the levels as given.
void ColWrite(const Palette& pal, Bytes& out);

// GIMP palette text. Colours are 8-bit; at most 256.
struct Gpl {
    std::string name;
    int columns = 16;
    std::vector<Rgb> colors;
    std::vector<std::string> labels;  // per colour, may be empty
};
bool GplParse(const std::string& text, Gpl& out, std::string& err);
std::string GplFormat(const Gpl& g);

// 6-bit palette <-> 8-bit colours ((v << 2) | (v >> 4) and v >> 2; exact for 0..63).
// FromGpl pads a palette of fewer than 256 colours with black.
std::vector<Rgb> PaletteTo8(const Palette& pal);
Palette PaletteFrom8(const std::vector<Rgb>& colors);

// A palette from a file, .gpl by its "GIMP Palette" first line, .col otherwise.
bool LoadPalette(const std::string& path, Palette& pal, std::string& err);

// COLOR.MAP: for colour c, the 32 bytes ColorMap[c][0..31].
using ColorMapTable = std::array<std::array<uint8_t, 32>, 256>;
constexpr size_t kColorMapSize = 8192;
bool ColorMapRead(const Bytes& in, ColorMapTable& map, std::string& err);
void ColorMapWrite(const ColorMapTable& map, Bytes& out);
// The colour map of a palette: level 16 is each colour as it is; level b below 16 is the
// colour scaled by b/16 (0 is black), level b above 16 moves it (b-16)/16 of the way to
// white; each is the palette's nearest colour (squared distance, lowest index on ties).
ColorMapTable MakeColorMap(const Palette& pal);

}  // namespace fmt
