// The document's edits, each recorded in the history.
#include "editor/model/edit.h"

// Object and light edits open and close their own history step; cell and start edits rely on one
// the caller holds open. Object calls reject a full list or bad number before opening a step.
TRV_BEGIN

namespace edit {

bool InStore(int32_t cx, int32_t cy) {
    return Map != nullptr && cx >= 0 && cy >= 0 && cx <= MapWidth && cy <= MapHeight;
}

void SetCellByte(uint32_t index, uint8_t value) {
    if (!Map || index >= MapStoreSize()) return;
    // Recorded while the store still holds the old byte, which the write below destroys.
    HistCell(index);
    GuardMapWrite(index, size_t(index) + 1);
    Map[index] = value;
}

void SetCell(int32_t cx, int32_t cy, uint8_t plane, uint8_t value) {
    if (InStore(cx, cy)) SetCellByte(MapIndex(cx, cy, plane), value);
}

void SetStart(uint16_t cx, uint16_t cy) {
    PlayerStartX = cx;
    PlayerStartY = cy;
}

bool PlaceObject(int16_t x, int16_t y, uint8_t type) {
    if (AlienAmount >= ObjectCapacity) return false;
    HistBegin("OBJECT", HistObjects);
    AlienAmount++;
    MapAlien[AlienAmount] = {x, y, type};
    HistEnd();
    return true;
}

bool RemoveObject(int n) {
    if (n < 1 || n > AlienAmount) return false;
    HistBegin("OBJECT", HistObjects);
    // With four objects and n = 2, entry 3 moves to 2 and 4 to 3; slot 4 keeps a stale copy beyond
    // the count.
    for (int k = n; k < AlienAmount; k++) MapAlien[k] = MapAlien[k + 1];
    AlienAmount--;
    HistEnd();
    return true;
}

void AddLight(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t bright, bool sub, uint8_t type) {
    HistBegin("LIGHT", HistLights);
    DocAddLight(x1, y1, x2, y2, bright, sub, type);
    LSourceA++;
    HistEnd();
}

bool RemoveLightAt(int32_t px, int32_t py) {
    HistBegin("LIGHT", HistLights);
    bool removed = DocRemoveLightAt(px, py);
    // AddLight counts refused lights too, so this count can exceed the number in DocLights.
    if (removed && LSourceA > 0) LSourceA--;
    HistEnd();
    return removed;
}

}  // namespace edit

TRV_END
