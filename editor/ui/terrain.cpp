// The terrain brush in the editor. The brush of formats/terrain.h does the choosing; here
// are the terrain file of the tile set, the choice of terrain, the strokes, rectangles
// and fills as undo steps of the document, the row of terrains and the status line.
#include "editor/ui/terrain.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "editor/model/edit.h"
#include "editor/ui/tools.h"
#include "formats/terrain.h"
#include "platform/platform.h"

TRV_BEGIN

namespace {

struct Loaded {
    std::string key;  // tile set, its flag and the library the file was looked up for
    fmt::TerrainFile file;
    std::vector<std::unique_ptr<fmt::TerrainBrush>> brushes;  // one per set
    std::string error;
    std::unique_ptr<fmt::TerrainBrush> look;  // the status line's, on a window of the map
    int lookSet = -1;
} loaded;

int curSet = -1, curTerrain = 0;  // curSet -1: the tiles are the brush

enum class Drag { None, Stroke, Rect };
Drag drag = Drag::None;
bool dragErase = false;
bool lastValid = false;
int32_t lastCx = 0, lastCy = 0;
int32_t rx1 = 0, ry1 = 0, rx2 = 0, ry2 = 0;

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The file's text: NAME.terrain beside the tile set (the project directory), else in the
// current library under the names a library can hold. Empty name: nothing found.
bool ReadTerrainText(std::string& text, std::string& shown) {
    const std::string file = fmt::TerrainFileName(BlockFile.str());
    PFile f;
    if (ResourceOpen(f, file) == 0) {
        const uint32_t size = std::min<uint32_t>(f.FileSize(), 1u << 20);
        text.resize(size);
        text.resize(f.BlockReadSome(text.data(), size));
        f.Close();
        // Named as it is on disk, where the designer will look for it.
        shown = std::filesystem::path(plat::resolveForRead(file)).filename().string();
        return true;
    }
    // The library is asked only when it is there: a missing library stops the engine.
    if (LIB_NAME.empty() || !plat::fileExists(LIB_NAME.str())) return false;
    for (const std::string& name : fmt::TerrainLibraryNames(BlockFile.str())) {
        if (LIB_RESET(name) != 0) continue;
        // A record that runs past the file gives what is there, not a read error.
        const uint32_t size = uint32_t(std::clamp<int32_t>(KEY_SIZE, 0, 1 << 20));
        text.resize(size);
        text.resize(LIB_FILE.BlockReadSome(text.data(), size));
        LIB_FILE.Close();
        shown = name + " (" + LIB_NAME.str() + ")";
        return true;
    }
    return false;
}

const fmt::TerrainSet* CurrentSet() {
    return curSet >= 0 && size_t(curSet) < loaded.file.sets.size() ? &loaded.file.sets[size_t(curSet)] : nullptr;
}

fmt::TerrainBrush* CurrentBrush() {
    return curSet >= 0 && size_t(curSet) < loaded.brushes.size() ? loaded.brushes[size_t(curSet)].get() : nullptr;
}

uint8_t MapTile(int x, int y) { return Map[MapIndex(x, y, mapF_Frame)]; }

// The map's cells as the brush sees them; the corners are taken from the tiles.
void LoadBrush(fmt::TerrainBrush& b) { b.Load(int(MapWidth) + 1, int(MapHeight) + 1, MapTile); }

void Apply(const std::vector<fmt::CellChange>& changes) {
    for (const fmt::CellChange& c : changes) edit::SetCell(c.x, c.y, mapF_Frame, c.tile);
}

bool LeftHeld() { return leftpressed(); }
bool RightHeld() { return rightpressed(); }

// The row left of the tile panel: the terrains of every set, then the set's "empty".
struct RowItem {
    int set, terrain;
};
std::vector<RowItem> RowItems() {
    std::vector<RowItem> items;
    for (size_t s = 0; s < loaded.file.sets.size(); s++) {
        for (size_t t = 1; t <= loaded.file.sets[s].terrains.size(); t++) items.push_back({int(s), int(t)});
        items.push_back({int(s), 0});
    }
    // As many as fit left of the panel.
    if (items.size() > size_t(288 / tilesize)) items.resize(size_t(288 / tilesize));
    return items;
}

// The tile that stands for a terrain: its own, else the first tile that is all of it.
int TerrainTile(const fmt::TerrainSet& s, int t) {
    if (t == 0) return 0;
    if (s.terrains[size_t(t - 1)].tile >= 0) return s.terrains[size_t(t - 1)].tile;
    const unsigned mask = s.Mask();
    for (const fmt::TerrainTile& tt : s.tiles) {
        bool all = true;
        for (int p = 0; p < 8; p++)
            if (mask & (1u << p)) all = all && tt.id[size_t(p)] == t;
        if (all) return tt.tile;
    }
    return -1;
}

std::string TerrainName(int set, int t) {
    if (set < 0 || size_t(set) >= loaded.file.sets.size()) return "";
    const fmt::TerrainSet& s = loaded.file.sets[size_t(set)];
    return t == 0 ? "EMPTY" : Upper(s.terrains[size_t(t - 1)].name);
}

int RowLeft() { return 288 - int(RowItems().size()) * tilesize; }

}  // namespace

