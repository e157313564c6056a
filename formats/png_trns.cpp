// An indexed PNG whose colour 0 is transparent: the plain encoder's output with a tRNS
// chunk put in after the palette.
#include <cstring>

#include "formats/tmx.h"

namespace fmt {

namespace {

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

uint32_t BigEndian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

bool EncodePngTransparent0(const IndexedImage& img, Bytes& out, std::string& err) {
    Bytes png;
    if (!EncodePng(img, png, err)) return false;
    // Walk the chunks to the end of PLTE and put a one-entry tRNS there.
    size_t p = 8;
    while (p + 12 <= png.size()) {
        const uint32_t len = BigEndian(&png[p]);
        const bool plte = std::memcmp(&png[p + 4], "PLTE", 4) == 0;
        const size_t next = p + 12 + len;
        if (next > png.size()) break;
        if (plte) {
            const uint8_t chunk[9] = {0, 0, 0, 1, 't', 'R', 'N', 'S', 0};
            const uint32_t crc = Crc32(chunk + 4, 5);
            Bytes t(chunk, chunk + 9);
            for (int k = 3; k >= 0; --k) t.push_back(uint8_t(crc >> (8 * k)));
            out.assign(png.begin(), png.begin() + long(next));
            out.insert(out.end(), t.begin(), t.end());
            out.insert(out.end(), png.begin() + long(next), png.end());
            return true;
        }
        p = next;
    }
    err = "PNG without a palette";
    return false;
}

}  // namespace fmt
