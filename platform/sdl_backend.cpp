// The window: SDL2 shows video memory through the DAC, turns SDL input into what a PC
// keyboard, mouse driver and game port would report, and paces the frame ticks.
#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>

#include "platform/backend.h"
#include "platform/host.h"
#include "platform/internal.h"
#include "platform/keyboard.h"
#ifdef TRV_X11_IMAGE
#include "platform/x11_image.h"
#endif

namespace plat::sdl {

using namespace plat::detail;

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
// Without a graphics card the picture is scaled straight into the window's own surface,
// or on X11 into an image of ours in shared memory (put without a round trip), and only
// the rows that changed are scaled and sent.
bool useSurface = false;
bool useX11Image = false;
uint32_t surfTable[256];        // the DAC in the surface's pixel format
uint32_t surfTableGeneration = 0;
bool surfTableValid = false;
uint32_t surfFormat = 0;
SDL_Rect surfDest{0, 0, 0, 0};  // where the picture went last time
int surfW = 0, surfH = 0;
SDL_Texture* texture = nullptr;
int textureW = 0, textureH = 0;
bool scaleHere = false;  // the renderer is SDL's software one
// ARGB8888, or the window's own 32-bit format for the software renderer, so that its
// copy to the window needs no conversion (the table's 0xFFRRGGBB suits both).
Uint32 texFormat = SDL_PIXELFORMAT_ARGB8888;
bool noAspect = false;

// Pacing: tick n is due at baseCounter + (n - baseTick) * freq / 70.
uint64_t freq = 1;
uint64_t baseCounter = 0;
uint64_t baseTick = 0;
uint64_t ticksDone = 0;
constexpr uint64_t kMaxLag = 7;  // ticks; a program further behind loses the rest

// The BIOS clock: the time of day when the window opened, then the real clock.
uint64_t openCounter = 0;
uint32_t biosAtOpen = 1;

// What was presented last, to present only when something changed.
uint8_t shownVram[64000];
uint8_t shownPlanes[4][kPlanarStride * kPlanarHeight];
uint16_t shownText[80 * 25];
VideoMode shownMode = VideoMode::Text;
uint32_t shownDac = 0;
bool mustPresent = true;
uint64_t presents = 0;
uint32_t argb[256];
uint32_t argbGeneration = 0;
bool argbValid = false;
std::vector<uint8_t> picture;

SDL_Rect dest{0, 0, 1, 1};  // the picture inside the renderer's output
bool cursorHidden = false;
bool returnSwallowed = false;  // the Enter of Alt+Enter, so its release is not sent
bool held[SDL_NUM_SCANCODES];  // keys whose make code the program has had

SDL_Joystick* stick = nullptr;

SDL_AudioDeviceID audio = 0;
bool audioFailed = false;
std::atomic<unsigned> toneHz{0};
double tonePhase = 0;
int audioRate = 44100;

void baseSize(int& w, int& h) {
    if (!noAspect) {
        w = 320;
        h = 240;
        return;
    }
    switch (mode) {
        case VideoMode::Mode13h: w = 320; h = 200; break;
        case VideoMode::Planar360x480: w = 360; h = 480; break;
        case VideoMode::Text: w = 640; h = 400; break;
    }
}

// The size in pixels of what is drawn into: the renderer's output or the window surface.
void outputSize(int& ow, int& oh) {
    ow = oh = 1;
    if (renderer != nullptr) {
        SDL_GetRendererOutputSize(renderer, &ow, &oh);
    } else if (useX11Image) {
        SDL_GetWindowSizeInPixels(window, &ow, &oh);
    } else if (SDL_Surface* s = window ? SDL_GetWindowSurface(window) : nullptr) {
        ow = s->w;
        oh = s->h;
    }
}

void computeDest() {
    int ow = 1, oh = 1;
    outputSize(ow, oh);
    int bw = 320, bh = 240;
    baseSize(bw, bh);
    int s = std::min(ow / bw, oh / bh);
    if (s >= 1) {
        dest.w = bw * s;
        dest.h = bh * s;
    } else {
        // A window smaller than the picture: fit it, keeping the shape.
        double f = std::min(double(ow) / bw, double(oh) / bh);
        dest.w = std::max(1, int(bw * f));
        dest.h = std::max(1, int(bh * f));
    }
    dest.x = (ow - dest.w) / 2;
    dest.y = (oh - dest.h) / 2;
}

void pictureSize(int& w, int& h) {
    switch (mode) {
        case VideoMode::Mode13h: w = 320; h = 200; break;
        case VideoMode::Planar360x480: w = kPlanarWidth; h = kPlanarHeight; break;
        case VideoMode::Text: w = 640; h = 400; break;
    }
}

bool changedSinceShown() {
    if (mustPresent || mode != shownMode) return true;
    switch (mode) {
        case VideoMode::Mode13h:
            return shownDac != dacGeneration || std::memcmp(shownVram, videoMem, sizeof shownVram) != 0;
        case VideoMode::Planar360x480:
            if (shownDac != dacGeneration) return true;
            for (int p = 0; p < 4; ++p)
                if (std::memcmp(shownPlanes[p], planes[p], sizeof shownPlanes[p]) != 0) return true;
            return false;
        case VideoMode::Text:
            return std::memcmp(shownText, textMem, sizeof shownText) != 0;
    }
    return true;
}

void rememberShown() {
    mustPresent = false;
    shownMode = mode;
    shownDac = dacGeneration;
    switch (mode) {
        case VideoMode::Mode13h: std::memcpy(shownVram, videoMem, sizeof shownVram); break;
        case VideoMode::Planar360x480:
            for (int p = 0; p < 4; ++p) std::memcpy(shownPlanes[p], planes[p], sizeof shownPlanes[p]);
            break;
        case VideoMode::Text: std::memcpy(shownText, textMem, sizeof shownText); break;
    }
}

void presentSurface();

void present() {
    if (useSurface) {
        presentSurface();
        ++presents;
        return;
    }
    int w = 320, h = 200;
    pictureSize(w, h);
    computeDest();
    // A graphics card scales the picture itself; for SDL's software renderer the
    // picture is scaled here, in one pass with the palette lookup, since SDL's own
    // scaling blit costs several times as much.
    int tw = scaleHere ? dest.w : w, th = scaleHere ? dest.h : h;
    if (texture == nullptr || textureW != tw || textureH != th) {
        if (texture != nullptr) SDL_DestroyTexture(texture);
        texture = SDL_CreateTexture(renderer, texFormat, SDL_TEXTUREACCESS_STREAMING, tw, th);
        textureW = tw;
        textureH = th;
        if (texture == nullptr) return;
    }
    const uint32_t* table = argb;
    static uint32_t textArgb[16];
    const uint8_t* px = videoMem;
    if (mode == VideoMode::Text) {
        for (int i = 0; i < 16; ++i)
            textArgb[i] = 0xFF000000u | uint32_t(kTextRgb[i][0]) << 16 | uint32_t(kTextRgb[i][1]) << 8 |
                          kTextRgb[i][2];
        table = textArgb;
        picture.resize(size_t(w) * h);
        renderTextScreen(textMem, picture.data());
        px = picture.data();
    } else {
        if (!argbValid || argbGeneration != dacGeneration) {
            for (int i = 0; i < 256; ++i) {
                uint32_t r = (dac[i][0] * 255u + 31) / 63, g = (dac[i][1] * 255u + 31) / 63,
                         b = (dac[i][2] * 255u + 31) / 63;
                argb[i] = 0xFF000000u | r << 16 | g << 8 | b;
            }
            argbGeneration = dacGeneration;
            argbValid = true;
        }
        if (mode == VideoMode::Planar360x480) {
            int pw, ph;
            graphicsPicture(picture, pw, ph);
            px = picture.data();
        }
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
        auto* out = static_cast<uint32_t*>(pixels);
        if (scaleHere) scalePicture(px, w, h, table, out, pitch / 4, tw, th);
        else convertPicture(px, w, h, table, out, pitch / 4);
        SDL_UnlockTexture(texture);
    }
    // The software renderer draws into the window itself, so the bars need painting only
    // when the window or the picture's size may have changed.
    if (!scaleHere || mustPresent || mode != shownMode) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
    }
    SDL_RenderCopy(renderer, texture, nullptr, &dest);
    SDL_RenderPresent(renderer);
    ++presents;
}

