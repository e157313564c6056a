// The stand-in for DOS, the BIOS and the PC hardware.
//
// The engine owns the 320x200 indexed picture, the 6-bit DAC levels and the PC scan
// codes; this layer only stores, translates and shows. Two backends implement it: SDL2
// (a real window) and headless (no window, virtual clock). The engine never includes SDL.
// Nothing here depends on the tile size, so the layer is built once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/filelock.h"

namespace plat {

// ---- program start and end ------------------------------------------------------

struct Options {
    bool headless = false;
    std::string inputScript;   // --input FILE
    std::string recordScript;  // --record FILE
    int scale = 0;             // --scale N (0: choose from the desktop)
    bool noAspect = false;     // --no-aspect
    bool fullscreen = false;   // --fullscreen
};

// Parses the platform options (those starting with "--"); every other argument is a
// program parameter (see params()). Handles --help and --version itself (usageText may
// name the program with %s), reads and checks the whole input script, opens the window
// unless --headless. Returns false when the program must end at once; exitCode then
// holds 0 (help, version), 1 (no window could be opened) or 2 (unusable options or
// input script); the message is on standard error.
bool startup(int argc, char** argv, const char* programName, const char* usageText,
             int& exitCode);
// Ends the backend: closes the window, prints the final text screen to standard output
// (code page 437 as UTF-8, trailing blank rows and columns dropped, ANSI colours only
// when standard output is a terminal). Safe to call more than once.
void shutdown();
const Options& options();
// Program parameters (not the "--" options), as ParamStr(1..ParamCount) of the DOS run time.
const std::vector<std::string>& params();
std::string programPath();  // argv[0]

// Ends the program through the engine's exit path. The engine installs a hook that
// unwinds to the program's entry point (see engine/core/system.h); the platform calls
// it when an input script is used up (code 0) or a headless run stalls (code 3), and
// for a close request without a close handler (code 0). Without a hook it shuts down
// and exits. The stall guard is armed only by startup(): engine tests that never call
// it can idle as long as they like.
void setHaltHook(void (*hook)(int exitCode));

// ---- time -----------------------------------------------------------------------

// Called once per frame tick (70 per second), like the engine's timer interrupt.
// nullptr removes the handler (the timer is back at the BIOS rate).
void setTimerHandler(void (*handler)());
// The body of every wait loop, and always exactly one tick: pumps window events,
// delivers the input due at the new tick (keyboard bytes, mouse, close requests), then
// runs the timer handler once. Windowed: sleeps until the tick is due (never spins); a
// program that has fallen behind gets its ticks at once, at most 7 (the rest of the lag
// is dropped). Headless: advances the virtual clock at once.
void idle();
// Waits for the start of the next vertical retrace (the display's frame). Used when
// the engine's frame timer is not installed. Equivalent to waiting for the next tick.
void waitVRetrace();
// The BIOS tick count since midnight (0040h:006Ch): 18.2 ticks per second. Headless it
// follows the virtual clock from noon (786520, never 0); windowed, the real time of day.
uint32_t biosTicks();
// Frame ticks since the program started (virtual in headless mode).
uint64_t ticks();
// The DOS run time's Delay: lets ceil(ms * 70 / 1000) ticks pass (idle() each).
void delayMs(unsigned ms);
void sound(unsigned hz);  // PC speaker tone, a square wave (none in headless mode)
void noSound();

// ---- video ----------------------------------------------------------------------

enum class VideoMode { Text, Mode13h, Planar360x480 };
void setVideoMode(VideoMode m);  // clears the mode's video memory, as the BIOS does
VideoMode videoMode();
// Mode 13h video memory at A000h: 64000 bytes, row y at 320*y.
uint8_t* vram();
// The engine calls this after copying a frame to video memory (ShowBitmap); counts
// frames for input scripts ("frames N") and lets the window present at once.
void frameShown();
// 360x480 planar mode: four planes of 90*480 bytes; a byte written at offset o goes
// to every plane selected by the map mask. Pixel (x, y) is plane x%4, offset y*90+x/4.
void setMapMask(uint8_t mask);
void planarWrite(uint32_t offset, uint8_t value);
// Pixels 0..n-1 of row y of the 360x480 picture (n at most 360), as planarWrite does
// with each pixel's plane selected in turn; the map mask is then that of pixel n-1.
void planarWriteRow(int y, const uint8_t* px, int n);
uint8_t planarPixel(int x, int y);

// The DAC: 256 entries of three 6-bit levels (0..63).
void dacWrite(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
void dacRead(uint8_t index, uint8_t& r, uint8_t& g, uint8_t& b);

// Writes what the display shows now as an indexed PNG: 320x200 in mode 13h, 360x480 in
// the picture mode (pixel values are palette indices, PLTE the DAC with each level v as
// (v << 2) | (v >> 4)); in text mode the 80x25 screen drawn with the built-in 8x16 font,
// 640x400, pixel values the 16 text colours with the standard text palette. Returns
// false with a message on standard error on failure.
bool snap(const std::string& pngPath);

// ---- text screen (B800h) and console services -----------------------------------

// 80x25 cells, cell (x, y) (from 1) at index (y-1)*80 + x-1: low byte character (code
// page 437), high byte attribute (background*16 + foreground).
uint16_t* textMemory();
void textWindow(int x1, int y1, int x2, int y2);  // columns and rows from 1, inclusive
void textColor(uint8_t fg);
void textBackground(uint8_t bg);
void clrScr();                       // clears the window with the current colours
void gotoXY(int x, int y);           // relative to the window
void writeText(const std::string&);  // at the cursor, scrolling inside the window
void writeLine(const std::string&);  // writeText + line end
int whereX();      // cursor column, relative to the window
int whereY();      // cursor row, relative to the window
uint8_t textAttr();  // the current colours (background*16 + foreground)
// The text screen as it would be printed at the end (UTF-8, no colours), for tests.
std::string textScreenUtf8();
// Code page 437 and UTF-8: characters without a code page 437 form become '?'.
std::string cp437ToUtf8(const std::string& cp437);
std::string utf8ToCp437(const std::string& utf8);

// ---- keyboard -------------------------------------------------------------------

// The engine's keyboard "interrupt": receives every PC set-1 byte (make codes, break
// codes with bit 7, E0 prefixes) one at a time. nullptr: bytes are dropped. A key held
// in the window repeats its make code, as a PC keyboard's typematic does. F11 and the
// Enter of Alt+Enter switch full screen and are not delivered.
void setKeyboardHandler(void (*handler)(uint8_t scanByte));

// ---- mouse (INT 33h) --------------------------------------------------------------

// Function 0: true when a mouse answers; buttons gets the button count (2).
bool mouseReset(uint16_t& buttons);
// Function 3: position in 320x200 screen pixels (clamped to 0..319, 0..199), buttons
// bit 0 left, bit 1 right, bit 2 middle (as a three-button driver reports it).
void mouseState(uint16_t& x, uint16_t& y, uint16_t& buttons);
// Notches of the wheel turned since the last call, positive away from the user (as SDL
// counts them); the count starts again from 0.
int mouseWheel();

// ---- joystick (game port 201h) ------------------------------------------------------

// One measurement of the game port: true with axis counts (growing with the stick
// position, about 0..1000, centre near 500) and the four buttons (bit n set while
// button n+1 is held) when a joystick answers; false (time-out) when none does.
bool joystickSample(uint16_t& x, uint16_t& y, uint8_t& buttons);

// ---- window ---------------------------------------------------------------------

// Called (from idle) when the user asks the window to close. nullptr: the platform
// calls the halt hook with code 0.
void setCloseHandler(std::function<void()> handler);

// ---- stop requests (SIGTERM, SIGHUP, SIGINT) ---------------------------------------

// startup() catches the signals of a logout, a shutdown, `kill` and Ctrl+C in the
// terminal; the signal handler only notes which one came. The next idle() hands it on,
// once: to the stop handler (a program that has something to save does it there and
// ends itself; nothing may wait for an answer), or without one it ends the program
// through the halt hook with code 0. reset() puts the signals back to their defaults.
void setStopHandler(std::function<void(int signal)> handler);
// The signal caught since startup() (SIGTERM, SIGHUP or SIGINT), 0 while none has come:
// for a loop that wants to notice it before its next idle().
int stopSignal();

// ---- DOS memory (functions 48h, 49h) ------------------------------------------------

// Allocates paragraphs*16 bytes, zero-filled, from a budget of 128 MiB (a 64 MiB map
// store and everything else); nullptr and error code 8 when the request cannot be met.
// dosFree answers 9 for a pointer that is no block. largestFree reports the largest
// block that could be had, in paragraphs, at most FFFFh as DOS's 16-bit register can.
void* dosAlloc(uint32_t paragraphs, uint16_t& error);
uint16_t dosFree(void* block);
uint32_t dosLargestFree();
// The paragraphs left in the budget, without DOS's 16-bit cap.
uint32_t freeParagraphs();

// ---- files, as on DOS ------------------------------------------------------------

// Every file the programs open goes through here. "\" is a path separator; a name that
// does not exist as written matches the file of that directory whose name equals it
// ignoring case. For creating, an existing file matching ignoring case is replaced
// under its own name. Returns the path to use with the host's file functions.
std::string resolveForRead(const std::string& dosName);
std::string resolveForWrite(const std::string& dosName);
bool fileExists(const std::string& dosName);
// True when anything at all stands under the name: a file, a directory, a FIFO, a
// symbolic link (also one that leads nowhere).
bool nameTaken(const std::string& dosName);
// True when the last part of a DOS name (after the last "\" or "/") names a file: it is
// not empty, "." or "..".
bool namesAFile(const std::string& dosName);
// Modification date of a file: false when it does not exist.
bool fileDate(const std::string& dosName, int& day, int& month, int& year);

// ---- reading only files, saving so that a crash cannot half-save (saving.cpp) -----------

// Opens a host path for reading when it is a regular file: a descriptor, or -1 with errno
// (EISDIR for a directory; ENOENT for a FIFO, device or socket, which never blocks the
// caller: they are refused like a missing file).
int openForReading(const std::string& hostPath);
// "" when nothing is there, else "file", "directory", "FIFO", "device", "socket" ...
std::string fileKind(const std::string& hostPath);

// The one way every save writes (host paths): a temporary file beside the target
// (saveTempName), fsync'd, renamed over the target, then the directory fsync'd. False
// with a message on any failure; the old file then stays and no temporary file is left.
// A target that is a directory, FIFO or device, or a path whose last part is empty, "."
// or "..", is refused before anything is written.
bool saveFile(const std::string& hostPath, const std::string& bytes, std::string& err);
struct SaveChange {
    std::string path;  // host path; all in the journal's directory
    std::string bytes;
    bool remove = false;  // takes the file away instead (when it is there)
};
// Several files as one unit: every target is checked, every temporary file written and
// fsync'd, then the journal (saveJournalName of the main file) is written and fsync'd,
// the changes made in order, and the journal removed. beforeCommit runs once the files
// are complete; false from it ends the save like a failure. A failure before the journal
// is on the disk leaves every old file; after it, the save is finished through the journal
// (at once, or by recoverSaves at the next start) and never left half done.
bool saveTogether(const std::string& journalPath, const std::vector<SaveChange>& changes, std::string& err,
                  const std::function<bool()>& beforeCommit = {});
// Every save of a file or a pair holds the lock beside its main file (saveLockName) from
// its first look at the old files to its end, so one program at a time writes them; a
// second waits a little (setSaveLockWait) and then fails. A symbolic link is followed:
// the save writes the file it names, with its temporaries and journal beside that file.
// The files of one journal are those of the main file's pair: their names begin with its
// name up to the first dot (GAME.map: GAME.dat, GAME.map.bak, GAME-tiles.tsx), and only
// backups (".bak") are taken away.
//
// Finishes the save a journal records (its temporary files are complete) or, for a
// journal cut off while written, removes its temporary files; then removes the journal.
// True when nothing is left to do. A journal whose writer still holds the lock, or that
// names a file outside its pair, or a directory or FIFO in the way, is left as it is, with
// the reason in `why`.
bool finishSave(const std::string& journalPath, std::string* why = nullptr);
// Done at start-up and before every load: finishes every journal of the directory, then
// removes the temporary files of saves that never reached their journal and whose writer
// is gone. Returns how many journals and temporary files it dealt with; what it had to
// leave (a planted journal, a directory at a temporary name) is added to `problems`.
int recoverSaves(const std::string& hostDir, std::vector<std::string>* problems = nullptr);
// path + "." + this process's writer token + ".kado-tmp": no two programs share one.
std::string saveTempName(const std::string& hostPath);
std::string saveJournalName(const std::string& hostPath);  // path + ".kado-journal"
std::string saveLockName(const std::string& hostPath);     // path + ".kado-lock"
// True for a name (in any case) that saves use for their own files: temporary files,
// journals and locks, which a recovery may remove.
bool isSaveWorkName(const std::string& name);
// The file a save of hostPath writes: the file a symbolic link there names (links
// followed), else hostPath itself. Files saved beside it (backups) go beside that file.
std::string saveTarget(const std::string& hostPath);
// Takes the save lock of a main file for a caller that reads the old files first (the
// pair that becomes the backups): saveTogether within takes it again without waiting.
bool lockSave(FileLock& lock, const std::string& mainHostPath, std::string& err);
// Why the last failed save failed, when a program can tell the user more than the error
// text: another program saving the same files, or a directory, FIFO or device at the
// name of a journal, lock or temporary file, or a journal naming files outside its pair
// (name: that file, to be removed).
struct SaveTrouble {
    enum Kind { None, Busy, InTheWay } kind = None;
    std::string name;
};
SaveTrouble lastSaveTrouble();
void clearSaveTrouble();
// How long a save waits for another program's save of the same files (ms; -1: default).
void setSaveLockWait(int ms);

// The failure seam for tests: called before each step of a save or a recovery with the
// step and its path. 0 lets the step run, an errno makes it fail with that error, and
// kSaveStop stops the save right there as a kill would: SaveStopped is thrown and
// nothing after that step runs. nullptr (the default) removes it.
enum class SaveStep { Create, Write, Sync, Close, Rename, SyncDir, Remove };
constexpr int kSaveStop = -1;
struct SaveStopped {};
using SaveFault = std::function<int(SaveStep step, const std::string& path)>;
void setSaveFault(SaveFault fault);

// ---- pseudo-random numbers (the run time's Random) ---------------------------------

// Fixed seed in headless mode, so a replay is exact.
// The generator of the DOS run time (seed 0 at start, like a program that never calls
// Randomize): the same sequence in every run, windowed or headless.
uint32_t random(uint32_t range);
// The same generator on a seed of the caller's (one step): for sequences that must not
// depend on what else has drawn numbers, such as the terrain brush's variant per cell.
uint32_t randomFrom(uint32_t& seed, uint32_t range);

// ---- tests --------------------------------------------------------------------------

// Puts the whole layer back to its start state: headless, virtual clock at 0, no input
// script, no handlers, text screen cleared, DAC black, memory budget unused (blocks
// still held are released). Closes a window that startup() opened.
void reset();

}  // namespace plat
