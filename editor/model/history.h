// Undo and redo of map edits, and whether the map differs from what its file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/model/document.h"

TRV_BEGIN

// What a step keeps of the map. Cells are kept as changes; the store as a packed copy
// (resizes and clears touch every cell).
enum HistPart : unsigned {
    HistCells = 1,
    HistStore = 2,
    HistStart = 4,
    HistObjects = 8,
    HistLights = 16,
    HistCopper = 32,
    HistParallax = 64,
};

constexpr size_t HistMaxSteps = 500;
extern size_t HistBudget;  // bytes all steps may hold; the oldest go first

// Opens a step named for its report ("PAINT" ...). With held, the step is a stroke:
// it stays open while held() is true and HistFrame closes it. An open step of another
// name or kind is closed first.
void HistBegin(const char* name, unsigned parts, bool (*held)() = nullptr);
// Called before Map[index] changes inside an open step with HistCells.
void HistCell(uint32_t index);
// Closes the open step; it is kept only when it changed something.
void HistEnd();
// Once a frame: closes a stroke whose button or key is up.
void HistFrame();
// What an undo or redo did: ok false when there was nothing to take back or forward, or
// when it failed (nothing changed then); text is its report ("UNDO PAINT", "NOTHING TO
// REDO", "UNDO FAILED").
struct HistResult {
    bool ok;
    std::string text;
};
HistResult HistUndoStep();
HistResult HistRedoStep();
// A fresh history (a map loaded, a new map).
void HistClear();
size_t HistUndoCount();
size_t HistRedoCount();
size_t HistBytes();
bool HistOpen();

// What a save writes that no step records: the title, the resource names, the object
// types, the layer picture.
struct HistUnstepped {
    std::string title, library, tiles, parallax, palette;
    bool tilesLib = false, parallaxLib = false, paletteLib = false;
    std::vector<std::string> types;
    uint8_t layer = 0;
    bool operator==(const HistUnstepped&) const = default;
};
// The map as it is at one moment, for a save that ends later: the step the history is
// at (an open step is closed first) and the values no step records, with the title the
// save gives the map.
struct HistSavePoint {
    uint64_t id = 0;
    HistUnstepped unstepped;
};
HistSavePoint HistPointNow(const std::string& title);
// The map as it is now is the one its file holds (loaded or saved); an open step is
// closed first.
void MarkMapSaved();
// The map as it was at point is the one its file holds: edits made since stay unsaved.
void MarkMapSaved(const HistSavePoint& point);
// True when the map has edits its file does not hold: the history is not at the step
// that was saved (undoing back to it leaves nothing unsaved), or what no step records
// (title, resource names, object types, layer picture) differs from the saved values.
bool MapChanged();
// False until the start-up has a map, and while another map is being loaded.
extern bool MapTracked;

void ResetHistory();

TRV_END