// The runs of columns [from, to) where two rows of n bytes (a multiple of 8) differ, runs
// less than `gap` columns apart taken as one; at most `most`, the last taking in the rest.
int rowRuns(const uint8_t* a, const uint8_t* b, int n, int gap, int (*runs)[2], int most) {
    if (std::memcmp(a, b, size_t(n)) == 0) return 0;
    auto word = [](const uint8_t* p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    };
    int count = 0;
    for (int i = 0; i < n; i += 8) {
        if (word(a + i) == word(b + i)) continue;
        int from = i, to = i + 8;
        while (a[from] == b[from]) ++from;
        while (a[to - 1] == b[to - 1]) --to;
        if (count > 0 && (from - runs[count - 1][1] < gap || count == most)) {
            runs[count - 1][1] = to;
        } else {
            runs[count][0] = from;
            runs[count][1] = to;
            ++count;
        }
    }
    return count;
}

// Parts of the 320x200 picture that differ from what was shown: runs of rows [y0, y1)
// with the columns [x0, x1) that changed in any of them. A row's changes are runs of
// columns, and each run joins a part that reaches the row above when its columns are about
// the same.
struct Changed {
    int y0, y1, x0, x1;
};
constexpr int kMostParts = 32;
int changedParts(Changed* parts, int most) {
    constexpr int kNear = 8;  // columns
    // Columns left out between two runs of a row: scaled, they would be written and sent
    // for nothing, and a part more costs little.
    constexpr int kGap = 16;
    int n = 0;
    int runs[kMostParts][2];
    for (int y = 0; y < 200; ++y) {
        const int nr = rowRuns(videoMem + y * 320, shownVram + y * 320, 320, kGap, runs, kMostParts);
        for (int r = 0; r < nr; ++r) {
            const int x0 = runs[r][0], x1 = runs[r][1];
            int k = n - 1;
            while (k >= 0 && !(parts[k].y1 == y && std::abs(parts[k].x0 - x0) <= kNear &&
                               std::abs(parts[k].x1 - x1) <= kNear))
                --k;
            if (k < 0 && n < most) {
                parts[n++] = {y, y + 1, x0, x1};
                continue;
            }
            if (k < 0) k = n - 1;  // out of room: the last part takes in the rest
            parts[k].y1 = y + 1;
            parts[k].x0 = std::min(parts[k].x0, x0);
            parts[k].x1 = std::max(parts[k].x1, x1);
        }
    }
    return n;
}

