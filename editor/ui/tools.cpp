// Strokes, rectangles, fill and stamps; the wheel, the middle-button pan, the grid and
// the overlay switch. Every change of the map goes through the undo history, one step
// per stroke, rectangle, fill or stamp.
#include "editor/ui/tools.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "editor/model/edit.h"
#include "editor/ui/presses.h"
#include "editor/ui/terrain.h"
#include "formats/terrain.h"
#include "platform/platform.h"

TRV_BEGIN

namespace {

// The state lives in Ui.Tools; each member keeps its name here.
using Drag = ToolState::Drag;
using Brush = ToolState::Brush;
Drag& leftDrag = Ui.Tools.leftDrag;
Presses& inputs = Ui.Tools.inputs;
bool& panning = Ui.Tools.panning;
int& panX = Ui.Tools.panX;
int& panY = Ui.Tools.panY;
bool& panAnchor = Ui.Tools.panAnchor;
bool& selecting = Ui.Tools.selecting;
bool& lastValid = Ui.Tools.lastValid;
int32_t &lastCx = Ui.Tools.lastCx, &lastCy = Ui.Tools.lastCy;
int32_t &rx1 = Ui.Tools.rx1, &ry1 = Ui.Tools.ry1, &rx2 = Ui.Tools.rx2, &ry2 = Ui.Tools.ry2;
int32_t &sx1 = Ui.Tools.sx1, &sy1 = Ui.Tools.sy1, &sx2 = Ui.Tools.sx2, &sy2 = Ui.Tools.sy2;
Brush& brush = Ui.Tools.brush;
bool &leftSpent = Ui.Tools.leftSpent, &rightSpent = Ui.Tools.rightSpent;
Presses& panelInputs = Ui.Tools.panelInputs;  // the left button as the tile panel's clicks last saw it

bool InStore(int32_t cx, int32_t cy) { return edit::InStore(cx, cy); }
// The last column and row a designer can paint by hand: the view of a map wider (taller)
// than the screen stops before the store's last column (row), which it never shows.
int32_t LastColumn() {
    return std::min<int32_t>(MapWidth, std::max<int32_t>(int32_t(MapWidth) - 1, ScreenRight >> tileshiftfactor));
}
int32_t LastRow() {
    return std::min<int32_t>(MapHeight, std::max<int32_t>(int32_t(MapHeight) - 1, ScreenBottom >> tileshiftfactor));
}
int32_t ClampX(int32_t cx) { return std::clamp<int32_t>(cx, 0, LastColumn()); }
int32_t ClampY(int32_t cy) { return std::clamp<int32_t>(cy, 0, LastRow()); }

// What keeps a stroke's undo step open.
bool LeftDown() { return leftpressed(); }

// The tile a cell gets from the single-tile or random brush. The random pick is seeded by
// the cell's position, so painting a cell again gives it the same tile.
uint8_t BrushTile(int32_t cx, int32_t cy) {
    if (brush.random.empty()) return uint8_t(CurTexture);
    return brush.random[fmt::CellRandom(int(cx), int(cy), uint32_t(brush.random.size()))];
}

void PaintCell(int32_t cx, int32_t cy) {
    if (!CellPaintable(cx, cy)) return;
    edit::SetCell(cx, cy, mapF_Frame, BrushTile(cx, cy));
}

// Mend: every cell of the line from the last frame's cell to this one (the first was
// painted then), not only the cell under the pointer, so a fast drag leaves no gaps. This
// one is painted again every frame, as a held button always did.
void StrokeTo(int32_t cx, int32_t cy) {
    HistBegin(brush.w ? "STAMP" : "PAINT", HistCells, LeftDown);
    if (lastValid && (lastCx != cx || lastCy != cy)) ForLine(lastCx, lastCy, cx, cy, PaintBrushAt);
    PaintBrushAt(cx, cy);
    lastCx = cx;
    lastCy = cy;
    lastValid = true;
}

// Drops the rectangle or stamp under way; the buttons held stay spent until let go.
void CancelDrags() {
    if (leftDrag == Drag::Rect) leftDrag = Drag::None;
    selecting = false;
    leftSpent = leftpressed();
    rightSpent = rightpressed();
}

}  // namespace

