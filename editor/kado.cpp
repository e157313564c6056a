// The editor program: start-up, settings file, mouse, and the edit loop.
#include "editor/kado.h"

#include "editor/autosave.h"
#include "editor/document.h"
#include "editor/history.h"
#include "editor/tools.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

TRV_BEGIN

// ---- settings ---------------------------------------------------------------------------
ShortString<255> KMapFile = "GAME.MAP";
bool mapDFP = false;
ShortString<255> DFPFile = "KADO.DFP";
ShortString<255> BlockFile = "TILES.XAS";
bool blockDFP = false;
ShortString<255> ParaFile = "PARALLAX.XAS";
bool paraDFP = true;
ShortString<255> PalFile = "PALETTE.COL";
bool palDFP = false;
ShortString<255> ColorFile = "COLOR.MAP";
bool ColDFP = true;

// ---- editor state -----------------------------------------------------------------------
uint16_t MenuNR = 0;
bool QuitEdit = false;
uint16_t LeftScrn = 0;
uint16_t TopTexture = 0, CurTexture = 1, MaxTexture = PanelTiles - 1;
uint16_t TopAlien = 1, CurAlien = 1, MaxAlien = 0;
bool OBJActive = false;
bool putalien = false, DelAlien = false;
uint8_t AlienAmount = 0;
tAlien MapAlien[AlienCapacity + 1] = {};
uint8_t* AlienData = nullptr;
ImageTyp Art[ArtCount] = {};
uint16_t ArtA = 0;
uint8_t* MousePTR = nullptr;
uint16_t mousex = 0, mousey = 0;
bool Minit = false;
uint16_t Buttons = 0;
bool LeftRelease = false;
uint16_t LeftTime = 0;
int16_t lx1 = -10, ly1 = -10, lx2 = -10, ly2 = -10;
bool CloseRequested = false;
bool MapHasFile = false;
static bool cfgRead = false;  // kado.cfg was there at start-up
static int digitHeld = -1;    // the digit of the block-type stroke under way, -1: none
static int32_t digitX = 0, digitY = 0;
static bool rOutsideTold = false;  // R held past the map's end has been told
static bool sWas = false;          // Ctrl+S
static bool editing = false;       // the edit loop runs (not yet, or no longer: ending anyway)

void SetDefaultSettings() {
    KMapFile = "GAME.MAP";
    mapDFP = false;
    DFPFile = "KADO.DFP";
    BlockFile = "TILES.XAS";
    blockDFP = false;
    ParaFile = "PARALLAX.XAS";
    paraDFP = true;
    PalFile = "PALETTE.COL";
    palDFP = false;
    ColorFile = "COLOR.MAP";
    ColDFP = true;
}

void ResetEditor() {
    SetDefaultSettings();
    MenuNR = 0;
    QuitEdit = false;
    LeftScrn = 0;
    TopTexture = 0;
    CurTexture = 1;
    MaxTexture = PanelTiles - 1;
    TopAlien = 1;
    CurAlien = 1;
    MaxAlien = 0;
    OBJActive = false;
    putalien = false;
    DelAlien = false;
    AlienAmount = 0;
    for (auto& a : MapAlien) a = tAlien{};
    AlienData = nullptr;
    for (auto& a : Art) {
        FreeImageBlock(a.data);
        a = ImageTyp{};
    }
    ArtA = 0;
    MousePTR = nullptr;
    mousex = mousey = 0;
    Minit = false;
    Buttons = 0;
    LeftRelease = false;
    LeftTime = 0;
    lx1 = ly1 = lx2 = ly2 = -10;
    CloseRequested = false;
    MapHasFile = false;
    cfgRead = false;
    digitHeld = -1;
    digitX = digitY = 0;
    rOutsideTold = sWas = editing = false;
    for (auto& n : Names) n = "";
    for (auto& p : alienS) FreeImageBlock(p);
    nrAlien = 0;
    ColorWhite = 246;
    ColorMid = 167;
    ColorMid2 = 172;
    ColorDark = 169;
    ResetHistory();
    ResetAutosave();
    ResetDocument();
    ResetTools();
}

// ---- mouse (INT 33h) ----------------------------------------------------------------------
void ResetMouse() {
    uint16_t b = 0;
    if (plat::mouseReset(b)) {
        Minit = true;
        Buttons = b;
        LeftRelease = false;
    }
}