// What the picture is scaled into without a renderer.
struct Target {
    SDL_Surface* surface = nullptr;  // none: the X11 image
    uint32_t* px = nullptr;
    int pitch = 0, w = 0, h = 0;
    uint32_t format = 0;
};
constexpr uint32_t kX11ImageFormat = 0xFFFFFFFFu;  // no SDL pixel format

bool lockTarget(Target& t) {
#ifdef TRV_X11_IMAGE
    if (useX11Image) {
        SDL_GetWindowSizeInPixels(window, &t.w, &t.h);
        if (t.w <= 0 || t.h <= 0) return false;  // nothing to show into for now
        t.px = x11::pixels(t.w, t.h, t.pitch);
        t.format = kX11ImageFormat;
        if (t.px != nullptr) return true;
        useX11Image = false;  // the image could not be had: SDL's surface from now on
    }
#endif
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (s == nullptr || (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0)) return false;
    t.surface = s;
    t.px = static_cast<uint32_t*>(s->pixels);
    t.pitch = s->pitch / 4;
    t.w = s->w;
    t.h = s->h;
    t.format = s->format->format;
    return true;
}

uint32_t targetColour(const Target& t, uint8_t r, uint8_t g, uint8_t b) {
#ifdef TRV_X11_IMAGE
    if (t.surface == nullptr) return x11::mapRgb(r, g, b);
#endif
    return SDL_MapRGB(t.surface->format, r, g, b);
}

void showTarget(const Target& t, const SDL_Rect* rects, int n, bool whole) {
#ifdef TRV_X11_IMAGE
    if (t.surface == nullptr) {
        x11::Rect r[kMostParts];
        if (whole) {
            r[0] = {0, 0, t.w, t.h};
            n = 1;
        } else {
            for (int k = 0; k < n; ++k) r[k] = {rects[k].x, rects[k].y, rects[k].w, rects[k].h};
        }
        x11::put(r, n);
        return;
    }
#endif
    if (SDL_MUSTLOCK(t.surface)) SDL_UnlockSurface(t.surface);
    if (whole)
        SDL_UpdateWindowSurface(window);
    else
        SDL_UpdateWindowSurfaceRects(window, rects, n);
}

