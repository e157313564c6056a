// Engine core: start-up, shutdown and error report; virtual screen and video mode;
// palette and fades; frame timer; keyboard state and key binding; the map store.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/pfile.h"
#include "core/shortstring.h"
#include "core/system.h"
#include "trv_vars.h"

TRV_BEGIN

// ---- error convention, start-up and shutdown ----------------------------------------
extern ShortString<25> Halt_Proc;
extern ShortString<80> Halt_Error;
extern bool ShowInfo;
extern uint8_t OPsystem;
extern ExitProcType oldexit;
extern bool JOYinstalled;
constexpr uint16_t EngineVersion = 265;
extern bool DEBUG;  // debug log switch (kado16); the programs leave it false
extern PFile DebugFile;  // must be open for writing while DEBUG is set
void DebugWrite(const std::string& text, bool endLine = true);  // one text line to DebugFile
extern uint8_t* Board_Ptr;  // 25600-byte engine buffer; nothing here allocates it
extern const uint8_t* LogoPTR;  // kado16: the built-in logo (5276 bytes)
constexpr uint32_t LogoSize = 5276;
extern const std::array<uint8_t, LogoSize> LOGO;

void StartTorvane();
void ShutTorvane();
void NewExit();
void NewExit1();
// Engine allocator: whole 16-byte paragraphs; 0 or the DOS error code; Ptr nil on failure.
uint16_t GetMem(void*& Ptr, uint32_t Size);
template <class T> uint16_t GetMem(T*& Ptr, uint32_t Size) {
    void* p = nullptr;
    uint16_t r = GetMem(p, Size);
    Ptr = static_cast<T*>(p);
    return r;
}
uint16_t FreeMem(void*& Ptr, uint32_t Size = 0);
template <class T> uint16_t FreeMem(T*& Ptr, uint32_t Size = 0) {
    void* p = Ptr;
    uint16_t r = FreeMem(p, Size);
    Ptr = static_cast<T*>(p);
    return r;
}
void TWRITE(int x, int y, const std::string& text, uint8_t col1, uint8_t col2);
void ShowLogo();  // kado16
void ShowInformation();
void ShowBaseMemory();
void GetExecInfo();
std::string LeadingZero(uint16_t w);
void _UCASE(std::string& s);  // a..z to A..Z, everything else stays
template <std::size_t N>
void _UCASE(ShortString<N>& s) {
    std::string t = s.str();
    _UCASE(t);
    s = t;
}
std::string UpCase(std::string s);  // _UCASE on a copy
bool VGACard();
bool OSWindows();
std::string word2hex(uint16_t w);
// A flat build has no segments: a code address is shown as its offset from the start of
// the program image, split into the high word (segment) and the low word (offset), so
// "0001:2345" is image offset 0x12345 (addr2line -e kado16 0x12345). Other addresses
// show their low 32 bits the same way.
std::string Ptr2hex(const void* p);
// Code page 437 bytes for UTF-8 text (frame characters of the boxes); characters that
// the code page lacks become '?'.
std::string Cp437(std::string_view utf8);
// The run-time error table of the exit handler: the text for a code, empty when none.
std::string RunErrorText(int code);
// Kado32's debug summary (rows 1..10 of the text screen) and its play-time field.
void ShowDebugSummary();
std::string PlayTime(int32_t ticks);  // clock ticks (18.2/s) -> "hh:mm:ss"

// ---- virtual screen and video mode --------------------------------------------------
extern uint8_t* Vpage_Ptr;   // 64000 bytes used of the block
extern uint8_t* Vpage_seg;   // flat build: the buffer's address
extern uint16_t Vpage_Ofs;   // always 0
extern bool vga_echo;

void InitBitmap();
void GetPtrData(const void* pt, uint8_t*& Segm, uint16_t& Offs);
void InitVGAmode();
void SetTXTmode();
void ShowBitmap();
void ClearScreen();
void ClearVisible();
void Retrace();

// ---- palette and fades --------------------------------------------------------------
struct PalEntry {
    uint8_t RedLevel, GreenLevel, BlueLevel;
};
extern PalEntry Pal[256];

bool Loadpal(bool lib, const std::string& name);
void SetPal();
void BlackPal();
void FadeOut(uint8_t col1, uint8_t col2);
void FadeIn(uint8_t col1, uint8_t col2);

// ---- timer and frame pacing ---------------------------------------------------------
extern uint16_t TIMEOUT;
extern int16_t TIMESLACK;
extern bool EXECBIOSTIMER;
extern int16_t TimerCount;
extern uint16_t TimeSet;
extern volatile uint16_t retraces;
extern volatile uint16_t total_retraces;
extern void (*timerproc)();
extern uint16_t bioscount;
extern bool TimerInstalled;
extern bool TimeDemo;
// kado32 frame statistics (kept in both builds; only kado32 uses them)
extern int32_t StartTimer, EndTimer, FrameCount, FramePerSecond;
extern int32_t maxSprites, totalMaxSprites;

extern void (*Int08Save)();  // the handler found at installation (none on the platform)
extern uint16_t TimerReload;  // the count last programmed by SetTimer (0 = 65536)

void SetTimerInterrupt();
uint16_t GetTime();
uint16_t SyncTimerToVBLANK();
void RestoreTimerInterrupt();
void SetTimer(uint16_t x);
void TimerHandler();
int32_t time();      // kado32: BIOS tick count
void _NextFrame();   // kado32

