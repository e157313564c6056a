// An image in shared memory shown in the window's X11 window without waiting for the X
// server: SDL's own window surface waits for the server's answer after every update,
// which wakes the program a second time each tick. Only sdl_backend.cpp uses it, and only
// where the build has X11 (TRV_X11_IMAGE).
#pragma once

#include <cstdint>

struct SDL_Window;

namespace plat::x11 {

// Whether the window is an X11 one on a display that shares memory with us; false leaves
// nothing behind.
bool open(SDL_Window* window);
void close();
bool isOpen();
// The image, w x h pixels (made again when the size changes); nullptr when it cannot be
// had, and then the image is closed.
uint32_t* pixels(int w, int h, int& pitchPixels);
// The pixel value of a colour in the window's visual, and back (0xRRGGBB).
uint32_t mapRgb(uint8_t r, uint8_t g, uint8_t b);
uint32_t rgbOf(uint32_t pixel);
// Sends rectangles of the image to the window (at the same places) and flushes the
// requests, without waiting for them to be carried out.
struct Rect {
    int x, y, w, h;
};
void put(const Rect* rects, int n);

}  // namespace plat::x11
