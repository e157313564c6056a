// Terrain sets of a tile set, and the brush that chooses tiles from them.
//
// The model is Tiled's Wang sets: a set is a corner, edge or mixed set of named terrains;
// a tile carries, per set, the terrain at each of its corners and/or edges; tiles with
// the same terrains are variants, picked by probability. The file "NAME.terrain" beside
// the tile set NAME holds the sets as text, one fact a line:
//
//   # comment
//   set GROUND corner tile=79
//   terrain GROUND GRASS color=#3c9a32 tile=79
//   terrain GROUND DIRT color=#8a5a2e tile=2 probability=1
//   tile GROUND 79 ne=GRASS se=GRASS sw=GRASS nw=GRASS
//   tile GROUND 94 ne=GRASS se=GRASS sw=GRASS nw=GRASS probability=0.25
//
// Positions: n ne e se s sw w nw (a corner set uses the corners, an edge set the edges, a
// mixed set all eight); a position left out has no terrain. Names with spaces are written
// in double quotes. The brush itself knows nothing of the editor: it works on a grid of
// tile numbers and reports the cells it changes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace fmt {

enum class TerrainKind { Corner, Edge, Mixed };

// Tiled's order of the positions in a wang id.
enum TerrainPos { kTop, kTopRight, kRight, kBottomRight, kBottom, kBottomLeft, kLeft, kTopLeft };
using WangId = std::array<uint8_t, 8>;  // terrain number (1-based) per position, 0: none
constexpr int kTerrainMax = 254;         // terrains of one set

struct Terrain {
    std::string name;
    std::string color;  // "#rrggbb", as Tiled shows it
    int tile = -1;      // the representative tile, -1: none
    double probability = 1;
};

struct TerrainTile {
    int tile = 0;
    WangId id{};
    double probability = 1;
};

struct TerrainSet {
    std::string name;
    TerrainKind kind = TerrainKind::Corner;
    int tile = -1;  // the set's representative tile
    std::vector<Terrain> terrains;  // terrain k is terrains[k - 1]
    std::vector<TerrainTile> tiles;

    // The positions the set uses (bit p for position p).
    unsigned Mask() const;
    // The terrain number of a name (ignoring case), 0 if none.
    int Find(const std::string& name) const;
};

struct TerrainFile {
    std::vector<TerrainSet> sets;
    const TerrainSet* Find(const std::string& name) const;  // ignoring case
};

const char* TerrainKindName(TerrainKind k);
const char* TerrainPosName(int pos);  // "n", "ne", ...

// Reads the text form. A line it cannot use fails the whole file: "line N: ..." (the
// caller puts the file name in front).
bool TerrainRead(const std::string& text, TerrainFile& out, std::string& err);
std::string TerrainWrite(const TerrainFile& file);

// The names the terrain file of a tile set is found under: "NAME.terrain" beside the tile
// set, and in a resource library (names of at most 12 characters) "NAME.terrain" when it
// fits, else "NAME.TRN".
std::string TerrainFileName(const std::string& tileSetName);
std::vector<std::string> TerrainLibraryNames(const std::string& tileSetName);

// The terrain combinations of the set's positions that no tile has (the brush has to
// approximate them), each as a wang id; at most `limit` are listed, `total` counts all.
std::vector<WangId> TerrainMissing(const TerrainSet& set, size_t limit, uint64_t& total);
// "ne=GRASS se=DIRT ..." (the positions the set uses; "-" for none).
std::string WangText(const TerrainSet& set, const WangId& id);

// The run time's random generator (Turbo Pascal's linear congruence), started from a seed
// made of the cell's position, so that the same painting gives the same map.
uint32_t CellRandom(int x, int y, uint32_t range);

struct CellChange {
    int x = 0, y = 0;
    uint8_t tile = 0;
};

