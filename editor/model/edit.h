// The designer's edits as calls of the document: each changes the document (and so the
// preview) and is recorded in the history. The callers never write the map store, the
// object list or the lights themselves.
#pragma once

#include <cstdint>

#include "editor/model/history.h"

TRV_BEGIN

namespace edit {

// Cells, inside a step the caller has opened with HistCells (a stroke, a rectangle, a
// fill): the byte at index of the store, or a plane (mapF_Frame, mapBitFlag) of cell
// (cx, cy). Positions outside the store are left alone.
void SetCellByte(uint32_t index, uint8_t value);
void SetCell(int32_t cx, int32_t cy, uint8_t plane, uint8_t value);
// The cell (cx, cy) is in the store: columns 0..MapWidth, rows 0..MapHeight.
bool InStore(int32_t cx, int32_t cy);

// The player start, inside an open step with HistStart (R held is one step).
void SetStart(uint16_t cx, uint16_t cy);

// A placed object at map pixel (x, y), one step; false when the list is full.
bool PlaceObject(int16_t x, int16_t y, uint8_t type);
// Removes object n (1..AlienAmount), one step; the later ones move up.
bool RemoveObject(int n);

// A light as the light mode places it, one step; the count of light sources grows even
// when the engine refuses it (as it always did).
void AddLight(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t bright, bool sub, uint8_t type);
// Removes the light at map pixel (px, py), one step; false when none is there.
bool RemoveLightAt(int32_t px, int32_t py);

}  // namespace edit

TRV_END
