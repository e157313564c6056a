// The map file menu (F2), the map writer and the object data file.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "editor/autosave.h"
#include "editor/document.h"
#include "editor/history.h"
#include "editor/kado.h"
#include "editor/tools.h"
#include "formats/bytes.h"
#include "formats/dat.h"
#include "formats/map.h"
#include "platform/platform.h"

TRV_BEGIN

// ---- helpers ----------------------------------------------------------------------------------

static bool Number(const std::string& s, long& v) {
    bool ok = false;
    v = ValNumber(s, ok);
    return ok;
}

// A failure the menu has told the user about is no error for the exit report (the
// menu keeps what was pending before the action).
static void Oops(const std::string& text) { ShowMessage("OOOPS!", text); }

void RemoveAllLights() {
    DocRemoveAllLights();
    LSourceA = 0;
}

std::string MapBaseName(const std::string& filename) {
    // Mend: only the file name's own part has an extension ("../X" is X in the parent).
    size_t dot = filename.rfind('.');
    size_t dir = filename.find_last_of("\\/:");
    if (dot == std::string::npos || (dir != std::string::npos && dot < dir)) return filename;
    return filename.substr(0, dot);
}

// ---- the map file and the object data file ------------------------------------------------------

// The map file from the editor's state, through the one writer of the format.
std::string MapFileBytes() {
    fmt::MapData m;
    m.width = MapWidth;
    m.height = MapHeight;
    m.playerX = PlayerStartX;
    m.playerY = PlayerStartY;
    if (Map != nullptr) {
        const size_t cells = (size_t(MapWidth) + 1) * (size_t(MapHeight) + 1);
        m.tile.resize(cells);
        m.block.resize(cells);
        for (size_t i = 0; i < cells; i++) {
            m.tile[i] = Map[2 * i];
            m.block[i] = Map[2 * i + 1];
        }
    }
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
    st.title = MapTitle.str();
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
    fmt::Bytes b = fmt::WriteMap(m);
    return std::string(b.begin(), b.end());
}

std::string DatFileBytes() {
    fmt::DatFile d;
    for (int k = 1; k <= nrAlien && k <= MaxObjectTypes; k++) d.names.push_back(Names[k].str());
    for (int k = 1; k <= AlienAmount && k <= AlienCapacity; k++)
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

bool WriteMapFiles(const std::string& base, bool backup) {
    // Mend: the map, its .dat and their backups are one commit of the durable writer:
    // every file is complete on the disk before the first replaces anything, and after a
    // failure or a crash (finished at the next start) all are old or all are new.
    const std::string map = plat::resolveForWrite(base + ".map"), dat = plat::resolveForWrite(base + ".dat");
    if (map.empty() || dat.empty()) return false;
    std::vector<plat::SaveChange> changes = {{map, MapFileBytes(), false}, {dat, DatFileBytes(), false}};
    // The pair on disk becomes NAME.map.bak and NAME.dat.bak; a .dat.bak of an older pair
    // goes when there is no .dat, so the two backups always belong together.
    if (backup && plat::fileKind(map) == "file") {
        plat::SaveChange mapBak{map + ".bak", "", false}, datBak{dat + ".bak", "", false};
        if (!ReadOld(map, mapBak.bytes)) return false;
        if (plat::fileKind(dat) == "file") {
            if (!ReadOld(dat, datBak.bytes)) return false;
        } else {
            datBak.remove = true;
        }
        changes.insert(changes.begin(), {mapBak, datBak});
    }
    std::string err;
    return plat::saveTogether(plat::saveJournalName(map), changes, err);
}

bool SaveMap(const std::string& filename) {
    std::string base = MapBaseName(filename);
    if (seefile(base + ".map") && !Question("FILE EXISTS", "OVERWRITE OLD FILE?")) return false;
    return WriteMapFiles(base, true);
}

bool ConfirmDiscard() { return !MapChanged() || Question("MAP NOT SAVED", "DISCARD CHANGES?"); }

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
        if (k <= AlienCapacity) MapAlien[k] = {x, y, t};
    }
    AlienAmount = uint8_t(std::min<int>(count, AlienCapacity));
    LIB_FILE.Close();
}

// ---- the button actions ----------------------------------------------------------------------

