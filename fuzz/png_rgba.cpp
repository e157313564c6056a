// The tile-set picture reader (any PNG as RGBA) over arbitrary bytes: it ends, within
// its limits, and what it gives is whole.
#include <cstddef>
#include <cstdint>

#include "formats/png_rgba.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fmt::Bytes in(data, data + size);
    fmt::RgbaImage img;
    std::string err;
    if (!fmt::DecodePngRgba(in, img, err)) return 0;
    if (img.width < 1 || img.height < 1 || img.width > fmt::kRgbaMaxSide || img.height > fmt::kRgbaMaxSide ||
        uint64_t(img.width) * uint64_t(img.height) > fmt::kRgbaMaxPixels ||
        img.pixels.size() != size_t(img.width) * size_t(img.height) * 4)
        __builtin_trap();
    return 0;
}