static uint16_t mouseButtons(uint16_t* x = nullptr, uint16_t* y = nullptr) {
    uint16_t mx = 0, my = 0, b = 0;
    plat::mouseState(mx, my, b);
    if (x) *x = mx;
    if (y) *y = my;
    return b;
}

uint16_t getmousex() {
    uint16_t x = 0;
    mouseButtons(&x);
    return x;
}
uint16_t getmousey() {
    uint16_t y = 0;
    mouseButtons(nullptr, &y);
    return y;
}
bool leftpressed() { return (mouseButtons() & 1) != 0; }
bool rightpressed() { return (mouseButtons() & 2) != 0; }

void ReadMouse() {
    mousex = getmousex();
    mousey = getmousey();
    if (mousex > 318) mousex = 318;
    if (mousey > 200) mousey = 200;
}

void WaitKeyUp(uint8_t scancode) {
    while (KeyHeld(scancode)) plat::idle();
}
void WaitLeftUp() {
    while (leftpressed()) plat::idle();
}

long ValNumber(const std::string& s, bool& ok) {
    ok = false;
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i >= s.size()) return 0;
    long v = 0;
    for (; i < s.size(); i++) {
        if (s[i] < '0' || s[i] > '9') return 0;
        v = v * 10 + (s[i] - '0');
        if (v > 2147483647L) return 0;
    }
    ok = true;
    return neg ? -v : v;
}

// ---- safe file replacement ----------------------------------------------------------------
// Mend: every save goes through the platform's durable writer (temporary file, fsync,
// rename, fsync of the directory); files saved together are one journalled commit.
bool WriteFilesSafely(const std::vector<std::pair<std::string, std::string>>& files,
                      const std::function<bool()>& beforeRename) {
    if (files.empty()) return true;
    std::vector<plat::SaveChange> changes;
    for (const auto& [dosName, bytes] : files) {
        std::string host = plat::resolveForWrite(dosName);
        if (host.empty()) return false;
        changes.push_back({host, bytes, false});
    }
    std::string err;
    if (changes.size() == 1 && !beforeRename) return plat::saveFile(changes[0].path, changes[0].bytes, err);
    return plat::saveTogether(plat::saveJournalName(changes[0].path), changes, err, beforeRename);
}

bool WriteFileSafely(const std::string& dosName, const std::string& bytes) {
    return WriteFilesSafely({{dosName, bytes}});
}

void RecoverSaves(const std::string& dosName) {
    std::string host = dosName.empty() ? std::string() : plat::resolveForRead(dosName);
    size_t slash = host.rfind('/');
    plat::recoverSaves(slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash)));
}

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

void CenterView() {
    MapX = int16_t(PlayerStartX * tilesize - 160);
    MapY = int16_t(PlayerStartY * tilesize - 100);
    map_calculate();
}

void AdoptMapResources() {
    DFPFile = LIB_NAME;
    BlockFile = tile_n;
    blockDFP = tile_l;
    ParaFile = para_n;
    paraDFP = para_l;
    PalFile = pal_n;
    palDFP = pal_l;
}

// ---- start-up -------------------------------------------------------------------------------

