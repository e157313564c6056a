// Map and world: the map file and its loader, the renderer, the copper sky, lights and
// the colour map, the sprite routines, the image and shade queues and the effects.
//
// The map store itself (Map, MapWidth, MapPos, NewMap ...) and the map-wide settings
// (UseCopper, UseLayer, LowDetail ...) are the core's (core/core.h); the picture tables
// (tiles, layertile, LayerNR) and their loaders are the resources' (resources/resources.h);
// the event lines and the registers display the renderer draws are in world/events.h.
#pragma once

#include <cstdint>
#include <string>

#include "core/core.h"
#include "resources/resources.h"

TRV_BEGIN

// ---- map file and loader ------------------------------------------------------------
constexpr const char* MapId = "TORVANEv1";

// Resource names recorded by the last map load (the editor adopts them as settings).
extern ShortString<255> tile_n, para_n, pal_n;
extern bool tile_l, para_l, pal_l;

// True when the last part of a path has a "." (an extension).
bool HasExtension(const std::string& name);
// The name a save of the map writes: the extension (if any) of the last part replaced by
// ".map" ("JOB" and "JOB.LVL" are JOB.map); empty when that is the name itself, ignoring
// case.
std::string SavedMapName(const std::string& name);
// Loads a map from a plain file (lib false) or a resource of the current library.
// Mend: a name without an extension that does not exist is opened with ".map" added.
// Mend: a map whose store would pass MapStoreLimit (64 MiB), or that cannot be had, is
// refused with "out of memory" before the current map and lights are touched.
bool LoadMap(bool lib, const std::string& filename);

// ---- view and renderer --------------------------------------------------------------
extern uint8_t lightbyte;  // low detail: alternates 0/1 to pick the frames that redraw

void map_calculate();
void UpdateMap();

// The renderer's picture copy, clipped to the screen; opaque copies every byte,
// transparent skips source bytes of 0.
void DrawBlock(int16_t x, int16_t y, const uint8_t* image, bool opaque);
// UpdateMap's drawing steps, for tools that draw the map in other sizes: the sky and
// the parallax layer; the background cells; the foreground cells (at MapX, MapY over
// the cells LeftX..RightX, TopY..BotY).
void DrawBackdrop();
// The same into screen, a buffer of 320x200 (a tool's backdrop beside the page).
void DrawBackdrop(uint8_t* screen);
void DrawBackgroundCells();
void DrawForegroundCells();

// ---- copper sky ---------------------------------------------------------------------
void InitCopper();
void CopperSkyUp();
void CopperSkyDown();
// The sky the settings choose (up, or down when CopperRevers) into screen.
void CopperSky(uint8_t* screen);
// The same with each run of one colour handed to fill (byte offset into screen, count)
// instead of set.
using SkyFill = void (*)(uint8_t* screen, uint32_t pos, uint32_t n, uint8_t colour);
void CopperSky(uint8_t* screen, SkyFill fill);

// ---- lights and colour map ----------------------------------------------------------
struct TLight;
using PLIGHT = TLight*;
struct TLight {
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    uint8_t lightFLAG = 0;
    uint16_t startBright = 0;
    bool SubMap = false;
    uint16_t curBright = 0;
    int8_t BrAdd = 0;
    PLIGHT prev = nullptr;
    PLIGHT next = nullptr;
};

extern PLIGHT firstLight, lastLight;
extern uint16_t LSourceA;
// The colour map: ColorMap[c][b] is colour c at brightness column b. Its rows are
// reached only through [], and a writable row counts as a change (`Changes`), so that
// what is made from the table can be kept while no writable row was asked for since;
// a row pointer is for the reads and writes at hand, not to be kept.
class ColorMapTable {
public:
    uint8_t* operator[](size_t c) {
        ++changes_;
        return bytes_[c];
    }
    const uint8_t* operator[](size_t c) const { return bytes_[c]; }
    const uint8_t* Bytes() const { return &bytes_[0][0]; }
    static constexpr size_t Size = 256 * 32;
    static uint64_t Changes() { return changes_; }

private:
    uint8_t bytes_[256][32] = {};
    // Beside the table, not in it: the table keeps its size and the globals their places.
    static inline uint64_t changes_ = 0;
};
extern ColorMapTable ColorMap;

bool LoadColorMap(bool lib, const std::string& filename);
bool AddLight(int16_t xx1, int16_t yy1, int16_t xx2, int16_t yy2, uint16_t bright,
              bool SubMap2, uint8_t LType);
