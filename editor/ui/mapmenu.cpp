// The map file menu (F2), the map writer and the object data file.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "editor/model/autosave.h"
#include "editor/model/document.h"
#include "editor/model/edit.h"
#include "editor/model/writer.h"
#include "editor/ui/kado.h"
#include "editor/ui/tools.h"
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

// The question before a save over a map that is there; false when it was declined.
static bool MayOverwrite(const std::string& base) {
    return !seefile(base + ".map") || Question("FILE EXISTS", "OVERWRITE OLD FILE?");
}

bool SaveMap(const std::string& filename) {
    std::string base = MapBaseName(filename);
    return MayOverwrite(base) && WriteMapFiles(base, true);
}

// A save under way ends first (its box comes now): it may leave nothing unsaved.
bool ConfirmDiscard() {
    WriteFinish();
    return !MapChanged() || Question("MAP NOT SAVED", "DISCARD CHANGES?");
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
            edit::SetCell(x, y, mapF_Frame, uint8_t(n));
            edit::SetCell(x, y, mapBitFlag, 0);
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

// The failure's box, with what the designer can do about it when there is something.
static void ShowSaveFailure(const plat::SaveTrouble& why) {
    if (why.kind == plat::SaveTrouble::Busy) {
        Oops("MAP IS BEING SAVED BY ANOTHER PROGRAM");
    } else if (why.kind == plat::SaveTrouble::InTheWay) {
        std::string name = why.name;
        for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        ShowMessage("ERROR SAVING MAP FILE...", "REMOVE " + name);
    } else {
        Oops("ERROR SAVING MAP FILE...");
    }
}

// Writes the map under name with title; only when that worked do they become the map's,
// and saved tells it. A failure shows its box and names the file on the event line.
// Mend: the files are written off the frame loop (editor/model/writer.h): in the window
// the frames go on while a large map is written, and the result and its box come with
// the first frame after the write; headless or from an input script, at once as before.
static void SaveUnder(const std::string& name, const ShortString<32>& title, bool ask, void (*saved)()) {
    const std::string base = MapBaseName(name);
    auto failed = [base](const plat::SaveTrouble& why, bool quiet) {
        if (!quiet) ShowSaveFailure(why);
        TellFailed("NOT SAVED", base + ".map");
    };
    MapSaveNames names;
    if ((ask && !MayOverwrite(base)) || !MapSaveNamesFor(base, true, names)) return failed({}, false);
    // The autosave of the old name holds nothing unsaved once the save is committed.
    const std::vector<std::string> autosave = AutosaveFiles();
    auto work = [names, autosave](const MapSnapshot& s) {
        if (!WriteMapSnapshot(names, s)) return false;
        for (const std::string& p : autosave) std::remove(p.c_str());
        return true;
    };
    WriteStart({title.str(), true, true, work,
                [name, title, saved, failed, autosave](const WriteResult& r, bool quiet) {
                    KeepPendingError keep;  // a failure is shown, not reported at exit
                    if (!r.ok) return failed(r.trouble, quiet);
                    ForgetAutosave(autosave);
                    KMapFile = name;
                    MapTitle = title;
                    MarkMapSaved(r.point);
                    MapHasFile = true;
                    if (!quiet) saved();
                }});
}

// Mend: as for a load, the typed name and title are the map's only once the save has
// succeeded; a declined overwrite or a failed save leaves name, title, autosave and
// kado.cfg as they were.
static void ActSaveMap() {
    WriteFinish();  // a save under way first: the name it gives is the one offered here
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
    SaveUnder(a, title, true, [] { ShowMessage("INFO", "MAP SAVED..."); });
}

void SaveMapNow() {
    KeepPendingError keep;  // as for the menu's actions: a failure is shown, not reported at exit
    WriteFinish();  // a save under way first: it may give the map its name
    if (!MapHasFile)
        ActSaveMap();
    else
        SaveUnder(KMapFile.str(), MapTitle, false, [] { _AddEvent("MAP SAVED"); });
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
    ShowDocument();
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
    ShowDocument();
    HistEnd();
}

static void ActLightMode() {
    MenuNR = MenuLight;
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
    DrawArt(ArtMenuLogo, 288, 160);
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