std::vector<std::pair<int, int>> LineCells(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    std::vector<std::pair<int, int>> cells{{int(x0), int(y0)}};
    if (x0 == x1 && y0 == y1) return cells;
    ForLine(x0, y0, x1, y1, [&](int32_t x, int32_t y) { cells.push_back({int(x), int(y)}); });
    cells.push_back({int(x1), int(y1)});
    return cells;
}

// A rectangle of cells outlined in white, in screen pixels, clipped to the screen.
void OutlineCells(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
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

// Mend: fills and stamps keep to these cells as strokes and rectangles always did; a fill
// of open sky used to paint the hidden column and row too.
bool CellPaintable(int32_t cx, int32_t cy) {
    return InStore(cx, cy) && cx <= LastColumn() && cy <= LastRow();
}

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
    TerrainOff();
}

void FlipStamp(bool across) {
    if (brush.w == 0) return;
    // The cells change places; the tiles are not mirrored (the engine has no mirrored cells).
    for (int j = 0; j < brush.h; j++)
        for (int i = 0; i < brush.w; i++) {
            const int fi = across ? brush.w - 1 - i : i, fj = across ? j : brush.h - 1 - j;
            const size_t a = size_t(j) * brush.w + i, b = size_t(fj) * brush.w + fi;
            if (a < b) {
                std::swap(brush.tile[a], brush.tile[b]);
                std::swap(brush.block[a], brush.block[b]);
            }
        }
}

void RandomBrushAdd(uint8_t tile) {
    if (brush.random.empty()) {
        brush = Brush{};
        brush.random.push_back(uint8_t(CurTexture));  // the current tile is in it from the start
    }
    brush.random.push_back(tile);
}

size_t RandomBrushSize() { return brush.random.size(); }

bool PanelLeftPress() { return panelInputs.Edge(Presses::LeftButton, leftpressed()); }

void PanelTileClicked(uint8_t tile) {
    TerrainOff();
    if (CtrlHeld())
        RandomBrushAdd(tile);
    else
        brush.random.clear();
}

int StampWidth() { return brush.w; }
int StampHeight() { return brush.h; }

