// The document: the map as the designer placed or loaded it.
//
// Most of the map lives in one place (the store, the player start, the objects, the
// settings), but two things also run: the engine's light list, where lights of types 4
// and 5 end by themselves and every brightness moves each frame, and LayerNR, which the
// full-layer renderer uses as its row counter. For those the engine holds only the
// preview; the lights as placed (corners, type, start brightness, SubMap) and the layer
// picture as set are kept here. Saving, undo, the unsaved-changes test and the autosave
// read the document, never the preview. Mend: the DOS editor saved the running list, so
// a flash light that had ended was lost and a map with one counted as changed.
//
// Anything that changes the lights goes through these calls, so that the preview follows;
// anything that replaces the engine's lights itself (LoadMap) is followed by DocTakeLoaded.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/kado.h"

TRV_BEGIN

struct DocLight {
    int16_t x1, y1, x2, y2;  // normalised: x1 < x2, y1 < y2
    uint8_t type;
    uint16_t start;
    bool sub;
    bool operator==(const DocLight&) const = default;
};

extern std::vector<DocLight> DocLights;  // in placing order, as the map file keeps them
extern uint8_t DocLayerNR;               // the layer picture as loaded or set

// The engine has just loaded a map (or failed to): its lights and layer picture, not yet
// run by any frame, become the document.
void DocTakeLoaded();
// A light as the light mode places it: into the document and the preview. False when
// nothing was added (a rectangle without area, or no memory).
bool DocAddLight(int16_t xx1, int16_t yy1, int16_t xx2, int16_t yy2, uint16_t bright, bool sub,
                 uint8_t type);
// Removes the first light of the document that holds map pixel (px, py), also one the
// preview has ended, and its preview. False when none does.
bool DocRemoveLightAt(int32_t px, int32_t py);
// No lights, in the document or the preview.
void DocRemoveAllLights();
// The document's lights become these; the preview starts them afresh.
void DocSetLights(const std::vector<DocLight>& lights);
// The layer picture the designer set; the preview shows it too.
void DocSetLayer(uint8_t nr);

void ResetDocument();

TRV_END
