// The window in a real X server (under Xvfb; skipped without a display).
#include <gtest/gtest.h>

#include <cstdlib>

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
        Fresh::TearDown();
        ::unsetenv("SDL_VIDEODRIVER");
    }
    TempDir dir;
};

TEST_F(X11Window, TheServerHoldsEveryPictureShown) {
    int rc = -1;
    ASSERT_TRUE(start({"--scale", "2"}, rc)) << rc;
    SDL_Window* w = SDL_GetWindowFromID(1);
    for (Uint32 id = 2; w == nullptr && id < 16; ++id) w = SDL_GetWindowFromID(id);
    ASSERT_NE(w, nullptr);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(w, &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    Display* d = info.info.x11.display;
    const Window xw = info.info.x11.window;
    XImage* shot = nullptr;
    auto take = [&] {
        if (shot != nullptr) XDestroyImage(shot);
        XSync(d, False);  // everything sent has been carried out
        shot = XGetImage(d, xw, 0, 0, 640, 480, AllPlanes, ZPixmap);
        return shot != nullptr;
    };
    auto level = [](unsigned long p, unsigned long mask) {
        int s = 0;
        while (mask != 0 && (mask & 1) == 0) mask >>= 1, ++s;
        return uint32_t(((p >> s) & mask) * 255 / mask);
    };
    auto read = [&](int x, int y, uint32_t& rgb) {
        const unsigned long p = XGetPixel(shot, x, y);
        rgb = level(p, shot->red_mask) << 16 | level(p, shot->green_mask) << 8 | level(p, shot->blue_mask);
        return true;
    };
    paintTestPicture();
    for (int i = 0; i < 5; ++i) plat::idle();  // the window mapped, exposed, shown
    ASSERT_TRUE(take());
    EXPECT_EQ(wrongPixels(640, 480, 1, "first picture", read), 0);
    uint8_t* v = plat::vram();
    for (int y = 0; y < 200; y += 3) v[y * 320 + (y * 37) % 320] ^= 0x55;
    for (int i = 120 * 320 + 30; i < 121 * 320 + 5; ++i) v[i] = uint8_t(i);
    plat::frameShown();
    ASSERT_TRUE(take());
    EXPECT_EQ(wrongPixels(640, 480, 1, "after changed parts", read), 0);
    for (int i = 0; i < 256; i += 3) plat::dacWrite(uint8_t(i), 0, uint8_t(i & 63), 63);
    plat::idle();
    ASSERT_TRUE(take());
    EXPECT_EQ(wrongPixels(640, 480, 1, "after a palette change", read), 0);
    if (shot != nullptr) XDestroyImage(shot);
}

}  // namespace
}  // namespace plattest
#endif
