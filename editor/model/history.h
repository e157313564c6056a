// Undo and redo of map edits, and whether the map differs from what its file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/model/mapfiles.h"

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

// Opens a step named for its event line ("PAINT" ...). With held, the step is a stroke:
// it stays open while held() is true and HistFrame closes it. An open step of another
// name or kind is closed first.
void HistBegin(const char* name, unsigned parts, bool (*held)() = nullptr);
// Called before Map[index] changes inside an open step with HistCells.
void HistCell(uint32_t index);
// Closes the open step; it is kept only when it changed something.
void HistEnd();
// Once a frame: closes a stroke whose button or key is up.
void HistFrame();
// Ctrl+Z and Ctrl+Y, once per press.
void HistKeys();
// False when there is nothing to undo or redo (the event line says so).
bool HistUndo();
bool HistRedo();
// A fresh history (a map loaded, a new map).
void HistClear();
size_t HistUndoCount();
size_t HistRedoCount();
size_t HistBytes();
bool HistOpen();

// The map as it is now is the one its file holds (loaded or saved).
void MarkMapSaved();
// True when saving now would write other bytes than those loaded or saved.
bool MapChanged();
// False until the start-up has a map, and while another map is being loaded.
extern bool MapTracked;

void ResetHistory();

TRV_END
