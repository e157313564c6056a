// The editor program: start-up, settings file, mouse, and the edit loop.
#include "editor/ui/kado.h"

#include "editor/model/autosave.h"
#include "editor/model/edit.h"
#include "editor/model/writer.h"
#include "editor/ui/presses.h"
#include "editor/ui/terrain.h"
#include "editor/ui/tools.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

TRV_BEGIN

// ---- editor state -----------------------------------------------------------------------
UiState Ui;

static void ResetAutosaveExit();

void ResetEditor() {
    for (auto& a : Art) FreeImageBlock(a.data);
    ResetWriter();
    Ui = UiState{};
    ResetMapFiles();
    ResetAutosaveExit();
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
    if (mousex > ScreenRight - 1) mousex = ScreenRight - 1;
    if (mousey > ScreenH) mousey = ScreenH;
}

void WaitKeyUp(uint8_t scancode) { Ui.responders.WaitRelease(scancode); }
void WaitLeftUp() { Ui.responders.WaitRelease(Presses::LeftButton); }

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

void CenterView() {
    MapX = int16_t(PlayerStartX * tilesize - ScreenCentreX);
    MapY = int16_t(PlayerStartY * tilesize - ScreenCentreY);
    map_calculate();
}

// ---- undo and redo ----------------------------------------------------------------------------

static bool Told(const HistResult& r) {
    _AddEvent(r.text);
    return r.ok;
}
bool HistUndo() { return Told(HistUndoStep()); }
bool HistRedo() { return Told(HistRedoStep()); }

void HistKeys() {
    bool ctrl = key[CtrlKey];
    OfferInput({{CtrlZChord, ctrl && key[ZKey]}, {CtrlYChord, ctrl && key[YKey]}});
}

// ---- the autosave's side in the interface ---------------------------------------------------

static ExitProcType oldKadoExit = nullptr;

// Any error report (a halt with a message, a run-time error) writes the unsaved changes
// before the report; a quit the designer confirmed does not.
static void KadoExit() {
    ExitProc = oldKadoExit;
    bool error = ErrorAddr != nullptr || !Halt_Error.empty();
    try {
        WriteFinish(true);  // a save under way ends first, and may leave nothing unsaved
        if (error && !QuitEdit && MapChanged()) WriteAutosave();
    } catch (...) {
        // nothing may stop the report and the rest of the chain
    }
}

static void ResetAutosaveExit() { oldKadoExit = nullptr; }

void InstallAutosaveExit() {
    if (ExitProc == &KadoExit) return;
    oldKadoExit = ExitProc;
    ExitProc = &KadoExit;
}

static bool AskRestore() {
    bool yes = Question("AUTOSAVE FOUND", "RESTORE IT?");
    WaitLeftUp();  // the click that answered must not go on to paint the cell under it
    return yes;
}

static bool Restored(bool ok) {
    if (!ok) ShowMessage("OOOPS!", "ERROR LOADING MAP FILE...");
    return ok;
}

static std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Mend: a declined autosave is kept under a name of its own (told on the event line) and
// asked about again, after the current one, at every later "AUTOSAVE FOUND".
bool OfferAutosave() {
    std::string declined;
    if (AutosaveFound()) {
        if (AskRestore()) return Restored(RestoreAutosave());
        declined = KeepDeclinedAutosave();
        _AddEvent(declined.empty() ? "AUTOSAVE KEPT - NO AUTOSAVE" : "AUTOSAVE KEPT AS " + Upper(declined));
    }
    for (const KeptAutosave& k : KeptAutosaves()) {
        if (k.map == declined) continue;  // asked just now
        _AddEvent("KEPT AUTOSAVE " + Upper(k.map));
        if (AskRestore()) return Restored(RestoreAutosaveFrom(k.map, k.dat));
    }
    return false;
}

// ---- start-up -------------------------------------------------------------------------------

// Mend: a start-up map that cannot be loaded is told on an event line, not dropped in
// silence ("NEW MAP - JOB NOT FOUND"). A project that has never had a map (no kado.cfg,
// or the default name and no such map) stays quiet.
static void TellNewMap(const std::string& why) {
    std::string name = KMapFile.str();
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    bool missing = why.rfind("Couldn't spawn map ", 0) == 0;
    if (missing && (!KadoCfgWasRead() || name == DefaultMap.name)) return;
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
    MousePTR = Art[ArtPointer].data;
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
    MenuNR = MenuNone;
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
static bool CellInStore(int32_t cx, int32_t cy) { return edit::InStore(cx, cy); }

static bool PointerOverMap() {
    return (MenuNR == MenuNone || int(mousex) < int(LeftScrn) - 1) && !TerrainRowAt(mousex, mousey);
}

static const uint8_t digitKeys[10] = {key_0, key_1, key_2, key_3, key_4, key_5, key_6, key_7, key_8, key_9};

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
        Ui.digitHeld = -1;  // the stroke goes on where the pointer comes back
        return;
    }
    HistBegin("BLOCK", HistCells, DigitHeld);
    auto set = [n](int32_t x, int32_t y) {
        if (CellPaintable(x, y)) edit::SetCell(x, y, mapBitFlag, uint8_t(n));
    };
    if (Ui.digitHeld == n) ForLine(Ui.digitX, Ui.digitY, cx, cy, set);
    set(cx, cy);
    Ui.digitHeld = n;
    Ui.digitX = cx;
    Ui.digitY = cy;
}

