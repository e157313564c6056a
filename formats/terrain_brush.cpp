// The terrain brush: corners and edges of a grid of cells, and the tiles chosen for them.
#include <algorithm>
#include <cctype>

#include "formats/terrain.h"
#include "platform/platform.h"

namespace fmt {
namespace {

// Packs position p into bits 8p to 8p+7, so different ids give different keys. Terrain 1 at
// position 0 and 2 at position 1 give 0x0201. Lookup uses the key for its cache, FillRegion to
// compare cells.
uint64_t Key(const WangId& id) {
    uint64_t k = 0;
    for (int i = 0; i < 8; i++) k |= uint64_t(id[size_t(i)]) << (8 * i);
    return k;
}

// Positions whose mask bit is clear become 0, so later comparisons of whole ids depend just on the
// positions this kind of set uses.
WangId Masked(const WangId& id, unsigned mask) {
    WangId m{};
    for (int p = 0; p < 8; p++)
        if (mask & (1u << p)) m[size_t(p)] = id[size_t(p)];
    return m;
}

// The terrain most voters agree on; no terrain (0) only when nobody has one; a tie goes to
// the lower number.
uint8_t Vote(const uint8_t* v, int n) {
    uint8_t best = 0;
    int bestCount = 0;
    for (int i = 0; i < n; i++) {
        if (!v[i]) continue;
        int c = 0;
        for (int j = 0; j < n; j++) c += v[j] == v[i];
        // For the votes 2, 1, 1, 2 the first pass takes 2 with a count of 2, then 1 replaces it:
        // same count, lower number.
        if (c > bestCount || (c == bestCount && v[i] < best)) {
            best = v[i];
            bestCount = c;
        }
    }
    return best;
}

std::string Upper(std::string s) {
    // The cast matters: toupper is undefined for a negative char, which bytes above 127 can be.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// The value follows from the coordinates alone, so choosing again for the same cell and wish gives
// the same variant. The casts to unsigned make the products wrap instead of overflowing.
uint32_t CellRandom(int x, int y, uint32_t range) {
    uint32_t seed = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    plat::randomFrom(seed, 1);  // one step first: neighbouring seeds lie close together
    return plat::randomFrom(seed, range);
}

// Works on its own copy of the set and cleans it first: Lookup and Place compare whole ids, so
// unused positions must be 0 in the tiles as they are in Want.
TerrainBrush::TerrainBrush(const TerrainSet& set) : set_(set), mask_(set.Mask()) {
    entry_.fill(-1);
    for (size_t i = 0; i < set_.tiles.size(); i++) {
        TerrainTile& t = set_.tiles[i];
        t.id = Masked(t.id, mask_);
        for (int p = 0; p < 8; p++)
            if (t.id[size_t(p)] > set_.terrains.size()) t.id[size_t(p)] = 0;
        // The first entry of a tile number wins this table. A later duplicate stays in set_.tiles
        // and is still a candidate in Lookup.
        if (entry_[size_t(t.tile & 255)] < 0) entry_[size_t(t.tile & 255)] = int(i);
        // One used position without terrain is enough to make "no terrain" a wish of its own
        // rather than an unknown. emptyTile_ is stricter: a tile with no terrain in any position.
        for (int p = 0; p < 8; p++) hasEmpty_ = hasEmpty_ || ((mask_ & (1u << p)) && !t.id[size_t(p)]);
        emptyTile_ = emptyTile_ || t.id == WangId{};
    }
}

bool TerrainBrush::Retilable(uint8_t tile) const { return Entry(tile) || (tile == 0 && hasEmpty_); }

// Rebuilds the whole state from the tiles: first the grid, then the shared corners and edges by
// vote. Want, Paint and Retile work from that state, so this has to run before them.
void TerrainBrush::Load(int cols, int rows, const std::function<uint8_t(int, int)>& tile) {
    cols_ = std::max(cols, 0);
    rows_ = std::max(rows, 0);
    tiles_.assign(size_t(cols_) * size_t(rows_), 0);
    for (int y = 0; y < rows_; y++)
        for (int x = 0; x < cols_; x++) tiles_[size_t(y) * size_t(cols_) + size_t(x)] = tile(x, y);
    // Corners and edges lie between cells, hence the extra column or row. A grid of 3 by 2 cells
    // has 4 by 3 corners, 3 by 3 horizontal edges and 4 by 2 vertical ones.
    corners_.assign(size_t(cols_ + 1) * size_t(rows_ + 1), 0);
    hedges_.assign(size_t(cols_) * size_t(rows_ + 1), 0);
    vedges_.assign(size_t(cols_ + 1) * size_t(rows_), 0);
    // What a cell says about one of its positions: its tile's terrain there; a cell
    // outside the grid or without terrain says nothing.
    auto says = [&](int x, int y, int pos, uint8_t* v, int& n) {
        if (x < 0 || y < 0 || x >= cols_ || y >= rows_) return;
        const TerrainTile* e = Entry(Tile(x, y));
        if (e) v[n++] = e->id[size_t(pos)];
    };
    // The odd bits are the corners, the even bits (0x55) the edges. A mask with both kinds runs
    // both blocks; the arrays of an unused kind stay 0.
    if (mask_ & 0xAA)
        for (int vy = 0; vy <= rows_; vy++)
            for (int vx = 0; vx <= cols_; vx++) {
                uint8_t v[4];
                int n = 0;
                // The four cells around a corner each see it from another side: corner (1, 1) is
                // the bottom right of cell (0, 0) and the top left of cell (1, 1).
                says(vx - 1, vy - 1, kBottomRight, v, n);
                says(vx, vy - 1, kBottomLeft, v, n);
                says(vx - 1, vy, kTopRight, v, n);
                says(vx, vy, kTopLeft, v, n);
                Corner(vx, vy) = Vote(v, n);
            }
    if (mask_ & 0x55) {
        for (int vy = 0; vy <= rows_; vy++)
            for (int x = 0; x < cols_; x++) {
                uint8_t v[2];
                int n = 0;
                says(x, vy - 1, kBottom, v, n);
                says(x, vy, kTop, v, n);
                HEdge(x, vy) = Vote(v, n);
            }
        for (int y = 0; y < rows_; y++)
            for (int vx = 0; vx <= cols_; vx++) {
                uint8_t v[2];
                int n = 0;
                says(vx - 1, y, kRight, v, n);
                says(vx, y, kLeft, v, n);
                VEdge(vx, y) = Vote(v, n);
            }
    }
}

// Gathers what the shared corners and edges ask of one cell. Unused positions stay 0, and a cell
// outside the grid wants nothing.
WangId TerrainBrush::Want(int x, int y) const {
    WangId w{};
    if (x < 0 || y < 0 || x >= cols_ || y >= rows_) return w;
    if (mask_ & 0xAA) {
        w[kTopRight] = Corner(x + 1, y);
        w[kBottomRight] = Corner(x + 1, y + 1);
        w[kBottomLeft] = Corner(x, y + 1);
        w[kTopLeft] = Corner(x, y);
    }
    if (mask_ & 0x55) {
        w[kTop] = HEdge(x, y);
        w[kRight] = VEdge(x + 1, y);
        w[kBottom] = HEdge(x, y + 1);
        w[kLeft] = VEdge(x, y);
    }
    return w;
}

// Writes into corners and edges that the neighbours share, which is how painting one cell changes
// what Want returns for those around it. There is no range check here; Paint makes it first.
void TerrainBrush::SetWant(int x, int y, uint8_t t) {
    if (mask_ & 0xAA) Corner(x + 1, y) = Corner(x + 1, y + 1) = Corner(x, y + 1) = Corner(x, y) = t;
    if (mask_ & 0x55) HEdge(x, y) = VEdge(x + 1, y) = HEdge(x, y + 1) = VEdge(x, y) = t;
}

// Finds the tiles that differ from the wish in the fewest positions. The answer depends on the
// wish alone, as the set does not change after the constructor, so it can be cached.
const TerrainBrush::Choice& TerrainBrush::Lookup(const WangId& want) const {
    const uint64_t key = Key(want);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    Choice c;
    // One more than the eight possible differences, so the first tile always replaces it. With no
    // tiles it stays 9 and the list stays empty.
    c.differing = 9;
    for (size_t i = 0; i < set_.tiles.size(); i++) {
        int d = 0;
        for (int p = 0; p < 8; p++) d += set_.tiles[i].id[size_t(p)] != want[size_t(p)];
        // A closer tile discards the earlier candidates and an equal one joins them: distances 3,
        // 1, 2, 1 leave the second and the fourth.
        if (d < c.differing) {
            c.differing = d;
            c.tiles.clear();
        }
        if (d == c.differing) c.tiles.push_back(int(i));
    }
    // Where "no terrain" is one of the set's, the empty cell (tile 0) is its tile when the
    // set has none of its own: a cell beside a wall's side stays empty.
    if (hasEmpty_ && !emptyTile_) {
        int d = 0;
        for (uint8_t t : want) d += t != 0;
        if (d < c.differing) {
            c.differing = d;
            c.tiles.clear();
        }
        if (d == c.differing) c.tiles.push_back(-1);
    }
    return cache_.emplace(key, c).first->second;
}

uint8_t TerrainBrush::Choose(const WangId& want, int x, int y) const {
    const Choice& c = Lookup(want);
    bool none = true;
    for (uint8_t t : want) none = none && !t;
    // No terrain anywhere and no tile of the set for it: the empty cell.
    if (c.tiles.empty() || (none && c.differing > 0)) return 0;
    // Candidate -1 is the empty cell, of probability 1.
    auto tile = [&](int i) { return i < 0 ? uint8_t(0) : uint8_t(set_.tiles[size_t(i)].tile); };
    auto weight = [&](int i) { return i < 0 ? 1.0 : set_.tiles[size_t(i)].probability; };
    double total = 0;
    for (int i : c.tiles) total += weight(i);
    // One candidate needs no draw, and when the weights add up to 0 the first is taken.
    if (c.tiles.size() == 1 || total <= 0) return tile(c.tiles[0]);
    // Weighted draw: with weights 1 and 3 the total is 4, and r = 2.5 passes the first sum (1) and
    // stops at the second (4).
    const double r = double(CellRandom(x, y, 1u << 30)) / double(1u << 30) * total;
    double sum = 0;
    for (int i : c.tiles) {
        sum += weight(i);
        if (r < sum) return tile(i);
    }
    for (size_t k = c.tiles.size(); k-- > 0;)  // rounding: the last with a weight
        if (weight(c.tiles[k]) > 0) return tile(c.tiles[k]);
    return tile(c.tiles[0]);
}

// The cell's wanted terrains, where "no terrain" is not one of the set's: an unknown
// position (no cell around it has terrain) keeps what the cell's own tile has there.
static WangId Completed(WangId want, const TerrainTile* own, bool hasEmpty) {
    // With hasEmpty a 0 is a real wish and must not be filled in; without an own tile there is
    // nothing to fill it from.
    if (hasEmpty || !own) return want;
    for (int p = 0; p < 8; p++)
        if (!want[size_t(p)]) want[size_t(p)] = own->id[size_t(p)];
    return want;
}

// Decides one cell and records a change in both tiles_ and out. It leaves corners and edges alone
// and reads no other cell's tile, so the order of the calls does not alter the tiles chosen. The
// caller keeps x and y inside the grid.
bool TerrainBrush::Place(int x, int y, bool painted, std::vector<CellChange>& out) {
    const uint8_t cur = Tile(x, y);
    // A tile painted by hand (no terrain in this set) stays, unless the brush paints it.
    if (!painted && !Retilable(cur)) return false;
    const TerrainTile* own = Entry(cur);
    // A painted cell has its terrain everywhere; a neighbour keeps what nobody says.
    const WangId want = painted ? Want(x, y) : Completed(Want(x, y), own, hasEmpty_);
    if (own && own->id == want) return false;  // already right: keeps the variant
    bool none = true;
    for (uint8_t t : want) none = none && !t;
    // An empty cell that wants nothing stays as it is. Otherwise a set with a tile for "no
    // terrain" would put it into the empty cells visited.
    if (cur == 0 && none && !own) return false;
    const uint8_t tile = Choose(want, x, y);
    // Happens when no tile fits exactly and the present one is the nearest: nothing is reported.
    if (tile == cur) return false;
    tiles_[size_t(y) * size_t(cols_) + size_t(x)] = tile;
    out.push_back({x, y, tile});
    return true;
}

// Sets the wishes of all painted cells before placing a tile, because cells side by side share
// corners and edges. Terrain 0 is accepted and clears; a number above the set's count does
// nothing.
void TerrainBrush::Paint(const std::vector<std::pair<int, int>>& cells, uint8_t t, std::vector<CellChange>& out) {
    if (t > set_.terrains.size()) return;
    std::vector<std::pair<int, int>> painted, around;
    for (auto [x, y] : cells) {
        if (x < 0 || y < 0 || x >= cols_ || y >= rows_) continue;
        SetWant(x, y, t);
        // Stored as row, column, so that sorting puts the cells in row order. The sort also serves
        // unique and the binary search below.
        painted.push_back({y, x});
    }
    std::sort(painted.begin(), painted.end());
    painted.erase(std::unique(painted.begin(), painted.end()), painted.end());
    // Neighbours share corners (all eight around) or edges (the four beside).
    const bool corners = mask_ & 0xAA;
    for (auto [y, x] : painted)
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                if ((!dx && !dy) || (!corners && dx && dy)) continue;
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= cols_ || ny >= rows_) continue;
                around.push_back({ny, nx});
            }
    std::sort(around.begin(), around.end());
    around.erase(std::unique(around.begin(), around.end()), around.end());
    for (auto [y, x] : painted) Place(x, y, true, out);
    for (auto [y, x] : around)
        if (!std::binary_search(painted.begin(), painted.end(), std::make_pair(y, x))) Place(x, y, false, out);
}

// Chooses again from the corners and edges as they stand. The rectangle is clipped to the grid: x0
// = -2 with w = 5 covers columns 0 to 2.
void TerrainBrush::Retile(int x0, int y0, int w, int h, std::vector<CellChange>& out) {
    const int x1 = std::min(cols_, x0 + std::max(w, 0)), y1 = std::min(rows_, y0 + std::max(h, 0));
    for (int y = std::max(y0, 0); y < y1; y++)
        for (int x = std::max(x0, 0); x < x1; x++) Place(x, y, false, out);
}

// Collects the cells joined to the start by their sides, with a stack of its own instead of
// recursion. It changes nothing; a start outside the grid gives an empty list.
std::vector<std::pair<int, int>> TerrainBrush::FillRegion(int x0, int y0) const {
    std::vector<std::pair<int, int>> region;
    if (x0 < 0 || y0 < 0 || x0 >= cols_ || y0 >= rows_) return region;
    auto key = [&](int x, int y) {
        const TerrainTile* e = Entry(Tile(x, y));
        // Tiles with terrain compare by their terrains, so variants fill together; others compare
        // by tile number. Bit 63 keeps an id of all zeros apart from tile 0.
        return e ? (Key(e->id) | (1ull << 63)) : uint64_t(Tile(x, y));
    };
    const uint64_t k = key(x0, y0);
    std::vector<uint8_t> seen(size_t(cols_) * size_t(rows_), 0);
    std::vector<std::pair<int, int>> todo{{x0, y0}};
    seen[size_t(y0) * size_t(cols_) + size_t(x0)] = 1;
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        region.push_back({x, y});
        const int nb[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (auto& n : nb) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= cols_ || n[1] >= rows_) continue;
            uint8_t& s = seen[size_t(n[1]) * size_t(cols_) + size_t(n[0])];
            if (s || key(n[0], n[1]) != k) continue;
            // Marked when pushed, not when popped, so a cell reached from two sides enters the
            // list once.
            s = 1;
            todo.push_back({n[0], n[1]});
        }
    }
    return region;
}

