// Engine start-up, shutdown and the error report; the engine's allocator and the
// direct text-screen writer.
#include <cmath>
#include <cstdio>
#include <string>

#include "core/core_parts.h"
#include "core/core.h"
#include "core/joystick.h"
#include "resources/resources.h"
#include "script/script.h"
#include "world/world.h"
#include "platform/platform.h"

// Brings the engine up step by step while filling in a status screen, and takes it down again
// through the exit chain. StartTorvane hooks NewExit1 before anything else, so a halt during
// start-up still gets a report. Both NewExit1 and NewExit print an error only when Halt_Error has
// text, then end in ShutTorvane, which releases memory and gives back the interrupts. Halt_Proc
// and Halt_Error are the shared state: they are set as the work goes on and read only at the end.
// ResetCore puts the core's global state back to its starting values.
TRV_BEGIN

ShortString<25> Halt_Proc;
// Doubles as the flag for a failed run: an empty text means a normal end, and the exit handlers
// then skip their error report.
ShortString<80> Halt_Error;
bool ShowInfo = false;
uint8_t OPsystem = 0;
ExitProcType oldexit = nullptr;
bool JOYinstalled = false;
bool DEBUG = false;
PFile DebugFile;
uint8_t* Board_Ptr = nullptr;
const uint8_t* LogoPTR = LOGO.data();

// ---- helpers ----------------------------------------------------------------------

std::string Cp437(std::string_view utf8) { return plat::utf8ToCp437(std::string(utf8)); }

// The high byte is the major number and the low byte the minor one: 0x0205 reads "2.5", without a
// leading zero.
static std::string versionText() {
    return std::to_string(EngineVersion >> 8) + "." + std::to_string(EngineVersion & 0xFF);
}

static std::string padTo80(std::string s) {
    if (s.size() < 80) s.append(80 - s.size(), ' ');
    return s;
}

// 7 becomes "07"; numbers of two or more digits are left as they are, so 123 stays "123".
std::string LeadingZero(uint16_t w) {
    std::string s = std::to_string(w);
    return s.size() == 1 ? "0" + s : s;
}

void _UCASE(std::string& s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
}

std::string UpCase(std::string s) {
    _UCASE(s);
    return s;
}

std::string word2hex(uint16_t w) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", unsigned(w));
    return buf;
}

// Takes the offset within the program image and prints its high and low halves as segment and
// offset: 0x12345 reads "0001:2345".
std::string Ptr2hex(const void* p) {
    uint32_t a = ImageOffset(p);
    return word2hex(uint16_t(a >> 16)) + ":" + word2hex(uint16_t(a & 0xFFFF));
}

void DebugWrite(const std::string& text, bool endLine) {
    // With no debug file open the text is dropped, so callers need not check first.
    if (!DebugFile.IsOpen()) return;
    std::string line = endLine ? text + "\r\n" : text;
    DebugFile.BlockWrite(line.data(), uint32_t(line.size()));
}

// ---- allocator --------------------------------------------------------------------

uint16_t GetMem(void*& Ptr, uint32_t Size) {
    // Sizes 32 and 47 both take 3 paragraphs, and a size of 0 still takes one.
    uint16_t error = 0;
    // Whole paragraphs, one more than an exact multiple of 16 needs, as always.
    Ptr = plat::dosAlloc(Size / 16 + 1, error);
    // A null block never returns 0: when the platform gives no reason, the result is 8, the DOS
    // code for not enough memory.
    if (Ptr == nullptr) return error != 0 ? error : 8;
    return 0;
}

uint16_t FreeMem(void*& Ptr, uint32_t) {
    if (Ptr == nullptr) return 0;
    uint16_t r = plat::dosFree(Ptr);
    // Clearing the caller's pointer makes a second call on it do nothing.
    Ptr = nullptr;
    return r;
}

// ---- text screen ------------------------------------------------------------------