// Mend: the player start and placed objects belong on the map's own cells; past the end
// of a map narrower or lower than the screen they were taken as they came (only
// `trvtool check` noticed). They are refused there, once per press, on the event line.
static bool OnMapCell(int32_t cx, int32_t cy) { return cx >= 0 && cy >= 0 && cx < MapWidth && cy < MapHeight; }

// The cell under the pointer while the map's keys are offered, and whether a digit was down.
static struct {
    int32_t cx = 0, cy = 0;
    bool over = false, digit = false;
} mapAt;

// The map's keys, as long as they are down: ` asks for the block type of the cell under
// the pointer, a digit sets it in a stroke.
static bool MapKeys(const InputEvent& e) {
    if (!e.Down()) return false;
    if (e.input == GraveKey) {
        if (!mapAt.over) return false;
        std::string zin = GetInput(3, "BLOCKTYPE", "");
        bool ok = false;
        long n = ValNumber(zin, ok);
        if (ok && CellInStore(mapAt.cx, mapAt.cy)) {
            HistBegin("BLOCK", HistCells);
            edit::SetCell(mapAt.cx, mapAt.cy, mapBitFlag, uint8_t(n));
            HistEnd();
        }
        return true;
    }
    for (int n = 0; n < 10; n++)
        if (e.input == digitKeys[n]) {
            mapAt.digit = true;
            DigitStroke(n, mapAt.cx, mapAt.cy, mapAt.over);
            return true;
        }
    return false;
}

static void MapSteps(int32_t cx, int32_t cy) {
    bool over = PointerOverMap();
    // Painting (strokes, rectangles, fill, stamps) is ToolsMouse's.
    if (leftpressed()) {
        if (putalien) {
            const int32_t px = int32_t(MapX) + mousex, py = int32_t(MapY) + mousey;
            if (!OnMapCell(px >> tileshiftfactor, py >> tileshiftfactor))
                _AddEvent("OUTSIDE THE MAP - OBJECT NOT PLACED");
            else if (!edit::PlaceObject(int16_t(px), int16_t(py), uint8_t(CurAlien)))
                ShowMessage("INFORMATION", "TOO MANY ALIENS");
            LeftRelease = true;
        }
    }
    mapAt = {cx, cy, over, false};
    OfferInput({{GraveKey, key[GraveKey]}});  // its own look: the box lets the frames go on
    auto at = [](uint8_t k) { return ResponderChain::Input{k, key[k]}; };
    OfferInput({at(key_0), at(key_1), at(key_2), at(key_3), at(key_4), at(key_5), at(key_6), at(key_7),
                at(key_8), at(key_9)});
    if (!mapAt.digit) Ui.digitHeld = -1;
    if (rightpressed()) {
        putalien = false;
        if (over && CellInStore(cx, cy) && !ToolsHoldRight() && !TerrainActive())  // the terrain's erasing
            CurTexture = MapPos(int16_t(cx), int16_t(cy), mapF_Frame);
    }
}