TerrainWhy TerrainBrush::Why(int x, int y) const {
    TerrainWhy w;
    if (x < 0 || y < 0 || x >= cols_ || y >= rows_) return w;
    const uint8_t cur = Tile(x, y);
    const TerrainTile* own = Entry(cur);
    // The same completion as for an unpainted cell in Place, so the explanation matches what
    // Retile would aim for.
    w.want = Completed(Want(x, y), own, hasEmpty_);
    if (!own) {
        w.kind = cur ? TerrainWhy::ByHand : TerrainWhy::NoTerrain;
        return w;
    }
    for (const TerrainTile& t : set_.tiles) w.variants += t.id == own->id;
    for (int p = 0; p < 8; p++) w.differing += own->id[size_t(p)] != w.want[size_t(p)];
    w.kind = w.differing ? TerrainWhy::Nearest : TerrainWhy::Exact;
    return w;
}

std::string TerrainBrush::Explain(int x, int y) const {
    const TerrainWhy w = Why(x, y);
    if (w.kind == TerrainWhy::NoTerrain) return "NO TERRAIN";
    if (w.kind == TerrainWhy::ByHand) return "TILE " + std::to_string(Tile(x, y)) + " BY HAND";
    // The terrains of the tile, in the order of the set.
    const TerrainTile* own = Entry(Tile(x, y));
    std::string names;
    bool empty = false;
    // Terrain numbers start at 1 because 0 means none, hence the k - 1 for the name.
    for (size_t k = 1; k <= set_.terrains.size(); k++) {
        bool has = false;
        for (int p = 0; p < 8; p++) has = has || ((mask_ & (1u << p)) && own->id[size_t(p)] == k);
        if (has) names += (names.empty() ? "" : "/") + Upper(set_.terrains[k - 1].name);
    }
    for (int p = 0; p < 8; p++) empty = empty || ((mask_ & (1u << p)) && !own->id[size_t(p)]);
    if (empty) names += names.empty() ? "EMPTY" : "/EMPTY";
    const bool mixed = names.find('/') != std::string::npos;
    const char* part = set_.kind == TerrainKind::Edge ? "EDGE" : set_.kind == TerrainKind::Corner ? "CORNER" : "MIXED";
    // The kind is added just for tiles with more than one part. A corner tile of Grass and Sand,
    // one position off and with three variants, reads "GRASS/SAND CORNER, NEAREST 1 OFF, 3
    // VARIANTS".
    std::string s = names + (mixed ? std::string(" ") + part : "");
    if (w.kind == TerrainWhy::Nearest)
        s += ", NEAREST " + std::to_string(w.differing) + " OFF";
    if (w.variants > 1) s += ", " + std::to_string(w.variants) + " VARIANTS";
    return s;
}

}  // namespace fmt
