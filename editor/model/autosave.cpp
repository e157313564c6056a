// Autosave beside the map, so a crash or an error report loses at most two minutes. The
// question that offers it back is the interface's.
#include "editor/model/autosave.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "editor/model/history.h"
#include "editor/model/writer.h"
#include "platform/host.h"
#include "platform/platform.h"

TRV_BEGIN

namespace {

uint64_t nextAutosave = AutosaveInterval;
std::vector<std::string> written;  // host paths this run has written (or restored)
std::string keepOut;  // a declined autosave that could not be given a name of its own

void Remember(const std::string& host) {
    if (!host.empty() && std::find(written.begin(), written.end(), host) == written.end()) written.push_back(host);
}

// The modification time of an existing file; false when there is none.
bool ModTime(const std::string& dosName, std::filesystem::file_time_type& t) {
    if (!plat::fileExists(dosName)) return false;
    std::error_code ec;
    t = std::filesystem::last_write_time(plat::host::pathOf(plat::resolveForRead(dosName)), ec);
    return !ec;
}

}  // namespace

void AutosaveRestart() { nextAutosave = plat::ticks() + AutosaveInterval; }

namespace {

// The autosave pair's host paths; false when this run writes no autosave there.
struct AutosaveNames {
    std::string map, dat;
};
bool AutosaveNamesNow(AutosaveNames& n) {
    const std::string map = AutosaveMapName(), dat = AutosaveDatName();
    if (!keepOut.empty() && plat::resolveForWrite(map) == keepOut) return false;
    n = {plat::resolveForWrite(map), plat::resolveForWrite(dat)};
    return !n.map.empty() && !n.dat.empty();
}

// Never throws: a failed autosave says nothing and ends nothing.
bool WriteAutosaveSnapshot(const AutosaveNames& n, const MapSnapshot& s) {
    try {
        return CommitFiles({{n.map, SnapshotMapBytes(s), false}, {n.dat, s.dat, false}});
    } catch (...) {
        return false;
    }
}

void Wrote(const AutosaveNames& n) {
    Remember(n.map);
    Remember(n.dat);
}

// The autosave as a write of its own, off the frame loop where the editor has one.
void StartAutosave() {
    AutosaveNames n;
    if (!AutosaveNamesNow(n)) return;
    WriteStart({MapTitle.str(), false, false, [n](const MapSnapshot& s) { return WriteAutosaveSnapshot(n, s); },
                [n](const WriteResult& r, bool) {
                    if (r.ok) Wrote(n);
                }});
}

// Edits undone back to the saved map leave nothing to keep: the files go, as a write of
// their own (unlinking a large autosave takes a frame's good part).
void StartAutosaveRemoval() {
    if (written.empty()) return;
    const std::vector<std::string> files = written;
    WriteJob job{"", false, false,
                 [files](const MapSnapshot&) {
                     for (const std::string& p : files) std::remove(p.c_str());
                     return true;
                 },
                 [files](const WriteResult&, bool) { ForgetAutosave(files); }};
    job.snapshot = false;
    WriteStart(std::move(job));
}

}  // namespace

bool WriteAutosave() {
    try {
        WriteFinish(true);  // a save under way may leave nothing unsaved, and writes alone
        AutosaveNames n;
        if (!AutosaveNamesNow(n)) return false;
        MapSnapshot s;
        TakeSnapshot(s, MapTitle.str(), false, false);
        if (!WriteAutosaveSnapshot(n, s)) return false;
        Wrote(n);
        return true;
    } catch (...) {
        return false;
    }
}

void AutosaveFrame() {
    uint64_t now = plat::ticks();
    if (now < nextAutosave) return;
    // One write at a time: the check comes again each frame until the running one ends.
    if (WriteBusy()) return;
    nextAutosave = now + AutosaveInterval;
    if (MapChanged())
        StartAutosave();
    else
        StartAutosaveRemoval();
}

void RemoveAutosave() {
    for (const std::string& p : written) std::remove(p.c_str());
    written.clear();
}

std::vector<std::string> AutosaveFiles() { return written; }

void ForgetAutosave(const std::vector<std::string>& removed) {
    for (const std::string& p : removed) written.erase(std::remove(written.begin(), written.end(), p), written.end());
}

bool AutosaveFound() {
    std::string map = MapFileName(), autoMap = AutosaveMapName();
    std::filesystem::file_time_type saved, mapTime;
    if (!ModTime(autoMap, saved)) return false;
    // A map in the library has no date beside the autosave: it is offered as for a
    // missing map.
    return mapDFP || !ModTime(map, mapTime) || !(saved < mapTime);
}

bool RestoreAutosave() { return RestoreAutosaveFrom(AutosaveMapName(), AutosaveDatName()); }

bool RestoreAutosaveFrom(const std::string& autoMap, const std::string& autoDat) {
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

namespace {
// Kept autosaves: the pair's names with ".N" added, N from 1.
std::string Kept(const std::string& name, int n) { return name + "." + std::to_string(n); }
constexpr int MaxKept = 99;
}  // namespace

// Mend: a declined autosave is never overwritten or removed: it goes to the first free
// pair of names of its own (GAME.MAP.autosave.1, GAME.dat.autosave.1) and is offered again
// at every later "AUTOSAVE FOUND" until it is restored (or the designer deletes it). The
// next two minutes of editing used to overwrite it.
std::string KeepDeclinedAutosave() {
    const std::string autoMap = AutosaveMapName(), autoDat = AutosaveDatName();
    for (int n = 1; n <= MaxKept; n++) {
        if (plat::fileExists(Kept(autoMap, n)) || plat::fileExists(Kept(autoDat, n))) continue;
        std::error_code ec;
        std::filesystem::rename(plat::resolveForRead(autoMap), plat::resolveForWrite(Kept(autoMap, n)), ec);
        if (ec) break;
        if (plat::fileExists(autoDat))
            std::filesystem::rename(plat::resolveForRead(autoDat), plat::resolveForWrite(Kept(autoDat, n)), ec);
        return Kept(autoMap, n);
    }
    // It stays where it is, and this run writes no autosave over it.
    keepOut = plat::resolveForRead(autoMap);
    return "";
}

std::vector<KeptAutosave> KeptAutosaves() {
    std::vector<KeptAutosave> out;
    const std::string autoMap = AutosaveMapName(), autoDat = AutosaveDatName();
    for (int n = MaxKept; n >= 1; n--)
        if (plat::fileExists(Kept(autoMap, n))) out.push_back({Kept(autoMap, n), Kept(autoDat, n)});
    return out;
}

void ResetAutosave() {
    nextAutosave = AutosaveInterval;
    written.clear();
    keepOut.clear();
}

TRV_END
