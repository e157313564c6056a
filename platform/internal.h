// What the parts of the platform layer share among themselves (never seen by the engine).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace plat::detail {

// ---- program frame (options.cpp) ----
extern bool started;       // startup() ran and the program is live
extern bool windowed;      // the SDL backend is open
extern std::string programName;
void callHalt(int code);   // the halt hook, or exit() when none is installed
void catchStopSignals();   // startup(): SIGTERM, SIGHUP, SIGINT become stop requests
void releaseStopSignals(); // reset(): back to the default actions, nothing caught
void handStopOn();         // idle(): a caught signal goes to the stop handler, once

// ---- video (video.cpp) ----
constexpr int kPlaneSize = 65536;       // one plane of the display memory
constexpr int kPlanarWidth = 360, kPlanarHeight = 480;
constexpr int kPlanarStride = 90;       // bytes per row in each plane
extern uint8_t videoMem[64000];
extern uint8_t planes[4][kPlaneSize];
extern uint8_t dac[256][3];
extern uint32_t dacGeneration;          // bumped on every DAC change
extern VideoMode mode;
void resetVideo();
// The picture of the current graphics mode as palette indices (320x200 or 360x480).
void graphicsPicture(std::vector<uint8_t>& px, int& w, int& h);

// ---- text screen (console.cpp) ----
extern uint16_t textMem[80 * 25];
void resetConsole();
void printFinalScreen(std::FILE* out, bool colours);
// The 16 text colours as 8-bit RGB.
extern const uint8_t kTextRgb[16][3];
// Draws the text screen with the built-in font into a 640x400 picture of colour
// numbers 0..15 (font.cpp).
void renderTextScreen(const uint16_t* cells, uint8_t* out640x400);

// ---- time and input (clock.cpp) ----
void resetClock();
// Delivers one input event now (used by the window, the script player and the tests).
enum class EventKind { Byte, Mouse, Press, Release, Close, Wheel };
struct InputEvent {
    EventKind kind = EventKind::Byte;
    int a = 0, b = 0;  // byte value; mouse x, y; button 0 left, 1 right, 2 middle; notches
};
void deliver(const InputEvent& e);
// Input from the window: held until the next tick, recorded with --record, ignored
// (all but close requests) while an input script plays.
void queueUserEvent(const InputEvent& e);
bool loadInputScript(const std::string& path, std::string& err);
bool openRecording(const std::string& path, std::string& err);
void closeRecording();
constexpr uint64_t kStallTicks = 100000;
extern uint16_t mouseX, mouseY, mouseButtons;
extern int mouseWheelNotches;
extern uint64_t frameCount;

// ---- files, memory (files.cpp, memory.cpp) ----
void resetMemory();

}  // namespace plat::detail
