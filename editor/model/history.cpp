// Undo and redo: every map edit is one step holding what it changed, before and after.
// The history reports what it did; the interface shows it.
#include "editor/model/history.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "editor/model/document.h"

TRV_BEGIN

size_t HistBudget = 32u << 20;
bool MapTracked = false;

namespace {

struct Copper {
    bool use, force, reverse;
    uint16_t height;
    uint8_t top, bottom;
    bool operator==(const Copper&) const = default;
};

struct Parallax {
    bool use, full, speeds;
    uint8_t nr;
    uint16_t height;  // the layer changes the copper's bar height
    bool operator==(const Parallax&) const = default;
};

struct Store {
    uint16_t w = 0, h = 0;
    bool present = false;
    std::string packed;
    bool operator==(const Store&) const = default;
};

struct State {
    Store store;
    uint16_t sx = 0, sy = 0;
    std::vector<tAlien> objects;
    std::vector<DocLight> lights;  // as placed: the preview is started afresh
    uint16_t lsources = 0;
    Copper copper{};
    Parallax parallax{};
};

struct CellChange {
    uint32_t index;
    uint8_t before, after;
};

struct Step {
    uint64_t id = 0;  // the map as this step leaves it (see cleanId)
    std::string name;
    unsigned parts = 0;
    uint16_t w = 0, h = 0;  // the store's size for the cell changes
    std::vector<CellChange> cells;
    State before, after;
    size_t bytes = 0;
};

std::deque<Step> undoSteps, redoSteps;
size_t heldBytes = 0;

bool open = false;
Step current;
bool (*currentHeld)() = nullptr;
// One bit per byte of the store: set for the cells the open step holds already. A fill
// of a whole large map meets every cell once; a bit costs less than a hash entry.
std::vector<uint64_t> currentCells;

// Clears the bits of the open step's cells (only those, so a step costs what it touched).
void ForgetCells() {
    for (const CellChange& c : current.cells)
        if (c.index / 64 < currentCells.size()) currentCells[c.index / 64] &= ~(uint64_t(1) << (c.index % 64));
}

// Each map the history can reach has an id: that of the step that made it, or baseId for
// the map under the oldest undo step. The map is as saved while the history is at the
// saved id (a clean index, as an undo stack keeps it).
uint64_t nextId = 1;
uint64_t baseId = 0;
uint64_t savedId = 0;

uint64_t CurrentId() { return undoSteps.empty() ? baseId : undoSteps.back().id; }

// What a save writes that no step records is compared with the saved values, as a step
// could not see it: the title (set as the map is saved), the resource names and the object
// types (set by the file menu), the layer picture (the layer loader sets it).
using Unstepped = HistUnstepped;

Unstepped TakeUnstepped() {
    Unstepped u{MapTitle.str(), DFPFile.str(), BlockFile.str(), ParaFile.str(), PalFile.str(),
                blockDFP, paraDFP, palDFP, {}, DocLayerNR};
    for (int k = 1; k <= nrAlien && k <= MaxObjectTypes; k++) u.types.push_back(Names[k].str());
    return u;
}
Unstepped savedUnstepped{};

// Runs of equal bytes as (128 + n - 2, byte) for 2..129 of them, other bytes as
// (n - 1, bytes...) for 1..128: a cleared map packs to almost nothing, any map to at
// most 1/128 more than itself.
std::string Pack(const uint8_t* p, size_t n) {
    std::string out;
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 129 && p[i + run] == p[i]) run++;
        if (run >= 2) {
            out += char(uint8_t(128 + run - 2));
            out += char(p[i]);
            i += run;
            continue;
        }
        size_t lit = 1;
        while (i + lit < n && lit < 128 && !(i + lit + 1 < n && p[i + lit] == p[i + lit + 1])) lit++;
        out += char(uint8_t(lit - 1));
        out.append(reinterpret_cast<const char*>(p + i), lit);
        i += lit;
    }
    return out;
}

bool Unpack(const std::string& in, uint8_t* p, size_t n) {
    size_t o = 0;
    for (size_t i = 0; i < in.size();) {
        uint8_t c = uint8_t(in[i++]);
        if (c >= 128) {
            size_t run = size_t(c) - 128 + 2;
            if (i >= in.size() || o + run > n) return false;
            std::memset(p + o, uint8_t(in[i++]), run);
            o += run;
        } else {
            size_t lit = size_t(c) + 1;
            if (i + lit > in.size() || o + lit > n) return false;
            std::memcpy(p + o, in.data() + i, lit);
            i += lit;
            o += lit;
        }
    }
    return o == n;
}

// The store interleaves tile and block type: each is packed on its own, so that a
// cleared map's two uniform planes become a few runs each.
std::string PackStore() {
    size_t n = MapStoreSize();
    std::vector<uint8_t> planes(n);
    size_t half = (n + 1) / 2;
    for (size_t i = 0; i < n; i++) planes[(i & 1) ? half + i / 2 : i / 2] = Map[i];
    return Pack(planes.data(), n);
}

