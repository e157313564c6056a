// Loading a map of 250 x 200 cells (about 100 KB, 8 lights, no resources named) against
// reading the same file whole, measured in the same run (goal: under 10 times).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "torvane.h"
#include "worst_case.h"

using namespace trv;

namespace {

// Low byte first, whatever the host's byte order: 250 goes out as 250, 0 and 320 as 64, 1.
void Put16(std::string& b, uint16_t v) {
    b += char(v & 255);
    b += char(v >> 8);
}

std::string BigMap() {
    const uint16_t w = 250, h = 200;
    std::string b = "TORVANEv1";
    Put16(b, w);
    Put16(b, h);
    Put16(b, 100);
    Put16(b, 100);
    // Both bounds are inclusive, so the file holds 251 x 201 = 50451 cells of two bytes each,
    // 100902 bytes, written column by column with y running fastest. The tile byte stays within 1
    // to 40, never 0.
    for (int x = 0; x <= w; ++x)
        for (int y = 0; y <= h; ++y) {
            b += char(1 + (x * 7 + y * 3) % 40);
            b += char((x + y) % 2 ? 3 : 0);
        }
    b += char(255);
    const char s[11] = {1, 1, 1, 0, 0, 1, 25, 41, 0, 0, 0};
    b.append(s, 11);
    // The explicit length must match the padded literal: 13 characters of text and 17 spaces.
    b += std::string("BENCHMARK MAP                 ", 30);
    b += char(255);
    Put16(b, 8);
    // Each light takes 12 bytes, and its second 16-bit value runs from 8 to 22 in steps of 2.
    for (int k = 0; k < 8; ++k) {
        for (int v : {0, 0, 320, 200}) Put16(b, uint16_t(v));
        b += char(0);
        Put16(b, uint16_t(8 + 2 * k));
        b += char(0);
    }
    for (int k = 0; k < 7; ++k) b += char(0);  // library and resource names: none
    b += "--[ Map created with KADO ]-";
    return b;
}

// Nanoseconds to open, read whole and close the file, the best of several rounds.
double RawReadNs(const char* path, size_t size) {
    // The spare byte keeps the requested count above zero after the last data byte, so the loop
    // ends on a real end-of-file read.
    std::vector<char> buf(size + 1);
    double best = 1e18;
    for (int round = 0; round < 50; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        int fd = ::open(path, O_RDONLY);
        size_t got = 0;
        while (fd >= 0) {
            ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        if (fd >= 0) ::close(fd);
        benchmark::DoNotOptimize(buf.data());
        // Taking the minimum drops rounds slowed by a cold cache or by other processes.
        best = std::min(best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void BM_LoadMap(benchmark::State& state) {
    bench::ResetAll();
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/kado_load_XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string dir = tmpl, path = dir + "/BIG.MAP", bytes = BigMap();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const double raw = RawReadNs(path.c_str(), bytes.size());
    // Static, so that the lambda below can use it without a capture. The path is assigned
    // separately because the library may call this function several times, each with a new
    // directory, while a static initializer runs only once.
    static std::string name;
    name = path;
    static bool ok;
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        RunProgram([] { ok = LoadMap(false, name); });
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        ++n;
        if (!ok) {
            state.SkipWithError("LoadMap failed");
            break;
        }
    }
    state.counters["raw_read_ns"] = raw;
    // Mean load time over the best raw read: 300000 ns against 50000 ns gives 6.
    state.counters["x_raw_read"] = n ? total / double(n) / raw : 0;
    state.counters["bytes"] = double(bytes.size());
    bench::ResetAll();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_LoadMap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