void TWRITE(int x, int y, const std::string& text, uint8_t col1, uint8_t col2) {
    uint16_t* mem = plat::textMemory();
    // The high byte of a cell holds the colours, background in the upper four bits: 15 on 1 gives
    // 0x1F00.
    uint16_t attr = uint16_t((col2 * 16 + col1) & 0xFF) << 8;
    // Columns and rows count from 1, so (16, 3) is cell 2 * 80 + 15 = 175. The cells are one run,
    // so text too long for its row goes on in the next one.
    long cell = long(y - 1) * 80 + (x - 1);
    for (unsigned char c : text) {
        // Mend: a text running past the last cell (or starting before the first) is cut
        // there instead of writing beyond the screen.
        if (cell >= 0 && cell < 80 * 25) mem[cell] = uint16_t(attr | c);
        ++cell;
    }
}

// The frames are written in UTF-8, where a line character takes several bytes; after the
// conversion each is one byte and so fills one cell.
static void box(int row, const char* utf8) { TWRITE(1, row, Cp437(utf8), 7, 0); }

void ShowBaseMemory() {
    // Paragraphs are 16 bytes: 40960 of them make 640 kb. The blanks after the number wipe what is
    // left of a longer text before it.
    uint64_t kb = uint64_t(plat::dosLargestFree()) * 16 / 1024;
    TWRITE(16, 3, std::to_string(kb) + " kb   ", 7, 0);
}

void GetExecInfo() {
    // The program's own file stands for the CMDLINE variable of DOS.
    std::string name = ParamStr(0);
    if (name.empty()) return;
    // Without a slash find_last_of returns npos, and npos + 1 is 0, so the whole name is kept.
    std::string base = name.substr(name.find_last_of("/\\") + 1);
    // The extension is added only when the name has no dot and no file is found under it as it
    // stands.
    if (base.find('.') == std::string::npos && !plat::fileExists(name)) {
        name += ".exe";
        base += ".exe";
    }
    int day = 0, month = 0, year = 0;
    if (!plat::fileDate(name, day, month, year)) return;
    TWRITE(46, 3, base, 7, 0);
    TWRITE(69, 5,
           LeadingZero(uint16_t(day)) + "-" + LeadingZero(uint16_t(month)) + "-" +
               std::to_string(year),
           7, 0);
}

// The platform stands for a PC with a VGA card and plain DOS.
bool VGACard() { return true; }
bool OSWindows() { return false; }

static void beepAndWait() {
    plat::sound(850);
    plat::delayMs(150);
    plat::noSound();
    while (!anypressed) plat::idle();
}

static void consoleLine(uint8_t colour, const std::string& text) {
    plat::textColor(colour);
    plat::writeLine(text);
}

// ---- start-up ---------------------------------------------------------------------

