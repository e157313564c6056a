// The SDL2 window backend, as the rest of the layer sees it. Only sdl_backend.cpp
// includes SDL.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace plat::sdl {

// Opens the window (title = program name) with the window options; false with a
// message in err when no window can be had.
bool open(const std::string& title, const Options& o, std::string& err);
void close();
// Sleeps (1 ms at a time, pumping window events) until the next frame tick is due.
// Input that arrives is handed to detail::queueUserEvent.
void waitNextTick();
// Presents video memory (or the text screen) through the DAC when it changed since the
// last present, or always with force.
void presentIfChanged(bool force);
// How many pictures have been presented since the window opened (for tests).
uint64_t presentCount();
// Converts one picture of palette indices through a 256-entry ARGB table.
void convertPicture(const uint8_t* px, int w, int h, const uint32_t* argb, uint32_t* out,
                    int pitchPixels);
// The same, scaled to dw x dh (nearest pixel).
void scalePicture(const uint8_t* px, int w, int h, const uint32_t* argb, uint32_t* out,
                  int pitchPixels, int dw, int dh);
// Rows [from, to) of that scaled picture only; when each picture pixel is a whole number
// of output pixels across, only those of picture columns [x0, x1) (x1 < 0: to the end).
// With stream, the pixels are written past the caches, for memory another process reads.
void scaleRows(const uint8_t* px, int w, int h, const uint32_t* argb, uint32_t* out, int pitchPixels, int dw,
               int dh, int from, int to, int x0 = 0, int x1 = -1, bool stream = false);
// The colour (0xRRGGBB) the window shows at window pixel (x, y), for tests; false when
// it cannot be read.
bool shownPixel(int x, int y, uint32_t& rgb);
// The BIOS tick count of the real clock.
uint32_t biosTicks();
bool joystick(uint16_t& x, uint16_t& y, uint8_t& buttons);
void tone(unsigned hz);  // 0: silence

}  // namespace plat::sdl
