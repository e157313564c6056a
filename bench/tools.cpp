// The designer's tools at their largest, each against one editor frame of the empty map
// measured in the same run (the "frames" counter: the tool's time in frames of that
// map) and against the display's frame of 1/70 s ("of_1/70s", which must stay below 1).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/synthetic.h"
#include "editor/model/history.h"
#include "editor/ui/kado.h"
#include "editor/ui/tools.h"
#include "platform/platform.h"

using namespace trv;

namespace {

using bench::Picture;

void Fresh() {
    bench::FreshEditor();
    for (int i = 1; i <= 40; i++) tiles[i].data = Picture(tilesize, tilesize, uint8_t(i), i % 3 == 0);
    TilesInFile = 41;
}

// One frame of the edit loop on the empty 15 x 15 map, in seconds.
double EmptyFrame() {
    static double seconds = 0;
    if (seconds > 0) return seconds;
    Fresh();
    MapWidth = 15;
    MapHeight = 15;
    NewMap();
    map_calculate();
    for (int i = 0; i < 50; i++) EditFrame();  // warm up
    const int n = 2000;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; i++) EditFrame();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
    Fresh();
    return seconds;
}

void LargeMap() {
    Fresh();
    MapWidth = 250;
    MapHeight = 200;
    NewMap();
    for (int y = 0; y <= MapHeight; y++)
        for (int x = 0; x <= MapWidth; x++) SetMapPos(int16_t(x), int16_t(y), mapF_Frame, uint8_t(1 + (x * 7 + y * 3) % 40));
    MapX = 1000;
    MapY = 1000;
    map_calculate();
}

// Runs body once per iteration and reports its time in empty-map frames.
template <typename F>
void Measure(benchmark::State& state, F body) {
    const double frame = EmptyFrame();
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        body();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["frames"] = total / double(state.iterations()) / frame;
    state.counters["of_1/70s"] = total / double(state.iterations()) * 70;  // must stay below 1
    state.counters["empty_frame_us"] = frame * 1e6;
}

void BM_EditFrameEmptyMap(benchmark::State& state) {
    Fresh();
    MapWidth = 15;
    MapHeight = 15;
    NewMap();
    map_calculate();
    Measure(state, [] { EditFrame(); });
    Fresh();
}
BENCHMARK(BM_EditFrameEmptyMap)->Unit(benchmark::kMicrosecond);

// A fill of every cell of a 250 x 200 map (the store's 251 x 201), with its undo step.
void BM_FillWhole250x200Map(benchmark::State& state) {
    Fresh();
    MapWidth = 250;
    MapHeight = 200;
    NewMap();
    uint16_t paint = 1;
    Measure(state, [&paint] {
        CurTexture = paint;  // the whole map holds the other tile, so it all matches
        FloodFill(125, 100);
        paint = paint == 1 ? 2 : 1;
    });
    benchmark::DoNotOptimize(Map[1000]);
    Fresh();
}
BENCHMARK(BM_FillWhole250x200Map)->Unit(benchmark::kMicrosecond);

// A 20 x 12 stamp painted at every cell of a row across the 250 x 200 map, one step.
void BM_Stamp20x12AcrossTheMap(benchmark::State& state) {
    LargeMap();
    TakeStamp(10, 10, 29, 21);
    Measure(state, [] {
        HistBegin("STAMP", HistCells);
        for (int32_t x = -19; x <= MapWidth; x++) PaintBrushAt(x, 90);
        HistEnd();
    });
    benchmark::DoNotOptimize(Map[1000]);
    Fresh();
}
BENCHMARK(BM_Stamp20x12AcrossTheMap)->Unit(benchmark::kMicrosecond);

// The overview of a 250 x 200 map: tile colours, every cell, the view's outline.
void BM_Overview250x200(benchmark::State& state) {
    LargeMap();
    Measure(state, [] { DrawOverview(); });
    benchmark::DoNotOptimize(Vpage_Ptr[32100]);
    Fresh();
}
BENCHMARK(BM_Overview250x200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
