// `trvtool map render` of a map with 65 535 lights the size of the screen, stacked at the
// map's corner: the whole-map picture's time a 320 x 200 piece, against the engine's
// frame of the same map at the same corner (UpdateMap: the part of the editor's frame
// that draws the map and its lights), and against a 64000-byte copy, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <vector>

#include "bench/reference.h"
#include "worst_case.h"  // the engine first: it opens its namespace inline
#include "formats/map.h"
#include "tools/trvtool/perbuild/map_render.h"

using namespace trv;

namespace {

// The map, written beside the demo's tile set and palette, with a colour map of its own.
bool WriteLightsMap() {
    fmt::MapData m;
    m.width = 250;
    m.height = 200;
    const size_t cells = size_t(m.width + 1) * (m.height + 1);
    m.tile.resize(cells);
    m.block.assign(cells, 0);
    for (size_t i = 0; i < cells; ++i) m.tile[i] = uint8_t(1 + i % 40);
    m.settings.title = "MANY LIGHTS";
    for (int k = 0; k < 65535; ++k) m.lights.push_back({0, 0, 320, 200, 0, uint16_t(k % 32), false});
    m.library = "KADO.DFP";
    m.tiles = {false, "TILES.XAS"};
    m.palette = {false, "PALETTE.COL"};
    const fmt::Bytes b = fmt::WriteMap(m);
    std::ofstream("LIGHTS.MAP", std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    std::vector<char> cmap(8192);
    for (int c = 0; c < 256; ++c)
        for (int l = 0; l < 32; ++l) cmap[size_t(c * 32 + l)] = char(c * l / 31);
    std::ofstream("COLOR.MAP", std::ios::binary).write(cmap.data(), std::streamsize(cmap.size()));
    return bool(std::ifstream("LIGHTS.MAP"));
}

// Seconds of one engine frame of the map at the corner, the lights drawn as the editor
// draws them.
double frameSeconds = 0;
double EngineFrame() {
    RunProgram([] {
        InitBitmap();
        XtilesAmount = Kado16 ? 20 : 10;
        YtilesAmount = Kado16 ? 13 : 7;
        if (!LoadMap(false, "LIGHTS.MAP") || !LoadColorMap(false, "COLOR.MAP")) Halt(1);
        MapX = MapY = 0;
        map_calculate();
        for (int i = 0; i < 5; ++i) UpdateMap();
        const int n = 50;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) UpdateMap();
        frameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
        Halt(0);
    });
    return frameSeconds;
}

void BM_MapRenderManyLights(benchmark::State& state) {
    bench::ResetAll();
    bench::Project project("");
    if (!project.ok || !WriteLightsMap()) {
        state.SkipWithError("no demo project (build the demo targets first)");
        return;
    }
    const double frame = EngineFrame();
    bench::ResetAll();
    const double copy = bench::CopyNs(), lookup = bench::LookupNs();
    MapRenderRequest req;
    req.map = "LIGHTS.MAP";
    req.colormap = "COLOR.MAP";
    const double pieces = double((250 * tilesize + 319) / 320) * double((200 * tilesize + 199) / 200);
    double total = 0;
    for (auto _ : state) {
        fmt::IndexedImage out;
        std::vector<std::string> notes;
        std::string err;
        auto t0 = std::chrono::steady_clock::now();
        if (!RenderMap(req, out, notes, err)) {
            state.SkipWithError(err.c_str());
            break;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(out.pixels.data());
    }
    const double perPiece = total / double(std::max<int64_t>(1, int64_t(state.iterations()))) / pieces;
    state.counters["piece_us"] = perPiece * 1e6;
    state.counters["engine_frame_us"] = frame * 1e6;
    state.counters["of_frame"] = perPiece / frame;  // goal: at most 2
    state.counters["piece_copies"] = perPiece * 1e9 / copy;
    state.counters["memcpy_ns"] = copy;
    state.counters["piece_lookups"] = perPiece * 1e9 / lookup;
    state.counters["lookup_ns"] = lookup;
    bench::ResetAll();
}
BENCHMARK(BM_MapRenderManyLights)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
