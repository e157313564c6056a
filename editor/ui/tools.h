// The designer's tools on inputs the original never used: strokes without gaps,
// rectangles, fill, stamps, the overview, the wheel, the middle-button pan, the grid,
// the block-type overlay switch and the status-line labels.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/ui/kado.h"

TRV_BEGIN

bool ShiftHeld();
bool CtrlHeld();

// ---- hooks of the edit loop ------------------------------------------------------------
// After the movement keys: the wheel and the middle-button pan.
void ToolsScroll();
// Before the map steps: strokes, rectangles, fill and the stamp selection. enabled is
// false in light mode, where the buttons belong to the lights.
void ToolsMouse(int32_t cx, int32_t cy, bool over, bool enabled);
// Called as a modal box or the overview closes: what the wheel did meanwhile is dropped.
void ModalInputEnded();
struct ModalInput {
    ModalInput() = default;
    ModalInput(const ModalInput&) = delete;
    ModalInput& operator=(const ModalInput&) = delete;
    ~ModalInput() { ModalInputEnded(); }
};
// True while Ctrl+right is choosing a stamp (the right button's pick then waits).
bool ToolsSelecting();
// True while the right button belongs to the tools: choosing a stamp, or held on after it
// cancelled a rectangle or a stamp (it picks nothing until it is let go).
bool ToolsHoldRight();
// In place of ShowBlockTypes: the overlay when shown, then the grid when shown.
void ToolsOverlay();
// After the map or light steps, before the panels: the stamp under the pointer, the
// outline of a rectangle or selection being drawn.
void ToolsDraw(int32_t cx, int32_t cy, bool over);
// The tools' place in the responder chain: Tab, Ctrl+G, Ctrl+B, X, Y, T and Esc for the
// brush, each on its press.
bool ToolsRespond(const InputEvent& e);
// The status line's text: the name of the button under the pointer, or the program's.
std::string StatusText();
// Writes the status line at the bottom of the screen.
void ShowStatusLine();

// ---- the pieces, for tests and benchmarks ------------------------------------------------
// Fills the 4-connected region of cells with the tile and block type of (cx, cy) with
// CurTexture, as one undo step. Iterative: any map size.
void FloodFill(int32_t cx, int32_t cy);
// Every cell of the rectangle (any two corners, clipped to the map) gets CurTexture.
void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The rectangle of cells (clipped to the map) becomes the brush.
void TakeStamp(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void SingleTileBrush();
// X (across) and Y: the stamp's cells in the other order; the tiles are not mirrored.
void FlipStamp(bool across);
// The random brush: the tile joins it (the current tile is in it from the start); a tile
// added twice comes twice as often.
void RandomBrushAdd(uint8_t tile);
size_t RandomBrushSize();  // 0: no random brush
// From the tile panel: PanelLeftPress, once a frame, tells a new press of the left
// button; PanelTileClicked, for a new press on a tile: Ctrl adds it to the random brush, a
// plain click ends the random brush; either ends the terrain brush.
bool PanelLeftPress();
void PanelTileClicked(uint8_t tile);
// A rectangle of cells outlined in white, in screen pixels, clipped to the screen.
void OutlineCells(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The cells of the line from (x0, y0) to (x1, y1), both ends included, without gaps.
std::vector<std::pair<int, int>> LineCells(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int StampWidth();   // 0 for the single-tile brush
int StampHeight();
// Paints the brush with its top-left cell at (cx, cy), clipped to the cells that can be
// painted by hand. The caller has opened the undo step.
void PaintBrushAt(int32_t cx, int32_t cy);
// A cell the pointer can reach in some view: the store's last column and row lie past
// the view of a map wider or taller than the screen and are never shown there.
bool CellPaintable(int32_t cx, int32_t cy);
// Calls f(x, y) for every cell of the line from (x0, y0) to (x1, y1), both ends left out.
template <typename F>
void ForLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, F f) {
    int32_t x = x0, y = y0;
    int32_t dx = x1 > x ? x1 - x : x - x1, dy = -(y1 > y ? y1 - y : y - y1);
    int32_t stepX = x < x1 ? 1 : -1, stepY = y < y1 ? 1 : -1;
    int32_t err = dx + dy;
    while (x != x1 || y != y1) {
        int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += stepX;
        }
        if (e2 <= dx) {
            err += dx;
            y += stepY;
        }
        if (x != x1 || y != y1) f(x, y);
    }
}
// Draws the whole map into the virtual screen, scaled to fit, with the view outlined.
void DrawOverview();
// The modal overview (Tab): a left click centres the view there; Tab or Esc closes.
void RunOverview();
// Where a screen pixel of the overview lies on the map: false outside the map.
bool OverviewCell(int sx, int sy, int32_t& cx, int32_t& cy);

// From the panels and the map file menu.
int TileScrollLimit();    // the largest first tile the tile panel scrolls to
int ObjectScrollLimit();  // the same for the object panel (from 1)
// Block type v as the overlay draws it over the cell whose top-left is at (sx, sy).
void DrawBlockType(int v, int sx, int sy);
// The name of the map file menu's button under (x, y), nullptr when none.
const char* MenuButtonName(int x, int y);

inline bool& GridShown = Ui.Tools.GridShown;
inline bool& BlockOverlayShown = Ui.Tools.BlockOverlayShown;

void ResetTools();

TRV_END