void presentSurface() {
    Target t;
    if (!lockTarget(t)) return;
    int w = 320, h = 200;
    pictureSize(w, h);
    computeDest();
    const bool newFormat = t.format != surfFormat;
    bool full = mustPresent || mode != shownMode || newFormat || t.w != surfW || t.h != surfH ||
                std::memcmp(&dest, &surfDest, sizeof dest) != 0;
    const uint32_t* table = surfTable;
    uint32_t textTable[16];
    const uint8_t* px = videoMem;
    if (mode == VideoMode::Text) {
        for (int i = 0; i < 16; ++i) textTable[i] = targetColour(t, kTextRgb[i][0], kTextRgb[i][1], kTextRgb[i][2]);
        table = textTable;
        picture.resize(size_t(w) * h);
        renderTextScreen(textMem, picture.data());
        px = picture.data();
        full = true;
    } else {
        if (!surfTableValid || surfTableGeneration != dacGeneration || newFormat) {
            for (int i = 0; i < 256; ++i) {
                uint32_t r = (dac[i][0] * 255u + 31) / 63, g = (dac[i][1] * 255u + 31) / 63,
                         b = (dac[i][2] * 255u + 31) / 63;
                surfTable[i] = targetColour(t, Uint8(r), Uint8(g), Uint8(b));
            }
            surfTableGeneration = dacGeneration;
            surfTableValid = true;
            full = true;
        }
        if (shownDac != dacGeneration) full = true;
        if (mode == VideoMode::Planar360x480) {
            int pw, ph;
            graphicsPicture(picture, pw, ph);
            px = picture.data();
            full = true;
        }
    }
    surfFormat = t.format;
    surfW = t.w;
    surfH = t.h;
    surfDest = dest;
    Changed parts[kMostParts];
    int n = 0;
    if (full) {
        parts[0] = {0, h, 0, w};
        n = 1;
    } else {
        n = changedParts(parts, kMostParts);
        if (n == 0) {
            if (t.surface != nullptr && SDL_MUSTLOCK(t.surface)) SDL_UnlockSurface(t.surface);
            return;
        }
    }
    if (full) {
        const uint32_t black = targetColour(t, 0, 0, 0);
        for (int y = 0; y < t.h; ++y) std::fill_n(t.px + size_t(y) * t.pitch, t.w, black);
    }
    uint32_t* out = t.px + size_t(dest.y) * t.pitch + dest.x;
    // Whole columns of output pixels per picture pixel: then only the changed columns.
    const int across = dest.w % w == 0 ? dest.w / w : 0;
    SDL_Rect rects[kMostParts];
    for (int k = 0; k < n; ++k) {
        // Output rows y show picture row y * h / dest.h: those of picture rows [y0, y1).
        const int y0 = int((int64_t(parts[k].y0) * dest.h + h - 1) / h);
        const int y1 = int((int64_t(parts[k].y1) * dest.h + h - 1) / h);
        const int x0 = across != 0 ? parts[k].x0 : 0, x1 = across != 0 ? parts[k].x1 : w;
        scaleRows(px, w, h, table, out, t.pitch, dest.w, dest.h, y0, y1, x0, x1, t.surface == nullptr);
        rects[k] = across != 0 ? SDL_Rect{dest.x + x0 * across, dest.y + y0, (x1 - x0) * across, y1 - y0}
                               : SDL_Rect{dest.x, dest.y + y0, dest.w, y1 - y0};
    }
    showTarget(t, rects, n, full);
}

void toggleFullscreen() {
    bool fs = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window, fs ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    mustPresent = true;
}

// Window coordinates to a pixel of the 320x200 screen, clamped; `inside` tells whether
// the point lies on the picture at all.
void toScreen(int wx, int wy, int& x, int& y, bool& inside) {
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window, &ww, &wh);
    outputSize(ow, oh);
    computeDest();
    double ox = double(wx) * ow / std::max(ww, 1), oy = double(wy) * oh / std::max(wh, 1);
    double fx = (ox - dest.x) * 320.0 / dest.w, fy = (oy - dest.y) * 200.0 / dest.h;
    inside = fx >= 0 && fy >= 0 && fx < 320 && fy < 200;
    x = int(std::floor(fx));
    y = int(std::floor(fy));
    x = x < 0 ? 0 : x > 319 ? 319 : x;
    y = y < 0 ? 0 : y > 199 ? 199 : y;
}

void pointerAt(int wx, int wy) {
    int x, y;
    bool inside;
    toScreen(wx, wy, x, y, inside);
    // The editor draws its own pointer; the system's shows only over the bars.
    if (inside != cursorHidden) {
        SDL_ShowCursor(inside ? SDL_DISABLE : SDL_ENABLE);
        cursorHidden = inside;
    }
    queueUserEvent({EventKind::Mouse, x, y});
}

