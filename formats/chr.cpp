/*
 * Converts between charset bytes and a Chr. Both directions size the glyph block with
 * StoredGlyphs(), so a stored count of 0 still stands for one glyph, and bytes after the block
 * travel in trailing, which lets a file that was read be written back unchanged.
 */
#include "formats/chr.h"

namespace fmt {

bool ChrRead(const Bytes& in, Chr& out, std::string& err, int glyphWidth, int glyphHeight) {
    out = Chr{};
    out.glyphWidth = glyphWidth;
    out.glyphHeight = glyphHeight;
    // With both sides at most 255, the size below peaks at 65535 * 255 * 255 = 4261413375, which
    // still fits 32 bits.
    if (glyphWidth <= 0 || glyphHeight <= 0 || glyphWidth > 255 || glyphHeight > 255) {
        err = "bad glyph size";
        return false;
    }
    Reader r(in);
    if (!r.Magic("CHR")) {
        err = "not a charset (no \"CHR\" at the start)";
        return false;
    }
    if (!r.U16(out.count)) {
        err = "truncated: the glyph count is missing";
        return false;
    }
    // A count of 64 at 7 x 6 needs 2688 bytes; a count of 0 needs 42.
    size_t n = size_t(out.StoredGlyphs()) * glyphWidth * glyphHeight;
    if (!r.Copy(n, out.glyphs)) {
        err = "truncated: " + std::to_string(out.StoredGlyphs()) + " glyphs of " + std::to_string(glyphWidth) +
              "x" + std::to_string(glyphHeight) + " need " + std::to_string(n) + " bytes, " +
              std::to_string(r.Left()) + " follow the header";
        return false;
    }
    r.Copy(r.Left(), out.trailing);
    return true;
}

bool ChrWrite(const Chr& c, Bytes& out, std::string& err) {
    out.clear();
    if (c.glyphs.size() != size_t(c.StoredGlyphs()) * c.glyphWidth * c.glyphHeight) {
        err = "glyph data does not match the glyph count";
        return false;
    }
    PutText(out, "CHR");
    PutU16(out, c.count);
    PutBytes(out, c.glyphs.data(), c.glyphs.size());
    PutBytes(out, c.trailing.data(), c.trailing.size());
    return true;
}

}  // namespace fmt
