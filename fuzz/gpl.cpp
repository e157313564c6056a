// GIMP palette text: any text is parsed or refused; whatever is accepted formats back to
// text that parses to the same colours.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    fmt::Gpl g;
    std::string err;
    if (!fmt::GplParse(text, g, err)) return 0;
    if (g.colors.size() > 256) __builtin_trap();
    fmt::Gpl back;
    if (!fmt::GplParse(fmt::GplFormat(g), back, err)) __builtin_trap();
    if (back.colors != g.colors) __builtin_trap();
    fmt::Palette pal = fmt::PaletteFrom8(g.colors);
    (void)pal;
    return 0;
}
