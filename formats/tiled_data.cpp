/*
 * Turns the cell data of one Tiled layer or chunk into a flat list of 32-bit gids, in the order
 * the data stores them. DecodeTiledData takes the encoding and compression from the element itself
 * and hands on to DecodeTiledCells, which reads CSV text, tile children or base64. Base64 goes
 * through Base64Decode, then TiledInflate, and is only then cut into little-endian words. The
 * unpacking stops at bounds worked out from w x h, and success means exactly w x h gids. Failures
 * return false with the reason in err; nothing is kept between calls.
 */
#include "formats/tiled_data.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <zlib.h>
#include <zstd.h>

namespace fmt {

namespace {

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool Zlib(const Bytes& in, bool gzip, size_t expected, Bytes& out, std::string& err) {
    z_stream z{};
    // The window bits pick the wrapper: MAX_WBITS alone expects a zlib header, 16 more expects a
    // gzip one.
    if (inflateInit2(&z, gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK) {
        err = "zlib could not start";
        return false;
    }
    // One byte more than allowed: a stream that fills it is too long.
    out.assign(expected + 1, 0);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    // One call is enough, since the whole input and all the room allowed are there from the start.
    const int r = inflate(&z, Z_FINISH);
    const size_t got = out.size() - z.avail_out;
    const std::string why = z.msg ? z.msg : "";
    inflateEnd(&z);
    const char* what = gzip ? "gzip" : "zlib";
    // This comes before the test of r: a stream stopped by the full buffer does not reach
    // Z_STREAM_END either, and would otherwise be reported as damaged.
    if (got > expected) {
        err = std::string(what) + " data unpacks to more than the layer's " + std::to_string(expected) + " bytes";
        return false;
    }
    if (r != Z_STREAM_END) {
        err = std::string(what) + " data is damaged or cut short" + (why.empty() ? "" : " (" + why + ")");
        return false;
    }
    // A sound stream that gives fewer bytes passes here with its true size; DecodeTiledCells
    // compares that with the layer.
    out.resize(got);
    return true;
}

bool Zstd(const Bytes& in, size_t expected, Bytes& out, std::string& err) {
    ZSTD_DStream* s = ZSTD_createDStream();
    if (!s) {
        err = "zstd could not start";
        return false;
    }
    out.assign(expected + 1, 0);
    ZSTD_inBuffer ib{in.data(), in.size(), 0};
    ZSTD_outBuffer ob{out.data(), out.size(), 0};
    // r is 0 once a frame is complete and otherwise hints at the input still wanted. Starting at 1
    // makes empty input, for which the loop never runs, end as "cut short".
    size_t r = 1;
    // Frames one after another, as zstd allows, until the input ends or the room does.
    while (ib.pos < ib.size && ob.pos < ob.size) {
        r = ZSTD_decompressStream(s, &ob, &ib);
        if (ZSTD_isError(r)) break;
    }
    ZSTD_freeDStream(s);
    if (ob.pos > expected) {
        err = "zstd data unpacks to more than the layer's " + std::to_string(expected) + " bytes";
        return false;
    }
    if (ZSTD_isError(r)) {
        err = std::string("zstd data is damaged (") + ZSTD_getErrorName(r) + ")";
        return false;
    }
    if (r != 0 || ib.pos < ib.size) {
        err = "zstd data is cut short";
        return false;
    }
    out.resize(ob.pos);
    return true;
}

// Digits only, with no sign or space, and v is set only on success. The full 32 bits are accepted
// because the flip bits sit on top of the tile's id.
bool ParseGid(const char* b, const char* e, uint32_t& v) {
    if (b == e) return false;
    uint64_t r = 0;
    for (const char* p = b; p < e; ++p) {
        if (*p < '0' || *p > '9') return false;
        r = r * 10 + uint64_t(*p - '0');
        // Tested at every digit, so r stays far below the 64-bit limit however long the text is.
        // 4294967295 passes, 4294967296 is refused.
        if (r > 0xFFFFFFFFull) return false;
    }
    v = uint32_t(r);
    return true;
}

}  // namespace

bool Base64Decode(std::string_view text, Bytes& out, size_t maxOut, std::string& err) {
    out.clear();
    uint32_t acc = 0;
    int bits = 0;
    bool padded = false;
    for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (Space(c)) continue;
        if (c == '=') {
            padded = true;
            continue;
        }
        const int v = Base64Value(c);
        if (v < 0 || padded) {
            err = padded ? "base64 data goes on after its padding" : std::string("base64 data has a character that is not base64 (") +
                                                                     (c >= 0x20 && c < 0x7F ? std::string(1, c) : "byte " + std::to_string((unsigned char)c)) + ")";
            return false;
        }
        // Each character adds 6 bits at the low end, and a byte is taken from the top of those
        // waiting. For "TW" the values 19 and 22 give 19 * 64 + 22 = 1238 in 12 bits; 1238 >> 4 is
        // the byte 77, and 4 bits wait. Bits already used stay in acc and are cut off by the
        // uint8_t cast.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (out.size() >= maxOut) {
                err = "base64 data is longer than " + std::to_string(maxOut) + " bytes";
                return false;
            }
            out.push_back(uint8_t(acc >> bits));
        }
    }
    // Two characters of a last group leave 4 bits over and three leave 2, both normal without
    // padding. A lone character leaves 6, too few for a byte.
    if (bits >= 6) {
        err = "base64 data is cut short";
        return false;
    }
    return true;
}

