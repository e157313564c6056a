// The cost of showing one frame: video memory through the DAC into the window's texture.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"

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
BENCHMARK(BM_ScalePicture)->Arg(2)->Arg(3)->Arg(4);

// A whole frame through the window backend under SDL's dummy driver: change detection,
// palette table, conversion, texture upload and present. With range(1) set, every frame
// is also a fade step (all 256 DAC entries change).
void BM_PresentFrame(benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string scale = std::to_string(state.range(0));
    char arg0[] = "bench", arg1[] = "--scale";
    std::vector<char*> argv = {arg0, arg1, scale.data(), nullptr};
    int rc = 0;
    if (!plat::startup(3, argv.data(), "bench", "", rc)) {
        state.SkipWithError("no window");
        return;
    }
    plat::setVideoMode(plat::VideoMode::Mode13h);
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

}  // namespace

BENCHMARK_MAIN();
