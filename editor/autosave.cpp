// Autosave beside the map, so a crash or an error report loses at most two minutes.
#include "editor/autosave.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "editor/document.h"
#include "editor/history.h"
#include "platform/platform.h"

TRV_BEGIN

namespace {

uint64_t nextAutosave = AutosaveInterval;
std::vector<std::string> written;  // host paths this run has written (or restored)
std::string keepOut;  // a declined autosave that could not be given a name of its own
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
    t = std::filesystem::last_write_time(plat::resolveForRead(dosName), ec);
    return !ec;
}

}  // namespace

std::string MapFileFor(const std::string& mapName) {
    std::string name = mapName;
    if (!plat::fileExists(name) && !SavedMapName(name).empty()) name = SavedMapName(name);
    return name;
}

std::string MapFileName() { return MapFileFor(KMapFile.str()); }

// Mend: AUTOSAVE.map beside the map was a name a designer's own level could have; these
// are names no save of the editor writes (a save always ends in .map or .dat).
std::string AutosaveMapName() { return MapFileName() + ".autosave"; }
std::string AutosaveDatName() { return MapBaseName(MapFileName()) + ".dat.autosave"; }

void AutosaveRestart() { nextAutosave = plat::ticks() + AutosaveInterval; }

bool WriteAutosave() {
    try {
        std::string map = AutosaveMapName(), dat = AutosaveDatName();
        if (!keepOut.empty() && plat::resolveForWrite(map) == keepOut) return false;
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

namespace {

// Loads the autosave pair as unsaved edits of the current map (true), or shows why not.
bool Restore(const std::string& autoMap, const std::string& autoDat) {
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

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool Ask() {
    bool yes = Question("AUTOSAVE FOUND", "RESTORE IT?");
    WaitLeftUp();  // the click that answered must not go on to paint the cell under it
    return yes;
}

// Kept autosaves: the pair's names with ".N" added, N from 1.
std::string Kept(const std::string& name, int n) { return name + "." + std::to_string(n); }
constexpr int MaxKept = 99;

}  // namespace

// Mend: a declined autosave is never overwritten or removed: it is renamed to the first
// free pair of names of its own (GAME.MAP.autosave.1, GAME.dat.autosave.1), told on the
// event line, and offered again at every later "AUTOSAVE FOUND" until it is restored (or
// the designer deletes it). The next two minutes of editing used to overwrite it.
bool OfferAutosave() {
    std::string map = MapFileName(), autoMap = AutosaveMapName(), autoDat = AutosaveDatName();
    std::filesystem::file_time_type saved, mapTime;
    int declined = 0;  // the kept name the current autosave went to, if declined now
    if (ModTime(autoMap, saved) && (mapDFP || !ModTime(map, mapTime) || !(saved < mapTime))) {
        // A map in the library has no date beside the autosave: it is offered as for a
        // missing map.
        if (Ask()) return Restore(autoMap, autoDat);
        for (int n = 1; n <= MaxKept && declined == 0; n++) {
            if (plat::fileExists(Kept(autoMap, n)) || plat::fileExists(Kept(autoDat, n))) continue;
            std::error_code ec;
            std::filesystem::rename(plat::resolveForRead(autoMap), plat::resolveForWrite(Kept(autoMap, n)), ec);
            if (ec) {
                // It stays where it is, and this run writes no autosave over it.
                keepOut = plat::resolveForRead(autoMap);
                _AddEvent("AUTOSAVE KEPT - NO AUTOSAVE");
                break;
            }
            if (plat::fileExists(autoDat))
                std::filesystem::rename(plat::resolveForRead(autoDat), plat::resolveForWrite(Kept(autoDat, n)), ec);
            declined = n;
            _AddEvent("AUTOSAVE KEPT AS " + Upper(Kept(autoMap, n)));
        }
    }
    for (int n = MaxKept; n >= 1; n--) {
        if (n == declined || !plat::fileExists(Kept(autoMap, n))) continue;
        _AddEvent("KEPT AUTOSAVE " + Upper(Kept(autoMap, n)));
        if (Ask()) return Restore(Kept(autoMap, n), Kept(autoDat, n));
    }
    return false;
}

void InstallAutosaveExit() {
    if (ExitProc == &KadoExit) return;
    oldKadoExit = ExitProc;
    ExitProc = &KadoExit;
}

void ResetAutosave() {
    nextAutosave = AutosaveInterval;
    written.clear();
    keepOut.clear();
    oldKadoExit = nullptr;
}

TRV_END
