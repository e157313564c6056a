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

TRV_BEGIN

// ---- per-build constants of the interface -----------------------------------------------
constexpr int PanelTiles = Kado16 ? 12 : 6;  // tiles shown in the tile panel
constexpr int ArtCount = 56;                 // Art[0..55]

// ---- editor state ---------------------------------------------------------------------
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
// Waits (pumping the platform) until the key is up.
void WaitKeyUp(uint8_t scancode);
void WaitLeftUp();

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
// unsaved edits of this map (true); NO leaves it on disk.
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
std::string GetInput(uint8_t size, const std::string& title, const std::string& def);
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