void keyEvent(const SDL_KeyboardEvent& k) {
    bool down = k.type == SDL_KEYDOWN;
    SDL_Scancode sc = k.keysym.scancode;
    if (sc == SDL_SCANCODE_F11) {
        if (down && !k.repeat) toggleFullscreen();
        return;
    }
    if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) {
        if (down && (k.keysym.mod & KMOD_ALT)) {
            if (!k.repeat) toggleFullscreen();
            returnSwallowed = true;
            return;
        }
        if (!down && returnSwallowed) {
            returnSwallowed = false;
            return;
        }
    }
    if (sc < 0 || sc >= SDL_NUM_SCANCODES) return;
    if (!down && !held[sc]) return;  // already let go when the window lost the focus
    held[sc] = down && sc != SDL_SCANCODE_PAUSE;
    // A held key repeats its make code, as a PC keyboard's typematic does.
    for (uint8_t b : keyboard::pcBytes(sc, !down)) queueUserEvent({EventKind::Byte, b, 0});
}

// Keys held while the window loses the focus would never see their release.
void releaseHeldKeys() {
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        if (!held[sc]) continue;
        held[sc] = false;
        for (uint8_t b : keyboard::pcBytes(sc, true)) queueUserEvent({EventKind::Byte, b, 0});
    }
}

void handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: queueUserEvent({EventKind::Close, 0, 0}); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: keyEvent(e.key); break;
        case SDL_MOUSEMOTION: pointerAt(e.motion.x, e.motion.y); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int button = e.button.button == SDL_BUTTON_LEFT     ? 0
                         : e.button.button == SDL_BUTTON_RIGHT  ? 1
                         : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                : -1;
            if (button < 0) break;
            pointerAt(e.button.x, e.button.y);
            queueUserEvent({e.type == SDL_MOUSEBUTTONDOWN ? EventKind::Press : EventKind::Release, button, 0});
            break;
        }
        case SDL_MOUSEWHEEL: {
            int n = e.wheel.y;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) n = -n;
            if (n != 0) queueUserEvent({EventKind::Wheel, n, 0});
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Buttons let go outside the window would stay held.
                for (int b = 0; b < 3; ++b)
                    if (mouseButtons & (1 << b)) queueUserEvent({EventKind::Release, b, 0});
                releaseHeldKeys();
            }
            mustPresent = true;
            break;
        case SDL_JOYDEVICEADDED:
            if (stick == nullptr) stick = SDL_JoystickOpen(e.jdevice.which);
            break;
        case SDL_JOYDEVICEREMOVED:
            if (stick != nullptr && SDL_JoystickInstanceID(stick) == e.jdevice.which) {
                SDL_JoystickClose(stick);
                stick = nullptr;
            }
            break;
        default: break;
    }
}

// SDL_PollEvent asks the system again for every event it returns (the X connection and
// the joystick devices each time): ask once, then take what came.
void pump() {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(e);
}

uint64_t dueCounter(uint64_t n) { return baseCounter + (n - baseTick) * freq / 70; }

void audioCallback(void*, Uint8* stream, int len) {
    auto* out = reinterpret_cast<int16_t*>(stream);
    int n = len / 2;
    unsigned hz = toneHz.load();
    for (int i = 0; i < n; ++i) {
        if (hz == 0) {
            out[i] = 0;
            continue;
        }
        tonePhase += double(hz) / audioRate;
        if (tonePhase >= 1) tonePhase -= std::floor(tonePhase);
        out[i] = tonePhase < 0.5 ? 2500 : -2500;
    }
}

// Whether the accelerated renderer would be drawn by a graphics card here. Without one
// (no DRM render node on Linux; a software adapter on Windows; under wine, whose Direct3D
// goes to the host's OpenGL, none on the host) it is drawn on the processor, which costs
// several times more than scaling the picture ourselves, so no accelerated renderer is
// made only to find that out and drop it.
bool graphicsCardLikely() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)
        return false;
    return host::graphicsCard() != 0;
}

// True when the renderer is OpenGL on Mesa's software rasterisers.
bool emulatedGl() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    const char* name = reinterpret_cast<const char*>(getString(0x1F01));  // GL_RENDERER
    if (name == nullptr) return false;
    return std::strstr(name, "llvmpipe") != nullptr || std::strstr(name, "softpipe") != nullptr ||
           std::strstr(name, "Software Rasterizer") != nullptr;
}

}  // namespace

