// The engine's own palette and colour-map loaders over arbitrary bytes: a file of the
// right length loads, a shorter one ends with the read error, nothing else happens.
#include <cstring>

#include "fuzz_resources.h"

using namespace trv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzres::Fresh(data, size);
    bool loaded = false;
    fuzzres::Run([&] { loaded = LoadColorMap(false, "COLOR.MAP"); });
    // 8192 bytes are read; fewer is the read error, more are left alone.
    fuzzres::Require(loaded == (size >= 8192));
    if (loaded) fuzzres::Require(std::memcmp(&ColorMap[0][0], data, 8192) == 0);

    fuzzres::Fresh(data, size);
    loaded = false;
    fuzzres::Run([&] { loaded = Loadpal(false, "PALETTE.COL"); });
    fuzzres::Require(loaded == (size >= 768));
    if (loaded) {
        // The red byte alone says whether an entry holds 8-bit levels.
        for (int i = 0; i < 256; ++i) {
            const uint8_t* e = data + 3 * i;
            const int shift = e[0] > 63 ? 2 : 0;
            fuzzres::Require(Pal[i].RedLevel == e[0] >> shift && Pal[i].GreenLevel == e[1] >> shift &&
                             Pal[i].BlueLevel == e[2] >> shift);
        }
    }
    return 0;
}
