// The map's files: the bytes of the map file and of the object data file (.dat) from the
// document, reading the .dat, the settings file kado.cfg, every durable save and the
// recovery of one a crash interrupted, and the rules for the names of all these files.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editor/model/document.h"

TRV_BEGIN

// ---- names ----------------------------------------------------------------------------
// The map file the current map name opens: the name as it stands, or with ".map" added
// when it has no extension and does not exist (as LoadMap opens it).
std::string MapFileName();
// MapFileName() + ".autosave", and the base name + ".dat.autosave" for its objects:
// GAME.MAP.autosave and GAME.dat.autosave.
std::string AutosaveMapName();
std::string AutosaveDatName();
std::string MapBaseName(const std::string& filename);  // without its last "." and after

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

// Writes base.map and base.dat (temporary names, then renamed). With backup, files
// already there are kept first as their names plus ".bak".
bool WriteMapFiles(const std::string& base, bool backup);

// ---- the map and its objects ----------------------------------------------------------
void LoadData(bool lib, const std::string& filename);
// The same from the object data file of that name (an autosave's).
void LoadDataFrom(bool lib, const std::string& name);
// The map file bytes of the current map (layout of the map loader), and the .dat bytes.
std::string MapFileBytes();
std::string DatFileBytes();

void ResetMapFiles();

TRV_END