bool open(const std::string& title, const Options& o, std::string& err) {
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");  // the ticks pace the frames, 70 a second
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The software renderer then writes straight into the window (X11 shared memory)
    // instead of going through OpenGL once more.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SIGTERM and SIGINT are the platform's stop requests, not a window close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        err = SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (wanted == nullptr && driver != nullptr && std::strcmp(driver, "offscreen") == 0) {
        // Without a display SDL quietly picks a driver that shows nothing.
        SDL_Quit();
        err = "no display found";
        return false;
    }
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);  // no joystick support is no reason to stop

    noAspect = o.noAspect;
    int bw = 320, bh = noAspect ? 200 : 240;
    int scale = o.scale;
    if (scale <= 0) {
        scale = 3;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            int s = std::min(usable.w * 9 / 10 / bw, usable.h * 9 / 10 / bh);
            scale = std::max(1, std::min(s, 8));
        }
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | (o.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, bw * scale,
                              bh * scale, flags);
    if (window == nullptr) {
        err = SDL_GetError();
        SDL_Quit();
        return false;
    }
    useSurface = useX11Image = false;
    surfTableValid = false;
    surfFormat = 0;
    surfW = surfH = 0;
    const bool chosen = SDL_getenv("SDL_RENDER_DRIVER") != nullptr;
    if (!chosen && !graphicsCardLikely()) {
        // No graphics card to draw with: the window's surface, no renderer at all.
#ifdef TRV_X11_IMAGE
        useX11Image = x11::open(window);
        useSurface = useX11Image;
#endif
        if (!useSurface) {
            SDL_Surface* s = SDL_GetWindowSurface(window);
            useSurface = s != nullptr && s->format->BytesPerPixel == 4;
        }
    }
    if (!useSurface) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer != nullptr && !chosen && emulatedGl()) {
        // OpenGL drawn by the processor (a virtual display, no graphics driver) costs
        // several times what SDL's own software renderer does for the same picture.
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (renderer == nullptr && !useSurface) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_RendererInfo info;
    scaleHere = renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0 &&
                (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    texFormat = SDL_PIXELFORMAT_ARGB8888;
    if (scaleHere && SDL_GetWindowPixelFormat(window) == SDL_PIXELFORMAT_RGB888) texFormat = SDL_PIXELFORMAT_RGB888;
    if (renderer == nullptr && !useSurface) {
        err = SDL_GetError();
        SDL_DestroyWindow(window);
        window = nullptr;
        SDL_Quit();
        return false;
    }
    SDL_SetWindowMinimumSize(window, 320, 200);
    if (SDL_NumJoysticks() > 0) stick = SDL_JoystickOpen(0);

    freq = SDL_GetPerformanceFrequency();
    baseCounter = openCounter = SDL_GetPerformanceCounter();
    baseTick = ticksDone = 0;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    host::localTime(now, tm);
    double seconds = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec;
    biosAtOpen = std::max<uint32_t>(1, uint32_t(seconds * 18.2));
    mustPresent = true;
    cursorHidden = false;
    returnSwallowed = false;
    std::memset(held, 0, sizeof held);
    SDL_StopTextInput();  // keys only; no input method windows
    texture = nullptr;
    textureW = textureH = 0;
    argbValid = false;
    presents = 0;
    present();
    rememberShown();
    return true;
}

void close() {
    if (audio != 0) {
        SDL_CloseAudioDevice(audio);
        audio = 0;
    }
    audioFailed = false;
    if (stick != nullptr) SDL_JoystickClose(stick);
    stick = nullptr;
    if (texture != nullptr) SDL_DestroyTexture(texture);
    texture = nullptr;
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    renderer = nullptr;
#ifdef TRV_X11_IMAGE
    x11::close();
#endif
    useSurface = useX11Image = false;
    if (window != nullptr) SDL_DestroyWindow(window);
    window = nullptr;
    SDL_Quit();
}

void waitNextTick() {
    uint64_t n = ticksDone + 1;
    uint64_t due = dueCounter(n);
    bool pumped = false;  // a wait looks at the events itself
    for (;;) {
        uint64_t now = SDL_GetPerformanceCounter();
        if (now >= due) {
            if (!pumped) pump();
            if (now - due > kMaxLag * freq / 70) {
                baseCounter = now;
                baseTick = n;
            }
            break;
        }
        // Asleep until the tick is due or an event comes: one wake-up a tick when nothing
        // happens. The wait is rounded up to whole milliseconds, so it never ends short of
        // the tick and spins; the tick is then at most a millisecond late, and the next
        // one is still due on the clock's own grid.
        const uint64_t ms = ((due - now) * 1000 + freq - 1) / freq;
        SDL_Event e;
        pumped = true;
        if (SDL_WaitEventTimeout(&e, int(ms)) != 0) {
            handle(e);
            pump();
        }
    }
    ticksDone = n;
}

uint64_t presentCount() { return presents; }

bool shownPixel(int x, int y, uint32_t& rgb) {
    Uint8 r = 0, g = 0, b = 0;
#ifdef TRV_X11_IMAGE
    if (useX11Image) {
        Target t;
        if (!lockTarget(t) || t.surface != nullptr || x < 0 || y < 0 || x >= t.w || y >= t.h) return false;
        rgb = x11::rgbOf(t.px[size_t(y) * t.pitch + x]);
        return true;
    }
#endif
    if (useSurface) {
        SDL_Surface* s = SDL_GetWindowSurface(window);
        if (s == nullptr || x < 0 || y < 0 || x >= s->w || y >= s->h) return false;
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
        Uint32 v = static_cast<const uint32_t*>(s->pixels)[size_t(y) * (s->pitch / 4) + x];
        SDL_GetRGB(v, s->format, &r, &g, &b);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    } else {
        if (renderer == nullptr) return false;
        SDL_Rect one{x, y, 1, 1};
        Uint32 v = 0;
        if (SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &v, 4) != 0) return false;
        r = Uint8(v >> 16);
        g = Uint8(v >> 8);
        b = Uint8(v);
    }
    rgb = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    return true;
}