// Why a cell has its tile, for the status line.
struct TerrainWhy {
    enum Kind { NoTerrain, ByHand, Exact, Nearest } kind = NoTerrain;
    WangId want{};     // the terrain of the cell's corners/edges
    int differing = 0; // Nearest: positions that differ from `want`
    int variants = 0;  // tiles with the chosen tile's terrains
};

// The brush: a grid of cols x rows cells with the terrain of every corner and edge. Cells
// outside the grid have no terrain: they never vote and are never changed.
class TerrainBrush {
public:
    explicit TerrainBrush(const TerrainSet& set);

    // Takes the tiles and recomputes the terrain of each corner and edge from them: the
    // terrain most of the cells around it agree on (no terrain counts only when nothing
    // else is there; a tie goes to the lower terrain number).
    void Load(int cols, int rows, const std::function<uint8_t(int x, int y)>& tile);
    int Cols() const { return cols_; }
    int Rows() const { return rows_; }
    uint8_t Tile(int x, int y) const { return tiles_[size_t(y) * size_t(cols_) + size_t(x)]; }

    // Paints terrain t (0: erase) on the cells, then chooses the tiles of the cells and of
    // their neighbours. Changed cells are appended to `out` (and taken over in the grid).
    void Paint(const std::vector<std::pair<int, int>>& cells, uint8_t t, std::vector<CellChange>& out);
    // Chooses again every cell of the rectangle from its corners and edges as they are.
    void Retile(int x, int y, int w, int h, std::vector<CellChange>& out);
    // The cells a terrain fill from (x, y) covers: the connected cells with the same
    // terrain at every position (the same tile for a tile without terrain).
    std::vector<std::pair<int, int>> FillRegion(int x, int y) const;

    WangId Want(int x, int y) const;
    TerrainWhy Why(int x, int y) const;
    // "GRASS/DIRT CORNER, 2 VARIANTS" and the like, upper case.
    std::string Explain(int x, int y) const;

    const TerrainSet& Set() const { return set_; }
    // The set's entry of a tile, nullptr if the tile has no terrain in the set.
    const TerrainTile* Entry(int tile) const { return entry_[tile & 255] < 0 ? nullptr : &set_.tiles[size_t(entry_[tile & 255])]; }
    // The tile chosen for a wanted id, ignoring the current tile.
    uint8_t Choose(const WangId& want, int x, int y) const;

private:
    struct Choice {
        std::vector<int> tiles;  // candidates (indexes into set_.tiles), best score
        int differing = 0;
    };
    const Choice& Lookup(const WangId& want) const;
    bool Retilable(uint8_t tile) const;
    uint8_t& Corner(int vx, int vy) { return corners_[size_t(vy) * size_t(cols_ + 1) + size_t(vx)]; }
    uint8_t Corner(int vx, int vy) const { return corners_[size_t(vy) * size_t(cols_ + 1) + size_t(vx)]; }
    uint8_t& HEdge(int x, int vy) { return hedges_[size_t(vy) * size_t(cols_) + size_t(x)]; }
    uint8_t HEdge(int x, int vy) const { return hedges_[size_t(vy) * size_t(cols_) + size_t(x)]; }
    uint8_t& VEdge(int vx, int y) { return vedges_[size_t(y) * size_t(cols_ + 1) + size_t(vx)]; }
    uint8_t VEdge(int vx, int y) const { return vedges_[size_t(y) * size_t(cols_ + 1) + size_t(vx)]; }
    void SetWant(int x, int y, uint8_t t);
    bool Place(int x, int y, bool painted, std::vector<CellChange>& out);

    TerrainSet set_;
    unsigned mask_ = 0;
    bool hasEmpty_ = false;  // some tile has a position without terrain: "none" is a terrain too
    bool emptyTile_ = false; // some tile has no terrain at all
    std::array<int, 256> entry_{};
    mutable std::unordered_map<uint64_t, Choice> cache_;
    int cols_ = 0, rows_ = 0;
    std::vector<uint8_t> tiles_, corners_, hedges_, vedges_;
};

}  // namespace fmt
