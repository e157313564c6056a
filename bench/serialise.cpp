// The map file's bytes made from a map (fmt::WriteMap: open, save and the tools), on the
// 250 x 200 map and on the largest map the format allows (4095 x 8190 cells, 64 MiB),
// against a plain copy of as many bytes timed in the same run ("x_copy"), in nanoseconds
// a byte and as a share of the display's frame of 1/70 s ("of_1/70s").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "formats/map.h"

namespace {

double CopyNs(size_t bytes) {
    static std::vector<uint8_t> src, dst;
    src.assign(bytes, 7);
    dst.assign(bytes, 0);
    double best = 1e18;
    for (int round = 0; round < 5; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void BM_WriteMap(benchmark::State& state) {
    fmt::MapData m;
    m.width = uint16_t(state.range(0));
    m.height = uint16_t(state.range(1));
    const size_t cells = (size_t(m.width) + 1) * (size_t(m.height) + 1);
    m.tile.resize(cells);
    m.block.resize(cells);
    for (size_t i = 0; i < cells; ++i) {
        m.tile[i] = uint8_t(i * 7 + i / 301);
        m.block[i] = uint8_t(i % 5);
    }
    m.lights.resize(8);
    const double copy = CopyNs(2 * cells);
    double total = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        fmt::Bytes b = fmt::WriteMap(m);
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        bytes = b.size();
        benchmark::DoNotOptimize(b.data());
    }
    const double each = total / double(std::max<int64_t>(1, int64_t(state.iterations())));
    state.counters["ns_a_byte"] = each / double(bytes);
    state.counters["x_copy"] = each / copy;
    state.counters["of_1/70s"] = each / (1e9 / 70);
    state.counters["copy_ms"] = copy / 1e6;
}
BENCHMARK(BM_WriteMap)->Args({250, 200})->Args({4095, 8190})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