void StartTorvane() {
    Halt_Proc = "Startup";
    Halt_Error = "";
    // Mend: the text-phase handler is in place before the first step that can fail, so
    // that a virtual screen that cannot be had is reported too (the DOS engine installed
    // it only after the keyboard, and such a halt ended without any report).
    oldexit = ExitProc;
    ExitProc = &NewExit1;
    plat::textColor(7);
    plat::textBackground(0);
    plat::clrScr();

    TWRITE(1, 1,
           "Powered by Torvane Engine v" + versionText() + std::string(10, ' ') +
               "Kado map editor, desktop edition",
           15, 1);
    box(2, "╔═══════════════════════════╤═══════════════════════════════╤══════════════════╗");
    box(3, "║Base Memory : N/A          │ Project Name : N/A            │ OpSys : N/A      ║");
    box(4, "║VirtualPage : N/A          │ Library file : N/A            │ VGA   : N/A      ║");
    box(5, "║Interrupts  : N/A          │ Mem Pointers : N/A            │ EXE : N/A        ║");
    box(6, "║Joystick    : N/A          │ Variables    : N/A            │                  ║");
    box(7, "╟───────────────────────────┼───────────────────────────────┴──────────────────╢");
    box(8, "║Memory Mode : N/A          │                                                  ║");
    box(9, "╚═══════════════════════════╧══════════════════════════════════════════════════╝");
    if constexpr (Kado32) {
        TWRITE(2, 2, "[  DEBUG MODE  ]", 7, 0);
        TWRITE(20, 2, "[ DEVELOPER ]", 7, 0);
    }
    // The frame ends in row 9, so later console output starts right below it.
    plat::textWindow(1, 10, 79, 24);

    GetExecInfo();
    TWRITE(31, 8, "GCode linking:", 7, 0);
    TWRITE(16, 8, "Real mode", 7, 0);
    ShowBaseMemory();

    InitSinus();

    InitBitmap();
    TWRITE(16, 4, "Ok  ", 7, 0);

    InitInt09();
    // If InitInt09 hooked a handler of its own, that one becomes next in the chain. The test
    // matters: taking NewExit1 itself as oldexit would make it put itself back each time it runs,
    // and the exit loop would not end.
    if (ExitProc != &NewExit1) oldexit = ExitProc;
    ExitProc = &NewExit1;
    ShowInfo = false;
    for (auto& f : Functionkeys) f = 0;
    TWRITE(16, 5, "Ok  ", 7, 0);

    SAMPLE();
    JOYinstalled = !JoyTimedOut();
    TWRITE(16, 6, JOYinstalled ? "Found" : "Not found", 7, 0);

    EmptyWorldLists();
    TWRITE(46, 5, "Ok  ", 7, 0);

    XtilesAmount = Kado16 ? 20 : 10;
    YtilesAmount = Kado16 ? 13 : 7;
    SetTextSegment(Vpage_seg);
    EmptyWorldLists();
    TWRITE(46, 6, "Ok  ", 7, 0);
    if constexpr (Kado32) {
        totalMaxSprites = 0;
        FramePerSecond = 70;
    }

    // Shown a second time because the steps since the first call may have taken memory.
    ShowBaseMemory();

    if (VGACard()) {
        TWRITE(70, 4, "Enabled", 7, 0);
    } else {
        TWRITE(70, 4, "Disabled", 14, 4);
        consoleLine(15, "Error detecting the VGA card");
        consoleLine(7, "The Torvane system was unable to detect you'r VGA card.");
        consoleLine(7, "You can still continue this program, but if your system has no VGA card");
        consoleLine(7, "you might not be able to play the game.");
        consoleLine(7, "");
        consoleLine(7, "press a key.");
        beepAndWait();
    }

    if (!OSWindows()) {
        TWRITE(70, 3, "DOS  ", 7, 0);
        TIMEOUT = 1;
        TIMESLACK = -150;
        OPsystem = 0;
    } else {
        TWRITE(70, 3, "DOS  ", 7, 0);
        TWRITE(70, 3, "Windows", 14, 4);
        consoleLine(7, "");
        consoleLine(15, "Warning!");
        consoleLine(7, "Windows is detected, this program was designed to be used");
        consoleLine(7, "under the DOS environment (wich is more stable).");
        consoleLine(7, "Since you'r running windows, this program might not work correctly");
        consoleLine(7, "");
        consoleLine(7, "press a key.");
        beepAndWait();
        TIMEOUT = 14;
        TIMESLACK = -10;
        OPsystem = 1;
    }

    // The timer is hooked only after TIMEOUT and TIMESLACK have their values for the system found.
    SetTimerInterrupt();
    if constexpr (Kado16) InitJoy();
    // The start-up script runs last, when the steps above are done.
    _ParseFile("autoexec.trv");
}

// ---- the end ----------------------------------------------------------------------

std::string RunErrorText(int code) {
    switch (code) {
        case 2: return "(2) File Not Found";
        case 3: return "(3) Path Not Found";
        case 100: return "(100) Disk Read Error";
        case 101: return "(101) Disk Write Error";
        case 103: return "(103) File Not Open (programmers fault)";
        case 200: return "(200) Division by Zero";
        case 201: return "(201) Range Check Error (programmers fault)";
        case 202: return "(202) Stack overflow Error (programmers fault)";
        case 203: return "(203) Heap Overflow error (programmers fault)";
        case 204: return "(204) Invalid pointer operation (programmers fault)";
        case 216: return "(216) General Protection fault";
        // An empty result tells NewExit to keep the Halt_Error that was already set.
        default: return "";
    }
}

