// The map file (magic "TORVANEv1"), read and written byte for byte, without the engine.
//
// Layout: "TORVANEv1", width, height, player start x, y (16-bit each), the cells column
// by column (x 0..width, y 0..height: tile byte, block-type byte), a settings marker
// (255: a 41-byte settings block follows), a light marker (255: a count and 12-byte
// light records follow), the library name, then flag and name of the tile set, the
// parallax pictures and the palette. Whatever follows is a trailer nobody reads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/bytes.h"

namespace fmt {

struct MapSettings {
    bool useCopper = false, useLayer = false, fullLayer = false;
    bool forceHeight = false, copperReverse = false, multipleSpeeds = false;
    uint8_t copperTop = 0, copperBottom = 0;
    uint16_t copperHeight = 0;
    uint8_t layerNr = 0;
    std::string title;  // the stored 30 characters
};

struct MapLight {
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    uint8_t type = 0;
    uint16_t bright = 0;
    bool subMap = false;
};

struct MapResource {
    bool lib = false;  // a resource of the map's library, not a plain file
    std::string name;
};

struct MapData {
    uint16_t width = 0, height = 0;  // cells as far as the view goes; the store keeps one more of each
    uint16_t playerX = 0, playerY = 0;
    // (width+1) x (height+1) cells, row by row (the engine's store order): tile, block type.
    std::vector<uint8_t> tile, block;
    bool hasSettings = false;
    uint8_t settingsMarker = 0;  // as stored, when it was not 255
    MapSettings settings;
    bool hasLights = false;
    std::vector<MapLight> lights;
    std::string library;
    MapResource tiles, parallax, palette;
    Bytes trailer;  // bytes after the palette name
    // For writing only: when set, the cells are taken from here instead of tile and
    // block, as the engine's store holds them (row by row, a tile byte and a block-type
    // byte a cell, (width+1) x (height+1) cells).
    const uint8_t* cellPairs = nullptr;

    size_t Index(uint32_t x, uint32_t y) const { return size_t(y) * (size_t(width) + 1) + x; }
    uint8_t Tile(uint32_t x, uint32_t y) const { return tile[Index(x, y)]; }
    uint8_t Block(uint32_t x, uint32_t y) const { return block[Index(x, y)]; }
};

// The trailer the editor writes: 28 characters.
constexpr const char* MapTrailer = "--[ Map created with KADO ]-";

// Largest store (cells plus the engine's 1000-byte tail) the engine accepts.
constexpr uint64_t MapStoreMax = 64ull * 1024 * 1024;

// False with a message (offset included) for a bad magic, an old version, a size the
// engine refuses, or a file that ends early.
bool ReadMap(const Bytes& in, MapData& map, std::string& err);
// The file the editor writes for this map (settings and light blocks always present).
Bytes WriteMap(const MapData& map);
// The same bytes handed to `sink` in order, in pieces of about 256 KiB, so a large map
// is never held twice.
using MapSink = std::function<void(const uint8_t* bytes, size_t n)>;
void WriteMapPieces(const MapData& map, const MapSink& sink);

}  // namespace fmt
