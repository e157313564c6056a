// The terrain brush in the editor: a terrain of the current tile set's terrain sets (the
// file NAME.terrain beside the tile set, or in the library) is the brush, and strokes,
// rectangles and fills paint it; the brush chooses the tiles (formats/terrain.h). On
// inputs the original never used: T, the row of terrains beside the tile panel, and the
// buttons while a terrain is the brush.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/ui/kado.h"

TRV_BEGIN

// Once a frame, before the tools: reads the terrain file again when the tile set (or the
// library) has changed. A file that cannot be read is told once in a message box and the
// editor goes on without terrain.
void TerrainFrame();

// A terrain (or its erasing) is the brush.
bool TerrainActive();
// Back to the tiles (Esc, a tile taken from the panel or the map, a stamp).
void TerrainOff();
// Chooses terrain `terrain` (1-based; 0 erases) of set `set` (0-based); false when there is
// no such terrain.
bool TerrainChoose(int set, int terrain);
// By name, as the status line shows them ("GRASS", "EMPTY"); false when unknown.
bool TerrainChoose(const std::string& set, const std::string& terrain);

// T: the next terrain of the sets, each set's "empty" after its terrains, then the tiles
// again. TerrainKeys offers T to the responder chain, whose tools call TerrainKey on its
// press (false: no terrains).
void TerrainKeys();
bool TerrainKey();

// The buttons while a terrain is the brush: left paints, right erases; a drag is a
// stroke, with Shift a rectangle, with Ctrl (a click) a fill. Each is one undo step.
// Returns true when it took the buttons (the tools then leave them alone). leftNew and
// rightNew are the presses of this frame.
bool TerrainMouse(int32_t cx, int32_t cy, bool over, bool leftNew, bool rightNew);
// The rectangle being drawn, outlined.
void TerrainDraw();

// The status line in terrain mode: the brush, and over the map why the cell under the
// pointer has its tile ("GRASS: GRASS/DIRT CORNER, 2 VARIANTS"); "" otherwise.
std::string TerrainStatus(int32_t cx, int32_t cy, bool over);

// The row of the terrains' tiles left of the tile panel's top (while it is open), and
// whether screen pixel (x, y) is on it (so it is not the map).
void ShowTerrainRow();
bool TerrainRowAt(int x, int y);
// The name of the terrain under (x, y) on the row ("TERRAIN GRASS (GROUND)"), "" when none.
std::string TerrainRowLabel(int x, int y);

// The pieces, for tests: paints the cells with the chosen terrain (erase: without it) as
// one undo step named `step`.
void TerrainPaint(const std::vector<std::pair<int, int>>& cells, bool erase, const char* step);
// The terrain sets read ("" when none) and the last message of a file that failed.
std::string TerrainSetNames();
std::string TerrainError();

void ResetTerrain();

TRV_END