// Mend: a start-up map that cannot be loaded is told on an event line, not dropped in
// silence ("NEW MAP - JOB NOT FOUND"). A project that has never had a map (no kado.cfg,
// or the default name and no such map) stays quiet.
static void TellNewMap(const std::string& why) {
    std::string name = KMapFile.str();
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    bool missing = why.rfind("Couldn't spawn map ", 0) == 0;
    if (missing && (!cfgRead || name == "GAME.MAP")) return;
    _AddEvent("NEW MAP - " + name + (missing ? " NOT FOUND" : " NOT LOADED"));
}
void KadoStartup() {
    if (!USEFILE("KADO.DFP")) {
        Halt_Error = "ERROR - File not found:KADO.DFP";
        Halt(0);
    }
    LoadPCXHigh(true, "trvlogo.pcx");
    ResetMouse();
    if (!Minit) {
        Halt_Error = "ERROR - Need a mouse";
        Halt(0);
    }
    AlienAmount = 0;
    LSourceA = 0;
    ArtA = GetImages(true, "art.xas", Art);
    GetXAS(true, "tiles.xas", tiles);
    MousePTR = Art[0].data;
    SetTextSegment(Vpage_seg);

    // Mend: saves a crash interrupted are finished (or undone) before anything is read.
    RecoverSaves("");
    SetDefaultSettings();
    ReadKadoCfg();

    if (!USEFILE(DFPFile)) {
        Halt_Error = "File not found:" + DFPFile;
        Halt(0);
    }
    TopTexture = 0;
    CurTexture = 1;
    MaxTexture = TopTexture + PanelTiles - 1;
    TopAlien = 1;
    CurAlien = 1;
    MenuNR = 0;
    QuitEdit = false;
    PlayerStartX = 0;
    PlayerStartY = 0;

    USEFILE("kado.dfp");
    LoadCharset(true, "charset.chr", 1);

    FadeOut(0, 255);
    InitVGAmode();
    InstallAutosaveExit();
    Loadpal(true, "palette.col");
    SetPal();

    UseCopper = false;
    UseLayer = false;
    FullLayer = false;
    MultipleSpeeds = false;
    CopperTop = 25;
    CopperBottom = 41;
    CopperHight = 5;
    ForceHight = false;
    CopperRevers = false;
    InitCopper();

    {
        // Mend: these results are ignored, so their messages must not surface as an
        // error report when the editor later quits normally; a message the start-up
        // script left pending (HALT_ERROR) still does.
        KeepPendingError keep;
        USEFILE(DFPFile);
        GetXAS(blockDFP, BlockFile, tiles);
        LoadLayerImage(paraDFP, ParaFile, 1);
        Loadpal(palDFP, PalFile);
        LoadColorMap(ColDFP, ColorFile);
    }
    MapWidth = 15;
    MapHeight = 15;

    Init_Aliens();
    MaxAlien = nrAlien;
    putalien = false;
    DelAlien = false;

    if (!mapDFP) RecoverSaves(KMapFile);  // Mend: an interrupted save is finished first
    bool loaded;
    std::string why;
    {
        KeepPendingError keep;  // the loader's message, and a resource of the map that did not load
        loaded = LoadMap(mapDFP, KMapFile);
        if (!loaded) why = Halt_Error.str();
        if (loaded) {
            LoadData(mapDFP, KMapFile);
            AdoptMapResources();
        } else {
            NewMap();
        }
    }
    DocTakeLoaded();
    MapHasFile = loaded;

    Init_Aliens();
    MaxAlien = nrAlien;
    putalien = false;
    DelAlien = false;

    CenterView();
    SetPal();
    GetNearestColors();
    HistClear();
    MarkMapSaved();
    AutosaveRestart();
    if (!loaded) TellNewMap(why);
    if (OfferAutosave()) {
        CenterView();
        SetPal();  // the palette the autosave names, as after the start map
        GetNearestColors();
    }
}

// ---- the edit loop --------------------------------------------------------------------------

// The store holds columns 0..MapWidth and rows 0..MapHeight; positions beyond (right of or
// below a small map) are ignored, so nothing outside the store is touched.
static bool CellInStore(int32_t cx, int32_t cy) {
    return Map != nullptr && cx >= 0 && cy >= 0 && cx <= MapWidth && cy <= MapHeight;
}

static bool PointerOverMap() { return MenuNR == 0 || int(mousex) < int(LeftScrn) - 1; }

static const uint8_t digitKeys[10] = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};
static constexpr uint8_t SKey = 31;

// What keeps a stroke open: a digit key, R.
static bool DigitHeld() {
    for (uint8_t k : digitKeys)
        if (key[k]) return true;
    return false;
}
static bool StartHeld() { return key[RKey]; }

// Mend: a held digit sets the block type of every cell on the line from the last frame's
// cell to this one, as a stroke of the left button paints them; the old editor set only
// the cell under the pointer each frame, so a fast move left gaps.

static void DigitStroke(int n, int32_t cx, int32_t cy, bool over) {
    if (!over || !CellInStore(cx, cy)) {
        digitHeld = -1;  // the stroke goes on where the pointer comes back
        return;
    }
    HistBegin("BLOCK", HistCells, DigitHeld);
    auto set = [n](int32_t x, int32_t y) {
        if (!CellPaintable(x, y)) return;
        HistCell(MapIndex(x, y, mapBitFlag));
        SetMapPos(int16_t(x), int16_t(y), mapBitFlag, uint8_t(n));
    };
    if (digitHeld == n) ForLine(digitX, digitY, cx, cy, set);
    set(cx, cy);
    digitHeld = n;
    digitX = cx;
    digitY = cy;
}

// Mend: the player start and placed objects belong on the map's own cells; past the end
// of a map narrower or lower than the screen they were taken as they came (only
// `trvtool check` noticed). They are refused there, once per press, on the event line.
static bool OnMapCell(int32_t cx, int32_t cy) { return cx >= 0 && cy >= 0 && cx < MapWidth && cy < MapHeight; }

