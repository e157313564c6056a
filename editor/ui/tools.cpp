// Strokes, rectangles, fill and stamps; the wheel, the middle-button pan, the grid and
// the overlay switch. Every change of the map goes through the undo history, one step
// per stroke, rectangle, fill or stamp.
#include "editor/ui/tools.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "editor/model/edit.h"
#include "editor/ui/presses.h"
#include "platform/platform.h"

TRV_BEGIN

bool GridShown = false;
bool BlockOverlayShown = true;

namespace {

enum class Drag { None, Stroke, Rect, Fill };

Drag leftDrag = Drag::None;
Presses inputs;  // the buttons, Tab, G, B and Esc as the tools last saw them
bool panning = false;
int panX = 0, panY = 0;
bool panAnchor = false;  // a box or the overview was open: the pan starts afresh
bool selecting = false;
bool lastValid = false;
int32_t lastCx = 0, lastCy = 0;
int32_t rx1 = 0, ry1 = 0, rx2 = 0, ry2 = 0;  // the rectangle being drawn
int32_t sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;  // the stamp being chosen

struct Brush {
    int w = 0, h = 0;  // 0: the single tile CurTexture
    std::vector<uint8_t> tile, block;
} brush;

bool InStore(int32_t cx, int32_t cy) { return edit::InStore(cx, cy); }
int32_t ClampX(int32_t cx) { return std::clamp<int32_t>(cx, 0, MapWidth); }
int32_t ClampY(int32_t cy) { return std::clamp<int32_t>(cy, 0, MapHeight); }

// What keeps a stroke's undo step open.
bool LeftDown() { return leftpressed(); }

void PaintCell(int32_t cx, int32_t cy) {
    if (!InStore(cx, cy)) return;
    edit::SetCell(cx, cy, mapF_Frame, uint8_t(CurTexture));
}

// Mend: every cell of the line from the last frame's cell to this one (the first was
// painted then), not only the cell under the pointer, so a fast drag leaves no gaps. This
// one is painted again every frame, as a held button always did.
void StrokeTo(int32_t cx, int32_t cy) {
    HistBegin(brush.w ? "STAMP" : "PAINT", HistCells, LeftDown);
    if (lastValid && (lastCx != cx || lastCy != cy)) {
        int32_t x = lastCx, y = lastCy;
        int32_t dx = std::abs(cx - x), dy = -std::abs(cy - y);
        int32_t stepX = x < cx ? 1 : -1, stepY = y < cy ? 1 : -1;
        int32_t err = dx + dy;
        while (x != cx || y != cy) {
            int32_t e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += stepX;
            }
            if (e2 <= dx) {
                err += dx;
                y += stepY;
            }
            if (x != cx || y != cy) PaintBrushAt(x, y);
        }
    }
    PaintBrushAt(cx, cy);
    lastCx = cx;
    lastCy = cy;
    lastValid = true;
}

// A rectangle of cells outlined in white, in screen pixels, clipped to the screen.
void Outline(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    int32_t l = x1 * tilesize - MapX, t = y1 * tilesize - MapY;
    int32_t r = (x2 + 1) * tilesize - MapX - 1, b = (y2 + 1) * tilesize - MapY - 1;
    if (r < 0 || b < 0 || l > ScreenRight || t > ScreenBottom) return;
    auto cut = [](int32_t v, int32_t lo, int32_t hi) { return int(std::clamp(v, lo, hi)); };
    HLine(cut(l, 0, ScreenW), cut(r + 1, 0, ScreenW), int(t), ColorWhite);
    HLine(cut(l, 0, ScreenW), cut(r + 1, 0, ScreenW), int(b), ColorWhite);
    VLine(cut(t, 0, ScreenH), cut(b + 1, 0, ScreenH), int(l), ColorWhite);
    VLine(cut(t, 0, ScreenH), cut(b + 1, 0, ScreenH), int(r), ColorWhite);
}

}  // namespace

bool ShiftHeld() { return key[LeftShiftKey] || key[RightShiftKey]; }
bool CtrlHeld() { return key[CtrlKey]; }

// ---- the brush ----------------------------------------------------------------------------

void SingleTileBrush() {
    brush = Brush{};
}

