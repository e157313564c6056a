// Terrain sets to and from Tiled's Wang sets (in a tile set's TSX or TSJ file).
//
// A Wang set of Tiled becomes a terrain set of the same name and type; its colours become
// the terrains (in their order, so Tiled's colour k is terrain k); each Wang tile becomes
// a tile of the set, its Tiled tile id turned into a Kado tile number by the caller's
// mapping. Tiled's tile probability is the variant's probability.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "formats/terrain.h"

namespace fmt {

// What terrain needs of a Tiled tile set, as read from its file; `line` is the line of
// the element (0 in a TSJ, where `where` says which member it is).
struct TiledWangColor {
    std::string name, color;
    int tile = -1;
    double probability = 1;
};
struct TiledWangTile {
    int tileid = 0;
    std::array<int, 8> wangid{};
    int line = 0;
    std::string where;
};
struct TiledWangSet {
    std::string name, type;
    int tile = -1;
    int line = 0;
    std::string where;
    std::vector<TiledWangColor> colors;
    std::vector<TiledWangTile> tiles;
};
struct WangTileset {
    std::string name;
    std::map<int, double> probability;  // tile id -> probability, where the file gives one
    std::vector<TiledWangSet> wangsets;
    std::vector<std::string> notes;  // features left out, each with its line
};

// Reads a TSX (XML) or TSJ (JSON) tile set; which one it is comes from the text. Errors
// and notes start with `file` and name the line ("desert.tsx line 12: ...").
bool ReadTiledTileset(const std::string& text, const std::string& file, WangTileset& out, std::string& err);

// The terrain sets of a tile set's Wang sets. kadoTile maps a Tiled tile id to a Kado tile
// number (0..255), or -1 for a tile the Kado tile set does not have: such Wang tiles are
// left out with a warning, as is everything else that cannot come along.
TerrainFile TerrainFromTiled(const WangTileset& ts, const std::string& file, const std::function<int(int)>& kadoTile,
                             std::vector<std::string>& warnings);

// Appends the sets of `more` (a second Tiled tile set laid into the same Kado tile set); a
// set whose name is taken gets a number, with a warning.
void TerrainMerge(TerrainFile& into, const TerrainFile& more, std::vector<std::string>& warnings);

// The whole import for callers that have the file: reads the tile set at `tilesetPath`
// and writes the terrain file `outPath` (warnings as above).
bool ImportTiledTerrain(const std::string& tilesetPath, const std::function<int(int)>& kadoTile,
                        const std::string& outPath, std::vector<std::string>& warnings, std::string& err);

// The TSX text with its Wang sets replaced by the terrain sets (and the tiles'
// probabilities set to the variants'). tiledId maps a Kado tile number to the Tiled tile
// id, -1 for none (left out with a warning).
bool TsxWithTerrain(const std::string& tsx, const std::string& file, const TerrainFile& terrain,
                    const std::function<int(int)>& tiledId, std::string& out, std::vector<std::string>& warnings,
                    std::string& err);

}  // namespace fmt
