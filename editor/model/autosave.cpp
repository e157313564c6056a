// Autosave beside the map, so a crash or an error report loses at most two minutes. The
// question that offers it back is the interface's.
#include "editor/model/autosave.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "editor/model/history.h"
#include "platform/platform.h"

TRV_BEGIN

namespace {

uint64_t nextAutosave = AutosaveInterval;
std::vector<std::string> written;  // host paths this run has written (or restored)

void Remember(const std::string& host) {
    if (!host.empty() && std::find(written.begin(), written.end(), host) == written.end()) written.push_back(host);
}

// The modification time of an existing file; false when there is none.
bool ModTime(const std::string& dosName, std::filesystem::file_time_type& t) {
    if (!plat::fileExists(dosName)) return false;
    std::error_code ec;
    t = std::filesystem::last_write_time(plat::resolveForRead(dosName), ec);
    return !ec;
}

}  // namespace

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

bool AutosaveFound() {
    std::string map = MapFileName(), autoMap = AutosaveMapName();
    std::filesystem::file_time_type saved, mapTime;
    if (!ModTime(autoMap, saved)) return false;
    // A map in the library has no date beside the autosave: it is offered as for a
    // missing map.
    return mapDFP || !ModTime(map, mapTime) || !(saved < mapTime);
}

bool RestoreAutosave() {
    std::string autoMap = AutosaveMapName(), autoDat = AutosaveDatName();
    // The map's own name, library and what the file menu shows stay those of the map;
    // only its content comes from the autosave.
    KeepPendingError keep;  // a resource the autosave names that did not load is not fatal
    if (!LoadMap(false, autoMap)) return false;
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

void ResetAutosave() {
    nextAutosave = AutosaveInterval;
    written.clear();
}

TRV_END