static void ActMapSize() {
    long w, h;
    std::string a = GetInput(3, "MAP SIZE X", std::to_string(MapWidth));
    if (a.empty()) return;
    if (!Number(a, w) || w < 1 || w > 250) return Oops("INVALID WIDTH");
    a = GetInput(3, "MAP SIZE Y", std::to_string(MapHeight));
    if (a.empty()) return;
    if (!Number(a, h) || h < 1 || h > 255) return Oops("INVALID HEIGHT");
    HistBegin("SIZE", HistStore | HistLights | HistObjects);
    RemoveAllLights();
    uint16_t oldW = MapWidth, oldH = MapHeight;
    MapWidth = uint16_t(w);
    MapHeight = uint16_t(h);
    NewMap();
    if (!Map) {
        // No memory for the store: go back to a map of the old size.
        MapWidth = oldW;
        MapHeight = oldH;
        NewMap();
        HistEnd();
        Oops("OUT OF MEMORY");
        return;
    }
    if constexpr (Kado16) {
        CurAlien = 0;
        AlienAmount = 0;
    }
    HistEnd();
}

static void ActClearMap() {
    if (!Question("CLEAR MAP", "ARE YOU SURE?")) return;
    std::string a = GetInput(3, "BLOCK NR", "0");
    if (a.empty()) return;
    long n = 0;
    Number(a, n);  // not a number clears with tile 0
    HistBegin("CLEAR", HistStore | HistLights | HistObjects);
    for (int x = 0; x <= MapWidth; x++)
        for (int y = 0; y <= MapHeight; y++) {
            if (!Map) break;
            SetMapPos(int16_t(x), int16_t(y), mapF_Frame, uint8_t(n));
            SetMapPos(int16_t(x), int16_t(y), mapBitFlag, 0);
        }
    RemoveAllLights();
    if constexpr (Kado16) {
        if (Question("CLEAR OBJECTS", "CLEAR OBJECTS?")) {
            CurAlien = 0;
            AlienAmount = 0;
        }
    }
    HistEnd();
}

// The event line of a save or load that failed, naming the file (the charset has capitals
// only).
static void TellFailed(const std::string& what, const std::string& file) {
    std::string f = file;
    for (char& c : f) c = char(std::toupper(static_cast<unsigned char>(c)));
    _AddEvent(what + " - " + f);
}

// Mend: the typed name becomes the map's name only once the load under it has succeeded
// (or its autosave has been restored): a typo used to rename the open map, and the next
// save or autosave went to that name.
static void ActLoadMap() {
    bool cancelled = false;
    std::string a = GetInput(30, "LOAD MAP", KMapFile, &cancelled);
    if (a.empty()) {
        if (!cancelled) Oops("ERROR LOADING MAP FILE...");  // Mend: an empty name is no silent no-op
        return;
    }
    const ShortString<255> oldName = KMapFile;
    const bool oldDFP = mapDFP;
    const bool dfp = Question("LOAD", "LOAD FROM DFP FILE?");
    if (!ConfirmDiscard()) return;
    // A load that stops half way leaves no map worth an autosave.
    const bool tracked = MapTracked;
    MapTracked = false;
    if (!dfp) RecoverSaves(a);  // Mend: an interrupted save is finished first
    if (!LoadMap(dfp, a)) {
        MapTracked = tracked;
        Oops("ERROR LOADING MAP FILE...");
        TellFailed("NOT LOADED", MapFileFor(a));
        // A map that is gone may have left its autosave: restored, it is that map's.
        KMapFile = a;
        mapDFP = dfp;
        if (OfferAutosave()) {
            MapHasFile = false;
            CenterView();
            return;
        }
        KMapFile = oldName;
        mapDFP = oldDFP;
        return;
    }
    KMapFile = a;
    mapDFP = dfp;
    DocTakeLoaded();
    LoadData(mapDFP, KMapFile);
    AdoptMapResources();  // a resource the map names that did not load is not fatal here
    HistClear();
    MarkMapSaved();
    MapHasFile = true;
    RemoveAutosave();  // the edits it held were discarded
    AutosaveRestart();
    ShowMessage("INFO", "MAP LOADED...");
    CenterView();
    if (OfferAutosave()) CenterView();
}