void PaintBrushAt(int32_t cx, int32_t cy) {
    if (brush.w == 0) {
        PaintCell(cx, cy);
        return;
    }
    // Only the part that can be painted by hand is painted.
    int32_t j0 = std::max<int32_t>(0, -cy), j1 = std::min<int32_t>(brush.h, LastRow() + 1 - cy);
    int32_t i0 = std::max<int32_t>(0, -cx), i1 = std::min<int32_t>(brush.w, LastColumn() + 1 - cx);
    if (!Map) return;
    for (int32_t j = j0; j < j1; j++)
        for (int32_t i = i0; i < i1; i++) {
            size_t k = size_t(j) * brush.w + i;
            if (brush.tile[k] == 0) continue;  // an empty cell of the stamp keeps what is under it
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
    if (!CellPaintable(cx, cy)) return;
    const uint8_t tile = Map[MapIndex(cx, cy, mapF_Frame)], block = Map[MapIndex(cx, cy, mapBitFlag)];
    // A painted cell no longer matches, so no cell is visited twice; a random brush may
    // paint the old tile again, so painted cells are marked as well.
    if (brush.random.empty() && tile == uint8_t(CurTexture)) return;
    std::vector<bool> done(size_t(MapWidth + 1) * (MapHeight + 1), false);
    auto matches = [&](int32_t x, int32_t y) {
        uint32_t i = MapIndex(x, y, mapF_Frame);
        return !done[size_t(y) * (MapWidth + 1) + size_t(x)] && Map[i] == tile && Map[i + 1] == block;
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
        while (r < LastColumn() && matches(r + 1, y)) r++;
        for (int32_t i = l; i <= r; i++) {
            done[size_t(y) * (MapWidth + 1) + size_t(i)] = true;
            PaintCell(i, y);
        }
        for (int32_t ny : {y - 1, y + 1}) {
            if (ny < 0 || ny > LastRow()) continue;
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
    bool leftNew = inputs.Edge(Presses::LeftButton, left);
    bool rightNew = inputs.Edge(Presses::RightButton, right);
    if (!enabled) {
        leftDrag = Drag::None;
        selecting = false;
        lastValid = false;
        return;
    }
    // Mend: a rectangle being dragged is dropped by a right click, a stamp being taken by
    // a left click (Esc drops either, see ToolsKeys): nothing painted, nothing picked, no
    // undo step. The right click used to pick the tile under the pointer and the
    // rectangle was then filled with it.
    if (rightNew && leftDrag == Drag::Rect) CancelDrags();
    if (leftNew && selecting) CancelDrags();
    if (!left) leftSpent = false;
    if (!right) rightSpent = false;
    if (leftSpent) left = leftNew = false;
    if (rightSpent) right = rightNew = false;
    if (TerrainMouse(cx, cy, over, leftNew, rightNew)) {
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

bool ToolsHoldRight() { return selecting || rightSpent; }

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
    TerrainDraw();
    if (leftDrag == Drag::Rect) OutlineCells(rx1, ry1, rx2, ry2);
    if (selecting) OutlineCells(sx1, sy1, sx2, sy2);
    if (brush.w == 0 || putalien || !over || selecting || leftDrag == Drag::Rect) return;
    // The sky and layer behind the map, for the stamp's see-through cells. Drawing them
    // again gives this frame's picture: the layer's row counter starts afresh each time.
    std::vector<uint8_t>& backdrop = Ui.Tools.backdrop;
    if (LayerCopper && Vpage_Ptr) {
        backdrop.assign(ScreenW * ScreenH, 0);
        DrawBackdrop(backdrop.data());
    }
    // The stamp as it will look, its top-left cell under the pointer: each cell as the
    // renderer draws it (the current frame of an animated tile, solid or see-through,
    // foreground cells over what is behind them).
    for (int j = 0; j < brush.h; j++)
        for (int i = 0; i < brush.w; i++) {
            int32_t x = cx + i, y = cy + j;
            if (!CellPaintable(x, y)) continue;
            int32_t px = x * tilesize - MapX, py = y * tilesize - MapY;
            if (px <= -tilesize || py <= -tilesize || px > ScreenRight || py > ScreenBottom) continue;
            const size_t k = size_t(j) * brush.w + i;
            const uint8_t tile = brush.tile[k];
            if (tile == 0) continue;  // painted, it leaves the cell as it is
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

bool ToolsRespond(const InputEvent& e) {
    if (e.kind != InputEvent::Press) return false;
    switch (e.input) {
    case GKey:
        if (!CtrlHeld()) return false;
        GridShown = !GridShown;
        return true;
    case BKey:
        if (!CtrlHeld()) return false;
        BlockOverlayShown = !BlockOverlayShown;
        return true;
    case EscKey:
        if (leftDrag == Drag::Rect || selecting) {
            CancelDrags();  // only the drag: the brush stays
        } else {
            SingleTileBrush();
            TerrainOff();
        }
        return true;
    // X and Y flip a stamp (Ctrl+Y is redo).
    case XKey:
    case YKey:
        if (CtrlHeld()) return false;
        FlipStamp(e.input == XKey);
        return true;
    case PlainTChord:
        return TerrainKey();
    case TabKey:
        RunOverview();
        Ui.responders.Hold(TabKey, key[TabKey]);
        return true;
    }
    return false;
}

std::string StatusText() {
    const char* name = nullptr;
    bool arrows = mousey > 192 && mousex > 288 && mousex != 304;
    if (MenuNR == MenuFile) name = MenuButtonName(mousex, mousey);
    if (MenuNR == MenuTiles && arrows) name = mousex < 304 ? "TILES UP" : "TILES DOWN";
    if (MenuNR == MenuObjects && OBJActive && arrows) name = mousex < 304 ? "OBJECTS UP" : "OBJECTS DOWN";
    if (name) return name;
    const std::string row = TerrainRowLabel(mousex, mousey);
    if (!row.empty()) return row;
    // The terrain brush tells why the cell under the pointer has its tile.
    const bool overMap = MenuNR == MenuNone || int(mousex) < int(LeftScrn) - 1;
    const std::string terrain = TerrainStatus((int32_t(MapX) + mousex) >> tileshiftfactor,
                                              (int32_t(MapY) + mousey) >> tileshiftfactor, overMap && MenuNR != MenuLight);
    if (!terrain.empty()) return terrain;
    if (!brush.random.empty()) return "RANDOM BRUSH, " + std::to_string(brush.random.size()) + " TILES";
    return ProgramTitle;
}

namespace {
std::string& lastStatus = Ui.Tools.lastStatus;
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
    Ui.Tools = ToolState{};
    ResetTerrain();
}

TRV_END
