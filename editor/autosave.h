// Autosave: unsaved changes written beside the map every two minutes of play and when
// the program ends by an error report; removed again after a clean quit.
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
// Writes AUTOSAVE.map and AUTOSAVE.dat in the directory of the current map file. Never
// ends the program or shows anything; false when it could not write.
bool WriteAutosave();
// Removes the autosave files this run has written (a clean quit).
void RemoveAutosave();
// The autosave's name without extension: the current map file's directory + "AUTOSAVE".
std::string AutosaveBase();
// Puts the editor's handler into the exit chain (after InitVGAmode's NewExit).
void InstallAutosaveExit();

void ResetAutosave();

TRV_END
