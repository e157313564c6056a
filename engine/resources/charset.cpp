// The charset: fixed-size colour glyphs for the codes 32..95 (".chr", magic "CHR"), and
// WText, which draws every text shown in graphics mode.
#include <cstring>

#include "platform/platform.h"
#include "resources/resources.h"

TRV_BEGIN

namespace {
constexpr int PicWidth = 320, PicHeight = 200;

bool validSlot(uint8_t slot) { return slot >= 1 && slot <= CharSets; }
}  // namespace

void SetTextSegment(uint8_t* newseg) { TEXTSEG = newseg; }

bool LoadCharset(bool lib, const std::string& filename, uint8_t charsetNR) {
    Halt_Proc = "LoadCharset";
    if (!validSlot(charsetNR)) {
        Halt_Error = "no charset slot " + std::to_string(charsetNR) + " (" + filename + ")";
        return false;
    }
    const uint32_t w = CharsetWidth[charsetNR], h = CharsetHeight[charsetNR];
    if (lib) {
        if (LIB_RESET(filename) != 0) return false;
    } else if (ResourceOpen(LIB_FILE, filename) != 0) {
        Halt_Error = "unable to open file " + filename;
        return false;
    }
    char magic[3];
    LIB_FILE.BlockRead(magic, 3);
    if (std::memcmp(magic, "CHR", 3) != 0) {
        LIB_FILE.Close();
        Halt_Error = "unable to open file " + filename + ", non valid";
        return false;
    }
    uint16_t count = LIB_FILE.ReadWord();
    // The count is tested after each glyph, so 0 still reads one. Mend: the slot has
    // room for 64 glyphs; further ones are not read.
    uint32_t glyphs = count == 0 ? 1 : count;
    if (glyphs > LastChar - FirstChar + 1) glyphs = LastChar - FirstChar + 1;
    const uint32_t size = (w * h + 15) & ~uint32_t(15);
    for (uint32_t i = 0; i < glyphs; ++i) {
        uint8_t*& g = Charset[charsetNR][FirstChar + i];
        // Mend: a glyph loaded before is released, not lost.
        if (g != nullptr) FreeMem(g, size);
        GetMem(g, size);
        // Mend: a glyph block that cannot be had is reported, not read into.
        if (g == nullptr) {
            LIB_FILE.Close();
            Halt_Error = "not enough memory (" + filename + ")";
            return false;
        }
        LIB_FILE.BlockRead(g, w * h);
    }
    LIB_FILE.Close();
    CharsetLoaded = true;
    return true;
}

void WText(uint16_t Xpos, uint16_t Ypos, const std::string& text, uint8_t charsetNR) {
    if (!CharsetLoaded || !validSlot(charsetNR)) return;
    uint8_t* pic = TEXTSEG != nullptr ? TEXTSEG : plat::vram();
    const int w = CharsetWidth[charsetNR], h = CharsetHeight[charsetNR];
    // A glyph wholly inside goes a row at a time: 8 screen bytes read, the glyph's bytes
    // put over them where not 0, and written back (the bytes past the glyph as they were).
    // Its rows are read 8 bytes at a time, which the glyph's block holds.
    using V8 = uint8_t __attribute__((vector_size(8)));
    const bool rows8 = w <= 8 && (h - 1) * w + 8 <= int((w * h + 15) & ~15);
    V8 past{};
    for (int k = w; k < 8; ++k) past[k] = 0xFF;
    // Glyphs write only their own cells, so any order draws the same. Every other one
    // first, then the rest: a glyph's 8-byte read no longer overlaps the store its left
    // neighbour made just before (a read that overlaps a store still in flight waits for
    // it to reach the cache).
    const size_t n = text.size();
    for (size_t first = 0; first < 2; ++first)
        for (size_t i = first; i < n; i += 2) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const int x = Xpos + int(i) * w;
            // Codes without a glyph (0, lower case, a short charset) leave an empty cell.
            const uint8_t* g = (c >= FirstChar && c <= LastChar) ? Charset[charsetNR][c] : nullptr;
            if (g != nullptr && rows8 && x + 8 <= PicWidth && Ypos + h <= PicHeight) {
                uint8_t* d = pic + Ypos * PicWidth + x;
                for (int r = 0; r < h; ++r, d += PicWidth) {
                    V8 p, o;
                    std::memcpy(&p, g + r * w, 8);
                    std::memcpy(&o, d, 8);
                    const V8 keep = (p == 0) | past;
                    const V8 out = (o & keep) | (p & ~keep);
                    std::memcpy(d, &out, 8);
                }
            } else if (g != nullptr) {
                // Mend: the text is clipped to the picture instead of wrapping in 16 bits.
                for (int r = 0; r < h; ++r) {
                    int py = Ypos + r;
                    if (py >= PicHeight) break;
                    for (int k = 0; k < w; ++k) {
                        int px = x + k;
                        uint8_t b = g[r * w + k];
                        if (b != 0 && px < PicWidth) pic[py * PicWidth + px] = b;
                    }
                }
            }
        }
}

TRV_END