// The rows of the exit reports that show Halt_Proc and Halt_Error, from `row`, with the
// box's bottom edge under them.
static void errorRows(int row) {
    box(row, "║Last Proc   :                                                                 ║");
    box(row + 1, "║Error MSG   :                                                                 ║");
    box(row + 2, "╚══════════════════════════════════════════════════════════════════════════════╝");
    // Both fields begin in column 16, right after the labels drawn above, so the frame has to be
    // drawn first.
    TWRITE(16, row, Halt_Proc, 7, 0);
    TWRITE(16, row + 1, Halt_Error, 7, 0);
}

static void debugErrorLines(bool toConsole) {
    if constexpr (Kado16) {
        if (!DEBUG) return;
        if (toConsole)
            plat::writeLine("*** ERROR, PROGRAM HALTED");
        else
            DebugWrite("*** ERROR, PROGRAM HALTED");
        DebugWrite("Last procedure: " + Halt_Proc);
        DebugWrite("Error message : " + Halt_Error);
    }
}

void NewExit1() {
    // FinishProgram clears ExitProc before each handler, so the chain goes on only if the handler
    // puts the next one back. Doing it first keeps the chain whole even if a later step halts.
    ExitProc = oldexit;
    if (!Halt_Error.empty()) {
        box(9, "╟───────────────────────────┴──────────────────────────────────────────────────╢");
        errorRows(10);
        debugErrorLines(true);
        // Keeps ShutTorvane from printing the closing information under the error report.
        ShowInfo = false;
    }
    ShutTorvane();
}

std::string PlayTime(int32_t ticks) {
    // The PC timer ticks about 18.2 times a second: 1092 ticks are 60 seconds and read "00:01:00".
    // A negative span counts as 0.
    long s = std::lround(double(ticks) / 18.2);
    if (s < 0) s = 0;
    return LeadingZero(uint16_t(s / 3600)) + ":" + LeadingZero(uint16_t((s / 60) % 60)) + ":" +
           LeadingZero(uint16_t(s % 60));
}

void ShowDebugSummary() {
    TWRITE(1, 1, padTo80(" Torvane Debug Information"), 15, 1);
    box(2, "╔═══════════════════════════╤══════════════════════════════════════════════════╗");
    box(3, "║Play Time   :              │ Max Sprites  :                                   ║");
    box(4, "║Frames      :              │ Tiles Anim   :                                   ║");
    box(5, "║Frame/Second:              │                                                  ║");
    box(6, "║Screen draw :              │                                                  ║");
    box(7, "╟───────────────────────────┴──────────────────────────────────────────────────╢");
    // Three rows from 8 on, so the frame closes in row 10 and NewExit can open its text window at
    // row 11.
    errorRows(8);
    TWRITE(16, 3, PlayTime(EndTimer - StartTimer), 7, 0);
    TWRITE(16, 4, std::to_string(FrameCount), 7, 0);
    TWRITE(16, 5, std::to_string(FramePerSecond) + "fps", 7, 0);
    TWRITE(46, 3, std::to_string(totalMaxSprites) + " (on screen at once)", 7, 0);
    TWRITE(46, 4, Animated ? "Enabled" : "Disabled", 7, 0);
    TWRITE(16, 6, LowDetail ? "Low Detail" : "High Detail", 7, 0);
}