// Writes the map under name with title; only when that worked do they become the map's.
// A failure shows its box and names the file on the event line.
static bool SaveUnder(const std::string& name, const ShortString<32>& title, bool ask) {
    const ShortString<32> oldTitle = MapTitle;
    MapTitle = title;
    const bool ok = ask ? SaveMap(name) : WriteMapFiles(MapBaseName(name), true);
    if (!ok) {
        MapTitle = oldTitle;
        Oops("ERROR SAVING MAP FILE...");
        TellFailed("NOT SAVED", MapBaseName(name) + ".map");
        return false;
    }
    // The autosave of the old name holds nothing unsaved any more.
    RemoveAutosave();
    KMapFile = name;
    MarkMapSaved();
    MapHasFile = true;
    return true;
}

// Mend: as for a load, the typed name and title are the map's only once the save has
// succeeded; a declined overwrite or a failed save leaves name, title, autosave and
// kado.cfg as they were.
static void ActSaveMap() {
    bool cancelled = false;
    std::string a = GetInput(30, "SAVE MAP", KMapFile, &cancelled);
    if (a.empty()) {
        if (!cancelled) Oops("ERROR SAVING MAP FILE...");  // Mend: an empty name is no silent no-op
        return;
    }
    std::string t = MapTitle.str();
    while (!t.empty() && t.back() == ' ') t.pop_back();
    ShortString<32> title = GetInput(30, "MAP TITLE", t);
    while (title.length() < 30) title += " ";
    if (SaveUnder(a, title, true)) ShowMessage("INFO", "MAP SAVED...");
}

void SaveMapNow() {
    if (!MapHasFile) {
        KeepPendingError keep;
        ActSaveMap();
        return;
    }
    KeepPendingError keep;
    if (SaveUnder(KMapFile.str(), MapTitle, false)) _AddEvent("MAP SAVED");
}

static void ActLoadTiles() {
    std::string a = GetInput(30, "LOAD TILES", "");
    if (a.empty()) return;
    bool oldDFP = blockDFP;
    blockDFP = Question("?", "LOAD FROM DFP FILE?");
    if (GetXAS(blockDFP, a, tiles) != 0) {
        BlockFile = a;
    } else {
        // Mend: a tile set that did not load changes nothing; the answer alone would
        // pair the old name with the other source in the next saved map.
        blockDFP = oldDFP;
        Oops("TILE FILE NOT FOUND");
    }
}

static void ActLoadPalette() {
    std::string a = GetInput(30, "LOAD PALETTE", "");
    if (a.empty()) return;
    bool oldDFP = palDFP;
    palDFP = Question("?", "LOAD FROM DFP FILE?");
    bool ok = Loadpal(palDFP, a);
    if (ok) PalFile = a;
    if (!ok) palDFP = oldDFP;  // Mend: as for the tiles
    SetPal();
    GetNearestColors();
    if (!ok) Oops("PALETTE FILE NOT FOUND");
}

static void ActNewLibrary() {
    std::string a = GetInput(30, "NEW DFP FILE", "");
    if (a.empty()) return;
    if (USEFILE(a)) {
        DFPFile = a;
        if constexpr (Kado16) {
            Init_Aliens();
            MaxAlien = nrAlien;
        }
    } else {
        Oops("DFP FILE NOT FOUND");
    }
}

static void ActParallax() {
    HistBegin("PARALLAX", HistParallax);
    UseLayer = !UseLayer;
    if (UseLayer) {
        FullLayer = Question("PARALLAX", "USE FULL LAYER?");
        if (FullLayer) {
            MultipleSpeeds = Question("PARALLAX", "USE MULTIPLE SPEEDS");
        } else {
            MultipleSpeeds = false;
            std::string a = GetInput(1, "WHICH BLOCK NUMBER", "0");
            long n = 0;
            if (!a.empty()) {
                Number(a, n);
                DocSetLayer(uint8_t(n));
            }
        }
    }
    // Mend: the single row shows the picture as set, not the row counter the full layer
    // left behind.
    if (!FullLayer) LayerNR = DocLayerNR;
    InitCopper();
    HistEnd();
}

static void ActLayerPictures() {
    std::string a = GetInput(30, "LOAD LAYER TILES", "");
    if (a.empty()) return;
    bool oldDFP = paraDFP;
    paraDFP = Question("?", "LOAD FROM DFP FILE?");
    if (LoadLayerImage(paraDFP, a, 1)) {
        ParaFile = a;
        DocSetLayer(LayerNR);  // the loader shows the picture it was asked for
    } else {
        paraDFP = oldDFP;  // Mend: as for the tiles
        Oops("LAYER FILE NOT FOUND");
    }
}

