// Checks of the picture a window shows, for the window tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "platform/backend.h"
#include "platform/platform.h"

namespace plattest {

// Counts the window pixels (every `step`th across) that do not show video memory through
// the DAC, for a picture that fills a w x h window; reports the first few. `read` gives
// the colour shown at a pixel (0xRRGGBB).
inline int wrongPixels(int w, int h, int step, const char* when,
                const std::function<bool(int, int, uint32_t&)>& read = plat::sdl::shownPixel) {
    const uint8_t* v = plat::vram();
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += step) {
            uint32_t got = 0;
            if (!read(x, y, got)) {
                ADD_FAILURE() << when << ": cannot read " << x << "," << y;
                return -1;
            }
            uint8_t r, g, b;
            plat::dacRead(v[(y * 200 / h) * 320 + x * 320 / w], r, g, b);
            auto level = [](uint8_t l) { return uint32_t((l * 255u + 31) / 63); };
            const uint32_t want = level(r) << 16 | level(g) << 8 | level(b);
            if (got != want && ++bad <= 3)
                ADD_FAILURE() << when << ", window " << w << "x" << h << " at " << x << "," << y << ": " << std::hex
                              << got << " instead of " << want;
        }
    return bad;
}

inline void paintTestPicture() {
    plat::setVideoMode(plat::VideoMode::Mode13h);
    for (int i = 0; i < 256; ++i) plat::dacWrite(uint8_t(i), uint8_t(i & 63), uint8_t((i * 7) & 63), uint8_t(i >> 2));
    uint8_t* v = plat::vram();
    for (int i = 0; i < 64000; ++i) v[i] = uint8_t(i * 13 + i / 320);
}

}  // namespace plattest
