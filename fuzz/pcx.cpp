// The start-picture loader over arbitrary bytes: it ends, and writes only the display
// and the palette.
#include "fuzz_resources.h"
#include "platform/platform.h"

using namespace trv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzres::Fresh(data, size);
    fuzzres::Run([&] { LoadPCXHigh(false, "f.pcx"); });
    for (const PalEntry& p : Pal) fuzzres::Require(p.RedLevel < 64 && p.GreenLevel < 64 && p.BlueLevel < 64);
    return 0;
}
