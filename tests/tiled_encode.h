// Layer data as Tiled writes it, for the tests of its readers: little-endian gids,
// base64, zlib or gzip, zstd.
#pragma once

#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/bytes.h"

namespace tiledenc {

// Each gid becomes four bytes, lowest first, whatever the host's byte order: 0x01020304 gives 04
// 03 02 01. The result can go to Base64 as it is, or through Deflate or Zstd first.
inline fmt::Bytes Le32(const std::vector<uint32_t>& gids) {
    fmt::Bytes b;
    for (uint32_t g : gids)
        for (int k = 0; k < 4; ++k) b.push_back(uint8_t(g >> (8 * k)));
    return b;
}

inline std::string Base64(const fmt::Bytes& b) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string o;
    for (size_t i = 0; i < b.size(); i += 3) {
        // Missing bytes of the last group count as zero and their letters become '='. A lone 'A'
        // gives v = 0x410000, so 16 and 16, and the text "QQ==".
        const uint32_t v = uint32_t(b[i]) << 16 | (i + 1 < b.size() ? uint32_t(b[i + 1]) << 8 : 0) |
                           (i + 2 < b.size() ? b[i + 2] : 0);
        o += a[v >> 18];
        o += a[v >> 12 & 63];
        o += i + 1 < b.size() ? a[v >> 6 & 63] : '=';
        o += i + 2 < b.size() ? a[v & 63] : '=';
    }
    return o;
}

inline fmt::Bytes Deflate(const fmt::Bytes& raw, bool gzip) {
    z_stream z{};
    // Window bits of 15 ask for the zlib wrapper; adding 16 asks for gzip instead.
    deflateInit2(&z, 9, Z_DEFLATED, gzip ? 16 + 15 : 15, 8, Z_DEFAULT_STRATEGY);
    // The single deflate call below must finish the whole stream, so the buffer is sized for the
    // worst case.
    fmt::Bytes out(deflateBound(&z, uLong(raw.size())) + 32);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline fmt::Bytes Zstd(const fmt::Bytes& raw) {
    fmt::Bytes z(ZSTD_compressBound(raw.size()));
    z.resize(ZSTD_compress(z.data(), z.size(), raw.data(), raw.size(), 3));
    return z;
}

}  // namespace tiledenc
