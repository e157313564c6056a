// The editor program, one source built as kado16 and kado32.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "torvane.h"
#include "editor/model/document.h"
#include "editor/model/mapfiles.h"
#include "editor/names.h"
#include "editor/ui/presses.h"
#include "editor/ui/responders.h"

TRV_BEGIN

// ---- per-build constants of the interface -----------------------------------------------
constexpr int PanelTiles = Kado16 ? 12 : 6;  // tiles shown in the tile panel
constexpr int ArtCount = 56;                 // Art[0..55]

// ---- editor state ---------------------------------------------------------------------
// The tools' own state (tools.cpp): the left button's drag, the pan, the stamp, the
// switches. The overview keeps none between openings.
struct ToolState {
    enum class Drag { None, Stroke, Rect, Fill };
    struct Brush {
        int w = 0, h = 0;  // 0: the single tile CurTexture
        std::vector<uint8_t> tile, block;
        // The random brush (w 0): each painted cell gets one of these, a tile as often as
        // it is in the list; empty: CurTexture.
        std::vector<uint8_t> random;
    };
    Drag leftDrag = Drag::None;
    Presses inputs;  // the buttons as the tools last saw them
    bool panning = false;
    int panX = 0, panY = 0;
    bool panAnchor = false;  // a box or the overview was open: the pan starts afresh
    bool selecting = false;
    bool lastValid = false;
    int32_t lastCx = 0, lastCy = 0;
    int32_t rx1 = 0, ry1 = 0, rx2 = 0, ry2 = 0;  // the rectangle being drawn
    int32_t sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;  // the stamp being chosen
    Brush brush;
    // A button that cancelled a rectangle or a stamp being taken (or was held through the
    // cancel) does nothing more until it is let go.
    bool leftSpent = false, rightSpent = false;
    Presses panelInputs;  // the left button as the tile panel's clicks last saw it
    bool GridShown = false;
    bool BlockOverlayShown = true;
    std::string lastStatus = ProgramTitle;  // the status line's last text
    std::vector<uint8_t> backdrop;          // the sky and layer behind a stamp
};

// The interface's state, one value: its initialisers are the values at start-up, and
// ResetEditor puts them back. Each member keeps its old name as a global reference.
struct UiState {
    uint16_t MenuNR = MenuNone;  // MenuNone, MenuTiles, MenuFile, MenuLight, MenuObjects
    bool QuitEdit = false;
    uint16_t LeftScrn = 0;  // the first column of the open panel
    uint16_t TopTexture = 0, CurTexture = 1, MaxTexture = PanelTiles - 1;
    uint16_t TopAlien = 1, CurAlien = 1, MaxAlien = 0;
    bool putalien = false, DelAlien = false;
    uint8_t* AlienData = nullptr;  // the picture of the object type being placed
    ImageTyp Art[ArtCount] = {};   // art.xas
    uint16_t ArtA = 0;
    uint8_t* MousePTR = nullptr;
    uint16_t mousex = 0, mousey = 0;
    bool Minit = false;
    uint16_t Buttons = 0;
    bool LeftRelease = false;
    uint16_t LeftTime = 0;
    int16_t lx1 = -10, ly1 = -10, lx2 = -10, ly2 = -10;  // the light being drawn
    bool CloseRequested = false;  // the window's close button was pressed
    int digitHeld = -1;  // the digit of the block-type stroke under way, -1: none
    int32_t digitX = 0, digitY = 0;  // its cell at the last frame
    bool rOutsideTold = false;  // R held past the map's end has been told
    bool editing = false;       // the edit loop runs (not yet, or no longer: ending anyway)
    ToolState Tools;
    ResponderChain responders;  // where the loop's inputs are found and offered
    // interface colours, the greys of the palette
    uint8_t ColorWhite = DefaultColorWhite, ColorMid = DefaultColorMid, ColorMid2 = DefaultColorMid2,
            ColorDark = DefaultColorDark;
};
extern UiState Ui;

inline uint16_t& MenuNR = Ui.MenuNR;
inline bool& QuitEdit = Ui.QuitEdit;
inline uint16_t& LeftScrn = Ui.LeftScrn;
inline uint16_t& TopTexture = Ui.TopTexture;
inline uint16_t& CurTexture = Ui.CurTexture;
inline uint16_t& MaxTexture = Ui.MaxTexture;
inline uint16_t& TopAlien = Ui.TopAlien;
inline uint16_t& CurAlien = Ui.CurAlien;
inline uint16_t& MaxAlien = Ui.MaxAlien;
inline bool& putalien = Ui.putalien;
inline bool& DelAlien = Ui.DelAlien;
inline uint8_t*& AlienData = Ui.AlienData;
inline ImageTyp (&Art)[ArtCount] = Ui.Art;
inline uint16_t& ArtA = Ui.ArtA;
inline uint8_t*& MousePTR = Ui.MousePTR;
inline uint16_t& mousex = Ui.mousex;
inline uint16_t& mousey = Ui.mousey;
inline bool& Minit = Ui.Minit;
inline uint16_t& Buttons = Ui.Buttons;
inline bool& LeftRelease = Ui.LeftRelease;
inline uint16_t& LeftTime = Ui.LeftTime;
inline int16_t& lx1 = Ui.lx1;
inline int16_t& ly1 = Ui.ly1;
inline int16_t& lx2 = Ui.lx2;
inline int16_t& ly2 = Ui.ly2;
inline bool& CloseRequested = Ui.CloseRequested;
inline uint8_t& ColorWhite = Ui.ColorWhite;
inline uint8_t& ColorMid = Ui.ColorMid;
inline uint8_t& ColorMid2 = Ui.ColorMid2;
inline uint8_t& ColorDark = Ui.ColorDark;
constexpr uint8_t colorWhiteV = 63, ColorMidV = 43, ColorMid2V = 23, colorDarkV = 35;

