// Tiled maps (TMX) and tile sets (TSX) for a map file and its object data file.
//
// The TMX written here, and the only form read back:
//   <map orientation="orthogonal" width="W+1" height="H+1" tilewidth=TS tileheight=TS>
//     <properties>  every map-file field that is not a cell, light or the start </properties>
//     <tileset firstgid="1"   source="*-tiles.tsx"/>       tile n  -> gid n+1 (gid 0 reads as tile 0)
//     <tileset firstgid="257" source="*-blocktypes.tsx"/>  type v  -> gid 257+v (type 0 -> gid 0)
//     <tileset firstgid="513" source="*-objects.tsx"/>     object type k's picture -> gid 512+k
//     <layer name="tiles">       all (W+1) x (H+1) stored cells, CSV
//     <layer name="blocktypes">  the same cells' block types, CSV
//     <objectgroup name="objects">  the player start (type "player_start", one cell) and the
//                                   placed objects of the .dat, in order (tile objects showing
//                                   their picture when it is known; Tiled places those by their
//                                   bottom-left corner); the .dat's type names are the group's
//                                   properties "type 1" ... "type N"
//     <objectgroup name="lights">   one rectangle per light, in the map file's order
//   </map>
// Texts that are not plain printable ASCII (a title with control bytes, a name with
// code page 437 letters) are kept exactly as "NAME.hex" properties holding the bytes in hex.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formats/bytes.h"
#include "formats/dat.h"
#include "formats/map.h"
#include "formats/png.h"
#include "formats/xml.h"
#include "formats/xas.h"

namespace fmt {

// ---- Kado maps in Tiled form ---------------------------------------------------------

constexpr int kTmxTilesFirstGid = 1;
constexpr int kTmxBlockFirstGid = 257;
constexpr int kTmxObjectsFirstGid = 513;

struct TmxExport {
    const MapData* map = nullptr;
    const DatFile* dat = nullptr;  // nullptr: the map has no object data file
    int tileSize = 16;
    std::string tilesTsx;  // file names of the two tile sets, relative to the TMX
    std::string blockTsx;
    // Width and height of each object type's picture (index: type number; missing or
    // {0, 0}: one cell), so the rectangles in Tiled cover the pictures.
    std::vector<std::pair<int, int>> objectSizes;
    // The object pictures' tile set (tile k-1: type k's picture); empty: none, the
    // objects are rectangles.
    std::string objectsTsx;
};

std::string TmxWrite(const TmxExport& e);

struct TmxImport {
    MapData map;
    bool hasDat = false;  // write a .dat beside the map
    DatFile dat;
    int tileSize = 16;
};

// Reads a TMX in the form above. Anything it does not understand (another orientation,
// an infinite map, compressed or base64 layer data, flipped tiles, gids of other tile
// sets, unknown layers or elements, values out of range) is refused with a message.
bool TmxRead(const std::string& xml, TmxImport& out, std::string& err);
// The same from a document already parsed (a TMX, or a Tiled JSON map turned into the
// same tree by TmjToTree).
// Which syntax the tree was read from, for the words of the messages.
enum class TreeSyntax { Xml, Json };
bool TmxReadTree(const XmlNode& root, TmxImport& out, std::string& err, TreeSyntax syntax = TreeSyntax::Xml);

// ---- the tile sets beside the map ---------------------------------------------------

// A Tiled tile set file for a picture of 256 tiles in 16 columns. Animation chains of
// the tile set become Tiled animations when `xas` is given (speed s: s+1 engine frames
// of 1/70 s a step).
std::string TsxWrite(const std::string& name, const std::string& imageFile, int tileSize, const Xas* xas,
                     const std::vector<std::pair<std::string, std::string>>& properties);

// The 256 tiles of a tile set in a 16 x 16 grid, each picture in its cell (cut to the
// cell); entries without a picture stay index 0.
IndexedImage TilesSheet(const Xas* xas, int tileSize, const std::vector<Rgb>& palette);
// A tile set of separate pictures (a Tiled "image collection"): tile id, width, height, file.
struct TsxImage {
    int id = 0, width = 0, height = 0;
    std::string file;
};
std::string TsxWriteCollection(const std::string& name, const std::vector<TsxImage>& images);
// 256 tiles numbered 0..255, for block types (or a tile set that cannot be found).
IndexedImage NumberedSheet(int tileSize);
// An indexed PNG whose index 0 is transparent (a tRNS chunk after the palette).
bool EncodePngTransparent0(const IndexedImage& img, Bytes& out, std::string& err);

}  // namespace fmt
