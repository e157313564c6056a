// The terrain brush at its largest, on a 250 x 200 map of the demo's grass over dirt, each
// against one editor frame of that map with the demo's tiles measured in the same run
// ("frames": the work's time in such frames; "of_1/70s" must stay well below 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "bench/measure.h"
#include "bench/synthetic.h"
#include "editor/kado.h"
#include "formats/terrain.h"
#include "platform/platform.h"

using namespace trv;

namespace {

const std::string kDemo = std::string(TRV_BUILD_DIR) + "/demo/kado" + std::to_string(TRV_TILESIZE);

fmt::TerrainSet DemoSet() {
    std::ifstream in(kDemo + "/tiles.terrain");
    std::stringstream s;
    s << in.rdbuf();
    fmt::TerrainFile f;
    std::string err;
    if (!fmt::TerrainRead(s.str(), f, err) || f.sets.empty()) {
        std::fprintf(stderr, "bench: %s/tiles.terrain: %s (build the demo first)\n", kDemo.c_str(), err.c_str());
        std::exit(1);
    }
    return f.sets[0];
}

fmt::TerrainBrush& Brush() {
    static fmt::TerrainBrush b(DemoSet());
    return b;
}

void Load(fmt::TerrainBrush& b) {
    b.Load(MapWidth + 1, MapHeight + 1, [](int x, int y) { return MapPos(int16_t(x), int16_t(y), mapF_Frame); });
}

void Apply(const std::vector<fmt::CellChange>& ch) {
    for (const auto& c : ch) SetMapPos(int16_t(c.x), int16_t(c.y), mapF_Frame, c.tile);
}

// The 250 x 200 map: dirt with grass in blobs, painted with the brush itself.
void TerrainMap() {
    bench::FreshEditor();
    GetXAS(false, kDemo + "/TILES.XAS", tiles);
    MapWidth = 250;
    MapHeight = 200;
    NewMap();
    fmt::TerrainBrush& b = Brush();
    Load(b);
    std::vector<std::pair<int, int>> all, blobs;
    for (int y = 0; y <= MapHeight; y++)
        for (int x = 0; x <= MapWidth; x++) {
            all.push_back({x, y});
            if ((x / 7 + y / 5) % 3 == 0 && (x * 13 + y * 7) % 11 > 2) blobs.push_back({x, y});
        }
    std::vector<fmt::CellChange> ch;
    b.Paint(all, uint8_t(b.Set().Find("DIRT")), ch);
    b.Paint(blobs, uint8_t(b.Set().Find("GRASS")), ch);
    Apply(ch);
    MapX = 1000;
    MapY = 1000;
    map_calculate();
}

double Frame() {
    static double seconds = 0;
    if (seconds > 0) return seconds;
    TerrainMap();
    for (int i = 0; i < 50; i++) EditFrame();
    const int n = 1000;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; i++) EditFrame();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
    return seconds;
}

template <typename F>
void Measure(benchmark::State& state, F body) {
    const double frame = Frame();
    TerrainMap();
    bench::MeasureAgainstFrame(state, frame, "frame_us", body);
}

// A stroke along the middle row, from the left edge to the right, one cell at a time as
// the pointer moves: the corners taken from the whole map first, as at a stroke's start.
void BM_TerrainStrokeAcross250x200(benchmark::State& state) {
    fmt::TerrainBrush& b = Brush();
    int k = 0;
    Measure(state, [&] {
        const uint8_t t = uint8_t(b.Set().Find(k++ % 2 ? "DIRT" : "GRASS"));
        Load(b);
        std::vector<fmt::CellChange> ch;
        for (int x = 0; x <= MapWidth; x++) {
            ch.clear();
            b.Paint({{x, 100}, {x, 101}}, t, ch);
            Apply(ch);
        }
    });
    benchmark::DoNotOptimize(Map[1000]);
}
BENCHMARK(BM_TerrainStrokeAcross250x200)->Unit(benchmark::kMicrosecond);

// Every cell of the map chosen again from its corners, after a stroke has left cells that
// do not match (tiles set straight in the store, not through the brush).
void BM_TerrainRetileWhole250x200(benchmark::State& state) {
    fmt::TerrainBrush& b = Brush();
    Measure(state, [&] {
        for (int x = 0; x <= MapWidth; x++) SetMapPos(int16_t(x), 50, mapF_Frame, 79);
        Load(b);
        std::vector<fmt::CellChange> ch;
        b.Retile(0, 0, MapWidth + 1, MapHeight + 1, ch);
        Apply(ch);
        benchmark::DoNotOptimize(ch.data());
    });
}
BENCHMARK(BM_TerrainRetileWhole250x200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