// ---- the main program -------------------------------------------------------------------
// Runs after StartTorvane and ends through Halt.
void KadoMain();
// The start-up steps after the engine's own (library, art, settings, graphics, map).
void KadoStartup();
// One pass of the edit loop (one frame).
void EditFrame();
// The map view follows the held movement keys, four pixels a frame.
void ScrollKeys();
// Puts every editor global back to its initial value (for tests).
void ResetEditor();

void ResetMouse();
uint16_t getmousex();
uint16_t getmousey();
bool leftpressed();
bool rightpressed();
void ReadMouse();  // mousex/mousey from the driver, clamped to 318 and 200

void CenterView();  // view on the player start
// Waits (pumping the platform) until the key is up: the responder chain's wait, so a press
// after it is new to the chain.
void WaitKeyUp(uint8_t scancode);
void WaitLeftUp();
// Offers the inputs, read as one look, to the edit loop's responders in order: the open
// panel, the tools, the map and the loop's own keys.
void OfferInput(std::initializer_list<ResponderChain::Input> inputs);

// Converts decimal text the way the DOS run time's Val does: ok is false unless the
// whole text is a number (leading blanks allowed); the value is then 0.
long ValNumber(const std::string& s, bool& ok);

// Undo and redo as the designer asks for them: the event line tells the result. False when
// there was nothing to undo or redo, or it failed.
bool HistUndo();
bool HistRedo();
// Ctrl+Z and Ctrl+Y, once per press.
void HistKeys();

// After the current map was opened (or not found): when its autosave is there and not
// older than the map, asks "AUTOSAVE FOUND" / "RESTORE IT?". YES loads the autosave as
// unsaved edits of this map (true); NO keeps it under a name of its own. Then each kept
// autosave of the map is asked about the same way, the newest first.
bool OfferAutosave();
// Puts the editor's handler into the exit chain (after InitVGAmode's NewExit): an error
// report writes the autosave first.
void InstallAutosaveExit();

// ---- dialogs and drawing ----------------------------------------------------------------
void FPutPixel(uint16_t x, uint16_t y, uint8_t colour);
void Line(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2, uint8_t CurrentColour);
// Runs clip to the screen: a run that leaves it draws only its part on the screen.
void VLine(int y1, int y2, int x, uint8_t color);
void HLine(int x1, int x2, int y1, uint8_t color);
void CENTER(int x1, int x2, int y, const std::string& txt);
void GetNearestColors();
// A text dialog: at most size characters (refused past it as they are typed). Esc gives
// "", and then cancelled (when given) is true; Return with nothing typed leaves it false.
std::string GetInput(uint8_t size, const std::string& title, const std::string& def, bool* cancelled = nullptr);
void ShowMessage(const std::string& title, const std::string& zin);
bool Question(const std::string& title, const std::string& zin);
void PopAbout();
void ShowSystemInfo();
// Draws Art[i] opaque at (x, y) when the art has that picture.
void DrawArt(int i, int x, int y);
// Picks the DAC entry nearest to the grey (v, v, v); the lowest index wins a tie.
uint8_t NearestGrey(uint8_t v);

// ---- map file menu and saving -----------------------------------------------------------
void ShowMAPfilemenu();
bool SaveMap(const std::string& filename);
// Ctrl+S: the map saved under its name and title at once, nothing asked; a map that was
// never saved or loaded opens SAVE MAP instead.
void SaveMapNow();
// The unsaved-changes question: true when there is nothing to lose or the user agrees.
bool ConfirmDiscard();
void RemoveAllLights();

// ---- panels -----------------------------------------------------------------------------
void Init_Aliens();
void ShowTextures();
void ShowAliens();
void ShowBlockTypes();
void GoThruAlienList();
void CheckAlienList();
bool seefile(const std::string& name);
// Reads one OBJECTS.TXT list from text (used by Init_Aliens and the fuzz target).
void LoadObjectList(const std::string& text);
// The picture of a placed object's type, or nullptr when the type has none.
uint8_t* ObjectPicture(uint8_t number);

TRV_END