bool UnpackStore(const std::string& packed) {
    size_t n = MapStoreSize();
    std::vector<uint8_t> planes(n);
    if (!Unpack(packed, planes.data(), n)) return false;
    size_t half = (n + 1) / 2;
    GuardMapWrite(0, n);
    for (size_t i = 0; i < n; i++) Map[i] = planes[(i & 1) ? half + i / 2 : i / 2];
    return true;
}

void Capture(unsigned parts, State& s) {
    if (parts & HistStore) {
        s.store.w = MapWidth;
        s.store.h = MapHeight;
        s.store.present = Map != nullptr;
        s.store.packed = Map ? PackStore() : std::string();
    }
    if (parts & HistStart) {
        s.sx = PlayerStartX;
        s.sy = PlayerStartY;
    }
    if (parts & HistObjects) s.objects.assign(MapAlien + 1, MapAlien + 1 + AlienAmount);
    if (parts & HistLights) {
        s.lights = DocLights;
        s.lsources = LSourceA;
    }
    if (parts & HistCopper) s.copper = {UseCopper, ForceHight, CopperRevers, CopperHight, CopperTop, CopperBottom};
    if (parts & HistParallax) s.parallax = {UseLayer, FullLayer, MultipleSpeeds, DocLayerNR, CopperHight};
}

bool ObjectsEqual(const std::vector<tAlien>& a, const std::vector<tAlien>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].X != b[i].X || a[i].Y != b[i].Y || a[i].number != b[i].number) return false;
    return true;
}

bool Same(unsigned parts, const State& a, const State& b) {
    if ((parts & HistStore) && !(a.store == b.store)) return false;
    if ((parts & HistStart) && (a.sx != b.sx || a.sy != b.sy)) return false;
    if ((parts & HistObjects) && !ObjectsEqual(a.objects, b.objects)) return false;
    if ((parts & HistLights) && a.lights != b.lights) return false;
    if ((parts & HistCopper) && !(a.copper == b.copper)) return false;
    if ((parts & HistParallax) && !(a.parallax == b.parallax)) return false;
    return true;
}

// Puts the parts back; false (nothing changed) when the store cannot be had.
bool Apply(unsigned parts, const State& s) {
    if (parts & HistStore) {
        if (!s.store.present) {
            DeAllocMap();
            MapWidth = s.store.w;
            MapHeight = s.store.h;
        } else {
            if (!Map || MapWidth != s.store.w || MapHeight != s.store.h) {
                KeepPendingError keep;  // told by the event line
                if (!AllocMapStore(s.store.w, s.store.h)) return false;
            }
            if (!UnpackStore(s.store.packed)) return false;
        }
    }
    if (parts & HistStart) {
        PlayerStartX = s.sx;
        PlayerStartY = s.sy;
    }
    if (parts & HistObjects) {
        AlienAmount = uint8_t(std::min<size_t>(s.objects.size(), ObjectCapacity));
        for (size_t i = 0; i < AlienAmount; i++) MapAlien[i + 1] = s.objects[i];
    }
    if (parts & HistLights) {
        DocSetLights(s.lights);
        LSourceA = s.lsources;
    }
    if (parts & HistCopper) {
        UseCopper = s.copper.use;
        ForceHight = s.copper.force;
        CopperRevers = s.copper.reverse;
        CopperHight = s.copper.height;
        CopperTop = s.copper.top;
        CopperBottom = s.copper.bottom;
    }
    if (parts & HistParallax) {
        UseLayer = s.parallax.use;
        FullLayer = s.parallax.full;
        MultipleSpeeds = s.parallax.speeds;
        DocSetLayer(s.parallax.nr);
        CopperHight = s.parallax.height;
    }
    ShowDocument(true);  // the bar height comes back as it was, not as the settings compute it
    return true;
}

size_t StateBytes(const State& s) {
    return s.store.packed.capacity() + s.objects.capacity() * sizeof(tAlien) +
           s.lights.capacity() * sizeof(DocLight);
}

void DropOldest() {
    heldBytes -= undoSteps.front().bytes;
    baseId = undoSteps.front().id;
    undoSteps.pop_front();
}

void Keep(Step&& s) {
    s.cells.shrink_to_fit();
    s.bytes = sizeof(Step) + s.name.capacity() + s.cells.capacity() * sizeof(CellChange) + StateBytes(s.before) +
              StateBytes(s.after);
    for (const Step& r : redoSteps) heldBytes -= r.bytes;
    redoSteps.clear();  // a saved map among them is out of reach now
    s.id = nextId++;
    heldBytes += s.bytes;
    undoSteps.push_back(std::move(s));
    // A step larger than the whole budget cannot be kept either; the steps before it
    // are then out of reach, so the history starts again.
    while (!undoSteps.empty() && (undoSteps.size() > HistMaxSteps || heldBytes > HistBudget)) DropOldest();
}

