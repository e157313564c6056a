// The XAS sheet layout, from a text file or from a sheet's own trv-xas chunk: what it
// accepts for a sheet is a frame list inside that sheet, never more frames than a set
// holds, and building it takes no more than the frames it lists.
#include <cstddef>
#include <cstdint>

#include "formats/png.h"
#include "formats/xaslayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    std::string text, err;
    int w = 1 + (data[1] << 8 | data[2]) % fmt::kMaxPngSide, h = 1 + (data[3] << 8 | data[4]) % fmt::kMaxPngSide;
    if (data[0] & 1) {
        // A sheet: its size and layout chunk are the PNG's own.
        fmt::IndexedImage img;
        if (!fmt::DecodePng(fmt::Bytes(data + 5, data + size), img, err)) return 0;
        if (img.width <= 0 || img.height <= 0) __builtin_trap();
        w = img.width;
        h = img.height;
        text = img.Text(fmt::kXasLayoutChunk);
    } else {
        text.assign(reinterpret_cast<const char*>(data + 5), size - 5);
    }
    fmt::XasLayout L;
    if (!fmt::ParseXasLayout(text, L, err)) {
        if (err.rfind("line ", 0) != 0 && err.find("grid or frame") == std::string::npos) __builtin_trap();
        return 0;
    }
    if (!fmt::ResolveXasLayout(L, w, h, err)) return 0;
    if (L.frames.size() > size_t(fmt::kXasMaxFrames)) __builtin_trap();
    for (const fmt::XasSheetFrame& f : L.frames)
        if (f.x < 0 || f.y < 0 || f.x + f.w > w || f.y + f.h > h) __builtin_trap();
    return 0;
}
