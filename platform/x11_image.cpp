// The window's picture as an X11 shared-memory image, put without a round trip.
//
// The server reads the image when it carries out the request, so a picture written over
// the image before that is what it shows instead: the newer picture, and the next put
// sends the rows that changed again. Nothing comes back for a put, so an idle window that
// shows an animation wakes once a tick, for the tick.
#include "platform/x11_image.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace plat::x11 {

namespace {

Display* display = nullptr;
Window xwindow = 0;
Visual* visual = nullptr;
int depth = 0;
GC gc = nullptr;
XImage* image = nullptr;
XShmSegmentInfo segment{};
uint32_t alphaBits = 0;
bool failed = false;

int noteError(Display*, XErrorEvent*) {
    failed = true;
    return 0;
}

void dropImage() {
    if (image == nullptr) return;
    XShmDetach(display, &segment);
    XSync(display, False);  // the server lets go of the memory before it goes
    XDestroyImage(image);
    shmdt(segment.shmaddr);
    image = nullptr;
    segment = {};
}

bool makeImage(int w, int h) {
    image = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr, &segment, unsigned(w),
                            unsigned(h));
    if (image == nullptr) return false;
    // Pixels are written as host-order 32-bit words.
    const int hostOrder = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
    if (image->bits_per_pixel != 32 || image->byte_order != hostOrder) {
        XDestroyImage(image);
        image = nullptr;
        return false;
    }
    segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * unsigned(h), IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        XDestroyImage(image);
        image = nullptr;
        return false;
    }
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        image->data = nullptr;
        XDestroyImage(image);
        image = nullptr;
        return false;
    }
    segment.readOnly = True;
    // A display on another machine cannot attach: the error says so, once, here.
    failed = false;
    XErrorHandler before = XSetErrorHandler(noteError);
    const bool attached = XShmAttach(display, &segment) != 0;
    XSync(display, False);
    XSetErrorHandler(before);
    shmctl(segment.shmid, IPC_RMID, nullptr);  // gone once both sides let go
    if (!attached || failed) {
        XDestroyImage(image);
        shmdt(segment.shmaddr);
        image = nullptr;
        segment = {};
        return false;
    }
    return true;
}

int lowBit(unsigned long mask) {
    int s = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++s;
    }
    return s;
}

uint32_t level(uint8_t v, unsigned long mask) {
    const int s = lowBit(mask);
    const unsigned long top = mask >> s;
    return uint32_t((v * top + 127) / 255) << s;
}

}  // namespace

bool open(SDL_Window* window) {
    close();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    XWindowAttributes attrs;
    if (display == nullptr || !XShmQueryExtension(display) || !XGetWindowAttributes(display, xwindow, &attrs) ||
        attrs.visual == nullptr ||
        (attrs.visual->c_class != TrueColor && attrs.visual->c_class != DirectColor) || (attrs.depth != 24 && attrs.depth != 32)) {
        display = nullptr;
        return false;
    }
    // Pixels are the visual's masks filled in, as SDL's own window surface takes them.
    visual = attrs.visual;
    depth = attrs.depth;
    // A 32-bit visual carries alpha in the bits no colour uses: opaque.
    alphaBits = depth == 32 ? ~uint32_t(visual->red_mask | visual->green_mask | visual->blue_mask) : 0;
    gc = XCreateGC(display, xwindow, 0, nullptr);
    if (gc == nullptr) {
        display = nullptr;
        return false;
    }
    return true;
}

void close() {
    if (display == nullptr) return;
    dropImage();
    XFreeGC(display, gc);
    gc = nullptr;
    visual = nullptr;
    display = nullptr;
}

bool isOpen() { return display != nullptr; }

uint32_t* pixels(int w, int h, int& pitchPixels) {
    if (display == nullptr || w <= 0 || h <= 0) return nullptr;
    if (image != nullptr && (image->width != w || image->height != h)) dropImage();
    if (image == nullptr && !makeImage(w, h)) {
        close();
        return nullptr;
    }
    pitchPixels = image->bytes_per_line / 4;
    return reinterpret_cast<uint32_t*>(image->data);
}

uint32_t mapRgb(uint8_t r, uint8_t g, uint8_t b) {
    if (visual == nullptr) return 0;
    return level(r, visual->red_mask) | level(g, visual->green_mask) | level(b, visual->blue_mask) | alphaBits;
}

uint32_t rgbOf(uint32_t pixel) {
    if (visual == nullptr) return 0;
    auto part = [pixel](unsigned long mask) {
        const int s = lowBit(mask);
        const unsigned long top = mask >> s;
        return top == 0 ? 0u : uint32_t(((pixel & mask) >> s) * 255 / top);
    };
    return part(visual->red_mask) << 16 | part(visual->green_mask) << 8 | part(visual->blue_mask);
}

void put(const Rect* rects, int n) {
    if (image == nullptr) return;
    for (int k = 0; k < n; ++k) {
        const Rect& r = rects[k];
        if (r.w <= 0 || r.h <= 0) continue;
        XShmPutImage(display, xwindow, gc, image, r.x, r.y, r.x, r.y, unsigned(r.w), unsigned(r.h), False);
    }
    XFlush(display);
}

}  // namespace plat::x11