bool CellsFit(const Step& s) { return Map && s.w == MapWidth && s.h == MapHeight; }

}  // namespace

void HistBegin(const char* name, unsigned parts, bool (*held)()) {
    if (open) {
        if (held && held == currentHeld && current.name == name && current.parts == parts) return;
        HistEnd();
    }
    current = Step{};
    current.name = name;
    current.parts = parts;
    current.w = MapWidth;
    current.h = MapHeight;
    currentHeld = held;
    Capture(parts & ~HistCells, current.before);
    open = true;
}

void HistCell(uint32_t index) {
    if (!open || !(current.parts & HistCells) || !Map || index >= MapStoreSize()) return;
    const size_t word = index / 64;
    const uint64_t bit = uint64_t(1) << (index % 64);
    if (word >= currentCells.size()) currentCells.resize(size_t(MapStoreSize()) / 64 + 1, 0);
    if (currentCells[word] & bit) return;
    currentCells[word] |= bit;
    current.cells.push_back({index, Map[index], Map[index]});
}

void HistEnd() {
    if (!open) return;
    open = false;
    currentHeld = nullptr;
    ForgetCells();
    Step s = std::move(current);
    current = Step{};
    unsigned parts = s.parts & ~HistCells;
    Capture(parts, s.after);
    if (s.parts & HistCells) {
        std::vector<CellChange> changed;
        if (CellsFit(s))
            for (CellChange c : s.cells) {
                c.after = Map[c.index];
                if (c.after != c.before) changed.push_back(c);
            }
        s.cells = std::move(changed);
    }
    if (s.cells.empty() && Same(parts, s.before, s.after)) return;
    Keep(std::move(s));
}

void HistFrame() {
    if (open && currentHeld && !currentHeld()) HistEnd();
}

// Each cell appears once in a step, so the order of the writes does not matter.
static void PutCells(const Step& s, bool before) {
    for (const CellChange& c : s.cells) {
        GuardMapWrite(c.index, size_t(c.index) + 1);
        Map[c.index] = before ? c.before : c.after;
    }
}

// Takes the newest step of from back (undo) or forward (redo) and moves it to to.
static HistResult Move(std::deque<Step>& from, std::deque<Step>& to, bool undo) {
    HistEnd();
    const std::string verb = undo ? "UNDO" : "REDO";
    if (from.empty()) return {false, "NOTHING TO " + verb};
    Step& s = from.back();
    if (!s.cells.empty() && !CellsFit(s)) return {false, verb + " FAILED"};
    PutCells(s, undo);
    if (!Apply(s.parts & ~HistCells, undo ? s.before : s.after)) {
        PutCells(s, !undo);
        return {false, verb + " FAILED"};
    }
    HistResult r{true, verb + " " + s.name};
    to.push_back(std::move(s));
    from.pop_back();
    return r;
}

HistResult HistUndoStep() { return Move(undoSteps, redoSteps, true); }
HistResult HistRedoStep() { return Move(redoSteps, undoSteps, false); }

void HistClear() {
    open = false;
    ForgetCells();
    current = Step{};
    currentHeld = nullptr;
    undoSteps.clear();
    redoSteps.clear();
    heldBytes = 0;
    baseId = nextId++;  // a new map: the saved one is out of reach until it is marked
}

size_t HistUndoCount() { return undoSteps.size(); }
size_t HistRedoCount() { return redoSteps.size(); }
size_t HistBytes() { return heldBytes; }
bool HistOpen() { return open; }

// The open step has changed something already (it is kept when it closes).
static bool OpenStepChanges() {
    if (!open) return false;
    if (current.parts & HistCells) {
        if (!CellsFit(current)) return true;
        for (const CellChange& c : current.cells)
            if (Map[c.index] != c.before) return true;
    }
    unsigned parts = current.parts & ~HistCells;
    State now;
    Capture(parts, now);
    return !Same(parts, current.before, now);
}

HistSavePoint HistPointNow(const std::string& title) {
    HistEnd();
    HistSavePoint p{CurrentId(), TakeUnstepped()};
    p.unstepped.title = title;
    return p;
}

void MarkMapSaved(const HistSavePoint& point) {
    HistEnd();
    savedId = point.id;
    savedUnstepped = point.unstepped;
    MapTracked = true;
}

void MarkMapSaved() { MarkMapSaved(HistPointNow(MapTitle.str())); }

bool MapChanged() {
    return MapTracked && (CurrentId() != savedId || OpenStepChanges() || !(TakeUnstepped() == savedUnstepped));
}

void ResetHistory() {
    HistClear();
    HistBudget = 32u << 20;
    MapTracked = false;
    savedId = CurrentId();
    savedUnstepped = Unstepped{};
}

TRV_END