void NewExit() {
    ExitProc = oldexit;
    plat::setVideoMode(plat::VideoMode::Text);
    plat::textColor(7);
    plat::textBackground(0);
    // Only a run-time error sets ErrorAddr; a plain Halt leaves it null, and the texts set before
    // the halt are shown unchanged.
    if (ErrorAddr != nullptr) {
        Halt_Proc = "RunTime Error";
        std::string text = RunErrorText(ExitCode);
        if (!text.empty()) Halt_Error = text;
        // The address is added after the text, and storing the result cuts it to 80 characters.
        if constexpr (Kado16) Halt_Error = Halt_Error + "  (ADR=" + Ptr2hex(ErrorAddr) + ")";
        // Clearing it also keeps FinishProgram from printing its own run-time error message after
        // this report.
        ErrorAddr = nullptr;  // the exit code stays the error code
    }
    if (!Halt_Error.empty()) {
        TWRITE(1, 1, padTo80(" RunTime Error occured, Shutting Torvane Engine"), 15, 1);
        box(2, "╔══════════════════════════════════════════════════════════════════════════════╗");
        errorRows(3);
        debugErrorLines(false);
        ShowInfo = false;
        // The report ends in row 5, so the window begins below it and the clearing leaves it on
        // screen.
        plat::textWindow(1, 6, 80, 25);
        plat::clrScr();
    } else {
        plat::textWindow(1, 1, 80, 25);
    }
    if constexpr (Kado32) {
        plat::clrScr();
        // The summary repeats Halt_Proc and Halt_Error in its own rows, so the error can still be
        // read after the screen is drawn anew.
        ShowDebugSummary();
        plat::textWindow(1, 11, 80, 25);
        plat::clrScr();
    }
    ShutTorvane();
}

// Can be reached after a start-up that stopped half way, so the pointers are tested before they
// are freed. It overwrites Halt_Proc, which is why the exit handlers draw their reports before
// calling it.
void ShutTorvane() {
    Halt_Proc = "ShutTorvane";
    if (Vpage_Ptr != nullptr) {
        FreeMem(Vpage_Ptr);
        Vpage_seg = nullptr;
        // Text output must not draw into the released block.
        if (TEXTSEG != nullptr) SetTextSegment(nullptr);
    }
    if (Board_Ptr != nullptr) FreeMem(Board_Ptr);
    DeAllocMap();
    for (auto& t : tiles)
        if (t.data != nullptr) FreeImageBlock(t.data);
    // Mend: entry 0 is freed too; the DOS engine left it to the end of the program.
    for (auto& l : layertile)
        if (l != nullptr) FreeImageBlock(l);
    for (int c = FirstChar; c <= LastChar; ++c)
        if (Charset[1][c] != nullptr) FreeMem(Charset[1][c]);
    PFx fx = FirstFX;
    while (fx != nullptr) {
        // The link is read before EraseFX, because the record must not be touched after it is
        // erased.
        PFx next = fx->next;
        EraseFX(fx);
        fx = next;
    }
    // The remaining list records (lights, queued pictures, shades) go with the engine.
    EmptyWorldLists();
    if (ShowInfo) ShowInformation();
    // The interrupts are given back last, after the memory and the lists are gone.
    RestoreTimerInterrupt();
    RestoreInt09();
}

void ShowInformation() {
    plat::textColor(7);
    plat::textBackground(0);
    plat::writeLine("");
    plat::writeLine("Torvane (pentium only) version " + versionText() +
                    " - the engine of the Kado tile-map editor.");
    plat::writeLine("Your maps and settings are kept in the project directory.");
    // 0xC4 is the horizontal line in code page 437; 80 of them rule off one full row.
    plat::writeText(std::string(80, '\xC4'));
}

void ResetStartup() {
    Halt_Proc = "";
    Halt_Error = "";
    ShowInfo = false;
    OPsystem = 0;
    oldexit = nullptr;
    JOYinstalled = false;
    DEBUG = false;
    // CloseQuiet raises no run-time error, even when the file is not open or its last write fails.
    DebugFile.CloseQuiet();
    if (Board_Ptr != nullptr) FreeMem(Board_Ptr);
    LogoPTR = LOGO.data();
}

void ResetCore() {
    // Both handlers are unhooked before the state they may work on is reset.
    plat::setKeyboardHandler(nullptr);
    plat::setTimerHandler(nullptr);
    ResetSystem();
    ResetStartup();
    ResetVideo();
    ResetPalette();
    ResetTimer();
    ResetKeyboard();
    ResetMapStore();
}

TRV_END