bool TiledCompressionByName(const std::string& name, TiledCompression& c) {
    if (name.empty()) c = TiledCompression::None;
    else if (name == "zlib") c = TiledCompression::Zlib;
    else if (name == "gzip") c = TiledCompression::Gzip;
    else if (name == "zstd") c = TiledCompression::Zstd;
    else return false;
    return true;
}

bool TiledInflate(const Bytes& in, TiledCompression c, size_t expected, Bytes& out, std::string& err) {
    switch (c) {
    // Copied without a look at `expected`; DecodeTiledCells checks the size of the result.
    case TiledCompression::None: out = in; return true;
    case TiledCompression::Zlib: return Zlib(in, false, expected, out, err);
    case TiledCompression::Gzip: return Zlib(in, true, expected, out, err);
    case TiledCompression::Zstd: return Zstd(in, expected, out, err);
    }
    return false;
}

bool DecodeTiledData(const XmlNode& data, long long w, long long h, std::vector<uint32_t>& gids, std::string& err) {
    const std::string* enc = data.Attr("encoding");
    const std::string* comp = data.Attr("compression");
    return DecodeTiledCells(data, enc ? *enc : "", comp ? *comp : "", w, h, gids, err);
}

bool DecodeTiledCells(const XmlNode& node, const std::string& encoding, const std::string& compression, long long w,
                      long long h, std::vector<uint32_t>& gids, std::string& err) {
    gids.clear();
    // Each side is bounded before the product is formed, so the product is at most 2^48 and cannot
    // overflow. The limit of 2^26 cells means 256 MB of gids.
    if (w <= 0 || h <= 0 || w > (1 << 24) || h > (1 << 24) || uint64_t(w) * uint64_t(h) > (uint64_t(1) << 26)) {
        err = "a layer of " + std::to_string(w) + " x " + std::to_string(h) + " cells is too large to read";
        return false;
    }
    const size_t n = size_t(w) * size_t(h);
    TiledCompression c;
    if (!TiledCompressionByName(compression, c)) {
        err = "layer data compressed with \"" + compression + "\" cannot be read (zlib, gzip and zstd can)";
        return false;
    }
    // Only the base64 branch unpacks, so any other encoding with a compression is refused here
    // rather than read as plain text.
    if (c != TiledCompression::None && encoding != "base64") {
        err = "compressed layer data must be base64";
        return false;
    }
    if (encoding == "csv") {
        const std::string& t = node.text;
        const char* p = t.c_str();
        const char* end = p + t.size();
        // A comma or whitespace ends a number, and a comma after the last number is accepted. Two
        // commas in a row leave an empty number, which ParseGid refuses.
        while (p < end) {
            while (p < end && Space(*p)) ++p;
            if (p == end) break;
            const char* b = p;
            while (p < end && *p != ',' && !Space(*p)) ++p;
            uint32_t v;
            if (!ParseGid(b, p, v)) {
                err = "\"" + std::string(b, size_t(std::min<ptrdiff_t>(p - b, 20))) + "\" in CSV data is not a tile number";
                return false;
            }
            if (gids.size() >= n) {
                err = "the CSV data has more than the layer's " + std::to_string(n) + " cells";
                return false;
            }
            gids.push_back(v);
            while (p < end && Space(*p)) ++p;
            if (p < end && *p == ',') ++p;
        }
    } else if (encoding == "base64") {
        Bytes raw, bytes;
        // Compressed data is never larger than what it unpacks to by more than a little.
        const size_t limit = 4 * n + (c == TiledCompression::None ? 0 : 4 * n + 1024);
        // For 100 cells the bound is 400 bytes for plain data and 400 + 400 + 1024 = 1824 for
        // compressed data.
        if (!Base64Decode(node.text, raw, limit, err)) return false;
        if (!TiledInflate(raw, c, 4 * n, bytes, err)) return false;
        // The loop below reads four bytes for every cell, so the size must match exactly before it
        // runs.
        if (bytes.size() != 4 * n) {
            err = "the layer data has " + std::to_string(bytes.size() / 4) + " cells, the layer " + std::to_string(n);
            return false;
        }
        gids.resize(n);
        for (size_t k = 0; k < n; ++k)
            gids[k] = uint32_t(bytes[4 * k]) | uint32_t(bytes[4 * k + 1]) << 8 | uint32_t(bytes[4 * k + 2]) << 16 |
                      uint32_t(bytes[4 * k + 3]) << 24;
        return true;
    } else if (encoding.empty()) {
        for (const XmlNode& t : node.children) {
            if (t.name != "tile") continue;
            if (gids.size() >= n) {
                err = "the layer data has more than the layer's " + std::to_string(n) + " cells";
                return false;
            }
            // A <tile> without a gid is an empty cell, gid 0.
            uint32_t v = 0;
            if (const std::string* g = t.Attr("gid"); g && !ParseGid(g->data(), g->data() + g->size(), v)) {
                err = "line " + std::to_string(t.line) + ": gid \"" + *g + "\" is not a tile number";
                return false;
            }
            gids.push_back(v);
        }
    } else {
        err = "layer data encoded as \"" + encoding + "\" cannot be read (csv and base64 can)";
        return false;
    }
    // CSV and <tile> cells may still be too few here; too many were refused while reading.
    if (gids.size() != n) {
        err = "the layer data has " + std::to_string(gids.size()) + " cells, the layer " + std::to_string(n);
        return false;
    }
    return true;
}

}  // namespace fmt
