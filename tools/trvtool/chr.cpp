// chr topng | frompng: charsets as a sheet of glyphs.
//
// The sheet has 16 glyphs per row in code order from 32 (space): with 7 x 6 glyphs the
// 64 codes 32..95 make a 112 x 24 picture. Its tEXt chunk "trv-chr" keeps the stored
// glyph count ("count N"), so a charset whose count is not the sheet's cell count
// round-trips too.
#include <cstdio>
#include <sstream>

#include "formats/chr.h"
#include "tools/trvtool/util.h"

namespace trvtool {
namespace {

// Both directions use this one key: topng writes the chunk under it and frompng looks it up, so
// changing it makes the counts in sheets already written invisible.
constexpr char kChunk[] = "trv-chr";
// Only topng lays out by this width. frompng works out its columns from the picture, so a sheet
// rearranged to another whole number of glyphs still reads.
constexpr int kColumns = 16;

// Sets w and h to the default size first, so both are valid whenever this returns true without
// --glyph. Indexing values 0 and 1 relies on the callers declaring --glyph with two values, which
// makes the parser refuse a shorter list.
bool GlyphOption(const Parsed& p, int& w, int& h, std::string& err) {
    w = fmt::kChrGlyphWidth;
    h = fmt::kChrGlyphHeight;
    if (!p.Has("--glyph")) return true;
    long long a, b;
    if (!ParseInt(p.opt.at("--glyph")[0], 1, 255, a) || !ParseInt(p.opt.at("--glyph")[1], 1, 255, b)) {
        err = "--glyph takes a width and a height, 1..255";
        return false;
    }
    w = int(a);
    h = int(b);
    return true;
}

int ToPng(const Args& args) {
    Parsed p;
    std::string err;
    if (!ParseCommand(args, {{"--palette", 1}, {"--glyph", 2}}, 2, 2,
                      "chr topng IN.chr OUT.png [--palette FILE] [--glyph W H]", p))
        return 1;
    int gw, gh;
    if (!GlyphOption(p, gw, gh, err)) return Fail(err);
    fmt::Chr c;
    // The glyph size is not taken from the file, so the lambda carries gw and gh into a reader of
    // the three-argument shape ReadInput is given.
    auto read = [&](const fmt::Bytes& data, fmt::Chr& chr, std::string& e) { return fmt::ChrRead(data, chr, e, gw, gh); };
    if (!ReadInput(p.pos[0], c, read)) return 1;
    int n = c.StoredGlyphs();
    // A charset of fewer than 16 glyphs gets a narrower sheet instead of empty cells: 5 glyphs of
    // 7 x 6 make a picture 35 wide.
    int cols = n < kColumns ? n : kColumns;
    // Rounds up so that a partly filled last row gets its own line: 64 glyphs give 79 / 16 = 4
    // rows, 65 give 80 / 16 = 5.
    int rows = (n + kColumns - 1) / kColumns;
    // Checked before the image is made, so an oversized sheet is refused before its pixels are
    // allocated.
    if (long(cols) * gw > fmt::kMaxPngSide || long(rows) * gh > fmt::kMaxPngSide)
        return Fail(p.pos[0] + ": too many glyphs for one sheet");
    fmt::IndexedImage img = fmt::MakeImage(cols * gw, rows * gh, 0);
    if (!PaletteOption(p, img.palette, err)) return Fail(err);
    // Glyphs are stored one after another, gw * gh bytes each, row by row. With 7 x 6 glyphs,
    // glyph 17 starts at byte 17 * 42 = 714 and goes to column 1, row 1, which is pixel (7, 6).
    // Cells after the last glyph keep the image's initial content.
    for (int g = 0; g < n; ++g)
        for (int y = 0; y < gh; ++y)
            for (int x = 0; x < gw; ++x)
                img.At((g % kColumns) * gw + x, (g / kColumns) * gh + y) = c.glyphs[size_t(g) * gw * gh + size_t(y) * gw + x];
    // Writes the count field itself, not StoredGlyphs(), which sized the sheet; frompng puts it
    // back into the same field.
    img.text.emplace_back(kChunk, "count " + std::to_string(c.count));
    if (!c.trailing.empty())
        std::fprintf(stderr, "trvtool: warning: %s: %zu bytes after the glyphs are not kept\n", p.pos[0].c_str(),
                     c.trailing.size());
    if (!fmt::WritePng(p.pos[1], img, err)) return Fail(err);
    return 0;
}

// Settles the glyph count first, from the weakest source to the strongest: all cells, then the
// chunk, then --count. Pixels are copied only once that count is known to fit the sheet.
int FromPng(const Args& args) {
    Parsed p;
    std::string err;
    if (!ParseCommand(args, {{"--glyph", 2}, {"--count", 1}}, 2, 2,
                      "chr frompng IN.png OUT.chr [--glyph W H] [--count N]", p))
        return 1;
    int gw, gh;
    if (!GlyphOption(p, gw, gh, err)) return Fail(err);
    fmt::IndexedImage img;
    if (!fmt::ReadPng(p.pos[0], img, err)) return Fail(err);
    // A remainder would shift or cut glyphs, so the size must divide evenly both ways; a 112 x 24
    // sheet passes for 7 x 6 but not for 8 x 8.
    if (img.width % gw || img.height % gh)
        return Fail(p.pos[0] + ": a sheet of " + std::to_string(img.width) + "x" + std::to_string(img.height) +
                    " is not a whole number of " + std::to_string(gw) + "x" + std::to_string(gh) + " glyphs");
    int cols = img.width / gw;
    long long cells = (long long)cols * (img.height / gh);
    long long count = cells;
    std::string stored = img.Text(kChunk);
    // Text that does not begin with "count " is ignored and the cell count stands. Once the prefix
    // is there the number must be valid, even when --count would override it.
    if (stored.rfind("count ", 0) == 0 && !ParseInt(stored.substr(6), 0, 65535, count))
        return Fail(p.pos[0] + ": bad trv-chr chunk \"" + stored + "\"");
    if (p.Has("--count") && !ParseInt(p.Get("--count"), 0, 65535, count))
        return Fail("--count takes a whole number 0..65535");
    // Needed for the cell count, the one source not already limited by ParseInt; the field below
    // has 16 bits and would wrap.
    if (count > 65535) return Fail(p.pos[0] + ": more than 65535 glyphs");
    fmt::Chr c;
    c.count = uint16_t(count);
    c.glyphWidth = gw;
    c.glyphHeight = gh;
    // Keeps the copy loop inside the picture. Asking for fewer glyphs than there are cells is
    // allowed, and the cells left over are not read.
    if (c.StoredGlyphs() > cells)
        return Fail(p.pos[0] + ": the sheet holds " + std::to_string(cells) + " glyphs, " +
                    std::to_string(c.StoredGlyphs()) + " are asked for");
    // The inverse of topng's loop, but with the sheet's own column count: in a sheet 56 wide with
    // 7-wide glyphs there are 8 columns, so glyph 10 is read from column 2, row 1. The push order,
    // glyph then row then pixel, is the layout topng indexes.
    for (int g = 0; g < c.StoredGlyphs(); ++g)
        for (int y = 0; y < gh; ++y)
            for (int x = 0; x < gw; ++x) c.glyphs.push_back(img.At((g % cols) * gw + x, (g / cols) * gh + y));
    fmt::Bytes out;
    if (!fmt::ChrWrite(c, out, err)) return Fail(p.pos[1] + ": " + err);
    if (!Save(p.pos[1], out, err)) return Fail(err);
    return 0;
}

Registrar r1({"chr", "topng", "IN.chr OUT.png", "a charset to an indexed PNG sheet of glyphs",
              "Glyphs are laid out 16 to a row in code order from 32 (space): the 64 glyphs of\n"
              "7 x 6 make a 112 x 24 sheet, rows \" !\\\"#...\", \"0123...\", \"@ABC...\",\n"
              "\"PQRS..._\". Index 0 is transparent. The stored glyph count goes into the\n"
              "PNG as a \"trv-chr\" text chunk.\n\n"
              "options:\n  --palette FILE   colours of the sheet (.col, .gpl or an indexed PNG)\n"
              "  --glyph W H      glyph size (default 7 6)\n\n"
              "example:\n  trvtool chr topng charset.chr charset.png --palette palette.col\n",
              &ToPng});
Registrar r2({"chr", "frompng", "IN.png OUT.chr", "an indexed PNG sheet of glyphs to a charset",
              "Reads glyphs in reading order from the sheet (16 to a row for the layout above;\n"
              "any width that is a whole number of glyphs works). The count is --count N, or\n"
              "the sheet's trv-chr chunk, or every cell of the sheet.\n\n"
              "options:\n  --glyph W H      glyph size (default 7 6)\n  --count N        glyphs to store\n\n"
              "example:\n  trvtool chr frompng charset.png charset.chr\n",
              &FromPng});

}  // namespace
}  // namespace trvtool
