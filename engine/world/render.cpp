// The map view: clamping the view, and drawing one frame.
#include <cstring>
#include <vector>

#include "world/events.h"
#include "world/world.h"

TRV_BEGIN

void map_calculate() {
    // Worked in 32 bits and held to the view's 16-bit range, so maps wider than
    // 32767 pixels (no longer refused by the store) cannot wrap the view around.
    auto to16 = [](int32_t v) { return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v); };
    if (MapX < 0) MapX = 0;
    int32_t limit = int32_t(MapWidth) - int32_t(XtilesAmount);
    if (limit < 0) limit = 0;
    limit *= tilesize;
    if (MapX > limit) MapX = to16(limit);
    LeftX = uint16_t(MapX >> tileshiftfactor);
    RightX = uint16_t(LeftX + XtilesAmount);
    const int32_t bottom = int32_t(MapHeight) * tilesize;
    if (bottom - MapY < 200) MapY = to16(bottom - 200);
    if (MapY < 0) MapY = 0;
    TopY = uint16_t(MapY >> tileshiftfactor);
    BotY = uint16_t(TopY + YtilesAmount);
}

void DrawBlock(int16_t x, int16_t y, const uint8_t* image, bool opaque) {
    if (opaque)
        SpriteNoMask(x, y, image);
    else
        Sprite(x, y, image);
}

namespace {

void StepAnimations() {
    for (int i = 0; i <= TilesInFile; ++i) {
        SpriteTyp& t = tiles[i];
        if (t.A_Frame == 0) continue;
        if (t.T_Frame != 0) {
            --t.T_Frame;
        } else {
            t.T_Frame = t.S_Frame;
            t.c_frame = tiles[t.c_frame].A_Frame;
        }
    }
}

void DrawLayer(uint8_t* screen) {
    // Mend: a row whose picture number names no layer picture (6..255, or one never
    // loaded) is left out instead of reading past the table.
    auto row = [screen](int xs, int y) {
        if (LayerNR > 5 || !layertile[LayerNR]) return;
        for (int k = 0; k <= 5; ++k) SpriteNoMask(screen, int16_t(xs + 64 * k), int16_t(y), layertile[LayerNR]);
    };
    const uint16_t mx = uint16_t(MapX);
    int xs = -int((mx & 127) >> 1);
    int y = 120;
    if (FullLayer) {
        LayerNR = 0;
        y = 192;
    }
    while (true) {
        row(xs, y);
        if (!FullLayer) return;
        ++LayerNR;
        const int s = MultipleSpeeds ? LayerNR + 1 : 1;
        xs = -int((mx & ((64u << s) - 1)) >> s);
        y -= 64;
        if (y < 0) return;
    }
}

// One pass over the visible cells: the background ones, or the foreground ones. Whole
// cell pictures on the screen are gathered and drawn in one go; any other picture is
// drawn in its turn, after those before it.
void DrawCells(bool foreground) {
    if (!Map) return;
    const uint32_t size = MapStoreSize();
    uint8_t* const scr = Vpage_Ptr;
    static std::vector<CellJob> jobs;
    jobs.resize((size_t(RightX) - LeftX + 1) * (size_t(BotY) - TopY + 1));
    CellJob* const first = jobs.data();
    CellJob* next = first;
    const uint32_t stride = 2 * (uint32_t(MapWidth) + 1);
    for (uint32_t x = LeftX; x <= RightX; ++x) {
        const int32_t sx = int32_t(x) * tilesize - MapX;
        uint32_t i = MapIndex(int32_t(x), int32_t(TopY), mapF_Frame);
        for (uint32_t y = TopY; y <= BotY; ++y, i += stride) {
            // Mend: the spare tail does not cover every short and wide map; cells past
            // the store read as tile 0, block type 0, like a cleared tail.
            const bool in = i + 1 < size;
            const uint8_t frame = in ? Map[i] : 0;
            const int8_t flag = in ? int8_t(Map[i + 1]) : 0;
            if (foreground ? flag < 3 : flag >= 3 || (LayerCopper && frame == 0)) continue;
            // A tile number with no picture (beyond the loaded set) draws nothing: its
            // entry's c_frame was never set and would show tile 0's picture.
            if (!tiles[frame].data) continue;
            const uint8_t e = tiles[frame].c_frame;
            const uint8_t* pic = tiles[e].data;
            if (!pic) continue;
            const bool opaque = !foreground && ((tiles[e].BitFlags & bfSolid) != 0 || !LayerCopper);
            const int32_t sy = int32_t(y) * tilesize - MapY;
            if (scr && pic[0] == tilesize && pic[1] == tilesize && sx >= 0 && sy >= 0 && sx + tilesize <= 320 &&
                sy + tilesize <= 200) {
                *next++ = {scr + sy * 320 + sx, pic + 2, opaque};
                continue;
            }
            DrawCellJobs(first, size_t(next - first));
            next = first;
            DrawBlock(int16_t(sx), int16_t(sy), pic, opaque);
        }
    }
    DrawCellJobs(first, size_t(next - first));
}

}  // namespace

// The full layer's four rows of pictures (each row begins 0 to 63 pixels left of the
// screen, six pictures 64 apart) cover every pixel when each picture is at least 64 x 64:
// the sky under them would not show.
static bool LayerCoversScreen() {
    if (!UseLayer || !FullLayer) return false;
    for (int n = 0; n <= 3; ++n) {
        const uint8_t* p = layertile[n];
        if (!p || p[0] < 64 || p[1] < 64) return false;
    }
    return true;
}

void DrawBackdrop(uint8_t* screen) {
    if (UseCopper && !LayerCoversScreen()) CopperSky(screen);
    if (UseLayer) DrawLayer(screen);
}
void DrawBackdrop() { DrawBackdrop(Vpage_Ptr); }

void DrawBackgroundCells() { DrawCells(false); }
void DrawForegroundCells() { DrawCells(true); }

void UpdateMap() {
    if (Animated) StepAnimations();
    bool background = true;
    if (LowDetail) {
        lightbyte = uint8_t(1 - lightbyte);
        if (lightbyte == 0) background = false;
    }
    if (background) {
        DrawBackdrop();
        DrawBackgroundCells();
    }
    if constexpr (Kado16) {
        doImages();
        doShades();
    } else {
        doShades();
        doImages();
    }
    DoFX();
    DoLights();
    DrawForegroundCells();
    DoKeys();
    _ShowEvents();
    if constexpr (Kado32) {
        _NextFrame();
        if (_RUNTIMEShowVars) _TRV_REGISTERS();
    }
}

TRV_END
