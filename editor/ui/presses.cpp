/*
 * Marks the keys and mouse buttons down now as seen, and unmarks keys that have since come up.
 */
#include "editor/ui/presses.h"

#include "platform/platform.h"

TRV_BEGIN

void Presses::HoldAll() {
    for (int c = 0; c < 128; c++) was[size_t(c)] = key[c];
    uint16_t mx = 0, my = 0, b = 0;
    plat::mouseState(mx, my, b);
    was[LeftButton] = (b & 1) != 0;
    was[RightButton] = (b & 2) != 0;
    was[MiddleButton] = (b & 4) != 0;
}

void Presses::LetGoReleasedKeys() {
    // Only clears marks; a key still down keeps its own.
    for (int c = 0; c < 128; c++)
        if (!key[c]) was[size_t(c)] = false;
}

TRV_END
