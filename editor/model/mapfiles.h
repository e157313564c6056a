// The map's files: the bytes of the map file and of the object data file (.dat) from the
// document, reading the .dat, the settings file kado.cfg, every durable save and the
// recovery of one a crash interrupted, and the rules for the names of all these files.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/model/document.h"
#include "editor/model/history.h"
#include "formats/map.h"
#include "platform/platform.h"

TRV_BEGIN

// ---- names ----------------------------------------------------------------------------
// The map file the current map name opens: the name as it stands, or with ".map" added
// when it has no extension and does not exist (as LoadMap opens it).
std::string MapFileName();
// The same for another map name.
std::string MapFileFor(const std::string& mapName);
// MapFileName() + ".autosave", and the base name + ".dat.autosave" for its objects:
// GAME.MAP.autosave and GAME.dat.autosave.
std::string AutosaveMapName();
std::string AutosaveDatName();
std::string MapBaseName(const std::string& filename);  // without its last "." and after

// The map came from its file or went to it (loaded or saved under KMapFile); false for a
// new map and for a restored autosave of a map that is not there.
extern bool MapHasFile;

// ---- settings -------------------------------------------------------------------------
void ReadKadoCfg();   // keeps the defaults when the file cannot be opened
void WriteKadoCfg();  // run-time error on failure
// True when ReadKadoCfg found the file.
bool KadoCfgWasRead();
// Takes the resource names of the map just loaded as the settings.
void AdoptMapResources();

// ---- saving ---------------------------------------------------------------------------
// Writes bytes to a temporary file beside dosName, fsync'd, and renames it into place
// (plat::saveFile), so the old file survives a failed write or a crash. False on any
// failure (nothing is left behind).
bool WriteFileSafely(const std::string& dosName, const std::string& bytes);
// The same for several files of one directory as one unit (plat::saveTogether, the
// journal beside the first): after a failure or a crash all are old or all are new.
// beforeRename runs once every file is complete; false from it fails the write.
bool WriteFilesSafely(const std::vector<std::pair<std::string, std::string>>& files,
                      const std::function<bool()>& beforeRename = {});
// Finishes or undoes the saves a crash interrupted in the directory of dosName (the
// current directory for a name without one) and removes their temporary files.
void RecoverSaves(const std::string& dosName);

// The same for files named by host paths, from any thread.
bool CommitFiles(const std::vector<plat::SaveChange>& files);

// Writes base.map and base.dat (temporary names, then renamed). With backup, files
// already there are kept first as their names plus ".bak".
bool WriteMapFiles(const std::string& base, bool backup);

// ---- saving off the frame loop ----------------------------------------------------------
// What a save writes, taken at one moment: the map file's content and the .dat bytes,
// with the history's point of that moment. The cells are either the store itself (for a
// save that ends before the next edit) or a copy in room of the snapshot's own.
struct MapSnapshot {
    fmt::MapData map;  // map.cellPairs: the store or room
    std::unique_ptr<uint8_t[]> room;
    size_t roomSize = 0;
    std::string dat;
    HistSavePoint point;
};
// Bytes of the store's cells that a snapshot copies (0 when there is no store to copy).
size_t SnapshotCells();
// The document now, with title as the map's title; with copy, the cells go into
// s.room when it holds SnapshotCells() bytes (else into room made here). With point (a
// save, which then marks the map saved), an open step is closed and its point taken.
void TakeSnapshot(MapSnapshot& s, const std::string& title, bool copy, bool point);
std::string SnapshotMapBytes(const MapSnapshot& s);

// The files of one save of the map, by host paths (resolved on the frame loop's thread).
struct MapSaveNames {
    std::string map, dat;
    bool backup = false;
};
// False when base names no map file.
bool MapSaveNamesFor(const std::string& base, bool backup, MapSaveNames& names);
// The save of a snapshot under those names: the lock of the pair, the backups of the old
// pair, one commit. Touches no state of the editor, so it may run on another thread.
bool WriteMapSnapshot(const MapSaveNames& names, const MapSnapshot& s);

// ---- the map and its objects ----------------------------------------------------------
void LoadData(bool lib, const std::string& filename);
// The same from the object data file of that name (an autosave's).
void LoadDataFrom(bool lib, const std::string& name);
// The map file bytes of the current map (layout of the map loader), and the .dat bytes.
std::string MapFileBytes();
std::string DatFileBytes();

void ResetMapFiles();

TRV_END
