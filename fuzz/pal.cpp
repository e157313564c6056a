// Palette (.col) and colour map readers: any bytes give a result or an error, never a
// read outside the input.
#include <cstddef>
#include <algorithm>
#include <cstdint>

#include "formats/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fmt::Bytes in(data, data + size);
    std::string err;
    fmt::Palette pal;
    if (fmt::ColRead(in, pal, err)) {
        // Red decides the conversion, so it always ends up a 6-bit level.
        for (const fmt::Rgb& c : pal)
            if (c.r > 63) __builtin_trap();
        fmt::Bytes out;
        fmt::ColWrite(pal, out);
        fmt::Palette back;
        if (!fmt::ColRead(out, back, err) || out.size() != 768) __builtin_trap();
    }
    fmt::ColorMapTable map;
    if (fmt::ColorMapRead(in, map, err)) {
        fmt::Bytes out;
        fmt::ColorMapWrite(map, out);
        if (out.size() != 8192 || !std::equal(out.begin(), out.end(), in.begin())) __builtin_trap();
    }
    return 0;
}
