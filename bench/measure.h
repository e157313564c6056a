// A tool's time against one editor frame measured in the same run: "frames" is the tool's
// time in such frames, "of_1/70s" its share of the display's frame (must stay below 1).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {

template <typename F>
void MeasureAgainstFrame(benchmark::State& state, double frame, const char* frameCounter, F body) {
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        body();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["frames"] = total / double(state.iterations()) / frame;
    state.counters["of_1/70s"] = total / double(state.iterations()) * 70;
    state.counters[frameCounter] = frame * 1e6;
}

}  // namespace bench
