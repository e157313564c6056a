// Autosave: unsaved edits written beside the map every two minutes of play and when the
// program ends by an error report, under names no save of the editor produces (the map
// file's name plus ".autosave"); offered back when the map is opened again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/model/mapfiles.h"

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
// The files RemoveAutosave would remove now, for a save that removes them itself on the
// writer's thread once its files are committed (unlinking a large autosave takes a frame's
// good part); ForgetAutosave then drops those from the list without touching the disk.
std::vector<std::string> AutosaveFiles();
void ForgetAutosave(const std::vector<std::string>& removed);
// An autosave of the current map is there and not older than the map (a map in the
// library has no date to compare, nor has a missing one).
bool AutosaveFound();
// Loads the autosave as unsaved edits of the current map: its name, library and what the
// file menu shows stay the map's. False (told by nobody here) when it cannot be loaded.
bool RestoreAutosave();
// The same from another autosave pair of this map (a kept one).
bool RestoreAutosaveFrom(const std::string& autoMap, const std::string& autoDat);
// The current autosave, declined: moved to the first free names of its own (the map's
// autosave name plus ".1", ".2" ...), whose map name is returned; "" when it cannot be
// moved (then this run writes no autosave over it).
std::string KeepDeclinedAutosave();
// The kept autosaves of the current map, the newest (highest number) first.
struct KeptAutosave {
    std::string map, dat;
};
std::vector<KeptAutosave> KeptAutosaves();

void ResetAutosave();

TRV_END
