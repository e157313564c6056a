// The editor's whole frame, headless: map, placed objects, lights, overlay, the tile
// panel, pointer and status line, and the copy to the display.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "editor/kado.h"
#include "platform/platform.h"

using namespace trv;

namespace {

uint8_t* Picture(int w, int h, uint8_t seed, bool holes) {
    uint8_t* p = nullptr;
    GetMem(p, ImageBlockSize(uint8_t(w), uint8_t(h)));
    p[0] = uint8_t(w);
    p[1] = uint8_t(h);
    for (int i = 0; i < w * h; i++) p[2 + i] = uint8_t(holes && (i % 5 == 0) ? 0 : 16 + (seed + i) % 200);
    return p;
}

void Fresh() {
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

void BusyMap() {
    Fresh();
    for (int i = 1; i <= 40; i++) {
        tiles[i].data = Picture(tilesize, tilesize, uint8_t(i), i % 3 == 0);
        if (!(i % 3 == 0)) tiles[i].BitFlags = bfSolid;
    }
    TilesInFile = 41;
    MapWidth = 250;
    MapHeight = 200;
    NewMap();
    for (int y = 0; y <= MapHeight; y++)
        for (int x = 0; x <= MapWidth; x++) {
            SetMapPos(int16_t(x), int16_t(y), mapF_Frame, uint8_t(1 + (x * 7 + y * 3) % 40));
            SetMapPos(int16_t(x), int16_t(y), mapBitFlag, uint8_t((x + y) % 17 == 0 ? 12 : (x * y) % 5));
        }
    OBJActive = true;
    nrAlien = 8;
    for (int k = 1; k <= nrAlien; k++) alienS[k] = Picture(16, 16 + k, uint8_t(k * 9), true);
    AlienAmount = uint8_t(AlienCapacity);
    for (int n = 1; n <= AlienAmount; n++)
        MapAlien[n] = {int16_t(1000 + (n * 37) % 300), int16_t(1000 + (n * 53) % 190), uint8_t(1 + n % 8)};
    for (int l = 0; l < 250; l++) {
        int x = 1000 + (l * 29) % 280, y = 1000 + (l * 41) % 180;
        AddLight(int16_t(x), int16_t(y), int16_t(x + 40), int16_t(y + 30), uint16_t(l % 31), true, uint8_t(l % 4));
    }
    UseCopper = true;
    InitCopper();
    MapX = 1000;
    MapY = 1000;
    map_calculate();
    MenuNR = 1;
}

void BM_FrameWithTilePanelObjectsAndLights(benchmark::State& state) {
    BusyMap();
    for (auto _ : state) {
        EditFrame();
        benchmark::DoNotOptimize(Vpage_Ptr[32100]);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    Fresh();
}
BENCHMARK(BM_FrameWithTilePanelObjectsAndLights)->Unit(benchmark::kMicrosecond);

void BM_EditLoopEmptyMap(benchmark::State& state) {
    Fresh();
    MapWidth = 15;
    MapHeight = 15;
    NewMap();
    map_calculate();
    for (auto _ : state) EditFrame();
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    Fresh();
}
BENCHMARK(BM_EditLoopEmptyMap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