static void MapSteps(int32_t cx, int32_t cy) {
    bool over = PointerOverMap();
    // Painting (strokes, rectangles, fill, stamps) is ToolsMouse's.
    if (leftpressed()) {
        if (putalien) {
            const int32_t px = int32_t(MapX) + mousex, py = int32_t(MapY) + mousey;
            if (!OnMapCell(px >> tileshiftfactor, py >> tileshiftfactor)) {
                _AddEvent("OUTSIDE THE MAP - OBJECT NOT PLACED");
            } else if (AlienAmount >= AlienCapacity) {
                ShowMessage("INFORMATION", "TOO MANY ALIENS");
            } else {
                HistBegin("OBJECT", HistObjects);
                AlienAmount++;
                MapAlien[AlienAmount] = {int16_t(px), int16_t(py), uint8_t(CurAlien)};
                HistEnd();
            }
            LeftRelease = true;
        }
    }
    if (over) {
        if (key[GraveKey]) {
            std::string zin = GetInput(3, "BLOCKTYPE", "");
            bool ok = false;
            long n = ValNumber(zin, ok);
            if (ok && CellInStore(cx, cy)) {
                HistBegin("BLOCK", HistCells);
                HistCell(MapIndex(cx, cy, mapBitFlag));
                SetMapPos(int16_t(cx), int16_t(cy), mapBitFlag, uint8_t(n));
                HistEnd();
            }
        }
    }
    int digit = -1;
    for (int n = 0; n < 10; n++)
        if (key[digitKeys[n]]) {
            digit = n;
            DigitStroke(n, cx, cy, over);
        }
    if (digit < 0) digitHeld = -1;
    if (rightpressed()) {
        putalien = false;
        if (over && CellInStore(cx, cy) && !ToolsHoldRight())
            CurTexture = MapPos(int16_t(cx), int16_t(cy), mapF_Frame);
    }
}

static void LightSteps() {
    WText(160, 192, "LIGHT", 1);
    int32_t px = int32_t(MapX) + mousex, py = int32_t(MapY) + mousey;
    if (rightpressed()) {
        // Mend: the lights as placed are searched, so a flash light the preview has
        // ended can still be removed where it was drawn.
        HistBegin("LIGHT", HistLights);
        if (DocRemoveLightAt(px, py) && LSourceA > 0) LSourceA--;
        HistEnd();
    }
    if (leftpressed()) {
        LeftRelease = true;
        KeepPendingError keep;  // a refused light is told by the count, not at exit
        if (lx1 < 0) {
            lx1 = int16_t(px);
            ly1 = int16_t(py);
        } else {
            lx2 = int16_t(px);
            ly2 = int16_t(py);
            bool ok = false;
            long j = ValNumber(GetInput(3, "LIGHT START VALUE", ""), ok);
            if (!ok || j < 0 || j > 31) {
                ShowMessage("OOOPS!", "INVALID VALUE (0-31)");
            } else {
                long k = ValNumber(GetInput(3, "LIGHT TYPE", ""), ok);
                if (!ok || k < 0 || k > 255) {
                    ShowMessage("OOOPS!", "INVALID VALUE");
                } else {
                    HistBegin("LIGHT", HistLights);
                    DocAddLight(lx1, ly1, lx2, ly2, uint16_t(j), true, uint8_t(k));
                    LSourceA++;
                    HistEnd();
                }
            }
            lx1 = lx2 = ly1 = ly2 = -10;
        }
    }
    if (lx1 >= 0) {
        int16_t sx = int16_t(lx1 - MapX), sy = int16_t(ly1 - MapY);
        int16_t mx = int16_t(mousex), my = int16_t(mousey);
        Line(sx, sy, mx, sy, ColorWhite);
        Line(mx, sy, mx, my, ColorWhite);
        Line(sx, sy, sx, my, ColorWhite);
        Line(sx, my, mx, my, ColorWhite);
    }
}

// Mend: the controls file can bind codes past the key table; those are no key.
void ScrollKeys() {
    if (KeyHeld(Down)) MapY = int16_t(MapY + 4);
    if (KeyHeld(Up)) MapY = int16_t(MapY - 4);
    if (KeyHeld(Left)) MapX = int16_t(MapX - 4);
    if (KeyHeld(Right)) MapX = int16_t(MapX + 4);
}