void TakeStamp(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!Map) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = ClampX(x1), x2 = ClampX(x2), y1 = ClampY(y1), y2 = ClampY(y2);
    Brush b;
    b.w = x2 - x1 + 1;
    b.h = y2 - y1 + 1;
    for (int32_t y = y1; y <= y2; y++)
        for (int32_t x = x1; x <= x2; x++) {
            b.tile.push_back(Map[MapIndex(x, y, mapF_Frame)]);
            b.block.push_back(Map[MapIndex(x, y, mapBitFlag)]);
        }
    brush = std::move(b);
}

int StampWidth() { return brush.w; }
int StampHeight() { return brush.h; }

void PaintBrushAt(int32_t cx, int32_t cy) {
    if (brush.w == 0) {
        PaintCell(cx, cy);
        return;
    }
    // Only the part on the map is painted.
    int32_t j0 = std::max<int32_t>(0, -cy), j1 = std::min<int32_t>(brush.h, int32_t(MapHeight) + 1 - cy);
    int32_t i0 = std::max<int32_t>(0, -cx), i1 = std::min<int32_t>(brush.w, int32_t(MapWidth) + 1 - cx);
    if (!Map) return;
    for (int32_t j = j0; j < j1; j++)
        for (int32_t i = i0; i < i1; i++) {
            size_t k = size_t(j) * brush.w + i;
            edit::SetCell(cx + i, cy + j, mapF_Frame, brush.tile[k]);
            edit::SetCell(cx + i, cy + j, mapBitFlag, brush.block[k]);
        }
}

// ---- rectangle and fill -------------------------------------------------------------------

void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!Map) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = ClampX(x1), x2 = ClampX(x2), y1 = ClampY(y1), y2 = ClampY(y2);
    HistBegin("RECTANGLE", HistCells);
    for (int32_t y = y1; y <= y2; y++)
        for (int32_t x = x1; x <= x2; x++) PaintCell(x, y);
    HistEnd();
}

void FloodFill(int32_t cx, int32_t cy) {
    if (!InStore(cx, cy)) return;
    const uint8_t tile = Map[MapIndex(cx, cy, mapF_Frame)], block = Map[MapIndex(cx, cy, mapBitFlag)];
    const uint8_t paint = uint8_t(CurTexture);
    // A painted cell no longer matches, so no cell is visited twice.
    if (tile == paint) return;
    auto matches = [&](int32_t x, int32_t y) {
        uint32_t i = MapIndex(x, y, mapF_Frame);
        return Map[i] == tile && Map[i + 1] == block;
    };
    HistBegin("FILL", HistCells);
    // Spans: each popped seed paints its whole row run and seeds the rows above and below.
    std::vector<std::pair<int32_t, int32_t>> seeds{{cx, cy}};
    while (!seeds.empty()) {
        auto [x, y] = seeds.back();
        seeds.pop_back();
        if (!matches(x, y)) continue;
        int32_t l = x, r = x;
        while (l > 0 && matches(l - 1, y)) l--;
        while (r < MapWidth && matches(r + 1, y)) r++;
        for (int32_t i = l; i <= r; i++) PaintCell(i, y);
        for (int32_t ny : {y - 1, y + 1}) {
            if (ny < 0 || ny > MapHeight) continue;
            bool inRun = false;
            for (int32_t i = l; i <= r; i++) {
                bool m = matches(i, ny);
                if (m && !inRun) seeds.emplace_back(i, ny);
                inRun = m;
            }
        }
    }
    HistEnd();
}

// ---- hooks of the edit loop ---------------------------------------------------------------

void ToolsScroll() {
    int notches = plat::mouseWheel();
    bool over = MenuNR == MenuNone || int(mousex) < int(LeftScrn) - 1;
    if (notches != 0) {
        if (over) {
            // Away from the user shows what lies above (or, with Shift, to the left).
            int32_t step = int32_t(notches) * tilesize;
            if (ShiftHeld())
                MapX = int16_t(std::clamp<int32_t>(MapX - step, -32768, 32767));
            else
                MapY = int16_t(std::clamp<int32_t>(MapY - step, -32768, 32767));
        } else if (MenuNR == MenuTiles) {
            TopTexture = uint16_t(std::clamp(int(TopTexture) - notches, 0, TileScrollLimit()));
        } else if (MenuNR == MenuObjects && OBJActive) {
            TopAlien = uint16_t(std::clamp(int(TopAlien) - notches, 1, ObjectScrollLimit()));
        }
    }
    uint16_t mx = 0, my = 0, b = 0;
    plat::mouseState(mx, my, b);
    bool middle = (b & 4) != 0;
    if (panAnchor) {
        panX = mousex;
        panY = mousey;
        panAnchor = false;
    }
    const bool middleWas = inputs.Was(Presses::MiddleButton);
    if (inputs.Edge(Presses::MiddleButton, middle)) panning = over;
    if (!middle) panning = false;
    if (panning && middleWas) {
        // The map moves with the pointer.
        MapX = int16_t(std::clamp<int32_t>(int32_t(MapX) - (int(mousex) - panX), -32768, 32767));
        MapY = int16_t(std::clamp<int32_t>(int32_t(MapY) - (int(mousey) - panY), -32768, 32767));
    }
    panX = mousex;
    panY = mousey;
}

