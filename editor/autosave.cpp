// Autosave beside the map, so a crash or an error report loses at most two minutes.
#include "editor/autosave.h"

#include <cctype>
#include <cstdio>

#include "editor/history.h"
#include "platform/platform.h"

TRV_BEGIN

namespace {

uint64_t nextAutosave = AutosaveInterval;
std::string writtenMap, writtenDat;  // host paths this run has written
ExitProcType oldKadoExit = nullptr;

// The directory part of a DOS name, with its separator ("" for none).
std::string DirOf(const std::string& name) {
    size_t cut = name.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

// A map loaded from the autosave is the designer's work now: it is neither written over
// behind their back nor removed when they quit.
bool EditingTheAutosave() {
    std::string file = KMapFile.str().substr(DirOf(KMapFile).size());
    std::string base = MapBaseName(file);
    for (char& c : base) c = char(std::toupper(static_cast<unsigned char>(c)));
    return base == "AUTOSAVE";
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

}  // namespace

std::string AutosaveBase() { return DirOf(KMapFile) + "AUTOSAVE"; }

void AutosaveRestart() { nextAutosave = plat::ticks() + AutosaveInterval; }

bool WriteAutosave() {
    if (EditingTheAutosave()) return false;
    try {
        std::string base = AutosaveBase();
        if (!WriteMapFiles(base, false)) return false;
        writtenMap = plat::resolveForWrite(base + ".map");
        writtenDat = plat::resolveForWrite(base + ".dat");
        return true;
    } catch (...) {
        return false;
    }
}

void AutosaveFrame() {
    uint64_t now = plat::ticks();
    if (now < nextAutosave) return;
    nextAutosave = now + AutosaveInterval;
    if (MapChanged()) WriteAutosave();
}

void RemoveAutosave() {
    if (EditingTheAutosave()) return;
    for (std::string* p : {&writtenMap, &writtenDat}) {
        if (!p->empty()) std::remove(p->c_str());
        p->clear();
    }
}

void InstallAutosaveExit() {
    if (ExitProc == &KadoExit) return;
    oldKadoExit = ExitProc;
    ExitProc = &KadoExit;
}

void ResetAutosave() {
    nextAutosave = AutosaveInterval;
    writtenMap.clear();
    writtenDat.clear();
    oldKadoExit = nullptr;
}

TRV_END
