// The virtual screen, the video mode switch and the frame wait.
#include <cstring>

#include "core/core_parts.h"
#include "core/core.h"
#include "platform/platform.h"

TRV_BEGIN

constexpr uint32_t VpageBlock = 64535;  // the screen plus the spare the loaders once used
constexpr uint32_t ScreenBytes = 64000;

uint8_t* Vpage_Ptr = nullptr;
uint8_t* Vpage_seg = nullptr;
uint16_t Vpage_Ofs = 0;
bool vga_echo = false;

void GetPtrData(const void* pt, uint8_t*& Segm, uint16_t& Offs) {
    // Flat memory: the "segment" is the address itself and the offset is always 0.
    Segm = static_cast<uint8_t*>(const_cast<void*>(pt));
    Offs = 0;
}

void InitBitmap() {
    if constexpr (Kado16) {
        if (DEBUG) DebugWrite("Initialising Bitmap :", false);
    }
    Halt_Proc = "InitBitmap";
    GetMem(Vpage_Ptr, VpageBlock);
    if (Vpage_Ptr == nullptr) {
        Halt_Error = "Couldn't allocate memory for virtual screen.";
        Halt(0);
    }
    GetPtrData(Vpage_Ptr, Vpage_seg, Vpage_Ofs);
    ClearScreen();
    if constexpr (Kado16) {
        if (DEBUG) DebugWrite("ok");
    }
}

void InitVGAmode() {
    // Replaces the start-up's handler; a handler from before the engine stays next in
    // the chain, so each runs once.
    if (ExitProc != &NewExit1 && ExitProc != &NewExit) oldexit = ExitProc;
    ExitProc = &NewExit;
    plat::setVideoMode(plat::VideoMode::Mode13h);
    ShowInfo = true;
    BlackPal();
    if constexpr (Kado16) ShowLogo();
    ClearScreen();
    vga_echo = true;
}

void SetTXTmode() {
    plat::setVideoMode(plat::VideoMode::Text);
    plat::textWindow(1, 1, 80, 25);
}

void ShowBitmap() {
    Retrace();
    if (Vpage_Ptr != nullptr) std::memcpy(plat::vram(), Vpage_Ptr, ScreenBytes);
    plat::frameShown();
}

void ClearScreen() {
    if (Vpage_Ptr != nullptr) std::memset(Vpage_Ptr, 0, ScreenBytes);
}

void ClearVisible() { std::memset(plat::vram(), 0, ScreenBytes); }

void Retrace() {
    if (TimeDemo) return;
    if (TimerInstalled) {
        uint16_t start = total_retraces;
        while (total_retraces == start) plat::idle();
        return;
    }
    plat::waitVRetrace();
}

void ResetVideo() {
    if (Vpage_Ptr != nullptr) FreeMem(Vpage_Ptr);
    Vpage_Ptr = nullptr;
    Vpage_seg = nullptr;
    Vpage_Ofs = 0;
    vga_echo = false;
}

TRV_END
