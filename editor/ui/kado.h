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

extern uint16_t MenuNR;  // MenuNone, MenuTiles, MenuFile, MenuLight, MenuObjects
extern bool QuitEdit;
extern uint16_t LeftScrn;
extern uint16_t TopTexture, CurTexture, MaxTexture;
extern uint16_t TopAlien, CurAlien, MaxAlien;
extern bool putalien, DelAlien;
extern uint8_t* AlienData;
extern ImageTyp Art[ArtCount];
extern uint16_t ArtA;
extern uint8_t* MousePTR;
extern uint16_t mousex, mousey;
extern bool Minit;
extern uint16_t Buttons;
extern bool LeftRelease;
extern uint16_t LeftTime;
extern int16_t lx1, ly1, lx2, ly2;
extern bool CloseRequested;  // the window's close button was pressed

// interface colours (5.2)
extern uint8_t ColorWhite, ColorMid, ColorMid2, ColorDark;
constexpr uint8_t colorWhiteV = 63, ColorMidV = 43, ColorMid2V = 23, colorDarkV = 35;

// ---- the main program (5.1) -------------------------------------------------------------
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

void CenterView();    // view on the player start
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

// ---- dialogs and drawing (5.2) ----------------------------------------------------------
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

// ---- map file menu and saving (5.3) -----------------------------------------------------
void ShowMAPfilemenu();
bool SaveMap(const std::string& filename);
// The unsaved-changes question: true when there is nothing to lose or the user agrees.
bool ConfirmDiscard();
void RemoveAllLights();
// ---- panels (5.4) -----------------------------------------------------------------------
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
