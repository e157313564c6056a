// Kado16's built-in logo: a "K" in a ring, a 14-step gradient from deep blue to gold,
// drawn here at compile time in the 5276-byte block layout (width-1, rows, the rows,
// then 16 palette entries).
#include <array>

#include "core/core.h"
#include "platform/platform.h"

TRV_BEGIN

namespace {

constexpr int LogoW = 67, LogoH = 78;

constexpr double dist2ToSegment(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    double ex = ax + t * dx - px, ey = ay + t * dy - py;
    return ex * ex + ey * ey;
}

constexpr uint8_t logoPixel(int x, int y) {
    // The ring: an ellipse band around the picture's centre.
    double cx = 33, cy = 38.5, rx = 32.5, ry = 38;
    double nx = (x - cx) / rx, ny = (y - cy) / ry;
    double e = nx * nx + ny * ny;
    if (e <= 1.0 && e >= 0.87) return 15;
    if (e > 1.0) return 0;
    bool stem = x >= 15 && x <= 25 && y >= 14 && y <= 63;
    bool arm = dist2ToSegment(x, y, 24, 40, 50, 14) <= 30.0;
    bool leg = dist2ToSegment(x, y, 29, 36, 51, 63) <= 30.0;
    if (!(stem || arm || leg)) return 0;
    // Light from the upper left: the gradient runs along x + 2y.
    int g = (x + 2 * y - 40) * 14 / 150;
    g = g < 0 ? 0 : (g > 13 ? 13 : g);
    return uint8_t(1 + g);
}

constexpr std::array<uint8_t, LogoSize> makeLogo() {
    std::array<uint8_t, LogoSize> b{};
    b[0] = LogoW - 1;
    b[1] = LogoH;
    for (int y = 0; y < LogoH; ++y)
        for (int x = 0; x < LogoW; ++x) b[2 + y * LogoW + x] = logoPixel(x, y);
    int p = 2 + LogoW * LogoH;
    b[p++] = 0; b[p++] = 0; b[p++] = 0;  // 0: black
    for (int i = 0; i < 14; ++i) {       // 1..14: deep blue to gold
        b[p++] = uint8_t(4 + i * 59 / 13);
        b[p++] = uint8_t(8 + i * 42 / 13);
        b[p++] = uint8_t(40 - i * 32 / 13);
    }
    b[p++] = 63; b[p++] = 63; b[p++] = 63;  // 15: the ring
    return b;
}

static_assert(2 + LogoW * LogoH + 48 == LogoSize);

}  // namespace

constinit const std::array<uint8_t, LogoSize> LOGO = makeLogo();

void ShowLogo() {
    const uint8_t* logo = LogoPTR;
    int w = logo[0] + 1, rows = logo[1];
    uint8_t* vram = plat::vram();
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < w; ++x) vram[(121 + r) * 320 + x] = logo[2 + r * w + x];
    const uint8_t* pal = logo + 2 + w * rows;
    for (int i = 0; i < 16; ++i) Pal[i] = {pal[3 * i], pal[3 * i + 1], pal[3 * i + 2]};
    FadeIn(0, 255);
    for (int i = 0; i < 15; ++i) Retrace();
    FadeOut(0, 255);
    ClearVisible();
}

TRV_END
