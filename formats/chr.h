// Charset files ("CHR"): the magic, a 16-bit glyph count, then the glyphs for codes
// 32, 33, ... each width x height palette indices row by row (0 transparent). The file
// carries no glyph size; the engine's slot gives it (7 x 6).
#pragma once

#include <cstdint>
#include <string>

#include "formats/bytes.h"

namespace fmt {

constexpr int kChrGlyphWidth = 7;
constexpr int kChrGlyphHeight = 6;
constexpr int kChrFullCount = 64;  // codes 32..95

struct Chr {
    uint16_t count = 0;  // as stored; the engine reads at least one glyph even for 0
    int glyphWidth = kChrGlyphWidth;
    int glyphHeight = kChrGlyphHeight;
    Bytes glyphs;     // StoredGlyphs() * width * height bytes
    Bytes trailing;   // bytes after the glyphs

    int StoredGlyphs() const { return count == 0 ? 1 : count; }
};

// Reads the glyphs the count announces (one for a count of 0) with the given glyph size.
bool ChrRead(const Bytes& in, Chr& out, std::string& err, int glyphWidth = kChrGlyphWidth,
             int glyphHeight = kChrGlyphHeight);
bool ChrWrite(const Chr& c, Bytes& out, std::string& err);

}  // namespace fmt
