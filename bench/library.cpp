// Resource lookups in a library whose directory starts with 100 000 empty records (a
// crafted file): the lookups of a start-up, and the first lookup that reads the directory;
// and the read of a directory of 1 000 000 different names.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "torvane.h"

using namespace trv;

namespace {

constexpr int kEmpty = 100000;
const char* const kNames[] = {"ART.XAS", "TILES.XAS", "PALETTE.COL", "PARALLAX.XAS", "COLOR.MAP", "GAME.MAP",
                              "CHARSET.CHR", "MISSING.XAS"};

std::vector<uint8_t> Crafted(int filler = kEmpty, bool distinct = false) {
    std::vector<uint8_t> b = {'D', 'F', 'P', 'v', '2'};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    const int real = 7;
    put32(uint32_t(filler + real));
    for (int i = 0; i < filler; ++i) {
        char name[13];
        std::snprintf(name, sizeof name, "%012d", i);
        if (distinct)
            b.insert(b.end(), name, name + 12);
        else
            b.insert(b.end(), 12, ' ');
        put32(0);
        put32(0);
    }
    uint32_t at = uint32_t(9 + 20 * (filler + real));
    for (int i = 0; i < real; ++i) {
        std::string n = kNames[i];
        n.resize(12, ' ');
        b.insert(b.end(), n.begin(), n.end());
        put32(at + uint32_t(i));
        put32(1);
    }
    for (int i = 0; i < real; ++i) b.push_back(uint8_t(i));
    return b;
}

std::string Path() {
    static std::string path = [] {
        std::string p = "/tmp/kado-bench-library-" + std::to_string(getpid()) + ".dfp";
        std::vector<uint8_t> b = Crafted();
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

// The library on disk: every lookup of a start-up, 8 names three times over.
void BM_LookupsOnDisk(benchmark::State& state) {
    ResetResources();
    USEFILE(Path());
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round)
            for (const char* n : kNames) {
                benchmark::DoNotOptimize(LIB_RESET(n));
                LIB_FILE.CloseQuiet();
            }
    }
    ResetResources();
}
BENCHMARK(BM_LookupsOnDisk)->Unit(benchmark::kMillisecond);

std::vector<uint8_t>& Served() {
    static std::vector<uint8_t> b = Crafted();
    return b;
}
int OpenServed(PFile& f, const std::string&) {
    f.ResetMemory(Served());
    return 0;
}

// One lookup that has to read the whole directory (a file served from memory is never
// kept, so every lookup reads and indexes it).
void BM_DirectoryRead(benchmark::State& state) {
    ResetResources();
    ResourceOpen = OpenServed;
    USEFILE("CRAFTED.DFP");
    for (auto _ : state) {
        benchmark::DoNotOptimize(LIB_RESET("GAME.MAP"));
        LIB_FILE.CloseQuiet();
    }
    ResetResources();
}
BENCHMARK(BM_DirectoryRead)->Unit(benchmark::kMillisecond);

std::vector<uint8_t>& ServedDistinct() {
    static std::vector<uint8_t> b = Crafted(1000000, true);
    return b;
}
int OpenServedDistinct(PFile& f, const std::string&) {
    f.ResetMemory(ServedDistinct());
    return 0;
}

// The same with a million different names before the real ones: every name is indexed.
void BM_DirectoryReadDistinct(benchmark::State& state) {
    ResetResources();
    ResourceOpen = OpenServedDistinct;
    USEFILE("CRAFTED.DFP");
    for (auto _ : state) {
        benchmark::DoNotOptimize(LIB_RESET("GAME.MAP"));
        LIB_FILE.CloseQuiet();
    }
    ResetResources();
}
BENCHMARK(BM_DirectoryReadDistinct)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(Path().c_str());
    return 0;
}