bool EraseLight(PLIGHT Temp);
bool EraseLightALL();
// One frame of a light's brightness (DoLights steps every light); false when it has ended
// and was removed.
bool StepLight(PLIGHT l);
void DoLights();
// Lights as rectangles of the screen [L, R) x [T, B) with the colour-map column each
// applies, drawn in order as DoLights draws its lights (clipped to the screen, not
// stepped).
struct LightRect {
    int L, T, R, B;
    uint8_t col;
};
void DrawLightRects(const LightRect* rects, size_t n);
// Whether DoLights may use the processor's wide byte lookups where it has them (it does
// by default; the result is the same bytes). True when they are used from now on.
bool UseWideLightLookups(bool allow);
// The same for picture copies (AVX-512 BW, VL and VBMI: masked loads and stores):
// allowed or not, true when they are now used. The bytes are the same either way.
bool UseWideBlits(bool allow);
// The colour-map column a brightness names. Mend: values outside 0..31 (types 2..4
// step past the ends, map files may carry any start) are held to the table's edges.
inline uint8_t BrightColumn(uint16_t b) {
    if (b <= 31) return uint8_t(b);
    return b >= 0x8000 ? 0 : 31;  // a step below 0 wraps to a large value
}

// ---- sprites, image queue, shades and effects ---------------------------------------
struct TActiveSprite;
using PActiveSprite = TActiveSprite*;
struct TActiveSprite {
    const uint8_t* IMG = nullptr;  // not owned
    int16_t Xpos = 0, Ypos = 0;
    bool Flipped = false;
    bool Blink = false;
    PActiveSprite prev = nullptr;
    PActiveSprite next = nullptr;
};

struct TShade;
using PShade = TShade*;
struct TShade {
    const uint8_t* IMG = nullptr;  // pixel values are shade levels + 1
    int16_t xpos = 0, ypos = 0;    // map pixels
    PShade prev = nullptr;
    PShade next = nullptr;
};

struct TFx;
using PFx = TFx*;
struct TFx {
    int16_t xpos = 0, ypos = 0;  // map pixels
    uint8_t f_Frame = 0;
    uint8_t a_Frame = 0;
    uint8_t c_frame = 0;
    uint8_t t_frame = 0;
    uint8_t s_Frame = 0;
    uint8_t bitflag = 0;
    bool LSprite = false;
    PFx prev = nullptr;
    PFx next = nullptr;
};

struct TLineData {
    uint16_t YDest = 0, LineLength = 0, YSource = 0;
};

extern PActiveSprite FirstActive, LastActive;
extern PShade FirstShade, LastShade;
extern PFx FirstFX, LastFX;
// FXS, the effect frames (0..50), is a picture table of the resources.
extern TLineData LineData[181];

void Sprite(int16_t x, int16_t y, const uint8_t* image);
void XFlipSprite(int16_t x, int16_t y, const uint8_t* image);
void SpriteNoMask(int16_t x, int16_t y, const uint8_t* image);
void SpriteNoMask(uint8_t* screen, int16_t x, int16_t y, const uint8_t* image);  // into screen
// Whole cell pictures (tilesize x tilesize, wholly on the screen) in order, as DrawBlock
// draws them one by one: the map's cells are most of a frame.
struct CellJob {
    uint8_t* dst;       // the picture's top-left byte on the screen
    const uint8_t* src;  // its first pixel
    bool opaque;
};
void DrawCellJobs(const CellJob* jobs, size_t n);
// count cells side by side from screen (x, y), one tilesize apart, all showing pic, as
// DrawBlock draws them one by one (clipped to the screen).
void DrawCellRun(int x, int y, int count, const uint8_t* pic, bool opaque);
// rows of n bytes of colour from d (rows 320 apart); rows of n bytes from src (rows
// stride apart) to dst (rows 320 apart). The backdrop's pieces where the cells leave it
// showing.
void FillRect(uint8_t* d, int n, int rows, uint8_t colour);
void CopyOpaqueRect(uint8_t* dst, const uint8_t* src, int n, int rows, int stride);
// Six copies of the layer picture pic side by side, 64 apart from screen column xs, at
// row y, into screen, as SpriteNoMask puts each down (clipped to the screen).
void DrawLayerRow(uint8_t* screen, int xs, int y, const uint8_t* pic);
void SpriteBLINK(int16_t x, int16_t y, const uint8_t* image);
void XFlipSpriteBLINK(int16_t x, int16_t y, const uint8_t* image);
void ShadeSprite(int16_t x, int16_t y, const uint8_t* data);

bool AddIMAGE(int16_t Xpos2, int16_t Ypos2, const uint8_t* IMGPOINT, bool Flipped2, bool Blink2);
// n pictures queued in order, not mirrored, not blinking, as n calls of AddIMAGE queue
// them: the queue's end kept in registers between them.
struct QueuedPicture {
    int16_t x, y;
    const uint8_t* img;
};
void AddIMAGEs(const QueuedPicture* pictures, size_t n);
bool EraseIMAGE(PActiveSprite Temp);
void doImages();
void doShades();
void DoFX();
bool EraseFX(PFx Temp_FX);
void InitSinus();

// Empties the image queue, the shade queue, the light list and the effect list,
// releasing their records (the engine start-up and shutdown).
void EmptyWorldLists();

// Puts every global of the world back to its initial value, releasing list records.
void ResetWorld();

TRV_END