void presentIfChanged(bool force) {
    if (renderer == nullptr && !useSurface) return;
    if (!force && !changedSinceShown()) return;
    present();
    rememberShown();
}

void convertPicture(const uint8_t* px, int w, int h, const uint32_t* table, uint32_t* out, int pitchPixels) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = px + size_t(y) * w;
        uint32_t* d = out + size_t(y) * pitchPixels;
        for (int x = 0; x < w; ++x) d[x] = table[s[x]];
    }
}

void scalePicture(const uint8_t* px, int w, int h, const uint32_t* table, uint32_t* out, int pitchPixels,
                  int dw, int dh) {
    scaleRows(px, w, h, table, out, pitchPixels, dw, dh, 0, dh);
}

namespace {
// n picture pixels, each K times across (K known here, so the stores are unrolled).
template <int K>
void spread(const uint8_t* s, const uint32_t* table, uint32_t* d, int n) {
    for (int x = 0; x < n; ++x) {
        const uint32_t v = table[s[x]];
        for (int k = 0; k < K; ++k) d[K * x + k] = v;
    }
}

// The same into a line of our own, where a pixel's store may run up to three places past
// its own (the next pixel's places are written after it): one or two 16-byte stores a
// picture pixel instead of K plain ones.
template <int K>
void spreadLine(const uint8_t* s, const uint32_t* table, uint32_t* d, int n) {
#if defined(__SSE2__)
    if constexpr (K >= 3) {
        for (int x = 0; x < n; ++x) {
            const __m128i v = _mm_set1_epi32(int(table[s[x]]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + K * x), v);
            if constexpr (K > 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + K * x + K - 4), v);
        }
        return;
    }
#endif
    spread<K>(s, table, d, n);
}
constexpr int kLineSlack = 4;  // pixels past a line's end that spreadLine may write

// A built line into the picture past the caches: the X server reads the image on another
// core, and an ordinary store would first fetch each line of it from there. Whole 64-byte
// lines go in non-temporal stores, the parts of lines at the ends in plain ones.
void streamRow(uint32_t* d, const uint32_t* s, int n) {
#if defined(__SSE2__)
    int i = 0;
    while (i < n && (reinterpret_cast<uintptr_t>(d + i) & 63) != 0) {
        d[i] = s[i];
        ++i;
    }
    for (; i + 16 <= n; i += 16)
        for (int k = 0; k < 16; k += 4)
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + k),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + k)));
    for (; i < n; ++i) d[i] = s[i];
#else
    std::memcpy(d, s, size_t(n) * 4);
#endif
}
}  // namespace