static void LightSteps() {
    WText(160, 192, "LIGHT", 1);
    int32_t px = int32_t(MapX) + mousex, py = int32_t(MapY) + mousey;
    if (rightpressed()) {
        // Mend: the lights as placed are searched, so a flash light the preview has
        // ended can still be removed where it was drawn.
        edit::RemoveLightAt(px, py);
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
                    edit::AddLight(lx1, ly1, lx2, ly2, uint16_t(j), true, uint8_t(k));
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

// ---- the responders of the edit loop ----------------------------------------------------------

// The panels' keys: F1, F2 and F3 open and close theirs, and hold the frames until let go;
// Esc closes the panel and goes on to the tools. As long as the key is down, not only on
// its press.
static bool PanelKeys(const InputEvent& e) {
    if (!e.Down()) return false;
    uint16_t menu = MenuNone;
    switch (e.input) {
    case F1Key: menu = MenuTiles; break;
    case F2Key: menu = MenuFile; break;
    case F3Key:
        if (!OBJActive) return false;
        menu = MenuObjects;
        break;
    case EscKey: MenuNR = MenuNone; return false;
    default: return false;
    }
    MenuNR = MenuNR == menu ? MenuNone : menu;
    Ui.responders.WaitRelease(e.input);
    return true;
}

// The loop's keys: Del (the objects' delete mode, held until let go), and on their press
// Ctrl+S, Ctrl+Z and Ctrl+Y.
static bool LoopKeys(const InputEvent& e) {
    if (e.input == DelKey && e.Down()) {
        DelAlien = true;
        Ui.responders.WaitRelease(DelKey);
        return true;
    }
    if (e.kind != InputEvent::Press) return false;
    switch (e.input) {
    case CtrlSChord: SaveMapNow(); return true;
    case CtrlZChord: HistUndo(); return true;
    case CtrlYChord: HistRedo(); return true;
    }
    return false;
}

void OfferInput(std::initializer_list<ResponderChain::Input> inputs) {
    Ui.responders.Offer(inputs, {PanelKeys, ToolsRespond, MapKeys, LoopKeys});
}

// After a box: the click that closed it goes on to nothing while the button stays down.
static void SettleLeft() {
    LeftTime = 12;
    do {
        LeftTime--;
        Retrace();
    } while (leftpressed() && LeftTime != 0);
}

void EditFrame() {
    TerrainFrame();  // the terrain file of the tile set, read again when that changes; its box comes first
    // A save under way: its snapshot, or its result. A frame that showed the result's box
    // ends there, so the click that closed the box reaches no button or cell.
    if (WritePoll()) {
        WaitLeftUp();
        SettleLeft();
        return;
    }
    ReadMouse();
    HistFrame();
    HistKeys();
    AutosaveFrame();
    ScrollKeys();
    ToolsScroll();
    map_calculate();

    if (ArtA > ArtPlayerStart && Art[ArtPlayerStart].data)
        AddIMAGE(int16_t(PlayerStartX * tilesize - MapX), int16_t(PlayerStartY * tilesize - MapY),
                 Art[ArtPlayerStart].data, false, false);
    GoThruAlienList();
    UpdateMap();
    ToolsOverlay();  // the block-type overlay (Ctrl+B) and the grid (Ctrl+G)
    CheckAlienList();

    int32_t cx = (int32_t(MapX) + mousex) >> tileshiftfactor;
    int32_t cy = (int32_t(MapY) + mousey) >> tileshiftfactor;
    ToolsMouse(cx, cy, PointerOverMap(), MenuNR != MenuLight);
    if (MenuNR == MenuLight)
        LightSteps();
    else
        MapSteps(cx, cy);
    ToolsDraw(cx, cy, PointerOverMap());
    if (MenuNR == MenuTiles) {
        putalien = false;
        DelAlien = false;
        ShowTextures();
    }
    if (MenuNR == MenuFile) ShowMAPfilemenu();
    if (OBJActive && MenuNR == MenuObjects) ShowAliens();
    if (MousePTR) Sprite(int16_t(mousex), int16_t(mousey), MousePTR);
    if (OBJActive && (putalien || DelAlien) && AlienData)
        Sprite(int16_t(mousex), int16_t(mousey), AlienData);

    WText(1, 1, std::to_string(MapX >> tileshiftfactor), 1);
    WText(1, 8, std::to_string(MapY >> tileshiftfactor), 1);
    ShowStatusLine();  // a button's name while the pointer is over it
    ShowBitmap();

    // One look each: a key's wait for release lets the frames (and the next key) go on.
    OfferInput({{F1Key, key[F1Key]}});
    OfferInput({{F2Key, key[F2Key]}});
    OfferInput({{F3Key, key[F3Key]}});
    OfferInput({{DelKey, key[DelKey]}});
    if (!key[RKey]) {
        Ui.rOutsideTold = false;
    } else if (!OnMapCell(cx, cy)) {
        if (!Ui.rOutsideTold) _AddEvent("OUTSIDE THE MAP - START NOT MOVED");
        Ui.rOutsideTold = true;
    } else {
        HistBegin("START", HistStart, StartHeld);
        edit::SetStart(uint16_t(cx), uint16_t(cy));
    }
    OfferInput({{CtrlSChord, key[CtrlKey] && key[SKey]}});
    OfferInput({{EscKey, key[EscKey]},
                {GKey, key[GKey]},
                {BKey, key[BKey]},
                {XKey, key[XKey]},
                {YKey, key[YKey]},
                {PlainTChord, key[TKey] && !CtrlHeld()},
                {TabKey, key[TabKey]}});

    if (LeftRelease) SettleLeft();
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
    if (!Ui.editing) return;
    Ui.editing = false;
    try {
        WriteFinish(true);  // a save under way ends first, and may leave nothing unsaved
    } catch (...) {
        // it failed: the autosave below keeps the edits
    }
    if (MapChanged()) WriteAutosave();
    QuitEdit = true;
    WriteKadoCfg();
    SetTXTmode();
    Halt(0);
}

void KadoMain() {
    plat::setCloseHandler([] { CloseRequested = true; });
    KadoStartup();
    // In the window the map's files are written while the frames go on; headless and
    // from an input script at once, so those runs stay exact.
    const plat::Options& o = plat::options();
    WriteInBackground = !o.headless && o.inputScript.empty() && o.recordScript.empty();
    plat::setStopHandler([](int) { EndBySignal(); });
    struct Editing {
        Editing() { Ui.editing = true; }
        ~Editing() { Ui.editing = false; }  // also when an error report ends the loop
    };
    {
        Editing scope;
        do {
            EditFrame();
        } while (!QuitEdit);
    }
    WriteFinish(true);  // the quit asked ConfirmDiscard, which waited already
    WriteKadoCfg();
    RemoveAutosave();
    SetTXTmode();
    Halt(0);
}

TRV_END
