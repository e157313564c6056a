/*
 * Parses a map file into MapData and writes one out in pieces through a sink, with WriteMap
 * gathering the pieces into one buffer. Both sides follow one order: magic, size, player start,
 * cells, settings, lights, names, trailer. Cells run down the columns in the file but along the
 * rows in the arrays, so the reader scatters them through Index and the writer transposes them,
 * with SSE2 where it can. The writer always puts out a settings block, a light count and
 * MapTrailer, whatever hasSettings, hasLights and trailer hold.
 */
#include "formats/map.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

namespace fmt {

namespace {

// Returns false so that callers can return it directly; a failed read leaves r.pos at the field
// that ran short.
bool Truncated(const Reader& r, const char* what, std::string& err) {
    err = "map file ends early (" + std::string(what) + " at byte " + std::to_string(r.pos) + ")";
    return false;
}

bool ReadName(Reader& r, std::string& out) {
    uint8_t n;
    const uint8_t* p;
    if (!r.U8(n) || !r.Take(n, p)) return false;
    out.assign(reinterpret_cast<const char*>(p), n);
    return true;
}

bool ReadResource(Reader& r, MapResource& res) {
    uint8_t flag;
    if (!r.U8(flag)) return false;
    res.lib = flag != 0;
    return ReadName(r, res.name);
}

#if defined(__SSE2__)
// 8 x 8 cells from row-major tile and block arrays (rows `stride` apart; k null: t holds
// the pairs) to 8 file columns of 8 cells (tile byte, block byte), the columns `out`
// apart: the pairs are made with one unpack a row, then turned as 16-bit values.
void Turn8x8(const uint8_t* t, const uint8_t* k, size_t stride, uint8_t* o, size_t out) {
    __m128i r[8];
    for (int i = 0; i < 8; ++i)
        r[i] = k ? _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + i * stride)),
                                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k + i * stride)))
                 : _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i * stride));  // pairs already
    // Three rounds of unpacking transpose the block: the a values interleave rows in pairs, the b
    // values hold two columns of four rows each (b0: columns 0 and 1 of rows 0 to 3), and c[i]
    // joins the upper and lower halves into column i.
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    const __m128i c[8] = {_mm_unpacklo_epi64(b0, b4), _mm_unpackhi_epi64(b0, b4), _mm_unpacklo_epi64(b1, b5),
                          _mm_unpackhi_epi64(b1, b5), _mm_unpacklo_epi64(b2, b6), _mm_unpackhi_epi64(b2, b6),
                          _mm_unpacklo_epi64(b3, b7), _mm_unpackhi_epi64(b3, b7)};
    for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i * out), c[i]);
}
#endif

void PutName(Bytes& b, const std::string& s) {
    // The length has one byte, so a longer name is cut to its first 255 bytes.
    const size_t n = s.size() > 255 ? 255 : s.size();
    PutU8(b, uint8_t(n));
    PutBytes(b, s.data(), n);
}

}  // namespace