void TerrainFrame() {
    // The key's parts compared where they lie: a frame makes no string of them.
    const std::string_view block = BlockFile.view(), kind = blockDFP ? "|lib|" : "|file|", lib = LIB_NAME.view();
    const std::string& kept = loaded.key;
    if (kept.size() == block.size() + kind.size() + lib.size() && kept.compare(0, block.size(), block) == 0 &&
        kept.compare(block.size(), kind.size(), kind) == 0 &&
        kept.compare(block.size() + kind.size(), lib.size(), lib) == 0)
        return;
    loaded = Loaded{};
    loaded.key = std::string(block).append(kind).append(lib);
    curSet = -1;
    std::string text, shown;
    if (BlockFile.empty() || !ReadTerrainText(text, shown)) return;
    std::string err;
    if (!fmt::TerrainRead(text, loaded.file, err)) {
        loaded.file = fmt::TerrainFile{};
        loaded.error = shown + " " + err;
        // The box has room for one line: the file above, the line's fault below.
        KeepPendingError keep;
        ShowMessage(Upper(shown), Upper(err.substr(0, 44)));
        WaitLeftUp();  // the click that closed the box paints nothing
        return;
    }
    for (const fmt::TerrainSet& s : loaded.file.sets) loaded.brushes.push_back(std::make_unique<fmt::TerrainBrush>(s));
}

bool TerrainActive() { return CurrentSet() != nullptr; }

void TerrainOff() {
    curSet = -1;
    drag = Drag::None;
}

bool TerrainChoose(int set, int terrain) {
    if (set < 0 || size_t(set) >= loaded.file.sets.size()) return false;
    if (terrain < 0 || size_t(terrain) > loaded.file.sets[size_t(set)].terrains.size()) return false;
    curSet = set;
    curTerrain = terrain;
    SingleTileBrush();  // a stamp or a random brush is put down
    return true;
}

bool TerrainChoose(const std::string& set, const std::string& terrain) {
    for (size_t s = 0; s < loaded.file.sets.size(); s++) {
        if (Upper(loaded.file.sets[s].name) != Upper(set)) continue;
        if (Upper(terrain) == "EMPTY" && !loaded.file.sets[s].Find(terrain)) return TerrainChoose(int(s), 0);
        const int t = loaded.file.sets[s].Find(terrain);
        return t && TerrainChoose(int(s), t);
    }
    return false;
}

void TerrainKeys() { OfferInput({{PlainTChord, key[TKey] && !CtrlHeld()}}); }