void ToolsMouse(int32_t cx, int32_t cy, bool over, bool enabled) {
    bool left = leftpressed(), right = rightpressed();
    const bool leftWas = inputs.Was(Presses::LeftButton);
    const bool leftNew = inputs.Edge(Presses::LeftButton, left);
    const bool rightNew = inputs.Edge(Presses::RightButton, right);
    if (!enabled) {
        leftDrag = Drag::None;
        selecting = false;
        lastValid = false;
        return;
    }
    if (leftNew) {
        leftDrag = Drag::Stroke;
        lastValid = false;
        if (!putalien && over && InStore(cx, cy)) {
            if (ShiftHeld()) {
                leftDrag = Drag::Rect;
                rx1 = rx2 = cx;
                ry1 = ry2 = cy;
            } else if (CtrlHeld()) {
                leftDrag = Drag::Fill;
                FloodFill(cx, cy);
            }
        }
    }
    if (left) {
        if (leftDrag == Drag::Stroke) {
            if (!putalien && over)
                StrokeTo(cx, cy);
            else
                lastValid = false;  // the stroke goes on where the pointer comes back
        } else if (leftDrag == Drag::Rect) {
            rx2 = ClampX(cx);
            ry2 = ClampY(cy);
        }
    } else {
        if (leftWas && leftDrag == Drag::Rect) FillRect(rx1, ry1, rx2, ry2);
        leftDrag = Drag::None;
        lastValid = false;
    }

    if (rightNew) {
        if (CtrlHeld() && over && InStore(cx, cy)) {
            selecting = true;
            sx1 = sx2 = cx;
            sy1 = sy2 = cy;
        } else {
            selecting = false;
            SingleTileBrush();  // a plain right click picks one tile, as it always did
        }
    }
    if (right && selecting) {
        sx2 = ClampX(cx);
        sy2 = ClampY(cy);
    }
    if (!right && selecting) {
        TakeStamp(sx1, sy1, sx2, sy2);
        selecting = false;
    }
}

// Notches turned while a box or the overview was open belong to it, not to the map (the
// platform keeps them until they are read); a middle drag held through it moves the
// view only with the pointer's moves after it.
void ModalInputEnded() {
    (void)plat::mouseWheel();
    panAnchor = true;
}

bool ToolsSelecting() { return selecting; }

void ToolsOverlay() {
    if (BlockOverlayShown) ShowBlockTypes();
    if (!GridShown || !Map) return;
    // Borders of the cells the map has, not of the empty screen beside a small map.
    int right = std::min<int32_t>(ScreenW, (int32_t(MapWidth) + 1) * tilesize - MapX);
    int bottom = std::min<int32_t>(ScreenH, (int32_t(MapHeight) + 1) * tilesize - MapY);
    for (int32_t x = -(MapX % tilesize + tilesize) % tilesize; x <= right; x += tilesize)
        if (x >= 0 && x < right) VLine(0, bottom, x, ColorDark);
    for (int32_t y = -(MapY % tilesize + tilesize) % tilesize; y <= bottom; y += tilesize)
        if (y >= 0 && y < bottom) HLine(0, right, y, ColorDark);
}

