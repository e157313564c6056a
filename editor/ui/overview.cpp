// The overview (Tab): the whole map on one screen, each cell in its tile's most common
// colour, the view outlined in white. A left click moves the view there.
#include <algorithm>
#include <array>

#include "editor/ui/presses.h"
#include "editor/ui/tools.h"
#include "platform/platform.h"

TRV_BEGIN

namespace {

// Cells shown: the columns and rows the view can reach.
int OverviewW() { return std::max<int>(1, MapWidth); }
int OverviewH() { return std::max<int>(1, MapHeight); }

struct Fit {
    int ox, oy, w, h;  // the picture's place and size on the screen
};

// Whole pixels per cell when the map is small enough; otherwise scaled down to fit,
// keeping the map's shape.
Fit OverviewFit() {
    int W = OverviewW(), H = OverviewH();
    int k = std::min(ScreenW / W, ScreenH / H);
    Fit f{};
    if (k >= 1) {
        f.w = W * k;
        f.h = H * k;
    } else if (int64_t(W) * ScreenH >= int64_t(H) * ScreenW) {
        f.w = ScreenW;
        f.h = std::max<int>(1, int(int64_t(H) * ScreenW / W));
    } else {
        f.h = ScreenH;
        f.w = std::max<int>(1, int(int64_t(W) * ScreenH / H));
    }
    f.ox = (ScreenW - f.w) / 2;
    f.oy = (ScreenH - f.h) / 2;
    return f;
}

// The most common colour of each tile's picture, transparent pixels not counted
// (0 for a tile without a picture or without an opaque pixel).
void TileColours(std::array<uint8_t, 256>& out) {
    for (int t = 0; t < 256; t++) {
        out[size_t(t)] = 0;
        const uint8_t* p = tiles[t].data;
        if (!p) continue;
        uint32_t count[256] = {};
        int n = p[0] * p[1];
        for (int i = 0; i < n; i++) count[p[2 + i]]++;
        uint32_t best = 0;
        for (int c = 1; c < 256; c++)
            if (count[c] > best) {
                best = count[c];
                out[size_t(t)] = uint8_t(c);
            }
    }
}

}  // namespace

bool OverviewCell(int sx, int sy, int32_t& cx, int32_t& cy) {
    Fit f = OverviewFit();
    if (sx < f.ox || sy < f.oy || sx >= f.ox + f.w || sy >= f.oy + f.h) return false;
    cx = int32_t(int64_t(sx - f.ox) * OverviewW() / f.w);
    cy = int32_t(int64_t(sy - f.oy) * OverviewH() / f.h);
    return true;
}

void DrawOverview() {
    if (!Vpage_Ptr) return;
    std::fill(Vpage_Ptr, Vpage_Ptr + ScreenW * ScreenH, ColorDark);
    if (!Map) return;
    std::array<uint8_t, 256> colour;
    TileColours(colour);
    Fit f = OverviewFit();
    const int W = OverviewW(), H = OverviewH();
    // The cell of each column once, then row by row.
    std::vector<uint32_t> colCell(size_t(f.w));
    for (int x = 0; x < f.w; x++) colCell[size_t(x)] = uint32_t(int64_t(x) * W / f.w);
    const uint32_t stride = uint32_t(MapWidth) + 1;
    for (int y = 0; y < f.h; y++) {
        uint32_t cy = uint32_t(int64_t(y) * H / f.h);
        const uint8_t* row = Map + size_t(2) * cy * stride;
        uint8_t* dst = Vpage_Ptr + (f.oy + y) * ScreenW + f.ox;
        for (int x = 0; x < f.w; x++) dst[x] = colour[row[2 * colCell[size_t(x)]]];
    }
    // The view: map pixels MapX..MapX+ScreenRight, MapY..MapY+199.
    const int64_t mapW = int64_t(W) * tilesize, mapH = int64_t(H) * tilesize;
    int l = f.ox + int(int64_t(MapX) * f.w / mapW), t = f.oy + int(int64_t(MapY) * f.h / mapH);
    int r = f.ox + int((int64_t(MapX) + ScreenW) * f.w / mapW) - 1, b = f.oy + int((int64_t(MapY) + ScreenH) * f.h / mapH) - 1;
    r = std::clamp(r, l, f.ox + f.w - 1);
    b = std::clamp(b, t, f.oy + f.h - 1);
    HLine(l, r + 1, t, ColorWhite);
    HLine(l, r + 1, b, ColorWhite);
    VLine(t, b + 1, l, ColorWhite);
    VLine(t, b + 1, r, ColorWhite);
}

void RunOverview() {
    ModalInput modal;
    // Keys and the button held when it opens count only once let go (the Tab that opened it).
    Presses box;
    box.Hold(TabKey);
    box.Hold(EscKey, key[EscKey]);
    box.Hold(Presses::LeftButton, leftpressed());
    for (;;) {
        ReadMouse();
        DrawOverview();
        if (MousePTR) Sprite(int16_t(mousex), int16_t(mousey), MousePTR);
        ShowBitmap();
        const bool tab = box.Fresh(TabKey, key[TabKey]), esc = box.Fresh(EscKey, key[EscKey]);
        const bool left = box.Fresh(Presses::LeftButton, leftpressed());
        if (tab || esc) break;
        int32_t cx, cy;
        if (left && OverviewCell(mousex, mousey, cx, cy)) {
            MapX = int16_t(std::clamp<int32_t>(cx * tilesize + tilesize / 2 - ScreenCentreX, -32768, 32767));
            MapY = int16_t(std::clamp<int32_t>(cy * tilesize + tilesize / 2 - ScreenCentreY, -32768, 32767));
            map_calculate();
            // The click that chose the place paints nothing.
            WaitLeftUp();
            break;
        }
    }
    WaitKeyUp(TabKey);
    WaitKeyUp(EscKey);
}

TRV_END
