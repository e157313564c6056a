// Autosave beside the map, so a crash or an error report loses at most two minutes.
#include "editor/autosave.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "editor/document.h"
#include "editor/history.h"
#include "platform/host.h"
#include "platform/platform.h"

TRV_BEGIN

namespace {

uint64_t nextAutosave = AutosaveInterval;
std::vector<std::string> written;  // host paths this run has written (or restored)
ExitProcType oldKadoExit = nullptr;

void Remember(const std::string& host) {
    if (!host.empty() && std::find(written.begin(), written.end(), host) == written.end()) written.push_back(host);
}

// Any error report (a halt with a message, a run-time error) writes the unsaved changes
// before the report; a quit the designer confirmed does not.
void KadoExit() {
    ExitProc = oldKadoExit;
    bool error = ErrorAddr != nullptr || !Halt_Error.empty();
    try {
        if (error && !QuitEdit && MapChanged()) WriteAutosave();
    } catch (...) {
        // nothing may stop the report and the rest of the chain
    }
}

// The modification time of an existing file; false when there is none.
bool ModTime(const std::string& dosName, std::filesystem::file_time_type& t) {
    if (!plat::fileExists(dosName)) return false;
    std::error_code ec;
    t = std::filesystem::last_write_time(plat::host::pathOf(plat::resolveForRead(dosName)), ec);
    return !ec;
}

}  // namespace

std::string MapFileName() {
    std::string name = KMapFile.str();
    if (!plat::fileExists(name) && !SavedMapName(name).empty()) name = SavedMapName(name);
    return name;
}

// Mend: AUTOSAVE.map beside the map was a name a designer's own level could have; these
// are names no save of the editor writes (a save always ends in .map or .dat).
std::string AutosaveMapName() { return MapFileName() + ".autosave"; }
std::string AutosaveDatName() { return MapBaseName(MapFileName()) + ".dat.autosave"; }

void AutosaveRestart() { nextAutosave = plat::ticks() + AutosaveInterval; }

bool WriteAutosave() {
    try {
        std::string map = AutosaveMapName(), dat = AutosaveDatName();
        if (!WriteFilesSafely({{map, MapFileBytes()}, {dat, DatFileBytes()}})) return false;
        Remember(plat::resolveForWrite(map));
        Remember(plat::resolveForWrite(dat));
        return true;
    } catch (...) {
        return false;
    }
}

void AutosaveFrame() {
    uint64_t now = plat::ticks();
    if (now < nextAutosave) return;
    nextAutosave = now + AutosaveInterval;
    // Edits undone back to the saved map leave nothing to keep.
    if (MapChanged())
        WriteAutosave();
    else
        RemoveAutosave();
}

void RemoveAutosave() {
    for (const std::string& p : written) std::remove(p.c_str());
    written.clear();
}

bool OfferAutosave() {
    std::string map = MapFileName(), autoMap = AutosaveMapName(), autoDat = AutosaveDatName();
    std::filesystem::file_time_type saved, mapTime;
    if (!ModTime(autoMap, saved)) return false;
    // A map in the library has no date beside the autosave: it is offered as for a
    // missing map.
    if (!mapDFP && ModTime(map, mapTime) && saved < mapTime) return false;
    bool yes = Question("AUTOSAVE FOUND", "RESTORE IT?");
    WaitLeftUp();  // the click that answered must not go on to paint the cell under it
    if (!yes) return false;
    // The map's own name, library and what the file menu shows stay those of the map;
    // only its content comes from the autosave.
    KeepPendingError keep;  // a resource the autosave names that did not load is not fatal
    if (!LoadMap(false, autoMap)) {
        ShowMessage("OOOPS!", "ERROR LOADING MAP FILE...");
        return false;
    }
    DocTakeLoaded();
    LoadDataFrom(false, autoDat);
    AdoptMapResources();
    HistClear();
    // Restored, the files belong to this session: saving or a clean quit removes them.
    Remember(plat::resolveForRead(autoMap));
    if (plat::fileExists(autoDat)) Remember(plat::resolveForRead(autoDat));
    AutosaveRestart();
    return true;
}

void InstallAutosaveExit() {
    if (ExitProc == &KadoExit) return;
    oldKadoExit = ExitProc;
    ExitProc = &KadoExit;
}

void ResetAutosave() {
    nextAutosave = AutosaveInterval;
    written.clear();
    oldKadoExit = nullptr;
}

TRV_END