// ---- keyboard state and key binding -------------------------------------------------
extern volatile bool key[128];  // index by scan code 1..127
// Whether the key with this scan code is held. A binding or the controls file can hold
// any byte; 0 and codes past the table are no key and never read as held.
inline bool KeyHeld(uint8_t code) { return code != 0 && code < 128 && key[code]; }
extern volatile bool anypressed;
extern uint8_t Functionkeys[84];  // 1..83
extern uint8_t Up, Down, Left, Right, fire1, fire2, fire3, fire4, CTRL, ALT;
constexpr uint8_t KeyboardValue = 1;
constexpr uint8_t JoystickValue = 2;
extern uint8_t ControlType;
extern bool ControlForced;
extern uint8_t KeysWait;
extern bool JoystickLeft, JoystickRight, JoystickUp, JoystickDown;
extern bool JoystickA, JoystickB, JoystickC, JoystickD;
extern void (*_USERBIND)(uint8_t scancode, const std::string& command);
extern void (*_USERDOKEYS)(uint8_t scancode);
extern const char* const KeyName[84];  // 1..83; [0] unused
constexpr uint8_t EscKey = 1;
// The keys of the editor's loop: the panels (F1 tiles, F2 map file menu, F3 objects), Del
// (delete an object), R (the player start), the grave accent (the block-type dialog).
constexpr uint8_t RKey = 19, GraveKey = 41, F1Key = 59, F2Key = 60, F3Key = 61, DelKey = 83;
// The dialogs' keys, undo and redo, and the tools' keys and modifiers.
constexpr uint8_t BckSpaceKey = 14, TabKey = 15, ReturnKey = 28, ZKey = 44;
constexpr uint8_t CtrlKey = 29;  // both Ctrl keys (the right one comes with E0)
constexpr uint8_t LeftShiftKey = 42, RightShiftKey = 54;
constexpr uint8_t YKey = 21, NKey = 49, GKey = 34, BKey = 48, SKey = 31;
constexpr uint8_t TKey = 20, XKey = 45;  // the terrain brush, flipping a stamp
constexpr uint8_t key_1 = 2, key_2 = 3, key_3 = 4, key_4 = 5, key_5 = 6, key_6 = 7,
                  key_7 = 8, key_8 = 9, key_9 = 10, key_0 = 11;

extern void (*OldInt09)(uint8_t);  // the keyboard handler found at installation

void InitInt09();
void RestoreInt09();
void NewInt09(uint8_t scanByte);  // the handler the platform feeds, one byte at a time
void _BIND(uint8_t num, const std::string& command);
void DoKeys();
// Scan code whose key name equals name ignoring case (first of 1..83), 0 when none.
uint8_t FindKeyName(const std::string& name);

// ---- the map store ------------------------------------------------------------------
struct MapType {
    uint8_t F_Frame;
    uint8_t BitFlag;
};
constexpr uint16_t mapF_Frame = 0;
constexpr uint16_t mapBitFlag = 1;

extern uint8_t* Map;  // 2*(MapWidth+1)*(MapHeight+1) + 1000 bytes, nil when none
extern uint16_t MapWidth, MapHeight;
extern int16_t MapX, MapY;
extern uint16_t XtilesAmount, YtilesAmount;
extern uint16_t LeftX, TopY, RightX, BotY;
extern uint16_t PlayerStartX, PlayerStartY;
extern ShortString<32> MapTitle;
extern ShortString<32> MapFile;
extern bool MapLIB;
extern bool Animated;
extern bool UseCopper;
extern uint8_t CopperTop, CopperBottom;
extern uint16_t CopperHight, BytesPerBar;
extern bool ForceHight, CopperRevers;
extern bool UseLayer, FullLayer, MultipleSpeeds;
extern bool LayerCopper;
extern bool LowDetail;

// Byte index of field mapval of cell (x, y): 32-bit (the store is not held to 64 KB).
inline uint32_t MapIndex(int32_t x, int32_t y, uint16_t mapval) {
    return uint32_t(2 * (int64_t(y) * (int64_t(MapWidth) + 1) + x) + mapval);
}
uint32_t MapStoreSize();  // bytes of the current store, tail included
// Bytes a store of w x h cells needs, tail included (64-bit: sizes beyond 4 GB exist).
uint64_t MapBytes(uint32_t w, uint32_t h);
constexpr uint64_t MapStoreLimit = 64ull * 1024 * 1024;  // larger stores are refused
// Replaces the store by a cleared one of w x h cells (tail cleared too) and sets MapWidth
// and MapHeight; on failure (too large, no memory) keeps the old store and sizes and
// returns false with Halt_Error set. Loaders use it as well as NewMap.
bool AllocMapStore(uint16_t w, uint16_t h);
uint8_t MapPos(int16_t x, int16_t y, uint16_t mapval);
// The bytes MapPos reads: an index at or past it reads 0. For loops over many cells,
// which take it once and read Map[MapIndex(...)] themselves.
uint32_t MapReadLimit();
void SetMapPos(int16_t x, int16_t y, uint16_t mapval, uint8_t value);
void NewMap();
void DeAllocMap();

// Set while another thread reads the store (the editor's save copying its cells): called,
// on the thread that owns the store, before bytes [first, end) of it are written, and with
// the whole store before it is freed or replaced. Every write of the store's cells goes
// through GuardMapWrite first.
extern void (*MapWriteGuard)(size_t first, size_t end);
inline void GuardMapWrite(size_t first, size_t end) {
    if (MapWriteGuard) MapWriteGuard(first, end);
}
constexpr size_t WholeMapStore = ~size_t(0);

// Puts every core global back to its initial value (for tests).
void ResetCore();

TRV_END
