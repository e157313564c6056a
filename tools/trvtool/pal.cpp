// pal (palettes between .col, .gpl and PNG swatches) and colormap (COLOR.MAP).
#include <cstring>

#include "formats/palette.h"
#include "tools/trvtool/util.h"

namespace trvtool {
namespace {

// Two commands share one shape here: each parses its arguments, reads a palette with
// LoadAnyPalette, builds the whole output in a byte buffer and calls Save last. An error in an
// earlier step therefore returns before any output is written. Pal picks the output format from
// the output name, while ColorMap derives a brightness table from the palette. The Registrar
// objects at the end bind each function to its command word and help text during static
// initialization.
constexpr int kSwatch = 8;  // pixels per colour in a PNG swatch sheet (16 x 16 colours)

int Pal(const Args& args) {
    Parsed p;
    std::string err;
    if (!ParseCommand(args, {{"--name", 1}}, 2, 2, "pal IN OUT, each .col, .gpl or .png", p)) return 1;
    const std::string &in = p.pos[0], &out = p.pos[1];
    // Checked before the input is read. The branches below test the same endings again and treat
    // the last case as .png, so a new format has to be added in both places.
    if (!EndsWith(out, ".gpl") && !EndsWith(out, ".col") && !EndsWith(out, ".png"))
        return Fail(out + ": give the output a .col, .gpl or .png name");
    fmt::Palette pal;
    if (!LoadAnyPalette(in, pal, err)) return Fail(err);

    fmt::Bytes data;
    if (EndsWith(out, ".gpl")) {
        fmt::Gpl g;
        std::string base = fmt::BaseName(in);
        // Only the last extension is cut: "game.old.col" gives "game.old". A name without a dot
        // stays whole, because npos as a length means the rest of the string.
        g.name = p.Get("--name", base.substr(0, base.find_last_of('.')));
        g.colors = fmt::PaletteTo8(pal);
        std::string text = fmt::GplFormat(g);
        data.assign(text.begin(), text.end());
    } else if (EndsWith(out, ".col")) {
        fmt::ColWrite(pal, data);
    } else {
        fmt::IndexedImage img = fmt::MakeImage(16 * kSwatch, 16 * kSwatch);
        img.palette = fmt::PaletteTo8(pal);
        // Each pixel holds its colour's index: pixel (17, 9) is in column 2, row 1, so it gets 1 *
        // 16 + 2 = 18. The last swatch gives 15 * 16 + 15 = 255, which just fits the byte.
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) img.At(x, y) = uint8_t((y / kSwatch) * 16 + x / kSwatch);
        if (!fmt::EncodePng(img, data, err)) return Fail(out + ": " + err);
    }
    if (!Save(out, data, err)) return Fail(err);
    return 0;
}

// The name of OUT is not examined, as there is one output format whatever the extension.
int ColorMap(const Args& args) {
    Parsed p;
    std::string err;
    if (!ParseCommand(args, {}, 2, 2, "colormap PALETTE OUT", p)) return 1;
    fmt::Palette pal;
    if (!LoadAnyPalette(p.pos[0], pal, err)) return Fail(err);
    fmt::Bytes data;
    fmt::ColorMapWrite(fmt::MakeColorMap(pal), data);
    if (!Save(p.pos[1], data, err)) return Fail(err);
    return 0;
}

// The swatch size in the help text repeats kSwatch and has to change with it.
Registrar r1({"pal", "", "IN OUT", "convert a palette between .col, GIMP .gpl and a PNG swatch sheet",
              "IN is read by its content: a GIMP palette (first line \"GIMP Palette\"), an\n"
              "indexed PNG (its colour table), or a .col file (768 bytes; an entry whose red\n"
              "byte is above 63 counts as 8-bit, as the engine reads it). OUT is written by its\n"
              "extension: .col (6-bit levels), .gpl (8-bit, each level v as (v << 2) | (v >> 4),\n"
              "so .col -> .gpl -> .col gives the same bytes), or .png (16 x 16 swatches of\n"
              "8 x 8 pixels, colour i at column i mod 16, row i div 16).\n"
              "A .gpl of fewer than 256 colours is padded with black.\n\n"
              "options:\n  --name NAME      the palette name written into a .gpl\n\n"
              "examples:\n  trvtool pal palette.gpl PALETTE.COL\n  trvtool pal PALETTE.COL palette.gpl\n",
              &Pal});
Registrar r2({"colormap", "", "PALETTE OUT", "make a COLOR.MAP for a palette",
              "Writes the 8192-byte colour map the lights use: for each colour c and brightness\n"
              "level b (0..31) the palette colour nearest to c seen at that level. Level 16 is\n"
              "c itself, lower levels are darker (0 black), higher ones brighter (towards\n"
              "white at 32). PALETTE may be .col, .gpl or an indexed PNG.\n\n"
              "example:\n  trvtool colormap PALETTE.COL COLOR.MAP\n",
              &ColorMap});

}  // namespace
}  // namespace trvtool
