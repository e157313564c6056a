// The designer's tools on inputs the original never used: strokes without gaps,
// rectangles, fill, stamps, the overview, the wheel, the middle-button pan, the grid,
// the block-type overlay switch and the status-line labels.
#pragma once

#include <cstdint>
#include <string>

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
// In place of ShowBlockTypes: the overlay when shown, then the grid when shown.
void ToolsOverlay();
// After the map or light steps, before the panels: the stamp under the pointer, the
// outline of a rectangle or selection being drawn.
void ToolsDraw(int32_t cx, int32_t cy, bool over);
// After the loop's own keys: Tab, Ctrl+G, Ctrl+B, Esc for the brush.
void ToolsKeys();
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
int StampWidth();   // 0 for the single-tile brush
int StampHeight();
// Paints the brush with its top-left cell at (cx, cy), clipped at the map's edges. The
// caller has opened the undo step.
void PaintBrushAt(int32_t cx, int32_t cy);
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

extern bool GridShown;
extern bool BlockOverlayShown;

void ResetTools();

TRV_END
