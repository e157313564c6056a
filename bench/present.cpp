// The cost of showing one frame: video memory through the DAC into the window's texture.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/ui/kado.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "worst_case.h"

namespace {

std::vector<uint32_t> greyTable() {
    std::vector<uint32_t> t(256);
    for (int i = 0; i < 256; ++i) t[size_t(i)] = 0xFF000000u | uint32_t(i) * 0x010101u;
    return t;
}

std::vector<uint8_t> testPicture() {
    std::vector<uint8_t> px(64000);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7 + i / 320);
    return px;
}

// The conversion a graphics card's renderer gets: 320x200 indices to ARGB.
void BM_ConvertPicture(benchmark::State& state) {
    auto table = greyTable();
    auto px = testPicture();
    std::vector<uint32_t> out(64000);
    for (auto _ : state) {
        plat::sdl::convertPicture(px.data(), 320, 200, table.data(), out.data(), 320);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_ConvertPicture);

// The same for SDL's software renderer, scaled to the window's picture (4:3).
void BM_ScalePicture(benchmark::State& state) {
    int s = int(state.range(0));
    auto table = greyTable();
    auto px = testPicture();
    std::vector<uint32_t> out(size_t(320 * s) * (240 * s));
    for (auto _ : state) {
        plat::sdl::scalePicture(px.data(), 320, 200, table.data(), out.data(), 320 * s, 320 * s, 240 * s);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ScalePicture)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6);

// A window of scale range(0) in mode 13h; false (the benchmark skipped) without one.
bool OpenWindow(benchmark::State& state) {
    std::string scale = std::to_string(state.range(0));
    char arg0[] = "bench", arg1[] = "--scale";
    std::vector<char*> argv = {arg0, arg1, scale.data(), nullptr};
    int rc = 0;
    if (!plat::startup(3, argv.data(), "bench", "", rc)) {
        state.SkipWithError("no window");
        return false;
    }
    plat::setVideoMode(plat::VideoMode::Mode13h);
    return true;
}

// A whole frame through the window backend under SDL's dummy driver: change detection,
// palette table, conversion, texture upload and present. With range(1) set, every frame
// is also a fade step (all 256 DAC entries change).
void BM_PresentFrame(benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!OpenWindow(state)) return;
    uint8_t* v = plat::vram();
    uint8_t frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < 64000; i += 64) v[i] = uint8_t(frame + i);
        if (state.range(1))
            for (int i = 0; i < 256; ++i) plat::dacWrite(uint8_t(i), uint8_t((i + frame) & 63), 0, 0);
        plat::frameShown();
    }
    plat::reset();
}
BENCHMARK(BM_PresentFrame)->Args({2, 0})->Args({3, 0})->Args({3, 1});

// ---- one tick of the editor in a window, against drawing its frame ------------------

// Four seconds of the frames the editor shows on the demo map while nobody touches it
// (the water runs, the lights pulse and flicker), recorded headless, with the CPU time
// it took to draw them.
struct Recording {
    std::vector<std::vector<uint8_t>> frames;
    uint8_t dac[256][3];
    double drawNs = 0;       // per frame
    double rowsChanged = 0;  // of 200, from one frame to the next
    bool ok = false;
};

Recording* rec = nullptr;

const Recording& DemoFrames() {
    static Recording r;
    if (r.ok || !r.frames.empty()) return r;
    bench::ResetAll();
    bench::Project project("GAME.MAP");
    if (!project.ok) return r;
    if (std::FILE* f = std::fopen("bench.in", "w")) {
        std::fputs("frames 100000000\n", f);
        std::fclose(f);
    }
    char a0[] = "bench", a1[] = "--headless", a2[] = "--input", a3[] = "bench.in";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    int rc = 0;
    if (!plat::startup(4, argv, "kado16", "", rc)) return r;
    rec = &r;
    trv::RunProgram([] {
        trv::StartTorvane();
        trv::KadoStartup();
        trv::EditFrame();
        Recording& r = *rec;
        double ns = 0;
        for (int i = 0; i < 280; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            trv::EditFrame();
            ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
            r.frames.emplace_back(plat::vram(), plat::vram() + 64000);
        }
        r.drawNs = ns / 280;
        int changed = 0;
        for (size_t f = 1; f < r.frames.size(); ++f)
            for (int y = 0; y < 200; ++y)
                changed += std::memcmp(r.frames[f].data() + y * 320, r.frames[f - 1].data() + y * 320, 320) != 0;
        r.rowsChanged = changed / double(r.frames.size() - 1);
        for (int i = 0; i < 256; ++i) plat::dacRead(uint8_t(i), r.dac[i][0], r.dac[i][1], r.dac[i][2]);
        r.ok = true;
        trv::Halt(0);
    });
    bench::ResetAll();
    return r;
}

// range(0): the window's scale. Each tick shows the next recorded frame, as the window
// backend does at a tick (change test, scaling, the copy to the window).
void BM_WindowedTick(benchmark::State& state) {
    const Recording& r = DemoFrames();
    if (!r.ok) {
        state.SkipWithError("no demo project (build the demo targets first)");
        return;
    }
    if (!::getenv("DISPLAY")) ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!OpenWindow(state)) return;
    for (int i = 0; i < 256; ++i) plat::dacWrite(uint8_t(i), r.dac[i][0], r.dac[i][1], r.dac[i][2]);
    size_t k = 0;
    double ns = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::memcpy(plat::vram(), r.frames[k].data(), 64000);
        plat::frameShown();
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        k = (k + 1) % r.frames.size();
    }
    const double perTick = ns / double(std::max<int64_t>(1, int64_t(state.iterations())));
    state.counters["x_draw"] = perTick / r.drawNs;  // present cost per tick in frames drawn
    state.counters["draw_ns"] = r.drawNs;
    state.counters["rows_changed"] = r.rowsChanged;
    plat::reset();
    ::unsetenv("SDL_VIDEODRIVER");
}
BENCHMARK(BM_WindowedTick)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
