// A made-up editor for the benchmarks that need no project on disk: pictures of plain
// bytes for the art, a grey colour map, the screen's cell counts.
#pragma once

#include "editor/ui/kado.h"
#include "platform/platform.h"

namespace bench {

using namespace trv;

// A w x h picture with every fifth byte 0 (see-through) when holes is set.
inline uint8_t* Picture(int w, int h, uint8_t seed, bool holes) {
    uint8_t* p = nullptr;
    GetMem(p, ImageBlockSize(uint8_t(w), uint8_t(h)));
    p[0] = uint8_t(w);
    p[1] = uint8_t(h);
    for (int i = 0; i < w * h; i++) p[2 + i] = uint8_t(holes && (i % 5 == 0) ? 0 : 16 + (seed + i) % 200);
    return p;
}

// A fresh program with the art table, the pointer and a colour map, and no tiles.
inline void FreshEditor() {
    ResetEditor();
    ResetWorld();
    ResetResources();
    ResetCore();
    plat::reset();
    InitBitmap();
    XtilesAmount = Kado16 ? 20 : 10;
    YtilesAmount = Kado16 ? 13 : 7;
    for (int i = 0; i < 49; i++) Art[i].data = Picture(i == 19 ? 32 : 16, i == 19 ? 40 : 16, uint8_t(i), true);
    ArtA = 49;
    MousePTR = Art[0].data;
    for (int c = 0; c < 256; c++)
        for (int b = 0; b < 32; b++) ColorMap[c][b] = uint8_t(c * b / 31);
}

}  // namespace bench