bool ReadMap(const Bytes& in, MapData& map, std::string& err) {
    map = MapData{};
    Reader r(in);
    const uint8_t* p;
    if (!r.Magic("TORVANE")) {
        err = "not a map file (no TORVANE magic)";
        return false;
    }
    if (!r.Take(2, p)) return Truncated(r, "version", err);
    if (std::memcmp(p, "v1", 2) != 0) {
        err = "map is from an older Torvane version";
        return false;
    }
    if (!r.U16(map.width) || !r.U16(map.height)) return Truncated(r, "size", err);
    // Width and height are the highest indices, not counts: 19 x 11 means 20 * 12 = 240 cells. The
    // largest pair gives 65536 * 65536 = 2^32, hence 64 bits.
    const uint64_t cells = (uint64_t(map.width) + 1) * (uint64_t(map.height) + 1);
    if (2 * cells + 1000 > MapStoreMax) {
        err = "map of " + std::to_string(map.width) + " x " + std::to_string(map.height) +
              " cells is too large (the engine refuses stores above 64 MiB)";
        return false;
    }
    if (!r.U16(map.playerX) || !r.U16(map.playerY)) return Truncated(r, "player start", err);
    // Checked once for all cells, two bytes each, and before the arrays are allocated, so the
    // reads in the loop below can go unchecked.
    if (r.Left() < 2 * cells) return Truncated(r, "cells", err);
    map.tile.assign(cells, 0);
    map.block.assign(cells, 0);
    for (uint32_t x = 0; x <= map.width; ++x)
        for (uint32_t y = 0; y <= map.height; ++y) {
            uint8_t t, b;
            r.U8(t);
            r.U8(b);
            map.tile[map.Index(x, y)] = t;
            map.block[map.Index(x, y)] = b;
        }
    // The engine reads the settings marker only when bytes are left.
    uint8_t marker;
    if (r.Left() > 0) {
        r.U8(marker);
        if (marker == 255) {
            // Six flags, two single bytes, a 16-bit height, the layer byte and a 30-byte title: 6
            // + 2 + 2 + 1 + 30 = 41.
            if (!r.Take(41, p)) return Truncated(r, "settings block", err);
            MapSettings& s = map.settings;
            s.useCopper = p[0] != 0;
            s.useLayer = p[1] != 0;
            s.fullLayer = p[2] != 0;
            s.forceHeight = p[3] != 0;
            s.copperReverse = p[4] != 0;
            s.multipleSpeeds = p[5] != 0;
            s.copperTop = p[6];
            s.copperBottom = p[7];
            s.copperHeight = uint16_t(p[8] | (p[9] << 8));
            s.layerNr = p[10];
            s.title.assign(reinterpret_cast<const char*>(p + 11), 30);
            map.hasSettings = true;
        } else {
            // Any other value has no block after it; the next byte is already the light marker.
            map.settingsMarker = marker;
        }
    }
    if (!r.U8(marker)) return Truncated(r, "light marker", err);
    if (marker == 255) {
        map.hasLights = true;
        uint16_t n;
        if (!r.U16(n)) return Truncated(r, "light count", err);
        // A record is four 16-bit coordinates, a type byte, a 16-bit brightness and a flag byte: 8
        // + 1 + 2 + 1 = 12.
        if (r.Left() < size_t(n) * 12) return Truncated(r, "light records", err);
        for (uint16_t k = 0; k < n; ++k) {
            uint16_t v[4];
            MapLight l;
            for (auto& e : v) r.U16(e);
            l.x1 = int16_t(v[0]);
            l.y1 = int16_t(v[1]);
            l.x2 = int16_t(v[2]);
            l.y2 = int16_t(v[3]);
            uint8_t b;
            r.U8(l.type);
            r.U16(l.bright);
            r.U8(b);
            l.subMap = b != 0;
            map.lights.push_back(l);
        }
    }
    if (!ReadName(r, map.library)) return Truncated(r, "library name", err);
    if (!ReadResource(r, map.tiles)) return Truncated(r, "tile set name", err);
    if (!ReadResource(r, map.parallax)) return Truncated(r, "parallax name", err);
    if (!ReadResource(r, map.palette)) return Truncated(r, "palette name", err);
    r.Copy(r.Left(), map.trailer);
    return true;
}

