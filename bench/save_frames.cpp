// The editor's frames while the largest map the format allows (4095 x 8190 cells, a 64 MiB
// file) is saved with Ctrl+S and then autosaved: the real editor headless, its frames paced
// at 70 a second as the window paces them, the files written on the writer's thread (to
// a scratch folder; fsync and all). Counters:
//   frame_of_1/70s  the longest frame from the one that asks for the save to the one that
//                   takes the autosave's result, wall time, as a share of 1/70 s
//   cpu_of_1/70s    the same in the frame loop's own CPU time
//   frame_x_copy    that longest frame against a copy of the store's cells (warm memory)
//   copy_ms         that copy, timed in the same run
//   save_ms, autosave_ms  from asking to the frame that took the result
//   at_once_of_1/70s      the same save made at once inside one frame (headless, as
//                         before the writer's thread), for comparison
//   painting_of_1/70s     the longest frame of another Ctrl+S while every frame paints
//                         (a stroke of 4 cells spread over the map, most of them in
//                         pieces of the store the writer's thread has not copied yet),
//                         from the asking frame to the one that takes the result
//   painting_cpu_of_1/70s the same in the frame loop's own CPU time
// BM_OpenLargest: opening that map (LoadMap and what the map menu does after it) against
// reading its file whole ("x_read"); load_map_ms is LoadMap's part.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "bench/synthetic.h"
#include "editor/model/autosave.h"
#include "editor/model/edit.h"
#include "editor/model/history.h"
#include "editor/model/writer.h"
#include "editor/ui/kado.h"
#include "formats/bytes.h"
#include "platform/platform.h"

