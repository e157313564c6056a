// Writes the frame benchmarks' worst-case map into the current directory, which must be
// a copy of the demo project (build/demo/kado16 or kado32): WORST.MAP and WORST.dat.
// Open it in the editor (F2, load) or name it in kado.cfg to see and time it there.
//
//   cp -r build/demo/kado16 /tmp/worst && cd /tmp/worst && .../bench_worst_map16
#include "worst_case.h"

int main() {
    if (!std::filesystem::exists("KADO.DFP") || !std::filesystem::exists("TILES.XAS")) {
        std::fprintf(stderr, "bench_worst_map: run it in a copy of the demo project\n");
        return 1;
    }
    if (!bench::WriteWorstMap()) {
        std::fprintf(stderr, "bench_worst_map: cannot write WORST.MAP\n");
        return 1;
    }
    std::printf("bench_worst_map: wrote WORST.MAP and WORST.dat (%d objects, %d lights)\n", trv::AlienAmount,
                int(trv::LSourceA));
    return 0;
}