bool TerrainKey() {
    if (loaded.file.sets.empty()) return false;
    // The order of the row: each set's terrains, then its "empty"; then the tiles again.
    if (curSet < 0) {
        TerrainChoose(0, loaded.file.sets[0].terrains.empty() ? 0 : 1);
        return true;
    }
    const fmt::TerrainSet& s = loaded.file.sets[size_t(curSet)];
    if (curTerrain != 0) {
        TerrainChoose(curSet, size_t(curTerrain) < s.terrains.size() ? curTerrain + 1 : 0);
    } else if (size_t(curSet) + 1 < loaded.file.sets.size()) {
        TerrainChoose(curSet + 1, loaded.file.sets[size_t(curSet) + 1].terrains.empty() ? 0 : 1);
    } else {
        TerrainOff();
    }
    return true;
}

void TerrainPaint(const std::vector<std::pair<int, int>>& cells, bool erase, const char* step) {
    fmt::TerrainBrush* b = CurrentBrush();
    if (!b || !Map) return;
    LoadBrush(*b);
    std::vector<fmt::CellChange> changes;
    b->Paint(cells, erase ? 0 : uint8_t(curTerrain), changes);
    HistBegin(step, HistCells);
    Apply(changes);
    HistEnd();
}

bool TerrainMouse(int32_t cx, int32_t cy, bool over, bool leftNew, bool rightNew) {
    fmt::TerrainBrush* b = CurrentBrush();
    if (!b || !Map) return false;
    const bool left = leftpressed(), right = rightpressed();
    // Ctrl with the right button still chooses a stamp: the tools take it.
    if (rightNew && CtrlHeld()) {
        TerrainOff();
        return false;
    }
    if ((leftNew || rightNew) && drag == Drag::None && over && !putalien && edit::InStore(cx, cy)) {
        dragErase = rightNew && !leftNew;
        if (ShiftHeld()) {
            drag = Drag::Rect;
            rx1 = rx2 = cx;
            ry1 = ry2 = cy;
        } else if (CtrlHeld()) {
            LoadBrush(*b);
            TerrainPaint(b->FillRegion(cx, cy), dragErase, dragErase ? "ERASE TERRAIN" : "TERRAIN FILL");
        } else {
            // The corners as the tiles show them now; the stroke paints on them.
            LoadBrush(*b);
            drag = Drag::Stroke;
            lastValid = false;
        }
    }
    const bool held = dragErase ? right : left;
    if (drag == Drag::Stroke) {
        if (!held) {
            drag = Drag::None;
        } else if (over && edit::InStore(cx, cy)) {
            HistBegin(dragErase ? "ERASE TERRAIN" : "TERRAIN", HistCells, dragErase ? RightHeld : LeftHeld);
            std::vector<fmt::CellChange> changes;
            b->Paint(LineCells(lastValid ? lastCx : cx, lastValid ? lastCy : cy, cx, cy), dragErase ? 0 : uint8_t(curTerrain),
                     changes);
            Apply(changes);
            lastCx = cx;
            lastCy = cy;
            lastValid = true;
        } else {
            lastValid = false;  // the stroke goes on where the pointer comes back
        }
    } else if (drag == Drag::Rect) {
        rx2 = std::clamp<int32_t>(cx, 0, MapWidth);
        ry2 = std::clamp<int32_t>(cy, 0, MapHeight);
        if (!held) {
            drag = Drag::None;
            std::vector<std::pair<int, int>> cells;
            for (int32_t y = std::min(ry1, ry2); y <= std::max(ry1, ry2); y++)
                for (int32_t x = std::min(rx1, rx2); x <= std::max(rx1, rx2); x++) cells.push_back({int(x), int(y)});
            TerrainPaint(cells, dragErase, dragErase ? "ERASE TERRAIN" : "TERRAIN RECTANGLE");
        }
    }
    return true;
}

void TerrainDraw() {
    if (drag == Drag::Rect) OutlineCells(rx1, ry1, rx2, ry2);
}