void ToolsDraw(int32_t cx, int32_t cy, bool over) {
    if (MenuNR == MenuLight) return;
    if (leftDrag == Drag::Rect) Outline(rx1, ry1, rx2, ry2);
    if (selecting) Outline(sx1, sy1, sx2, sy2);
    if (brush.w == 0 || putalien || !over || selecting || leftDrag == Drag::Rect) return;
    // The sky and layer behind the map, for the stamp's see-through cells. Drawing them
    // again gives this frame's picture: the layer's row counter starts afresh each time.
    static std::vector<uint8_t> backdrop;
    if (LayerCopper && Vpage_Ptr) {
        backdrop.assign(ScreenW * ScreenH, 0);
        uint8_t* screen = Vpage_Ptr;
        Vpage_Ptr = backdrop.data();
        DrawBackdrop();
        Vpage_Ptr = screen;
    }
    // The stamp as it will look, its top-left cell under the pointer: each cell as the
    // renderer draws it (the current frame of an animated tile, solid or see-through,
    // foreground cells over what is behind them).
    for (int j = 0; j < brush.h; j++)
        for (int i = 0; i < brush.w; i++) {
            int32_t x = cx + i, y = cy + j;
            if (!InStore(x, y)) continue;
            int32_t px = x * tilesize - MapX, py = y * tilesize - MapY;
            if (px <= -tilesize || py <= -tilesize || px > ScreenRight || py > ScreenBottom) continue;
            const size_t k = size_t(j) * brush.w + i;
            const uint8_t tile = brush.tile[k];
            const bool foreground = int8_t(brush.block[k]) >= 3;
            const uint8_t e = tiles[tile].c_frame;
            const uint8_t* pic = tiles[e].data;
            if (LayerCopper && Vpage_Ptr) {
                for (int r = std::max<int32_t>(0, py); r < std::min<int32_t>(ScreenH, py + tilesize); r++) {
                    int32_t a = std::max<int32_t>(0, px), b = std::min<int32_t>(ScreenW, px + tilesize);
                    std::copy(backdrop.begin() + r * ScreenW + a, backdrop.begin() + r * ScreenW + b, Vpage_Ptr + r * ScreenW + a);
                }
                if (!foreground && tile == 0) pic = nullptr;
            }
            if (pic) {
                bool opaque = !foreground && ((tiles[e].BitFlags & bfSolid) != 0 || !LayerCopper);
                if (opaque)
                    SpriteNoMask(int16_t(px), int16_t(py), pic);
                else
                    Sprite(int16_t(px), int16_t(py), pic);
            }
            if (BlockOverlayShown) DrawBlockType(brush.block[k], int(px), int(py));
        }
}

void ToolsKeys() {
    bool tab = key[TabKey], g = key[GKey], b = key[BKey], esc = key[EscKey];
    if (inputs.Edge(GKey, g) && CtrlHeld()) GridShown = !GridShown;
    if (inputs.Edge(BKey, b) && CtrlHeld()) BlockOverlayShown = !BlockOverlayShown;
    if (inputs.Edge(EscKey, esc)) {
        SingleTileBrush();
        selecting = false;  // a stamp being chosen is dropped too
    }
    if (inputs.Edge(TabKey, tab)) {
        RunOverview();
        inputs.Hold(TabKey, key[TabKey]);
    }
}

std::string StatusText() {
    const char* name = nullptr;
    bool arrows = mousey > 192 && mousex > 288 && mousex != 304;
    if (MenuNR == MenuFile) name = MenuButtonName(mousex, mousey);
    if (MenuNR == MenuTiles && arrows) name = mousex < 304 ? "TILES UP" : "TILES DOWN";
    if (MenuNR == MenuObjects && OBJActive && arrows) name = mousex < 304 ? "OBJECTS UP" : "OBJECTS DOWN";
    return name ? name : ProgramTitle;
}

namespace {
std::string lastStatus = ProgramTitle;
}

// Glyphs leave their background as it is, and the rows under the status line are not
// always drawn again (see-through cells over a short layer): a label, and the line after
// it, are written on a cleared strip, so two texts never print over each other.
void ShowStatusLine() {
    const std::string text = StatusText();
    uint8_t* pic = TEXTSEG != nullptr ? TEXTSEG : plat::vram();
    if ((text != ProgramTitle || lastStatus != ProgramTitle) && pic) {
        const int w = CharsetWidth[1] * int(std::max(text.size(), lastStatus.size()));
        for (int y = 192; y < 192 + CharsetHeight[1] && y < ScreenH; y++)
            std::memset(pic + y * ScreenW + 1, 0, size_t(std::min(w, ScreenRight)));
    }
    lastStatus = text;
    WText(1, 192, text, 1);
}

void ResetTools() {
    lastStatus = ProgramTitle;
    GridShown = false;
    BlockOverlayShown = true;
    leftDrag = Drag::None;
    panning = selecting = lastValid = panAnchor = false;
    inputs.Clear();
    lastCx = lastCy = 0;
    panX = panY = 0;
    brush = Brush{};
}

TRV_END
