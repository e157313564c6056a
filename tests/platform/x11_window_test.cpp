// The window in a real X server (under Xvfb; skipped without a display).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "fixture.h"
#include "window_picture.h"

#ifdef TRV_TEST_X11
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace plattest {
namespace {

// The real X11 window (run under Xvfb): what the X server holds in the window is the
// picture, after the first present, after changed parts only and after a palette change,
// read back from the server itself.
class X11Window : public Fresh {
protected:
    void SetUp() override {
        Fresh::SetUp();
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override {
        if (shot != nullptr) XDestroyImage(shot);
        shot = nullptr;
        Fresh::TearDown();
        ::unsetenv("SDL_VIDEODRIVER");
    }
    // The X11 window the platform opened; false when there is none.
    bool findWindow() {
        SDL_Window* w = SDL_GetWindowFromID(1);
        for (Uint32 id = 2; w == nullptr && id < 16; ++id) w = SDL_GetWindowFromID(id);
        if (w == nullptr) return false;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
        display = info.info.x11.display;
        xwindow = info.info.x11.window;
        return true;
    }
    // What the server holds in the window's w x h pixels, once everything sent has been
    // carried out.
    bool take(int w, int h) {
        if (shot != nullptr) XDestroyImage(shot);
        XSync(display, False);
        shot = XGetImage(display, xwindow, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        return shot != nullptr;
    }
    // The colour (0xRRGGBB) at a pixel of the last image taken.
    std::function<bool(int, int, uint32_t&)> reader() const {
        return [this](int x, int y, uint32_t& rgb) {
            auto level = [](unsigned long p, unsigned long mask) {
                int s = 0;
                while (mask != 0 && (mask & 1) == 0) mask >>= 1, ++s;
                return uint32_t(((p >> s) & mask) * 255 / mask);
            };
            const unsigned long p = XGetPixel(shot, x, y);
            rgb = level(p, shot->red_mask) << 16 | level(p, shot->green_mask) << 8 | level(p, shot->blue_mask);
            return true;
        };
    }
    TempDir dir;
    Display* display = nullptr;
    Window xwindow = 0;
    XImage* shot = nullptr;
};

TEST_F(X11Window, TheServerHoldsEveryPictureShown) {
    int rc = -1;
    ASSERT_TRUE(start({"--scale", "2"}, rc)) << rc;
    ASSERT_TRUE(findWindow());
    const auto read = reader();
    paintTestPicture();
    for (int i = 0; i < 5; ++i) plat::idle();  // the window mapped, exposed, shown
    ASSERT_TRUE(take(640, 480));
    EXPECT_EQ(wrongPixels(640, 480, 1, "first picture", read), 0);
    uint8_t* v = plat::vram();
    for (int y = 0; y < 200; y += 3) v[y * 320 + (y * 37) % 320] ^= 0x55;
    for (int i = 120 * 320 + 30; i < 121 * 320 + 5; ++i) v[i] = uint8_t(i);
    plat::frameShown();
    ASSERT_TRUE(take(640, 480));
    EXPECT_EQ(wrongPixels(640, 480, 1, "after changed parts", read), 0);
    for (int i = 0; i < 256; i += 3) plat::dacWrite(uint8_t(i), 0, uint8_t(i & 63), 63);
    plat::idle();
    ASSERT_TRUE(take(640, 480));
    EXPECT_EQ(wrongPixels(640, 480, 1, "after a palette change", read), 0);
}

// At every scale the window offers (and square pixels at two), the server holds the whole
// picture after the first present and after parts of it changed: single pixels at the
// corners, short runs in scattered rows, a block whose columns widen row by row, a wide
// band.
TEST_F(X11Window, EveryScaleShowsEveryPixelAfterChangedParts) {
    struct Case {
        std::vector<std::string> args;
        int w, h;
    };
    const Case cases[] = {{{"--scale", "1"}, 320, 240},   {{"--scale", "2"}, 640, 480},
                          {{"--scale", "3"}, 960, 720},   {{"--scale", "4"}, 1280, 960},
                          {{"--scale", "5"}, 1600, 1200}, {{"--scale", "6"}, 1920, 1440},
                          {{"--scale", "1", "--no-aspect"}, 320, 200}, {{"--scale", "5", "--no-aspect"}, 1600, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        plat::reset();
        int rc = -1;
        ASSERT_TRUE(start(c.args, rc)) << rc;
        ASSERT_TRUE(findWindow());
        if (DisplayWidth(display, DefaultScreen(display)) < c.w || DisplayHeight(display, DefaultScreen(display)) < c.h)
            GTEST_SKIP() << "the screen is smaller than a " << c.w << "x" << c.h << " window";
        const auto read = reader();
        paintTestPicture();
        for (int i = 0; i < 5; ++i) plat::idle();
        ASSERT_TRUE(take(c.w, c.h));
        EXPECT_EQ(wrongPixels(c.w, c.h, 1, "first picture", read), 0);
        uint8_t* v = plat::vram();
        v[0] ^= 1;
        v[319] ^= 2;
        v[199 * 320] ^= 3;
        v[63999] ^= 4;
        for (int y = 1; y < 200; y += 7) v[y * 320 + (y * 53) % 300] ^= 0x33, v[y * 320 + (y * 53) % 300 + 17] ^= 0x11;
        for (int y = 60; y < 90; ++y)
            for (int x = 40; x < 40 + (y - 60) * 5; ++x) v[y * 320 + x] = uint8_t(x * 3 + y);
        for (int i = 150 * 320 + 5; i < 160 * 320 + 300; ++i) v[i] = uint8_t(i >> 2);
        plat::frameShown();
        ASSERT_TRUE(take(c.w, c.h));
        EXPECT_EQ(wrongPixels(c.w, c.h, 1, "after changed parts", read), 0);
    }
}

}  // namespace
}  // namespace plattest
#endif
