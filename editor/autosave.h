// Autosave: unsaved edits written beside the map every two minutes of play and when the
// program ends by an error report, under names no save of the editor produces (the map
// file's name plus ".autosave"); offered back when the map is opened again.
#pragma once

#include <cstdint>
#include <string>

#include "editor/kado.h"

TRV_BEGIN

constexpr uint64_t AutosaveInterval = 2 * 60 * 70;  // frame ticks

// Once a frame: writes the autosave when the interval has passed and the map changed.
void AutosaveFrame();
// Starts the interval again (the start-up, a map loaded).
void AutosaveRestart();
// Writes the autosave of the current map (AutosaveMapName, AutosaveDatName). Never ends
// the program or shows anything; false when it could not write.
bool WriteAutosave();
// Removes the autosave files this run has written or restored (the edits are saved,
// discarded, or the editor quits cleanly); never any other file.
void RemoveAutosave();
// The map file the current map name opens: the name as it stands, or with ".map" added
// when it has no extension and does not exist (as LoadMap opens it).
std::string MapFileName();
// The same for another map name.
std::string MapFileFor(const std::string& mapName);
// MapFileName() + ".autosave", and the base name + ".dat.autosave" for its objects:
// GAME.MAP.autosave and GAME.dat.autosave.
std::string AutosaveMapName();
std::string AutosaveDatName();
// After the current map was opened (or not found): when its autosave is there and not
// older than the map, asks "AUTOSAVE FOUND" / "RESTORE IT?". YES loads the autosave as
// unsaved edits of this map (true); NO leaves it on disk.
bool OfferAutosave();
// Puts the editor's handler into the exit chain (after InitVGAmode's NewExit).
void InstallAutosaveExit();

void ResetAutosave();

TRV_END