static void ActCopper() {
    HistBegin("COPPER", HistCopper);
    UseCopper = Question("COPPER SKY", "USE COPPER?");
    if (UseCopper) {
        ForceHight = Question("COPPER SKY", "FORCE HIGHT?");
        if (ForceHight) {
            std::string a = GetInput(3, "COPPER HIGHT", std::to_string(CopperHight));
            long n = 0;
            if (!a.empty()) {
                Number(a, n);
                CopperHight = uint16_t(n);
            }
        }
        CopperRevers = Question("COPPER SKY", "REVERSE COPPER?");
        long c1 = 0, c2 = 0;
        std::string a = GetInput(3, "FIRST COLOR", std::to_string(CopperTop));
        if (!a.empty()) {
            if (!Number(a, c1) || c1 < 0 || c1 > 255) {
                Oops("INVALID COLOR");
            } else {
                a = GetInput(3, "SECOND COLOR", std::to_string(CopperBottom));
                if (!a.empty()) {
                    if (!Number(a, c2) || c2 < 0 || c2 > 255) {
                        Oops("INVALID COLOR");
                    } else {
                        CopperTop = uint8_t(c1);
                        CopperBottom = uint8_t(c2);
                    }
                }
            }
        }
    }
    InitCopper();
    HistEnd();
}

static void ActLightMode() {
    MenuNR = 3;
    lx1 = ly1 = lx2 = ly2 = -10;
}

static void ActQuit() {
    if (Question("QUITING?", "ARE YOU SURE") && ConfirmDiscard()) QuitEdit = true;
}

struct MenuButton {
    int x, y;
    int normal, over;  // Art indexes; over < 0: the parallax button's state picture
    void (*action)();
};

static const MenuButton kButtons[14] = {
    {288, 0, 15, 16, ActMapSize},       {304, 0, 24, 25, ActClearMap},
    {288, 16, 5, 6, ActLoadMap},        {304, 16, 7, 8, ActSaveMap},
    {288, 32, 20, 21, ActLoadTiles},    {304, 32, 22, 23, ActLoadPalette},
    {288, 48, 26, 27, ActNewLibrary},   {304, 48, 37, -1, ActParallax},
    {288, 64, 44, 45, ActLayerPictures}, {304, 64, 41, 42, ActCopper},
    {288, 80, 46, 47, ActLightMode},    {304, 80, 39, 40, ShowSystemInfo},
    {288, 96, 17, 18, PopAbout},        {304, 96, 9, 10, ActQuit},
};

// What the status line calls each button, in the order of kButtons.
static const char* const kButtonNames[14] = {
    "MAP SIZE",    "CLEAR MAP",    "LOAD MAP",    "SAVE MAP",   "LOAD TILES", "LOAD PALETTE", "NEW LIBRARY",
    "PARALLAX",    "LAYER TILES",  "COPPER SKY",  "LIGHT MODE", "MAP INFO",   "ABOUT",        "QUIT",
};

// Areas are exclusive at the borders: columns 288 and 304, rows 16, 32 ... 96.
static bool OverButton(const MenuButton& b, int x, int y) {
    return x > b.x && x < b.x + 16 && y >= b.y + (b.y > 0) && y < b.y + 16;
}

const char* MenuButtonName(int x, int y) {
    for (int i = 0; i < 14; i++)
        if (OverButton(kButtons[i], x, y)) return kButtonNames[i];
    return nullptr;
}

void ShowMAPfilemenu() {
    LeftScrn = 287;
    for (int x = 287; x <= 319; x++) VLine(0, 200, x, ColorMid);
    VLine(0, 200, 286, ColorWhite);
    DrawArt(19, 288, 160);
    for (const MenuButton& b : kButtons) {
        int pic = b.over < 0 ? (UseLayer ? 38 : 37) : b.normal;
        bool over = OverButton(b, mousex, mousey);
        if (over) {
            if (b.over >= 0) pic = b.over;
            if (leftpressed()) {
                {
                    // The actions show their failures; none is an error for the exit
                    // report, and none clears a message a script left pending.
                    KeepPendingError keep;
                    b.action();
                }
                LeftRelease = true;
                if constexpr (Kado16) WaitLeftUp();
            }
        }
        DrawArt(pic, b.x, b.y);
    }
}

TRV_END