using namespace trv;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double CpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A scratch folder as the current directory for the run.
struct Scratch {
    fs::path dir, old = fs::current_path();
    Scratch() {
        char tmpl[] = "/tmp/kado-bench-save-XXXXXX";
        if (mkdtemp(tmpl)) dir = tmpl;
        fs::current_path(dir);
    }
    ~Scratch() {
        fs::current_path(old);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The largest map: every cell a tile and a block type, lights, objects and a title.
bool LargestMap() {
    bench::FreshEditor();
    for (int i = 1; i <= 40; i++) tiles[i].data = bench::Picture(tilesize, tilesize, uint8_t(i), i % 3 == 0);
    TilesInFile = 41;
    MapWidth = 4095;
    MapHeight = 8190;
    NewMap();
    if (!Map) return false;
    const size_t n = MapStoreSize();
    for (size_t i = 0; i < n; i++) Map[i] = uint8_t((i & 1) ? (i / 2) % 13 : 1 + (i / 2 * 7 + i / 8191) % 40);
    for (int l = 0; l < 8; l++) DocAddLight(int16_t(40 * l), 10, int16_t(40 * l + 300), 190, uint16_t(9 + l), true, uint8_t(l % 4));
    MapTitle = "LARGEST";
    KMapFile = "BIG.MAP";
    MapHasFile = true;
    MapX = 30000;
    MapY = 60000;
    map_calculate();
    HistClear();
    MarkMapSaved();
    return true;
}

double CellCopyNs() {
    const size_t n = MapStoreSize();
    static std::vector<uint8_t> dst;
    dst.assign(n, 0);
    double best = 1e18;
    for (int round = 0; round < 5; ++round) {
        auto t0 = Clock::now();
        std::memcpy(dst.data(), Map, n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    }
    return best;
}

// A stroke of 4 cells in pieces of the store far apart, another set each frame, as one
// step of the history (what a stroke of the paint tool writes).
void PaintStroke(uint32_t n) {
    const size_t pieces = MapStoreSize() / WriteCopyPiece;
    HistBegin("PAINT", HistCells);
    for (uint32_t i = 0; i < 4; i++) {
        const size_t piece = (size_t(n) * 4 + i) * 257 % pieces;
        const size_t cell = piece * WriteCopyPiece / 2 + 7;
        edit::SetCell(int32_t(cell % (size_t(MapWidth) + 1)), int32_t(cell / (size_t(MapWidth) + 1)), mapF_Frame,
                      uint8_t(1 + (n + i) % 40));
    }
    HistEnd();
}

struct Frames {
    double worstWall = 0, worstCpu = 0;
    Clock::time_point next = Clock::now();
    // One frame (and what runs in it), then a sleep to the next 1/70 s.
    template <class F>
    void Run(F inFrame) {
        auto w0 = Clock::now();
        double c0 = CpuNow();
        EditFrame();
        inFrame();
        worstCpu = std::max(worstCpu, CpuNow() - c0);
        worstWall = std::max(worstWall, std::chrono::duration<double>(Clock::now() - w0).count());
        next += std::chrono::microseconds(1000000 / 70);
        std::this_thread::sleep_until(next);
        if (Clock::now() > next + std::chrono::milliseconds(50)) next = Clock::now();
    }
};

void BM_SaveAndAutosaveFrames(benchmark::State& state) {
    Scratch scratch;
    for (auto _ : state) {
        if (!LargestMap()) {
            state.SkipWithError("no store for the largest map");
            return;
        }
        const double copy = CellCopyNs();
        // The same save made at once, inside one frame.
        WriteInBackground = false;
        auto a0 = Clock::now();
        SaveMapNow();
        const double atOnce = std::chrono::duration<double>(Clock::now() - a0).count();

        WriteInBackground = true;
        Frames f;
        for (int k = 0; k < 10; k++) f.Run([] {});
        f.worstWall = f.worstCpu = 0;
        auto s0 = Clock::now();
        f.Run([] { SaveMapNow(); });  // Ctrl+S in this frame
        while (WriteBusy()) f.Run([] {});
        const double save = std::chrono::duration<double>(Clock::now() - s0).count();
        const bool saved = !MapChanged();
        // An edit, then the autosave's time.
        HistBegin("PAINT", HistCells);
        HistCell(uint32_t(MapIndex(5, 5, mapF_Frame)));
        Map[MapIndex(5, 5, mapF_Frame)] = 3;
        HistEnd();
        AutosaveRestart();
        for (uint64_t t = 0; t < AutosaveInterval; t++) plat::idle();
        auto s1 = Clock::now();
        f.Run([] {});  // the autosave starts in this frame
        while (WriteBusy()) f.Run([] {});
        const double autosave = std::chrono::duration<double>(Clock::now() - s1).count();
        if (!saved || !MapChanged() || !fs::exists(AutosaveMapName())) {
            state.SkipWithError("the save or the autosave did not happen");
            return;
        }
        // Another save, every frame painting while it is copied and written.
        Frames p;
        for (int k = 0; k < 10; k++) p.Run([] {});
        p.worstWall = p.worstCpu = 0;
        p.Run([] { SaveMapNow(); });
        static uint32_t stroke = 0;
        while (WriteBusy()) p.Run([] { PaintStroke(stroke++); });
        if (!MapChanged() || !fs::exists("BIG.map")) {
            state.SkipWithError("the painting save did not happen");
            return;
        }
        const double frame = 1.0 / 70;
        state.counters["painting_of_1/70s"] = p.worstWall / frame;
        state.counters["painting_cpu_of_1/70s"] = p.worstCpu / frame;
        state.counters["frame_of_1/70s"] = f.worstWall / frame;
        state.counters["cpu_of_1/70s"] = f.worstCpu / frame;
        state.counters["frame_x_copy"] = f.worstWall * 1e9 / copy;
        state.counters["copy_ms"] = copy / 1e6;
        state.counters["save_ms"] = save * 1e3;
        state.counters["autosave_ms"] = autosave * 1e3;
        state.counters["at_once_of_1/70s"] = atOnce / frame;
        RemoveAutosave();
        ResetWriter();
    }
}
BENCHMARK(BM_SaveAndAutosaveFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenLargest(benchmark::State& state) {
    Scratch scratch;
    if (!LargestMap()) {
        state.SkipWithError("no store for the largest map");
        return;
    }
    if (!WriteMapFiles("BIG", false)) {
        state.SkipWithError("cannot write the map");
        return;
    }
    double open = 0, load = 0, read = 1e18;
    int64_t n = 0;
    for (auto _ : state) {
        auto r0 = Clock::now();
        fmt::Bytes b;
        std::string err;
        fmt::ReadFile("BIG.map", b, err);
        benchmark::DoNotOptimize(b.data());
        read = std::min(read, std::chrono::duration<double>(Clock::now() - r0).count());
        b = fmt::Bytes();
        auto o0 = Clock::now();
        // What the map menu's load does, the questions left out.
        const bool ok = LoadMap(false, "BIG.map");
        load += std::chrono::duration<double>(Clock::now() - o0).count();
        DocTakeLoaded();
        LoadData(false, "BIG.map");
        HistClear();
        MarkMapSaved();
        const bool found = AutosaveFound();
        benchmark::DoNotOptimize(found);
        open += std::chrono::duration<double>(Clock::now() - o0).count();
        n++;
        if (!ok) {
            state.SkipWithError("the map did not open");
            return;
        }
    }
    state.counters["open_ms"] = open / double(n) * 1e3;
    state.counters["load_map_ms"] = load / double(n) * 1e3;  // LoadMap alone: reading the file into the store
    state.counters["read_ms"] = read * 1e3;
    state.counters["x_read"] = open / double(n) / read;
}
BENCHMARK(BM_OpenLargest)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
