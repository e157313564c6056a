// One full UpdateMap frame in the heaviest case the editor meets, beside a plain copy
// of the virtual screen for scale: copper sky, full parallax with multiple speeds,
// every visible cell drawn (half of them see-through, a quarter in the foreground),
// ten screen-sized lights and 250 queued pictures.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "torvane.h"

using namespace trv;

namespace {

uint8_t* Block(int w, int h, uint8_t seed, bool holes) {
    uint8_t* p = nullptr;
    GetMem(p, ImageBlockSize(uint8_t(w), uint8_t(h)));
    p[0] = uint8_t(w);
    p[1] = uint8_t(h);
    for (int i = 0; i < w * h; ++i) p[2 + i] = holes && i % 4 == 0 ? 0 : uint8_t(seed + i % 50 + 1);
    return p;
}

void WorstCase() {
    ResetWorld();
    ResetResources();
    ResetScript();
    ResetCore();
    InitBitmap();
    XtilesAmount = Kado16 ? 20 : 10;
    YtilesAmount = Kado16 ? 13 : 7;
    for (int i = 0; i < 16; ++i) {
        tiles[i].data = Block(tilesize, tilesize, uint8_t(i * 8), i % 2 == 1);
        tiles[i].c_frame = uint8_t(i);
        tiles[i].A_Frame = uint8_t(i < 8 ? (i + 1) % 8 : 0);
        tiles[i].BitFlags = i % 2 == 1 ? 0 : bfSolid;
    }
    TilesInFile = 16;
    Animated = true;
    for (int i = 0; i < 4; ++i) layertile[i] = Block(64, 64, uint8_t(150 + i * 20), false);

    MapWidth = 100;
    MapHeight = 100;
    NewMap();
    for (int y = 0; y <= MapHeight; ++y)
        for (int x = 0; x <= MapWidth; ++x) {
            // No tile 0: every visible cell is drawn.
            SetMapPos(int16_t(x), int16_t(y), mapF_Frame, uint8_t(1 + (x + y) % 15));
            SetMapPos(int16_t(x), int16_t(y), mapBitFlag, uint8_t((x + 2 * y) % 4 == 0 ? 3 : 0));
        }
    UseCopper = true;
    CopperTop = 25;
    CopperBottom = 41;
    UseLayer = FullLayer = MultipleSpeeds = true;
    InitCopper();
    for (int c = 0; c < 256; ++c)
        for (int b = 0; b < 32; ++b) ColorMap[c][b] = uint8_t(c ^ b);
    for (int i = 0; i < 10; ++i) AddLight(0, 0, 320, 200, uint16_t(5 + i), false, 0);
    MapX = 333;
    MapY = 222;
    map_calculate();
}

void BM_UpdateMap(benchmark::State& state) {
    WorstCase();
    std::vector<uint8_t*> objects;
    for (int i = 0; i < 8; ++i) objects.push_back(Block(16 + i * 2, 16 + i, uint8_t(60 + i), true));
    for (auto _ : state) {
        for (int i = 0; i < 250; ++i)
            AddIMAGE(int16_t((i * 37) % 330 - 10), int16_t((i * 53) % 210 - 10), objects[i % 8], i % 3 == 0,
                     i % 7 == 0);
        UpdateMap();
        benchmark::DoNotOptimize(Vpage_Ptr[1234]);
    }
    for (uint8_t*& p : objects) FreeImageBlock(p);
    ResetWorld();
    ResetResources();
    ResetCore();
}
BENCHMARK(BM_UpdateMap);

// A 64000-byte copy of the virtual screen: what showing a frame costs at least.
void BM_ScreenCopy(benchmark::State& state) {
    std::vector<uint8_t> src(64000, 7), dst(64000);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), 64000);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScreenCopy);

}  // namespace

BENCHMARK_MAIN();
