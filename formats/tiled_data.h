// Tiled's layer data in every form Tiled writes it: CSV, one <tile gid> element a cell,
// base64 of little-endian 32-bit gids, plain or zlib, gzip or zstd compressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/bytes.h"
#include "formats/xml.h"

namespace fmt {

// The flip bits of a gid (Tiled: bit 31 horizontal, 30 vertical, 29 anti-diagonal, 28
// the hexagonal 120 degree turn); the rest is the tile's global id.
constexpr uint32_t kGidFlipH = 0x80000000u, kGidFlipV = 0x40000000u, kGidFlipD = 0x20000000u,
                   kGidRotHex = 0x10000000u, kGidMask = 0x0FFFFFFFu;

// Standard base64 (RFC 4648), whitespace ignored anywhere, padding optional. More than
// `maxOut` bytes of output is refused before it is made.
bool Base64Decode(std::string_view text, Bytes& out, size_t maxOut, std::string& err);

enum class TiledCompression { None, Zlib, Gzip, Zstd };
// "", "zlib", "gzip", "zstd"; false for any other name.
bool TiledCompressionByName(const std::string& name, TiledCompression& c);
// Decompresses to exactly `expected` bytes: a stream that would give more is refused as
// soon as it passes the size (a decompression bomb costs no more than the size allowed),
// one that gives fewer or is damaged is refused with the library's reason.
bool TiledInflate(const Bytes& in, TiledCompression c, size_t expected, Bytes& out, std::string& err);

// The cells of one <data> element (or a <chunk> inside one): w x h gids, flip bits kept.
// `err` says what is wrong with the data; the caller adds the file and line.
bool DecodeTiledData(const XmlNode& data, long long w, long long h, std::vector<uint32_t>& gids,
                     std::string& err);
// The same with the encoding and compression given (a chunk has them from its <data>).
bool DecodeTiledCells(const XmlNode& node, const std::string& encoding, const std::string& compression,
                      long long w, long long h, std::vector<uint32_t>& gids, std::string& err);

}  // namespace fmt
