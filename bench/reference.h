// The plain operations every goal is measured against in the same run: a 64000-byte
// memcpy (one copy of the frame) and a scalar lookup of 64000 bytes through a 256-byte
// table (one light's pass of the frame, done the simple way).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

// Nanoseconds of one 64000-byte copy, the best of several rounds taken now.
inline double CopyNs() {
    static std::vector<uint8_t> src(64000, 7), dst(64000);
    double best = 1e18;
    for (int round = 0; round < 20; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 200; ++i) {
            std::memcpy(dst.data(), src.data(), 64000);
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
        double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / 200;
        best = std::min(best, ns);
    }
    return best;
}

// Nanoseconds of one scalar lookup pass over 64000 bytes in place, the best of several.
inline double LookupNs() {
    static std::vector<uint8_t> buf(64000);
    static uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(i * 7 + 3);
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(i * 13);
    double best = 1e18;
    for (int round = 0; round < 20; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 50; ++i) {
            uint8_t* p = buf.data();
            benchmark::DoNotOptimize(p);
            // One byte at a time: the baseline target has no byte gathers to widen it.
            for (size_t k = 0; k < 64000; ++k) p[k] = table[p[k]];
            benchmark::ClobberMemory();
        }
        double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / 50;
        best = std::min(best, ns);
    }
    return best;
}

}  // namespace bench
