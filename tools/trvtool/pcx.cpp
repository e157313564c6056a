// pcx topng | frompng: PCX pictures (the start picture, screenshots).
#include "formats/pcx.h"
#include "tools/trvtool/util.h"

namespace trvtool {
namespace {

// Converts between PCX pictures and indexed PNGs, passing the pixel indices on unchanged in both
// directions, so the work lies in choosing the palette. Going to PNG, --palette wins over the
// picture's own palette, and PaletteOption also supplies one when the picture has none. Going to
// PCX, the colours are gathered in a fixed table of 256 entries, which the encoder takes along
// with the pixels. Both functions return at the first error, before the output is written.
int ToPng(const Args& args) {
    Parsed p;
    std::string err;
    fmt::PcxPicture pic;
    if (!ParseCommand(args, {{"--palette", 1}}, 2, 2, "pcx topng IN.pcx OUT.png [--palette FILE]", p) ||
        !ReadInput(p.pos[0], pic, fmt::PcxDecode))
        return 1;
    fmt::IndexedImage img;
    img.width = pic.width;
    img.height = pic.height;
    // The pixels are moved out, so pic.pixels must not be read after this; the palette and its
    // flag in pic are still used below.
    img.pixels = std::move(pic.pixels);
    if (p.Has("--palette") || !pic.hasPalette) {
        if (!PaletteOption(p, img.palette, err)) return Fail(err);
    } else {
        img.palette.assign(pic.palette.begin(), pic.palette.end());
    }
    if (!fmt::WritePng(p.pos[1], img, err)) return Fail(err);
    return 0;
}

int FromPng(const Args& args) {
    Parsed p;
    std::string err;
    if (!ParseCommand(args, {{"--palette", 1}}, 2, 2, "pcx frompng IN.png OUT.pcx [--palette FILE]", p)) return 1;
    fmt::IndexedImage img;
    if (!fmt::ReadPng(p.pos[0], img, err)) return Fail(err);
    // Zeroed at the start, so that entries a shorter PNG palette does not reach are black rather
    // than undefined.
    std::array<fmt::Rgb, 256> pal{};
    if (p.Has("--palette")) {
        // Holds 6-bit levels, so the product below fits a byte: 63 becomes 252, not 255, and 32
        // becomes 128.
        fmt::Palette six;
        if (!LoadAnyPalette(p.Get("--palette"), six, err)) return Fail(err);
        // Written as the screenshot writes the DAC: each 6-bit level times 4.
        for (int i = 0; i < 256; ++i)
            pal[i] = fmt::Rgb{uint8_t(six[i].r * 4), uint8_t(six[i].g * 4), uint8_t(six[i].b * 4)};
    } else {
        // Both limits are needed: a 16-colour PNG fills entries 0 to 15 only, and entries past 255
        // would run over the table.
        for (size_t i = 0; i < img.palette.size() && i < 256; ++i) pal[i] = img.palette[i];
    }
    fmt::Bytes out;
    if (!fmt::PcxEncode(img.width, img.height, img.pixels, pal, out, err)) return Fail(p.pos[0] + ": " + err);
    if (!Save(p.pos[1], out, err)) return Fail(err);
    return 0;
}

Registrar r1({"pcx", "topng", "IN.pcx OUT.png", "a PCX picture to an indexed PNG",
              "Decodes the picture as the engine's picture loader does (8 bits per pixel, one\n"
              "plane, run-length coded) and writes its pixels unchanged as palette indices.\n"
              "The PNG's palette is the picture's own (the 769-byte trailer), or --palette\n"
              "FILE (.col, .gpl or an indexed PNG), or a generic one when it has none.\n\n"
              "example:\n  trvtool pcx topng screen00.pcx screen00.png\n",
              &ToPng});
Registrar r2({"pcx", "frompng", "IN.png OUT.pcx", "an indexed PNG to a PCX picture",
              "Codes every row exactly as the engine's screenshot does and appends the palette\n"
              "trailer: the PNG's palette, or with --palette FILE that palette's 6-bit levels\n"
              "times 4, as the screenshot writes the colour table. The start picture of the\n"
              "editor (\"trvlogo.pcx\") is 360 x 480.\n\n"
              "example:\n  trvtool pcx frompng logo.png trvlogo.pcx\n",
              &FromPng});

}  // namespace
}  // namespace trvtool
