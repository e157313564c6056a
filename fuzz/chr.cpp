// Charset loading over arbitrary bytes, then text from the same bytes drawn into a
// picture with guard rows around it: nothing outside the picture is written.
#include <cstring>

#include "fuzz_resources.h"

using namespace trv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzres::Fresh(data, size);
    fuzzres::Run([&] { LoadCharset(false, "f.chr", 1); });
    for (int c = 0; c < FirstChar; ++c) fuzzres::Require(Charset[1][c] == nullptr);

    constexpr size_t guard = 4096;
    static uint8_t buf[guard + 64000 + guard];
    std::memset(buf, 0xA5, sizeof buf);
    SetTextSegment(buf + guard);
    uint16_t x = size >= 2 ? uint16_t(data[0] | (data[1] << 8)) : 0;
    uint16_t y = size >= 4 ? uint16_t(data[2] | (data[3] << 8)) % 256 : 0;
    std::string text(reinterpret_cast<const char*>(data), size < 300 ? size : 300);
    WText(x, y, text, 1);
    WText(uint16_t(x % 330), uint16_t(y % 210), text, 1);
    for (size_t i = 0; i < guard; ++i) fuzzres::Require(buf[i] == 0xA5 && buf[guard + 64000 + i] == 0xA5);
    SetTextSegment(nullptr);
    return 0;
}