void WriteMapPieces(const MapData& map, const MapSink& sink) {
    Bytes b;
    PutText(b, "TORVANEv1");
    PutU16(b, map.width);
    PutU16(b, map.height);
    PutU16(b, map.playerX);
    PutU16(b, map.playerY);
    // The file runs down the columns, the arrays along the rows: the cells are turned a
    // band of 64 columns at a time (each array's rows read a cache line at a time), in
    // blocks of 8 x 8 cells turned in registers, and the piece goes to the sink when full.
    const size_t cols = size_t(map.width) + 1, rows = size_t(map.height) + 1, column = 2 * rows;
    // False when an array is shorter than the map. The SSE2 part indexes the arrays without checks
    // and is then skipped, while the scalar loop writes 0 for missing cells. cellPairs, when set,
    // replaces both arrays with no length test, so it must cover cols * rows pairs.
    const bool whole = map.tile.size() >= cols * rows && map.block.size() >= cols * rows;
    constexpr size_t band = 64;
    for (size_t x0 = 0; x0 < cols; x0 += band) {
        const size_t n = std::min(band, cols - x0);
        const size_t at = b.size();
        b.resize(at + n * column);
        // Taken after the resize, which may move the buffer.
        uint8_t* const out = b.data() + at;
        size_t y0 = 0;
        const uint8_t* const pairs = map.cellPairs;
#if defined(__SSE2__)
        if (pairs || whole) {
            for (; y0 + 8 <= rows; y0 += 8)
                for (size_t c = 0; c + 8 <= n; c += 8) {
                    const size_t i = y0 * cols + x0 + c;
                    // Column c of the band starts c * column bytes in, and a cell is two bytes:
                    // with 12 rows, column is 24, so c = 8 and y0 = 0 land at 192.
                    uint8_t* o = out + c * column + 2 * y0;
                    if (pairs)
                        Turn8x8(pairs + 2 * i, nullptr, 2 * cols, o, column);
                    else
                        Turn8x8(map.tile.data() + i, map.block.data() + i, cols, o, column);
                }
            // The band's last columns when it is not a multiple of 8 wide.
            for (size_t c = n / 8 * 8; c < n; ++c)
                for (size_t y = 0; y < y0; ++y) {
                    const size_t i = y * cols + x0 + c;
                    out[c * column + 2 * y] = pairs ? pairs[2 * i] : map.tile[i];
                    out[c * column + 2 * y + 1] = pairs ? pairs[2 * i + 1] : map.block[i];
                }
        }
#endif
        // Handles the rows the blocks left over, 8 to 11 when there are 12, or all of them when
        // the SSE2 part did not run.
        for (size_t y = y0; y < rows; ++y) {
            const size_t row = y * cols + x0;
            uint8_t* o = out + 2 * y;
            for (size_t c = 0; c < n; ++c, o += column) {
                const size_t i = row + c;
                if (pairs) {
                    o[0] = pairs[2 * i];
                    o[1] = pairs[2 * i + 1];
                } else {
                    o[0] = i < map.tile.size() ? map.tile[i] : 0;
                    o[1] = i < map.block.size() ? map.block[i] : 0;
                }
            }
        }
        // Tested once a band, so a piece can exceed 256 KiB. With 256 rows a full band is 32768
        // bytes and the eighth one triggers the sink. The buffer is reused afterwards, so the sink
        // must be done with the bytes when it returns.
        if (b.size() >= (size_t(1) << 18)) {
            sink(b.data(), b.size());
            b.clear();
        }
    }
    const MapSettings& s = map.settings;
    PutU8(b, 255);
    PutU8(b, s.useCopper);
    PutU8(b, s.useLayer);
    PutU8(b, s.fullLayer);
    PutU8(b, s.forceHeight);
    PutU8(b, s.copperReverse);
    PutU8(b, s.multipleSpeeds);
    PutU8(b, s.copperTop);
    PutU8(b, s.copperBottom);
    PutU16(b, s.copperHeight);
    PutU8(b, s.layerNr);
    // Cut or padded to 30 bytes, since the settings block has a fixed length.
    std::string title = s.title.substr(0, 30);
    title.resize(30, ' ');
    PutText(b, title);
    PutU8(b, 255);
    // The count field has 16 bits; lights past 65535 are left out.
    const size_t n = map.lights.size() > 65535 ? 65535 : map.lights.size();
    PutU16(b, uint16_t(n));
    for (size_t k = 0; k < n; ++k) {
        const MapLight& l = map.lights[k];
        PutU16(b, uint16_t(l.x1));
        PutU16(b, uint16_t(l.y1));
        PutU16(b, uint16_t(l.x2));
        PutU16(b, uint16_t(l.y2));
        PutU8(b, l.type);
        PutU16(b, l.bright);
        PutU8(b, l.subMap);
    }
    PutName(b, map.library);
    // The order must match ReadMap, which tells the three resources apart only by position.
    for (const MapResource* r : {&map.tiles, &map.parallax, &map.palette}) {
        PutU8(b, r->lib);
        PutName(b, r->name);
    }
    PutText(b, MapTrailer);
    sink(b.data(), b.size());
}

Bytes WriteMap(const MapData& map) {
    Bytes out;
    // Only a reservation: a low estimate would cost a reallocation, not change the result.
    out.reserve(17 + 2 * (size_t(map.width) + 1) * (size_t(map.height) + 1) + 3 + 41 + 12 * map.lights.size() +
                4 * 256 + 32);
    WriteMapPieces(map, [&out](const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); });
    return out;
}

}  // namespace fmt
