// The map's files: the map and .dat bytes, reading the .dat, kado.cfg, the durable
// saves and their recovery, and the rules for the names of all of them.
#include "editor/model/mapfiles.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "formats/bytes.h"
#include "formats/dat.h"
#include "formats/map.h"
#include "platform/platform.h"

TRV_BEGIN

namespace {
bool cfgRead = false;  // kado.cfg was there at start-up
}  // namespace

// ---- names ----------------------------------------------------------------------------------

std::string MapBaseName(const std::string& filename) {
    // Mend: only the file name's own part has an extension ("../X" is X in the parent).
    size_t dot = filename.rfind('.');
    size_t dir = filename.find_last_of("\\/:");
    if (dot == std::string::npos || (dir != std::string::npos && dot < dir)) return filename;
    return filename.substr(0, dot);
}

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

// ---- kado.cfg -------------------------------------------------------------------------------
void ReadKadoCfg() {
    PFile f;
    if (ResourceOpen(f, "kado.cfg") != 0) return;
    cfgRead = true;
    // A file that ends early stops the program with run-time error 100.
    KMapFile = f.ReadString();
    DFPFile = f.ReadString();
    BlockFile = f.ReadString();
    ParaFile = f.ReadString();
    PalFile = f.ReadString();
    mapDFP = f.ReadByte() != 0;
    blockDFP = f.ReadByte() != 0;
    palDFP = f.ReadByte() != 0;
    paraDFP = f.ReadByte() != 0;
    f.Close();
}

void WriteKadoCfg() {
    std::string b;
    for (const std::string* s : {&KMapFile.str(), &DFPFile.str(), &BlockFile.str(), &ParaFile.str(),
                                 &PalFile.str()}) {
        b += char(uint8_t(s->size()));
        b += *s;
    }
    b += char(mapDFP ? 1 : 0);
    b += char(blockDFP ? 1 : 0);
    b += char(palDFP ? 1 : 0);
    b += char(paraDFP ? 1 : 0);
    // Mend: written beside the old file and renamed into place, so a full disk never
    // leaves a cut-off settings file behind; a failure is still the write error.
    if (!WriteFileSafely("kado.cfg", b)) RunError(101);
}

bool KadoCfgWasRead() { return cfgRead; }

void AdoptMapResources() {
    DFPFile = LIB_NAME;
    BlockFile = tile_n;
    blockDFP = tile_l;
    ParaFile = para_n;
    paraDFP = para_l;
    PalFile = pal_n;
    palDFP = pal_l;
}

// ---- saving ---------------------------------------------------------------------------------
// Mend: every save goes through the platform's durable writer (temporary file, fsync,
// rename, fsync of the directory); files saved together are one journalled commit. This
// is the only place that hands files to it. The journal lies beside journalFor.
static bool Commit(const std::string& journalFor, const std::vector<plat::SaveChange>& changes,
                   const std::function<bool()>& beforeRename) {
    if (changes.empty()) return true;
    std::string err;
    if (changes.size() == 1 && !changes[0].remove && !beforeRename)
        return plat::saveFile(changes[0].path, changes[0].bytes, err);
    return plat::saveTogether(plat::saveJournalName(journalFor), changes, err, beforeRename);
}

bool CommitFiles(const std::vector<plat::SaveChange>& files) {
    return Commit(files.empty() ? std::string() : files[0].path, files, {});
}

bool WriteFilesSafely(const std::vector<std::pair<std::string, std::string>>& files,
                      const std::function<bool()>& beforeRename) {
    std::vector<plat::SaveChange> changes;
    for (const auto& [dosName, bytes] : files) {
        std::string host = plat::resolveForWrite(dosName);
        if (host.empty()) return false;
        changes.push_back({host, bytes, false});
    }
    return Commit(changes.empty() ? std::string() : changes[0].path, changes, beforeRename);
}

bool WriteFileSafely(const std::string& dosName, const std::string& bytes) {
    return WriteFilesSafely({{dosName, bytes}});
}

void RecoverSaves(const std::string& dosName) {
    std::string host = dosName.empty() ? std::string() : plat::resolveForRead(dosName);
    size_t slash = host.rfind('/');
    plat::recoverSaves(slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash)));
}


