// The world's globals with their initial values, and its reset.
#include <cstring>

#include "world/events.h"
#include "world/lists.h"
#include "world/world.h"

// Holds the world's shared state and resets it, draining the four linked lists before clearing the
// plain globals and tables.
TRV_BEGIN

ShortString<255> tile_n, para_n, pal_n;
bool tile_l = false, para_l = false, pal_l = false;

uint8_t lightbyte = 0;

PLIGHT firstLight = nullptr, lastLight = nullptr;
uint16_t LSourceA = 0;
ColorMapTable ColorMap;

PActiveSprite FirstActive = nullptr, LastActive = nullptr;
PShade FirstShade = nullptr, LastShade = nullptr;
PFx FirstFX = nullptr, LastFX = nullptr;
TLineData LineData[181] = {};

void EmptyWorldLists() {
    while (FirstActive) EraseIMAGE(FirstActive);
    while (FirstShade) ListErase(FirstShade, FirstShade, LastShade);
    while (firstLight) EraseLight(firstLight);
    while (FirstFX) EraseFX(FirstFX);
    LastActive = nullptr;
    lastLight = nullptr;
    LastFX = nullptr;
}

void ResetWorld() {
    EmptyWorldLists();
    tile_n = "";
    para_n = "";
    pal_n = "";
    tile_l = para_l = pal_l = false;
    lightbyte = 0;
    LSourceA = 0;
    // Asking for a writable row counts as a change, so this raises Changes() by 256 and marks
    // anything derived from the table as stale.
    for (int c = 0; c < 256; ++c) std::memset(ColorMap[size_t(c)], 0, 32);
    for (auto& l : LineData) l = TLineData{};
    ResetEvents();
}

TRV_END
