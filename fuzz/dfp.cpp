// Library lookups over arbitrary library bytes, and a loader reading from the library.
#include <cstring>

#include "fuzz_resources.h"

using namespace trv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzres::Fresh(data, size);
    fuzzres::Require(USEFILE("FUZZ.DFP"));
    // The first record's own name, when there is one, so that matches happen.
    std::string first = size >= 21 ? std::string(reinterpret_cast<const char*>(data) + 9, 12) : "";
    while (!first.empty() && first.back() == ' ') first.pop_back();
    for (const std::string& name : {std::string("tiles.xas"), first, std::string("ABCDEFGHIJKLM")}) {
        fuzzres::Run([&] {
            uint8_t status = LIB_RESET(name);
            fuzzres::Require(status <= 5);
            fuzzres::Require(LIB_FILE.IsOpen() == (status == 0));
        });
    }
    SpriteTyp table[6];
    fuzzres::Run([&] { GetXAS(true, first.empty() ? "x" : first, table, 4); });
    fuzzres::Require(table[4].data == nullptr && table[5].data == nullptr);
    DeAllocXAS(table);
    return 0;
}