void EditFrame() {
    ReadMouse();
    HistFrame();
    HistKeys();
    AutosaveFrame();
    ScrollKeys();
    ToolsScroll();
    map_calculate();

    if (ArtA > 43 && Art[43].data)
        AddIMAGE(int16_t(PlayerStartX * tilesize - MapX), int16_t(PlayerStartY * tilesize - MapY),
                 Art[43].data, false, false);
    GoThruAlienList();
    UpdateMap();
    ToolsOverlay();  // the block-type overlay (Ctrl+B) and the grid (Ctrl+G)
    CheckAlienList();

    int32_t cx = (int32_t(MapX) + mousex) >> tileshiftfactor;
    int32_t cy = (int32_t(MapY) + mousey) >> tileshiftfactor;
    ToolsMouse(cx, cy, PointerOverMap(), MenuNR != 3);
    if (MenuNR == 3)
        LightSteps();
    else
        MapSteps(cx, cy);
    ToolsDraw(cx, cy, PointerOverMap());
    if (MenuNR == 1) {
        putalien = false;
        DelAlien = false;
        ShowTextures();
    }
    if (MenuNR == 2) ShowMAPfilemenu();
    if (OBJActive && MenuNR == 4) ShowAliens();
    if (MousePTR) Sprite(int16_t(mousex), int16_t(mousey), MousePTR);
    if (OBJActive && (putalien || DelAlien) && AlienData)
        Sprite(int16_t(mousex), int16_t(mousey), AlienData);

    WText(1, 1, std::to_string(MapX >> tileshiftfactor), 1);
    WText(1, 8, std::to_string(MapY >> tileshiftfactor), 1);
    ShowStatusLine();  // a button's name while the pointer is over it
    ShowBitmap();

    if (key[F1Key]) {
        MenuNR = MenuNR == 1 ? 0 : 1;
        WaitKeyUp(F1Key);
    }
    if (key[F2Key]) {
        MenuNR = MenuNR == 2 ? 0 : 2;
        WaitKeyUp(F2Key);
    }
    if (key[F3Key] && OBJActive) {
        MenuNR = MenuNR == 4 ? 0 : 4;
        WaitKeyUp(F3Key);
    }
    if (key[DelKey]) {
        DelAlien = true;
        WaitKeyUp(DelKey);
    }
    if (!key[RKey]) {
        rOutsideTold = false;
    } else if (!OnMapCell(cx, cy)) {
        if (!rOutsideTold) _AddEvent("OUTSIDE THE MAP - START NOT MOVED");
        rOutsideTold = true;
    } else {
        HistBegin("START", HistStart, StartHeld);
        PlayerStartX = uint16_t(cx);
        PlayerStartY = uint16_t(cy);
    }
    // Ctrl+S, once per press.
    const bool ctrlS = key[CtrlKey] && key[SKey];
    if (ctrlS && !sWas) SaveMapNow();
    sWas = ctrlS;
    if (key[EscKey]) MenuNR = 0;
    ToolsKeys();

    if (LeftRelease) {
        LeftTime = 12;
        do {
            LeftTime--;
            Retrace();
        } while (leftpressed() && LeftTime != 0);
    }
    LeftRelease = false;

    // The window's close button asks like the menu's quit button.
    if (CloseRequested) {
        CloseRequested = false;
        if (Question("QUITING?", "ARE YOU SURE") && ConfirmDiscard()) QuitEdit = true;
        // Mend: the click that answered must not go on to paint the cell under it.
        WaitLeftUp();
    }
}

// Mend: SIGTERM, SIGHUP and SIGINT (a logout, a shutdown, Ctrl+C) end the editor at once,
// wherever it waits: unsaved edits go to the autosave (offered at the next start, as after
// a crash) and kado.cfg is written as at a quit; nothing asks. They used to open
// "QUITING?" and wait until the system killed the editor with the edits.

static void EndBySignal() {
    if (!editing) return;
    editing = false;
    if (MapChanged()) WriteAutosave();
    QuitEdit = true;
    WriteKadoCfg();
    SetTXTmode();
    Halt(0);
}

void KadoMain() {
    plat::setCloseHandler([] { CloseRequested = true; });
    KadoStartup();
    plat::setStopHandler([](int) { EndBySignal(); });
    struct Editing {
        Editing() { editing = true; }
        ~Editing() { editing = false; }  // also when an error report ends the loop
    };
    {
        Editing scope;
        do {
            EditFrame();
        } while (!QuitEdit);
    }
    WriteKadoCfg();
    RemoveAutosave();
    SetTXTmode();
    Halt(0);
}

TRV_END
