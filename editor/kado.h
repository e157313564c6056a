// The editor program, one source built as kado16 and kado32.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "torvane.h"

TRV_BEGIN

// ---- per-build constants --------------------------------------------------------------
constexpr int AlienCapacity = Kado16 ? 250 : 150;  // placed objects per map
constexpr int PanelTiles = Kado16 ? 12 : 6;        // tiles shown in the tile panel
constexpr int MaxObjectTypes = 50;
constexpr int ArtCount = 56;  // Art[0..55]

// ---- settings (kado.cfg) --------------------------------------------------------------
extern ShortString<255> KMapFile;  // the editor's MapFile (the engine has its own MapFile)
extern bool mapDFP;
extern ShortString<255> DFPFile;
extern ShortString<255> BlockFile;
extern bool blockDFP;
extern ShortString<255> ParaFile;
extern bool paraDFP;
extern ShortString<255> PalFile;
extern bool palDFP;
extern ShortString<255> ColorFile;
extern bool ColDFP;

// ---- editor state ---------------------------------------------------------------------
struct tAlien {
    int16_t X;
    int16_t Y;
    uint8_t number;
};

extern uint16_t MenuNR;  // 0 none, 1 tile panel, 2 map file menu, 3 light mode, 4 object panel
extern bool QuitEdit;
extern uint16_t LeftScrn;
extern uint16_t TopTexture, CurTexture, MaxTexture;
extern uint16_t TopAlien, CurAlien, MaxAlien;
extern bool OBJActive;
extern bool putalien, DelAlien;
extern uint8_t AlienAmount;
extern tAlien MapAlien[AlienCapacity + 1];  // 1..capacity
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

// object types (5.4)
extern ShortString<16> Names[MaxObjectTypes + 1];  // 1..50
extern uint8_t* alienS[MaxObjectTypes + 1];         // 1..50
extern uint8_t nrAlien;

// interface colours (5.2)
extern uint8_t ColorWhite, ColorMid, ColorMid2, ColorDark;
constexpr uint8_t colorWhiteV = 63, ColorMidV = 43, ColorMid2V = 23, colorDarkV = 35;

// Keeps the pending error message (a script's HALT_ERROR, reported when the program
// ends) across a step whose own failures are shown to the designer or ignored: only
// what that step left is dropped. An end of the program inside the step is left alone.
struct KeepPendingError {
    ShortString<80> pending = Halt_Error;
    int unwinding = std::uncaught_exceptions();
    KeepPendingError() = default;
    KeepPendingError(const KeepPendingError&) = delete;
    KeepPendingError& operator=(const KeepPendingError&) = delete;
    ~KeepPendingError() {
        if (std::uncaught_exceptions() == unwinding) Halt_Error = pending;
    }
};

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

void SetDefaultSettings();
void ReadKadoCfg();   // keeps the defaults when the file cannot be opened
void WriteKadoCfg();  // run-time error on failure
void CenterView();    // view on the player start
// Takes the resource names of the map just loaded as the settings.
void AdoptMapResources();

// Waits (pumping the platform) until the key is up.
void WaitKeyUp(uint8_t scancode);
void WaitLeftUp();

// Converts decimal text the way the DOS run time's Val does: ok is false unless the
// whole text is a number (leading blanks allowed); the value is then 0.
long ValNumber(const std::string& s, bool& ok);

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

// ---- dialogs and drawing (5.2) ----------------------------------------------------------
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

// ---- map file menu and saving (5.3) -----------------------------------------------------
void ShowMAPfilemenu();
bool SaveMap(const std::string& filename);
// Ctrl+S: the map saved under its name and title at once, nothing asked; a map that was
// never saved or loaded opens SAVE MAP instead.
void SaveMapNow();
// The map came from its file or went to it (loaded or saved under KMapFile).
extern bool MapHasFile;
// Writes base.map and base.dat (temporary names, then renamed). With backup, files
// already there are kept first as their names plus ".bak".
bool WriteMapFiles(const std::string& base, bool backup);
// The unsaved-changes question: true when there is nothing to lose or the user agrees.
bool ConfirmDiscard();
void LoadData(bool lib, const std::string& filename);
// The same from the object data file of that name (an autosave's).
void LoadDataFrom(bool lib, const std::string& name);
std::string MapBaseName(const std::string& filename);  // without its last "." and after
void RemoveAllLights();
// The map file bytes of the current map (layout of the map loader), and the .dat bytes.
std::string MapFileBytes();
std::string DatFileBytes();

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
uint8_t* AlienPicture(uint8_t number);

TRV_END