// ---- the map file and the object data file ------------------------------------------------------

// The map file from the editor's state, through the one writer of the format.
static void DocumentMapData(fmt::MapData& m, const std::string& title) {
    m.width = MapWidth;
    m.height = MapHeight;
    m.playerX = PlayerStartX;
    m.playerY = PlayerStartY;
    fmt::MapSettings& st = m.settings;
    st.useCopper = UseCopper;
    st.useLayer = UseLayer;
    st.fullLayer = FullLayer;
    st.forceHeight = ForceHight;
    st.copperReverse = CopperRevers;
    st.multipleSpeeds = MultipleSpeeds;
    st.copperTop = CopperTop;
    st.copperBottom = CopperBottom;
    st.copperHeight = CopperHight;
    st.layerNr = DocLayerNR;
    st.title = title;
    // Mend: the lights as placed or loaded, also those the preview has ended (types 4
    // and 5 end by themselves) and each with the brightness it was given; the count is
    // the number of records written.
    for (const DocLight& d : DocLights) {
        if (m.lights.size() >= 65535) break;
        m.lights.push_back({d.x1, d.y1, d.x2, d.y2, d.type, d.start, d.sub});
    }
    m.library = DFPFile.str();
    m.tiles = {blockDFP, BlockFile.str()};
    m.parallax = {paraDFP, ParaFile.str()};
    m.palette = {palDFP, PalFile.str()};
}

static size_t StoreCells() { return (size_t(MapWidth) + 1) * (size_t(MapHeight) + 1); }

size_t SnapshotCells() {
    return Map != nullptr && MapReadLimit() >= 2 * StoreCells() ? 2 * StoreCells() : 0;
}

void TakeSnapshot(MapSnapshot& s, const std::string& title, bool copy, bool point) {
    s.map = fmt::MapData{};
    DocumentMapData(s.map, title);
    const size_t cells = StoreCells();
    if (const size_t n = SnapshotCells(); n != 0) {
        if (!copy) {
            s.map.cellPairs = Map;  // the writer reads the store as it is
        } else {
            if (s.roomSize < n) {
                s.room.reset(new uint8_t[n]);
                s.roomSize = n;
            }
            std::memcpy(s.room.get(), Map, n);
            s.map.cellPairs = s.room.get();
        }
    } else if (Map != nullptr) {
        s.map.tile.resize(cells);
        s.map.block.resize(cells);
        // Sizes set without a new store: what lies past the store reads 0.
        const size_t limit = MapReadLimit();
        for (size_t i = 0; i < cells; i++) {
            s.map.tile[i] = 2 * i < limit ? Map[2 * i] : 0;
            s.map.block[i] = 2 * i + 1 < limit ? Map[2 * i + 1] : 0;
        }
    }
    s.dat = DatFileBytes();
    if (point) s.point = HistPointNow(title);
}

std::string SnapshotMapBytes(const MapSnapshot& s) {
    const fmt::MapData& m = s.map;
    std::string out;
    out.reserve(17 + 2 * (size_t(m.width) + 1) * (size_t(m.height) + 1) + 45 + 12 * m.lights.size() + 4 * 256 + 32);
    fmt::WriteMapPieces(m, [&out](const uint8_t* p, size_t n) { out.append(reinterpret_cast<const char*>(p), n); });
    return out;
}

std::string MapFileBytes() {
    MapSnapshot s;
    TakeSnapshot(s, MapTitle.str(), false, false);
    return SnapshotMapBytes(s);
}

std::string DatFileBytes() {
    fmt::DatFile d;
    for (int k = 1; k <= nrAlien && k <= MaxObjectTypes; k++) d.names.push_back(Names[k].str());
    for (int k = 1; k <= AlienAmount && k <= ObjectCapacity; k++)
        d.objects.push_back({MapAlien[k].X, MapAlien[k].Y, MapAlien[k].number});
    fmt::Bytes b;
    std::string err;
    fmt::EncodeDat(d, b, err);  // both counts are held below 256
    return std::string(b.begin(), b.end());
}

