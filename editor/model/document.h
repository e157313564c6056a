// The document: the map as the designer placed or loaded it. It is the cells (through
// the engine's map store), the player start, the placed objects and their types, the
// lights, the copper sky, the parallax, the title and the names of the resources the
// map uses. The model (this folder) never sees the interface.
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
#include <exception>
#include <vector>

#include "torvane.h"
#include "editor/names.h"

TRV_BEGIN

// ---- per-build constants --------------------------------------------------------------
constexpr int ObjectCapacity = Kado16 ? 250 : 150;  // placed objects per map
constexpr int AlienCapacity = ObjectCapacity;       // the older name, for callers outside the editor
constexpr int MaxObjectTypes = 50;

// ---- settings (kado.cfg) --------------------------------------------------------------
// The file settings, one value: its initialisers are the defaults (kept when kado.cfg
// cannot be read), and SetDefaultSettings puts them back. Each member keeps its old name
// as a global reference.
struct FileSettings {
    ShortString<255> KMapFile = DefaultMap.name;  // the editor's MapFile (the engine has its own)
    bool mapDFP = DefaultMap.fromLibrary;
    ShortString<255> DFPFile = DefaultLibrary;
    ShortString<255> BlockFile = DefaultTiles.name;
    bool blockDFP = DefaultTiles.fromLibrary;
    ShortString<255> ParaFile = DefaultParallax.name;
    bool paraDFP = DefaultParallax.fromLibrary;
    ShortString<255> PalFile = DefaultPalette.name;
    bool palDFP = DefaultPalette.fromLibrary;
    ShortString<255> ColorFile = DefaultColorMap.name;
    bool ColDFP = DefaultColorMap.fromLibrary;
};
extern FileSettings Settings;
void SetDefaultSettings();

inline ShortString<255>& KMapFile = Settings.KMapFile;
inline bool& mapDFP = Settings.mapDFP;
inline ShortString<255>& DFPFile = Settings.DFPFile;
inline ShortString<255>& BlockFile = Settings.BlockFile;
inline bool& blockDFP = Settings.blockDFP;
inline ShortString<255>& ParaFile = Settings.ParaFile;
inline bool& paraDFP = Settings.paraDFP;
inline ShortString<255>& PalFile = Settings.PalFile;
inline bool& palDFP = Settings.palDFP;
inline ShortString<255>& ColorFile = Settings.ColorFile;
inline bool& ColDFP = Settings.ColDFP;

// ---- placed objects and their types ---------------------------------------------------
struct tAlien {
    int16_t X;
    int16_t Y;
    uint8_t number;
};
extern bool OBJActive;  // the project has object types (OBJECTS.TXT)
extern uint8_t AlienAmount;
extern tAlien MapAlien[ObjectCapacity + 1];  // 1..capacity

// object types (OBJECTS.TXT)
extern ShortString<16> Names[MaxObjectTypes + 1];  // 1..50
extern uint8_t* alienS[MaxObjectTypes + 1];         // 1..50
extern uint8_t nrAlien;

// Keeps the pending error message (a script's HALT_ERROR, reported when the program
// ends) across a step whose own failures are shown to the designer or ignored: only
// what that step left is dropped. An end of the program inside the step is left alone.
struct KeepPendingError {
    ShortString<80> pending = Halt_Error;
    int unwinding = std::uncaught_exceptions();
    KeepPendingError() = default;
    KeepPendingError(const KeepPendingError&) = delete;
    KeepPendingError& operator=(const KeepPendingError&) = delete;
    ~KeepPendingError() {
        if (std::uncaught_exceptions() == unwinding) Halt_Error = pending;
    }
};

// ---- lights and the layer picture as placed -------------------------------------------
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

// Puts the document back to its initial value: no objects, no types, no lights, the
// default settings (for tests and ResetEditor).
void ResetDocument();

TRV_END
