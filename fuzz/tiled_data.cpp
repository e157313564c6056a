// Tiled's layer data readers over arbitrary bytes: base64, zlib, gzip and zstd with the
// layer's size as the limit, and whole <data> elements (CSV, <tile>, base64, chunks).
// The first byte picks the reader, the next two the layer's size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/tiled_data.h"
#include "formats/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int mode = data[0] % 6;
    const long long w = 1 + data[1] % 64, h = 1 + data[2] % 64;
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    const size_t expected = size_t(4 * w * h);
    std::string err;
    fmt::Bytes out;
    if (mode == 0) {
        if (fmt::Base64Decode(text, out, expected, err) && out.size() > expected) __builtin_trap();
    } else if (mode <= 3) {
        const fmt::TiledCompression c =
            mode == 1 ? fmt::TiledCompression::Zlib : mode == 2 ? fmt::TiledCompression::Gzip : fmt::TiledCompression::Zstd;
        const fmt::Bytes in(text.begin(), text.end());
        if (fmt::TiledInflate(in, c, expected, out, err) && out.size() > expected) __builtin_trap();
    } else {
        fmt::XmlNode node;
        if (!fmt::XmlParse(text, node, err)) return 0;
        std::vector<uint32_t> gids;
        const bool ok = mode == 4 ? fmt::DecodeTiledData(node, w, h, gids, err)
                                  : fmt::DecodeTiledCells(node, "base64", "zlib", w, h, gids, err);
        if (ok && gids.size() != size_t(w * h)) __builtin_trap();
        // Every chunk of a <data> as an infinite map gives it.
        for (const fmt::XmlNode& c : node.children)
            if (c.name == "chunk" && fmt::DecodeTiledData(c, w, h, gids, err) && gids.size() != size_t(w * h))
                __builtin_trap();
    }
    return 0;
}
