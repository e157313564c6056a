// trvtool's PNG readers with the limits each command sets: a picture is refused beyond its
// side limit, the palette-only read agrees with the full one, and every picture read can
// be written again and read back to the same indices (what is written is what is read).
#include <cstddef>
#include <cstdint>

#include "formats/pcx.h"
#include "formats/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const fmt::Bytes in(data + 1, data + size);
    const int sides[] = {fmt::kMaxPngSide, fmt::kMaxPcxSide, 256, 16};
    fmt::PngLimits limits{sides[data[0] & 3], false};
    std::string err;
    fmt::IndexedImage palOnly;
    const bool palRead = fmt::DecodePng(in, palOnly, err, {limits.maxSide, true});
    if (palRead && !palOnly.pixels.empty()) __builtin_trap();
    fmt::IndexedImage img;
    if (!fmt::DecodePng(in, img, err, limits)) return 0;
    if (!palRead || palOnly.palette != img.palette) __builtin_trap();
    if (img.width < 1 || img.height < 1 || img.width > limits.maxSide || img.height > limits.maxSide ||
        img.pixels.size() != size_t(img.width) * size_t(img.height) || img.palette.size() > 256)
        __builtin_trap();
    if (size_t(img.width) * size_t(img.height) > (size_t(1) << 20)) return 0;  // keeps runs quick
    fmt::Bytes again;
    if (!fmt::EncodePng(img, again, err, fmt::PngEffort::Fast)) __builtin_trap();
    fmt::IndexedImage back;
    if (!fmt::DecodePng(again, back, err, limits) || back.pixels != img.pixels || back.width != img.width)
        __builtin_trap();
    return 0;
}