std::string TerrainStatus(int32_t cx, int32_t cy, bool over) {
    if (!TerrainActive()) return "";
    std::string s = TerrainName(curSet, curTerrain);
    if (!over || !Map || !edit::InStore(cx, cy)) return "TERRAIN " + s;
    // Only the cells around decide a cell's corners and edges: a window of three by three
    // (cut at the map's edges, beyond which there is no terrain).
    std::unique_ptr<fmt::TerrainBrush>& look = loaded.look;
    if (!look || loaded.lookSet != curSet) {
        look = std::make_unique<fmt::TerrainBrush>(*CurrentSet());
        loaded.lookSet = curSet;
    }
    const int x0 = std::max(0, int(cx) - 1), y0 = std::max(0, int(cy) - 1);
    const int x1 = std::min(int(MapWidth), int(cx) + 1), y1 = std::min(int(MapHeight), int(cy) + 1);
    look->Load(x1 - x0 + 1, y1 - y0 + 1, [&](int x, int y) { return MapTile(x0 + x, y0 + y); });
    // The status line ends where the panels' arrows begin.
    return (s + ": " + look->Explain(int(cx) - x0, int(cy) - y0)).substr(0, 41);
}

void ShowTerrainRow() {
    const std::vector<RowItem> items = RowItems();
    if (items.empty()) return;
    const int left = RowLeft();
    for (int x = left; x < 288; x++) VLine(0, tilesize + 1, x, ColorDark);
    HLine(left - 1, 288, tilesize + 1, ColorWhite);
    VLine(0, tilesize + 2, left - 1, ColorWhite);
    for (size_t i = 0; i < items.size(); i++) {
        const int x = left + int(i) * tilesize;
        const fmt::TerrainSet& s = loaded.file.sets[size_t(items[i].set)];
        const int t = TerrainTile(s, items[i].terrain);
        if (t > 0 && tiles[t].data) Sprite(int16_t(x), 0, tiles[t].data);
        if (items[i].terrain == 0) {  // "empty": a cross
            Line(int16_t(x + 2), 2, int16_t(x + tilesize - 3), int16_t(tilesize - 3), ColorMid);
            Line(int16_t(x + tilesize - 3), 2, int16_t(x + 2), int16_t(tilesize - 3), ColorMid);
        }
        if (items[i].set == curSet && items[i].terrain == curTerrain) {
            HLine(x, x + tilesize, 0, ColorWhite);
            HLine(x, x + tilesize, tilesize, ColorWhite);
            VLine(0, tilesize, x, ColorWhite);
            VLine(0, tilesize, x + tilesize - 1, ColorWhite);
        }
    }
    // A click chooses the terrain; it is not a click on the map.
    static bool was = false;
    const bool down = leftpressed();
    if (down && !was && TerrainRowAt(mousex, mousey)) {
        const size_t i = size_t((int(mousex) - RowLeft()) / tilesize);
        if (i < items.size()) TerrainChoose(items[i].set, items[i].terrain);
        LeftRelease = true;
    }
    was = down;
}

bool TerrainRowAt(int x, int y) {
    if (MenuNR != MenuTiles || RowItems().empty()) return false;
    return x >= RowLeft() - 1 && x < 288 && y <= tilesize + 1;
}

std::string TerrainRowLabel(int x, int y) {
    if (!TerrainRowAt(x, y)) return "";
    const std::vector<RowItem> items = RowItems();
    const size_t i = size_t(std::max(0, x - RowLeft()) / tilesize);
    if (i >= items.size()) return "";
    return "TERRAIN " + TerrainName(items[i].set, items[i].terrain) + " (" + Upper(loaded.file.sets[size_t(items[i].set)].name) + ")";
}

std::string TerrainSetNames() {
    std::string names;
    for (const auto& s : loaded.file.sets) names += (names.empty() ? "" : ", ") + s.name;
    return names;
}

std::string TerrainError() { return loaded.error; }

void ResetTerrain() {
    loaded = Loaded{};
    curSet = -1;
    curTerrain = 0;
    drag = Drag::None;
    lastValid = false;
}

TRV_END
