// The straightforward light and picture routines the engine drew with before they were
// made fast, kept as the reference the differential test holds the engine's to: one
// colour-map lookup a pixel for every light in turn, and one loop for the five picture
// copies that tests ink and mirroring at every pixel.
#pragma once

#include <cstring>

#include "platform/platform.h"
#include "torvane.h"

namespace reference {

using namespace trv;

// ---- lights ---------------------------------------------------------------------------
// Stepping a light is the engine's own StepLight: only the drawing was made fast.

inline void DrawLight(const TLight& l, uint8_t* scr) {
    int L = l.x1, T = l.y1, R = l.x2, B = l.y2;
    if (l.SubMap) {
        L -= MapX;
        R -= MapX;
        T -= MapY;
        B -= MapY;
    }
    if (L > 319 || R <= 0 || T > 199 || B <= 0) return;
    if (L < 0) L = 0;
    if (R > 320) R = 320;
    if (T < 0) T = 0;
    if (B > 200) B = 200;
    const int w = R - L;
    const uint8_t col = BrightColumn(l.curBright);
    const ColorMapTable& map = ColorMap;  // read only: no change to the table is counted
    for (int y = T; y < B; ++y) {
        uint8_t* p = scr + y * 320 + L;
        if (!LowDetail) {
            for (int i = 0; i < w; ++i) p[i] = map[p[i]][col];
        } else {
            for (int i = 0, n = (w + 1) / 2; i < n; ++i) {
                const uint8_t c = map[p[2 * i]][col];
                p[2 * i] = c;
                p[2 * i + 1] = c;
            }
        }
    }
}

inline void DoLights() {
    Halt_Proc = "DoLights";
    uint8_t* scr = Vpage_Ptr;
    PLIGHT l = firstLight;
    while (l) {
        PLIGHT next = l->next;
        if (StepLight(l) && scr) DrawLight(*l, scr);
        l = next;
    }
}

// ---- pictures ---------------------------------------------------------------------------
enum class Ink { Masked, Opaque, White };

inline void Blit(int16_t x, int16_t y, const uint8_t* image, bool mirrored, Ink ink) {
    uint8_t* scr = Vpage_Ptr;
    if (!image || !scr) return;
    const int w = image[0], h = image[1];
    if (y > 199 || x > 319) return;
    if (x < 0 && -x > w) return;
    if (y < 0 && -y > h) return;
    const int x0 = x < 0 ? 0 : x, x1 = x + w > 320 ? 320 : x + w;
    const int y0 = y < 0 ? 0 : y, y1 = y + h > 200 ? 200 : y + h;
    const uint8_t* pix = image + 2;
    for (int sy = y0; sy < y1; ++sy) {
        const uint8_t* src = pix + size_t(sy - y) * w;
        uint8_t* dst = scr + sy * 320;
        for (int sx = x0; sx < x1; ++sx) {
            const uint8_t p = src[mirrored ? x + w - 1 - sx : sx - x];
            if (ink == Ink::Opaque)
                dst[sx] = p;
            else if (p != 0)
                dst[sx] = ink == Ink::White ? colorwhite : p;
        }
    }
}

inline void Sprite(int16_t x, int16_t y, const uint8_t* i) { Blit(x, y, i, false, Ink::Masked); }
inline void XFlipSprite(int16_t x, int16_t y, const uint8_t* i) { Blit(x, y, i, true, Ink::Masked); }
inline void SpriteNoMask(int16_t x, int16_t y, const uint8_t* i) { Blit(x, y, i, false, Ink::Opaque); }
inline void SpriteBLINK(int16_t x, int16_t y, const uint8_t* i) { Blit(x, y, i, false, Ink::White); }
inline void XFlipSpriteBLINK(int16_t x, int16_t y, const uint8_t* i) { Blit(x, y, i, true, Ink::White); }

// ---- the map's cells -----------------------------------------------------------------------
// One pass over the visible cells, column by column, every picture drawn in its turn.
inline void DrawCells(bool foreground) {
    if (!Map) return;
    const uint32_t size = MapStoreSize();
    for (uint32_t x = LeftX; x <= RightX; ++x)
        for (uint32_t y = TopY; y <= BotY; ++y) {
            const uint32_t i = MapIndex(int32_t(x), int32_t(y), mapF_Frame);
            const bool in = i + 1 < size;
            const uint8_t frame = in ? Map[i] : 0;
            const int8_t flag = in ? int8_t(Map[i + 1]) : 0;
            if (foreground ? flag < 3 : flag >= 3 || (LayerCopper && frame == 0)) continue;
            if (!tiles[frame].data) continue;
            const uint8_t e = tiles[frame].c_frame;
            const uint8_t* pic = tiles[e].data;
            if (!pic) continue;
            const bool opaque = !foreground && ((tiles[e].BitFlags & bfSolid) != 0 || !LayerCopper);
            Blit(int16_t(int32_t(x) * tilesize - MapX), int16_t(int32_t(y) * tilesize - MapY), pic, false,
                 opaque ? Ink::Opaque : Ink::Masked);
        }
}

// ---- the backdrop ------------------------------------------------------------------------
// The copper sky, then the parallax layer's rows over it.
inline void DrawBackdrop() {
    uint8_t* scr = Vpage_Ptr;
    if (UseCopper) CopperSky(scr);
    if (!UseLayer) return;
    const uint16_t mx = uint16_t(MapX);
    int xs = -int((mx & 127) >> 1);
    int y = 120;
    if (FullLayer) {
        LayerNR = 0;
        y = 192;
    }
    while (true) {
        if (LayerNR <= 5 && layertile[LayerNR])
            for (int k = 0; k <= 5; ++k) Blit(int16_t(xs + 64 * k), int16_t(y), layertile[LayerNR], false, Ink::Opaque);
        if (!FullLayer) return;
        ++LayerNR;
        const int s = MultipleSpeeds ? LayerNR + 1 : 1;
        xs = -int((mx & ((64u << s) - 1)) >> s);
        y -= 64;
        if (y < 0) return;
    }
}

}  // namespace reference
