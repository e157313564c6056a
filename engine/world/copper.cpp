// The copper sky: bars of consecutive colours with a softening line before each step.
#include <cstring>

#include "world/world.h"

TRV_BEGIN

void InitCopper() {
    if (!ForceHight) {
        const int16_t d = int16_t(CopperBottom - CopperTop + 2);
        // Mend: a first colour above the second gives d <= 0 (a division by zero, or a
        // negative height that ran the bars far past the screen); no bars then.
        CopperHight = d > 0 ? uint16_t((UseLayer ? 152 : 200) / d) : 0;
    }
    LayerCopper = UseCopper || UseLayer;
    BytesPerBar = uint16_t(uint16_t(320u * CopperHight) / 4);
}

namespace {

void SetBytes(uint8_t* scr, uint32_t pos, uint32_t n, uint8_t colour) { std::memset(scr + pos, colour, n); }

void Sky(uint8_t* scr, bool reverse, SkyFill fill) {
    if (!scr) return;
    const uint8_t first = reverse ? CopperBottom : CopperTop;
    const uint8_t last = reverse ? CopperTop : CopperBottom;
    const int step = reverse ? -1 : 1;
    const int bars = uint8_t(CopperBottom - CopperTop + 1);
    const uint32_t barBytes = 4u * BytesPerBar;

    // Mend: bars are clipped at the end of the screen (a forced height, or wrapped
    // colours, would run past it).
    uint32_t pos = 0;
    uint8_t colour = first;
    for (int i = 0; i < bars && pos < 64000; ++i) {
        const uint32_t n = pos + barBytes > 64000 ? 64000 - pos : barBytes;
        fill(scr, pos, n, colour);
        pos += n;
        colour = uint8_t(colour + step);
    }
    if (!UseLayer && pos < 64000) fill(scr, pos, 64000 - pos, last);

    const uint8_t h = uint8_t(CopperHight);
    if (int8_t(h) <= 5) return;
    colour = uint8_t(first + step);
    const int stop = UseLayer ? 152 : 184;
    int row = h - 3;
    do {
        fill(scr, uint32_t(row) * 320, 320, colour);
        if (colour != last) colour = uint8_t(colour + step);
        row += h;
    } while (row < stop);
}

}  // namespace

void CopperSkyUp() { Sky(Vpage_Ptr, false, SetBytes); }
void CopperSkyDown() { Sky(Vpage_Ptr, true, SetBytes); }
void CopperSky(uint8_t* screen) { Sky(screen, CopperRevers, SetBytes); }
void CopperSky(uint8_t* screen, SkyFill fill) { Sky(screen, CopperRevers, fill); }

TRV_END
