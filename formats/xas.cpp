/*
 * Converts between the bytes of a sprite or tile set and an Xas value in memory. Reading walks the
 * header, then each frame's seven header bytes and its pixels, and keeps what is left over.
 * Writing checks the whole set first, then puts out the same fields in the same order.
 */
#include "formats/xas.h"

namespace fmt {

// The sum is 32-bit and wraps modulo 2^32 on very large sets.
uint32_t XasDefaultDatamem(const Xas& x) {
    uint32_t sum = 0;
    for (const XasFrame& f : x.frames) sum += uint32_t(f.pixels.size());
    return sum;
}

// On failure, out keeps the frames read before the fault, so callers must go by the result.
bool XasRead(const Bytes& in, Xas& out, std::string& err) {
    out = Xas{};
    Reader r(in);
    if (!r.Magic(kXasMagic)) {
        err = "not an XAS file (no \"XASv4\" at the start)";
        return false;
    }
    uint16_t count;
    if (!r.U16(count) || !r.U32(out.datamem)) {
        err = "truncated: the header is incomplete";
        return false;
    }
    out.frames.reserve(count);
    for (unsigned k = 0; k < count; ++k) {
        XasFrame f;
        size_t at = r.pos;
        if (!r.U16(f.width) || !r.U16(f.height) || !r.U8(f.next) || !r.U8(f.speed) || !r.U8(f.cycle)) {
            err = "truncated: frame " + std::to_string(k) + " of " + std::to_string(count) +
                  " has no complete header (offset " + std::to_string(at) + ")";
            return false;
        }
        // Widened before multiplying: 65535 * 65535 does not fit in an int.
        size_t n = size_t(f.width) * f.height;
        if (!r.Copy(n, f.pixels)) {
            err = "truncated: frame " + std::to_string(k) + " (" + std::to_string(f.width) + "x" +
                  std::to_string(f.height) + ") needs " + std::to_string(n) + " pixel bytes, " +
                  std::to_string(r.Left()) + " left";
            return false;
        }
        out.frames.push_back(std::move(f));
    }
    r.Copy(r.Left(), out.trailing);
    return true;
}

bool XasWrite(const Xas& x, Bytes& out, std::string& err) {
    out.clear();
    if (x.frames.size() > 65535) {
        err = "more than 65535 frames";
        return false;
    }
    // Checked before the first byte is put out, so a refused set leaves out empty.
    for (size_t k = 0; k < x.frames.size(); ++k) {
        const XasFrame& f = x.frames[k];
        if (f.pixels.size() != size_t(f.width) * f.height) {
            err = "frame " + std::to_string(k) + ": pixel data does not match its size";
            return false;
        }
    }
    PutText(out, kXasMagic);
    PutU16(out, uint16_t(x.frames.size()));
    PutU32(out, x.datamem);
    for (const XasFrame& f : x.frames) {
        PutU16(out, f.width);
        PutU16(out, f.height);
        PutU8(out, f.next);
        PutU8(out, f.speed);
        PutU8(out, f.cycle);
        PutBytes(out, f.pixels.data(), f.pixels.size());
    }
    PutBytes(out, x.trailing.data(), x.trailing.size());
    return true;
}

}  // namespace fmt