// The old file's bytes, when it is a regular file that can be read whole.
static bool ReadOld(const std::string& host, std::string& bytes) {
    fmt::Bytes b;
    std::string err;
    if (!fmt::ReadFile(host, b, err)) return false;
    bytes.assign(b.begin(), b.end());
    return true;
}

bool MapSaveNamesFor(const std::string& base, bool backup, MapSaveNames& names) {
    // Mend: a name with no file part ("\", "..", "..\") names no map: it would save
    // "/.map" in the root or "..map".
    if (!plat::namesAFile(base)) return false;
    // A map that is a symbolic link is saved where it leads, its backups beside it.
    names.map = plat::saveTarget(plat::resolveForWrite(base + ".map"));
    names.dat = plat::saveTarget(plat::resolveForWrite(base + ".dat"));
    names.backup = backup;
    return !names.map.empty() && !names.dat.empty();
}

bool WriteMapSnapshot(const MapSaveNames& names, const MapSnapshot& s) {
    // Mend: the map, its .dat and their backups are one commit of the durable writer:
    // every file is complete on the disk before the first replaces anything, and after a
    // failure or a crash (finished at the next start) all are old or all are new.
    const std::string& map = names.map;
    const std::string& dat = names.dat;
    // One writer of the pair at a time, from here on: the old pair read below is the one
    // on the disk when this save replaces it, never a map and a .dat of two saves.
    plat::FileLock lock;
    std::string err;
    if (!plat::lockSave(lock, map, err)) return false;
    std::vector<plat::SaveChange> changes = {{map, SnapshotMapBytes(s), false}, {dat, s.dat, false}};
    // The pair on disk becomes NAME.map.bak and NAME.dat.bak; a .dat.bak of an older pair
    // goes when there is no .dat, so the two backups always belong together.
    if (names.backup && plat::fileKind(map) == "file") {
        plat::SaveChange mapBak{map + ".bak", "", false}, datBak{dat + ".bak", "", false};
        if (!ReadOld(map, mapBak.bytes)) return false;
        if (plat::fileKind(dat) == "file") {
            if (!ReadOld(dat, datBak.bytes)) return false;
        } else {
            datBak.remove = true;
        }
        changes.insert(changes.begin(), {mapBak, datBak});
    }
    return Commit(map, changes, {});
}

bool WriteMapFiles(const std::string& base, bool backup) {
    MapSaveNames names;
    if (!MapSaveNamesFor(base, backup, names)) return false;
    MapSnapshot s;
    TakeSnapshot(s, MapTitle.str(), false, false);
    return WriteMapSnapshot(names, s);
}

void LoadData(bool lib, const std::string& filename) { LoadDataFrom(lib, MapBaseName(filename) + ".DAT"); }

void LoadDataFrom(bool lib, const std::string& name) {
    if (!OBJActive) return;
    if (lib) {
        if (LIB_RESET(name) != 0) return;
    } else {
        if (ResourceOpen(LIB_FILE, name) != 0) return;
        KEY_START = 0;
        KEY_SIZE = int32_t(LIB_FILE.FileSize());
    }
    // Reads past the end stop the program with run-time error 100, as for every loader.
    uint8_t types = LIB_FILE.ReadByte();
    for (int k = 1; k <= types; k++) {
        char buf[12];
        LIB_FILE.BlockRead(buf, 12);
        // Mend: names past the table's 50 entries are read over, not stored.
        if (k <= MaxObjectTypes) Names[k] = std::string(buf, 12);
    }
    nrAlien = uint8_t(std::min<int>(types, MaxObjectTypes));
    uint8_t count = LIB_FILE.ReadByte();
    for (int k = 1; k <= count; k++) {
        int16_t x = LIB_FILE.ReadInteger();
        int16_t y = LIB_FILE.ReadInteger();
        uint8_t t = LIB_FILE.ReadByte();
        // Mend: objects past the capacity are dropped.
        if (k <= ObjectCapacity) MapAlien[k] = {x, y, t};
    }
    AlienAmount = uint8_t(std::min<int>(count, ObjectCapacity));
    LIB_FILE.Close();
}

bool MapHasFile = false;

void ResetMapFiles() {
    cfgRead = false;
    MapHasFile = false;
}

TRV_END