void scaleRows(const uint8_t* px, int w, int h, const uint32_t* table, uint32_t* out, int pitchPixels, int dw,
               int dh, int from, int to, int x0, int x1, bool stream) {
    if (x1 < 0) x1 = w;
    static std::vector<int> columns;
    if (dw % w != 0) {
        columns.resize(size_t(dw));
        for (int x = 0; x < dw; ++x) columns[size_t(x)] = int(int64_t(x) * w / dw);
    }
    int lastRow = -1;
    int whole = dw % w == 0 ? dw / w : 0;  // the usual case: each pixel k times across
    if (whole == 0) {  // columns only where they are whole
        x0 = 0;
        x1 = w;
    }
    const int n = x1 - x0;
    if (n <= 0) return;
    if (stream && whole >= 1 && whole <= 8) {
        // Each picture row scaled once into a line, then stored into every output row
        // that shows it.
        static std::vector<uint32_t> line;
        const int count = n * whole;
        if (line.size() < size_t(count + kLineSlack)) line.resize(size_t(count + kLineSlack));
        for (int y = from; y < to; ++y) {
            const int sy = int(int64_t(y) * h / dh);
            if (sy != lastRow) {
                const uint8_t* s = px + size_t(sy) * w + x0;
                switch (whole) {
                    case 1: spreadLine<1>(s, table, line.data(), n); break;
                    case 2: spreadLine<2>(s, table, line.data(), n); break;
                    case 3: spreadLine<3>(s, table, line.data(), n); break;
                    case 4: spreadLine<4>(s, table, line.data(), n); break;
                    case 5: spreadLine<5>(s, table, line.data(), n); break;
                    case 6: spreadLine<6>(s, table, line.data(), n); break;
                    case 7: spreadLine<7>(s, table, line.data(), n); break;
                    default: spreadLine<8>(s, table, line.data(), n); break;
                }
                lastRow = sy;
            }
            streamRow(out + size_t(y) * pitchPixels + size_t(x0) * whole, line.data(), count);
        }
#if defined(__SSE2__)
        _mm_sfence();  // all of it in memory before the reader is told
#endif
        return;
    }
    for (int y = from; y < to; ++y) {
        int sy = int(int64_t(y) * h / dh);
        uint32_t* d = out + size_t(y) * pitchPixels + size_t(x0) * whole;
        if (sy == lastRow) {
            std::memcpy(d, d - pitchPixels, size_t(whole != 0 ? n * whole : dw) * 4);  // a repeated row
            continue;
        }
        const uint8_t* s = px + size_t(sy) * w + x0;
        switch (whole) {
            case 1: spread<1>(s, table, d, n); break;
            case 2: spread<2>(s, table, d, n); break;
            case 3: spread<3>(s, table, d, n); break;
            case 4: spread<4>(s, table, d, n); break;
            case 5: spread<5>(s, table, d, n); break;
            case 6: spread<6>(s, table, d, n); break;
            case 7: spread<7>(s, table, d, n); break;
            case 8: spread<8>(s, table, d, n); break;
            default: break;
        }
        if (whole > 8) {
            uint32_t* p = d;
            for (int x = 0; x < n; ++x) {
                uint32_t v = table[s[x]];
                for (int k = 0; k < whole; ++k) *p++ = v;
            }
        } else if (whole == 0) {
            for (int x = 0; x < dw; ++x) d[x] = table[s[columns[size_t(x)]]];
        }
        lastRow = sy;
    }
}

uint32_t biosTicks() {
    uint64_t elapsed = SDL_GetPerformanceCounter() - openCounter;
    double t = biosAtOpen + double(elapsed) / double(freq) * 18.2;
    return uint32_t(std::fmod(t, double(0x1800B0)));
}

bool joystick(uint16_t& x, uint16_t& y, uint8_t& buttons) {
    if (stick == nullptr) {
        x = y = 65535;
        buttons = 0;
        return false;
    }
    SDL_JoystickUpdate();
    auto count = [](Sint16 v) { return uint16_t((int(v) + 32768) * 1000 / 65535); };
    x = count(SDL_JoystickGetAxis(stick, 0));
    y = count(SDL_JoystickGetAxis(stick, 1));
    buttons = 0;
    int n = std::min(SDL_JoystickNumButtons(stick), 4);
    for (int b = 0; b < n; ++b)
        if (SDL_JoystickGetButton(stick, b)) buttons |= uint8_t(1 << b);
    return true;
}

void tone(unsigned hz) {
    toneHz = hz;
    if (hz == 0 || audio != 0 || audioFailed) return;
    audioFailed = true;  // until the device is open: no sound device means silence
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = audioCallback;
    audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio == 0) return;
    audioRate = have.freq > 0 ? have.freq : 44100;
    audioFailed = false;
    SDL_PauseAudioDevice(audio, 0);
}

}  // namespace plat::sdl
