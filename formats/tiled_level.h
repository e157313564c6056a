// A level made in Tiled, as its designer sees it: any orthogonal map of 16 or 32 pixel
// cells, its tile sets (embedded, .tsx, image sheets or collections of one-cell
// pictures), every tile layer in every encoding, group layers and infinite maps. The
// visible tile layers are laid over each other into one Kado tile layer; what Kado has
// no place for is told in one warning line each, with the file and the line.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "formats/palette.h"
#include "formats/png_rgba.h"
#include "formats/xml.h"

namespace fmt {

struct TiledTileset {
    std::string name;
    std::string where;       // "FILE:LINE" of its <tileset> element (or its .tsx)
    std::string dir;         // the directory its pictures are named from
    std::string file;        // its .tsx or .tsj, "" when embedded in the map
    long long firstGid = 1;
    long long count = 0;     // tile ids 0 .. count-1
    int tileW = 0, tileH = 0, margin = 0, spacing = 0, columns = 0;
    bool collection = false;  // one picture a tile
    RgbaImage sheet;
    std::map<long long, RgbaImage> images;  // a collection's pictures by tile id
    // Tiled animations: tile id -> frames (tile id, duration in ms).
    std::map<long long, std::vector<std::pair<long long, long long>>> animations;
    // The whole <tileset> element as read (a .tsx's root): its Wang sets, kept for the
    // terrain importer, are there as <wangsets>.
    XmlNode tree;
};

// A tile layer as cells of the map: gids with Tiled's flip bits, 0 empty.
struct TiledCells {
    std::string name, where;
    std::vector<uint32_t> gids;  // width * height of the level, row by row
};

struct TiledObject {
    std::string where, name, type;
    double x = 0, y = 0, width = 0, height = 0;
    uint32_t gid = 0;  // a tile object's tile, 0 for a shape
    std::string shape;  // "point", "ellipse", "polygon", "polyline", "text", or "" for a rectangle
    bool lightsLayer = false;  // in a layer named "lights"
    std::map<std::string, std::string> properties;
};

struct TiledLevel {
    std::string file;
    int width = 0, height = 0, tileSize = 0;
    std::vector<TiledTileset> sets;   // by first gid
    std::vector<TiledCells> layers;   // visible tile layers, bottom first
    std::vector<TiledObject> objects; // of every visible object layer, in order
    std::vector<std::string> warnings, errors;  // each "FILE:LINE: what"
};

// The Kado map's limits: the editor's widest map, the engine's store.
constexpr int kTiledMaxWidth = 250;
constexpr int kTiledMaxHeight = 65534;

struct TiledReadOptions {
    std::string file;                  // the map's path (messages, and what it names)
    std::vector<std::string> onlyLayers;  // --layer: the tile layers taken (empty: every visible one)
    // Reads a file the map names (tile sets, pictures): false with a message.
    std::function<bool(const std::string& path, Bytes& out, std::string& err)> load;
};

// Reads the map tree. False when anything is refused (every problem is in `errors`,
// not only the first); warnings are collected either way.
bool ReadTiledLevel(const XmlNode& root, const TiledReadOptions& opt, TiledLevel& out);

// The level laid into one layer: cell (x, y) shows tiles[cells[y * width + x]].
struct TiledComposed {
    int width = 0, height = 0, tileSize = 0;
    std::vector<uint8_t> cells;
    std::vector<RgbaImage> tiles;  // tileSize x tileSize, alpha 0 or 255
    int emptyTile = -1;            // the tile of cells nothing is drawn in
    // Tiled's animations as the engine's chains: each tile's next frame (0: still) and
    // its speed (steps every speed + 1 frames of 1/70 s).
    std::vector<uint8_t> next, speed;
    // The tile each stack of Tiled gids (bottom first, flip bits kept) became: a single
    // gid's entry is that Tiled tile's Kado tile, for what comes along with the tiles
    // (the terrains of TiledTileset::tree).
    std::map<std::vector<uint32_t>, uint8_t> tileOfStack;
    std::vector<std::string> warnings, notes;  // "FILE:LINE: what"
};
// At most 256 different pictures: more is refused in `errors` with the number needed
// and the layers that make them. A cell with one animated tile becomes a chain of
// tiles, one for each frame; cells with more than one show the first frames (warned).
// `animate` false: every animated tile shows its first frame (no chains).
bool ComposeTiledLevel(const TiledLevel& level, TiledComposed& out, std::vector<std::string>& errors,
                       bool animate = true);
// One tile's picture: the stack of gids (bottom first) laid over each other; a pixel is
// opaque where the stack's alpha reaches one half.
RgbaImage ComposeStack(const TiledLevel& level, const std::vector<uint32_t>& stack);

// The picture of one Tiled tile at its own size (a tile object's), flips applied; empty
// (0 x 0) when the gid names no tile.
RgbaImage TiledTilePicture(const TiledLevel& level, uint32_t gid);

// The tiles in one palette: colour 0 transparent, at most 255 more (6-bit levels, as
// the engine's .col holds them), among them the editor's four interface greys at their
// places (167, 169, 172, 246). More colours are reduced with libimagequant; `merged`
// says how many colours went.
struct TiledPictures {
    Palette palette{};
    std::vector<Bytes> tiles;  // palette indices of each tile
    int colours = 0, merged = 0;
};
void PaletteTiles(const std::vector<RgbaImage>& tiles, TiledPictures& out);

}  // namespace fmt
