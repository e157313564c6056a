// The editor's whole frame, headless: map, placed objects, lights, overlay, the tile
// panel, pointer and status line, and the copy to the display.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "bench/reference.h"
#include "bench/synthetic.h"
#include "editor/ui/kado.h"
#include "platform/platform.h"
#include "worst_case.h"

using namespace trv;

namespace {

using bench::Picture;

void Fresh() { bench::FreshEditor(); }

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
    AlienAmount = uint8_t(ObjectCapacity);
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

// ---- the editor itself on real projects, against a plain copy of the frame ------------

double CpuNs() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

benchmark::State* current = nullptr;

// Starts the editor headless in the project (the real start-up: library, art, settings,
// map, objects), then times its edit loop. The script only lets frames pass.
bool StartEditor() {
    std::FILE* f = std::fopen("bench.in", "w");
    if (!f) return false;
    std::fputs("frames 100000000\n", f);
    std::fclose(f);
    char a0[] = "bench", a1[] = "--headless", a2[] = "--input", a3[] = "bench.in";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    int rc = 0;
    return plat::startup(4, argv, Kado16 ? "kado16" : "kado32", "", rc);
}

void TimeEditLoop(benchmark::State& state, const std::string& map) {
    bench::ResetAll();
    bench::Project project(map);
    if (!project.ok || !StartEditor()) {
        state.SkipWithError("no demo project (build the demo targets first)");
        return;
    }
    current = &state;
    RunProgram([] {
        StartTorvane();
        KadoStartup();
        EditFrame();
        benchmark::State& st = *current;
        const double copy = bench::CopyNs(), lookup = bench::LookupNs();
        const double cpu0 = CpuNs();
        for (auto _ : st) EditFrame();
        const double perFrame = (CpuNs() - cpu0) / double(std::max<int64_t>(1, int64_t(st.iterations())));
        st.counters["copies"] = perFrame / copy;  // the frame's CPU time in 64000-byte copies
        st.counters["memcpy_ns"] = copy;
        st.counters["lookups"] = perFrame / lookup;  // in scalar 64000-byte lookup passes
        st.counters["lookup_ns"] = lookup;
        Halt(0);
    });
    bench::ResetAll();
}

// The editor's first screen on an empty 15 x 15 map with the demo's tile set (goal: at
// most 5 copies of the frame).
void BM_EditorFrameEmptyMap(benchmark::State& state) { TimeEditLoop(state, ""); }
BENCHMARK(BM_EditorFrameEmptyMap)->Unit(benchmark::kMicrosecond);

// The demo map, as a designer sees it first.
void BM_EditorFrameDemoMap(benchmark::State& state) { TimeEditLoop(state, "GAME.MAP"); }
BENCHMARK(BM_EditorFrameDemoMap)->Unit(benchmark::kMicrosecond);

// The worst case of bench/worst_case.h (goal: at most 40 copies).
void BM_EditorFrameWorstCase(benchmark::State& state) { TimeEditLoop(state, "WORST.MAP"); }
BENCHMARK(BM_EditorFrameWorstCase)->Unit(benchmark::kMicrosecond);

// Headless start-up of the editor on the demo project up to its first frame (goal:
// under 5 ms).
void BM_StartupToFirstFrame(benchmark::State& state) {
    bench::ResetAll();
    bench::Project project("GAME.MAP");
    if (!project.ok) {
        state.SkipWithError("no demo project (build the demo targets first)");
        return;
    }
    for (auto _ : state) {
        if (!StartEditor()) {
            state.SkipWithError("no headless start");
            break;
        }
        RunProgram([] {
            StartTorvane();
            KadoStartup();
            EditFrame();
            Halt(0);
        });
        state.PauseTiming();
        bench::ResetAll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
