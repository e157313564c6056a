// xas topng | frompng | info: sprite and tile sets as indexed PNG sheets.
//
// A sheet is an indexed PNG holding every frame's pixels, plus a layout: a small text
// that says where each frame lies on the sheet and carries its animation bytes. topng
// writes the layout beside the sheet (NAME.txt) and also into the PNG as a tEXt chunk
// "trv-xas"; frompng takes --layout FILE, else --grid, else NAME.txt, else the chunk.
//
// Layout lines ('#' starts a comment):
//   datamem N                    the header's 32-bit datamem field (default: pixel bytes)
//   grid W H [COUNT]             frames are W x H cells in reading order over the sheet
//   frame K X Y W H NEXT SPEED CYCLE   frame K (0, 1, ... in order) at (X, Y)
//   anim K NEXT SPEED CYCLE      animation bytes of frame K (with grid)
//   trailing HEX                 bytes that follow the last frame in the file
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "formats/xas.h"
#include "platform/platform.h"
#include "tools/trvtool/util.h"

namespace trvtool {
namespace {

// FromPng finds the embedded layout by this exact keyword, so changing it would hide the layout in
// sheets already written.
constexpr char kChunk[] = "trv-xas";

// One frame's rectangle on the sheet and its animation bytes. The 64-bit sides and positions let
// Resolve add a parsed X (up to 4294967295) and a width without overflow.
struct SheetFrame {
    long long x = 0, y = 0, w = 0, h = 0;
    uint8_t next = 0, speed = 0, cycle = 0;
};

// What ParseLayout reads or --grid supplies. With a grid, frames stays empty until Resolve knows
// the sheet size; after Resolve succeeds, frames is the complete list whichever form was given.
struct Layout {
    bool hasDatamem = false;
    uint32_t datamem = 0;
    bool grid = false;
    // A gridCount of -1 means no count was given, so Resolve takes every whole cell; 0 is a real
    // count and gives no frames.
    long long gridW = 0, gridH = 0, gridCount = -1;
    std::vector<SheetFrame> frames;
    // An anim line waiting for its frame, which may not exist until the grid is expanded. The line
    // number is kept so that Resolve can still name the place in its error.
    struct Anim {
        long long k;
        uint8_t next, speed, cycle;
        int line;
    };
    std::vector<Anim> anims;
    fmt::Bytes trailing;
};

std::string Hex(const fmt::Bytes& b) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (uint8_t v : b) {
        s += d[v >> 4];
        s += d[v & 15];
    }
    return s;
}

// Reverses Hex, taking either case: "1f" gives 1 * 16 + 15 = 31. Bytes are appended to out, so
// several trailing lines in a layout add up in order. A bad digit returns false with the bytes
// before it already in out.
bool UnHex(const std::string& s, fmt::Bytes& out) {
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (s.size() % 2) return false;
    for (size_t i = 0; i < s.size(); i += 2) {
        int a = val(s[i]), b = val(s[i + 1]);
        if (a < 0 || b < 0) return false;
        out.push_back(uint8_t(a * 16 + b));
    }
    return true;
}

// Checks what can be judged from the text alone: words, number counts and ranges. Whether frames
// fit the sheet and whether anim lines name real frames is left to Resolve, which must run before
// the frames are used.
bool ParseLayout(const std::string& text, Layout& L, std::string& err) {
    L = Layout{};
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream ls(line);
        std::vector<std::string> w;
        for (std::string t; ls >> t;) w.push_back(t);
        if (w.empty()) continue;
        // Returns false so that a check can report and leave in one statement, with the current
        // line number put in front.
        auto bad = [&](const std::string& why) {
            err = "line " + std::to_string(n) + ": " + why;
            return false;
        };
        std::vector<long long> v;
        // The operand of trailing is hex digits, so it is kept away from the decimal parser. The
        // upper bound is the largest 32-bit value, which lets datamem be narrowed without loss.
        for (size_t i = 1; i < w.size() && w[0] != "trailing"; ++i) {
            long long x;
            if (!ParseInt(w[i], 0, 4294967295L, x)) return bad("\"" + w[i] + "\" is not a whole number");
            v.push_back(x);
        }
        // The heading word ToPng writes. It carries nothing and may be absent.
        if (w[0] == "xas") continue;
        if (w[0] == "datamem") {
            if (v.size() != 1) return bad("datamem takes one number");
            L.hasDatamem = true;
            L.datamem = uint32_t(v[0]);
        } else if (w[0] == "grid") {
            if (v.size() < 2 || v.size() > 3) return bad("grid takes WIDTH HEIGHT [COUNT]");
            // The lower bound also protects Resolve, which divides the sheet size by these two
            // numbers.
            if (v[0] < 1 || v[1] < 1 || v[0] > 65535 || v[1] > 65535) return bad("grid cells must be 1..65535 pixels");
            L.grid = true;
            L.gridW = v[0];
            L.gridH = v[1];
            L.gridCount = v.size() == 3 ? v[2] : -1;
        } else if (w[0] == "frame") {
            if (v.size() != 8) return bad("frame takes K X Y WIDTH HEIGHT NEXT SPEED CYCLE");
            // K must equal the number of frames read so far, so the third frame line has to say 2.
            // Gaps and duplicates are refused, and K is then just the position in the list.
            if (v[0] != (long long)(L.frames.size()))
                return bad("frame " + std::to_string(v[0]) + " out of order (expected frame " +
                           std::to_string(L.frames.size()) + ")");
            // Bounds the sides to what FromPng's uint16_t casts can hold. Zero is accepted: ToPng
            // writes such frame lines for empty frames.
            if (v[3] > 65535 || v[4] > 65535) return bad("frames are at most 65535 pixels wide and high");
            if (v[5] > 255 || v[6] > 255 || v[7] > 255) return bad("NEXT, SPEED and CYCLE are bytes (0..255)");
            L.frames.push_back(SheetFrame{v[1], v[2], v[3], v[4], uint8_t(v[5]), uint8_t(v[6]), uint8_t(v[7])});
        } else if (w[0] == "anim") {
            if (v.size() != 4) return bad("anim takes K NEXT SPEED CYCLE");
            if (v[1] > 255 || v[2] > 255 || v[3] > 255) return bad("NEXT, SPEED and CYCLE are bytes (0..255)");
            L.anims.push_back(Layout::Anim{v[0], uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]), n});
        } else if (w[0] == "trailing") {
            if (w.size() != 2 || !UnHex(w[1], L.trailing)) return bad("trailing takes one run of hex digits");
        } else {
            return bad("unknown word \"" + w[0] + "\"");
        }
    }
    // Tested after the last line because the two kinds may come in either order.
    if (L.grid && !L.frames.empty()) {
        err = "a layout has either grid or frame lines, not both";
        return false;
    }
    return true;
}

// Turns grid and anim lines into one frame list for a sheet of the given size.
bool Resolve(Layout& L, int sheetW, int sheetH, std::string& err) {
    if (L.grid) {
        // Whole cells only: a 320x200 sheet with 16x16 cells gives 20 columns and 12 rows, 240
        // cells, and the bottom 8 pixel rows are left out.
        long long cols = sheetW / L.gridW, rows = sheetH / L.gridH;
        long long cells = cols * rows;
        long long count = L.gridCount < 0 ? cells : L.gridCount;
        // Also guards the loop below from dividing by zero: if the sheet is narrower than a cell,
        // cols and cells are 0, so a count above 0 fails here and a count of 0 never enters the
        // loop.
        if (count > cells) {
            err = "grid of " + std::to_string(L.gridW) + "x" + std::to_string(L.gridH) + " cells holds " +
                  std::to_string(cells) + " frames on this sheet, the layout asks for " + std::to_string(count);
            return false;
        }
        // Reading order: with 20 columns of 16x16 cells, k = 21 is column 1, row 1, at (16, 16).
        // Animation bytes start at 0 and the anim lines then fill them in.
        for (long long k = 0; k < count; ++k)
            L.frames.push_back(SheetFrame{(k % cols) * L.gridW, (k / cols) * L.gridH, L.gridW, L.gridH, 0, 0, 0});
    }
    // Has to follow the grid expansion, which creates the frames. Anim lines also override the
    // bytes of frame lines, and the last one for a frame wins.
    for (const auto& a : L.anims) {
        if (a.k < 0 || a.k >= (long long)(L.frames.size())) {
            err = "line " + std::to_string(a.line) + ": anim names frame " + std::to_string(a.k) + ", there are " +
                  std::to_string(L.frames.size());
            return false;
        }
        L.frames[size_t(a.k)].next = a.next;
        L.frames[size_t(a.k)].speed = a.speed;
        L.frames[size_t(a.k)].cycle = a.cycle;
    }
    if (L.frames.size() > 65535) {
        err = "more than 65535 frames";
        return false;
    }
    for (size_t k = 0; k < L.frames.size(); ++k) {
        const SheetFrame& f = L.frames[k];
        // FromPng reads pixels without a further check and relies on this one. A frame may touch
        // the edge: x = 304 with width 16 fits a sheet 320 wide. Parsed positions cannot be
        // negative, so the far edges are enough.
        if (f.x + f.w > sheetW || f.y + f.h > sheetH) {
            err = "frame " + std::to_string(k) + " (" + std::to_string(f.w) + "x" + std::to_string(f.h) + " at " +
                  std::to_string(f.x) + "," + std::to_string(f.y) + ") lies outside the " + std::to_string(sheetW) +
                  "x" + std::to_string(sheetH) + " sheet";
            return false;
        }
    }
    return true;
}

// Decodes the set, picks a cell size and column count, then walks the frames once, painting the
// pixels and adding layout lines together so that both use the same positions. One layout string
// goes into the PNG and the sidecar, so the two copies agree.
int ToPng(const Args& args) {
    Parsed p;
    std::string err;
    if (!ParseCommand(args, {{"--palette", 1}, {"--columns", 1}, {"--no-layout", 0}}, 2, 2,
                      "xas topng IN.xas OUT.png [--palette FILE] [--columns N]", p))
        return 1;
    const std::string &inPath = p.pos[0], &outPath = p.pos[1];
    fmt::Xas x;
    if (!ReadInput(inPath, x, fmt::XasRead)) return 1;

    // Only the palette of this image is used; the sheet itself is made once its size is known.
    fmt::IndexedImage img;
    if (!PaletteOption(p, img.palette, err)) return Fail(err);

    // True only if there are frames, all of one size with neither side 0. Empty frames need frame
    // lines, since ParseLayout refuses a grid cell with a side of 0.
    bool uniform = !x.frames.empty();
    // Starting at 1 keeps the sheet from having no area: a set without frames gets one cell of 1 +
    // 1 pixels each way, a blank 2x2 sheet.
    int maxW = 1, maxH = 1;
    for (const auto& f : x.frames) {
        uniform = uniform && f.width == x.frames[0].width && f.height == x.frames[0].height && f.width && f.height;
        maxW = std::max(maxW, int(f.width));
        maxH = std::max(maxH, int(f.height));
    }
    // Tile sets are laid out without gaps; mixed sizes get a one-pixel gap between cells.
    int cellW = uniform ? maxW : maxW + 1, cellH = uniform ? maxH : maxH + 1;
    // The default stands unless --columns is given, in which case ParseInt overwrites it.
    long long cols = uniform ? (maxW <= 32 ? 16 : 8) : 8;
    if (p.Has("--columns") && !ParseInt(p.Get("--columns"), 1, 4096, cols))
        return Fail("--columns takes a whole number 1..4096");
    long long n = (long long)(x.frames.size());
    // No more columns than frames, so --columns 100 with 10 frames gives 10, and at least one so
    // that the divisions by cols work for an empty set. Rows round up: 40 frames in 16 columns
    // need (40 + 15) / 16 = 3.
    cols = std::max(1LL, std::min(cols, n));
    long long rows = std::max(1LL, (n + cols - 1) / cols);
    // Multiplied as 64-bit values and checked before the casts to int in the next step, which
    // could otherwise cut off a large product.
    if ((long long)(cellW) * cols > fmt::kMaxPngSide || (long long)(cellH) * rows > fmt::kMaxPngSide)
        return Fail(inPath + ": the frames do not fit on one sheet; try --columns");
    fmt::IndexedImage sheet = fmt::MakeImage(int(cellW * cols), int(cellH * rows), 0);
    sheet.palette = img.palette;

    std::string layout = "# trvtool xas sheet " + fmt::BaseName(outPath) + " of " + fmt::BaseName(inPath) + "\nxas\n";
    layout += "datamem " + std::to_string(x.datamem) + "\n";
    // The count matters when the last row is not full: 40 frames in 3 rows of 16 leave 8 blank
    // cells, which would be read back as frames without it.
    if (uniform) layout += "grid " + std::to_string(maxW) + " " + std::to_string(maxH) + " " + std::to_string(n) + "\n";
    else layout += "# frame K X Y WIDTH HEIGHT NEXT SPEED CYCLE\n";
    for (long long k = 0; k < n; ++k) {
        const fmt::XasFrame& f = x.frames[size_t(k)];
        // The same placing rule as in Resolve, with the gap included in the cell: for 16-pixel
        // tiles in 16 columns, frame 18 lands at (32, 16). The two must stay in step, because a
        // grid layout records no positions.
        int ox = int((k % cols) * cellW), oy = int((k / cols) * cellH);
        // Frame pixels are stored row by row without padding. Whatever no frame covers keeps the 0
        // that MakeImage was given.
        for (int y = 0; y < f.height; ++y)
            for (int xx = 0; xx < f.width; ++xx) sheet.At(ox + xx, oy + y) = f.pixels[size_t(y) * f.width + xx];
        std::string anim = std::to_string(f.next) + " " + std::to_string(f.speed) + " " + std::to_string(f.cycle);
        // Frame lines always carry the animation bytes. In a grid, frames whose three bytes are
        // all 0 need no line, as Resolve starts from 0.
        if (!uniform)
            layout += "frame " + std::to_string(k) + " " + std::to_string(ox) + " " + std::to_string(oy) + " " +
                      std::to_string(f.width) + " " + std::to_string(f.height) + " " + anim + "\n";
        else if (f.next || f.speed || f.cycle)
            layout += "anim " + std::to_string(k) + " " + anim + "\n";
    }
    if (!x.trailing.empty()) layout += "trailing " + Hex(x.trailing) + "\n";
    // Must come before WritePng. --no-layout does not affect this copy, so the sheet can still be
    // turned back into a set by itself.
    sheet.text.emplace_back(kChunk, layout);

    if (!fmt::WritePng(outPath, sheet, err)) return Fail(err);
    // FromPng prefers this file to the chunk, so editing it is enough to change how the sheet is
    // cut.
    if (!p.Has("--no-layout")) {
        fmt::Bytes txt(layout.begin(), layout.end());
        if (!Save(SidecarPath(outPath), txt, err)) return Fail(err);
    }
    return 0;
}

// Settles on one Layout, lets Resolve turn it into rectangles checked against the sheet, then
// copies each rectangle's palette indices into a frame. The sheet's colours are not used.
int FromPng(const Args& args) {
    Parsed p;
    std::string err;
    if (!ParseCommand(args, {{"--layout", 1}, {"--grid", 2}, {"--count", 1}}, 2, 2,
                      "xas frompng IN.png OUT.xas [--layout FILE | --grid W H [--count N]]", p))
        return 1;
    const std::string &inPath = p.pos[0], &outPath = p.pos[1];
    fmt::IndexedImage sheet;
    if (!fmt::ReadPng(inPath, sheet, err)) return Fail(err);

    Layout L;
    std::string source;
    // No layout text is read in this branch, so animation bytes are 0, nothing trails the frames
    // and datamem gets its default.
    if (p.Has("--grid")) {
        long long w, h, count = -1;
        if (!ParseInt(p.opt.at("--grid")[0], 1, 65535, w) || !ParseInt(p.opt.at("--grid")[1], 1, 65535, h))
            return Fail("--grid takes a cell width and height, 1..65535");
        if (p.Has("--count") && !ParseInt(p.Get("--count"), 0, 65535, count))
            return Fail("--count takes a whole number 0..65535");
        L.grid = true;
        L.gridW = w;
        L.gridH = h;
        L.gridCount = count;
        source = "--grid";
    } else {
        std::string text;
        // source is both the file to load and the name put in front of later errors. A file named
        // by --layout that cannot be read is an error; the chunk is not tried in its place.
        if (p.Has("--layout")) source = p.Get("--layout");
        else if (!plat::fileKind(SidecarPath(inPath)).empty())  // looked at, never opened: it may be a FIFO
            source = SidecarPath(inPath);
        if (!source.empty()) {
            fmt::Bytes t;
            if (!Load(source, t, err)) return Fail(err);
            text.assign(t.begin(), t.end());
        } else if (!sheet.Text(kChunk).empty()) {
            source = inPath + " (trv-xas chunk)";
            text = sheet.Text(kChunk);
        } else {
            return Fail(inPath + ": no layout found (no " + SidecarPath(inPath) +
                        ", no trv-xas chunk); give --layout FILE or --grid W H");
        }
        if (!ParseLayout(text, L, err)) return Fail(source + ": " + err);
    }
    if (!Resolve(L, sheet.width, sheet.height, err)) return Fail(source + ": " + err);

    fmt::Xas x;
    for (const SheetFrame& s : L.frames) {
        fmt::XasFrame f;
        // The narrowing loses nothing: ParseLayout and the --grid check both hold the sides to
        // 65535.
        f.width = uint16_t(s.w);
        f.height = uint16_t(s.h);
        f.next = s.next;
        f.speed = s.speed;
        f.cycle = s.cycle;
        f.pixels.reserve(size_t(s.w * s.h));
        for (long long y = 0; y < s.h; ++y)
            for (long long xx = 0; xx < s.w; ++xx) f.pixels.push_back(sheet.At(int(s.x + xx), int(s.y + y)));
        x.frames.push_back(std::move(f));
    }
    x.trailing = L.trailing;
    // The default is worked out from x, so the frames must be in place first. A datamem given in
    // the layout is kept as written, even if the frames have changed since.
    x.datamem = L.hasDatamem ? L.datamem : fmt::XasDefaultDatamem(x);
    // A warning only; the set is still written, with such frames in it.
    for (size_t k = 0; k < x.frames.size(); ++k)
        if (x.frames[k].width < 1 || x.frames[k].width > 255 || x.frames[k].height < 1 || x.frames[k].height > 255)
            std::fprintf(stderr, "trvtool: warning: %s: frame %zu is %dx%d; the engine loads 1..255 pixels per side\n",
                         source.c_str(), k, x.frames[k].width, x.frames[k].height);
    fmt::Bytes out;
    // Encoded in memory first, so a set that XasWrite refuses leaves an existing output file
    // untouched.
    if (!fmt::XasWrite(x, out, err)) return Fail(outPath + ": " + err);
    if (!Save(outPath, out, err)) return Fail(err);
    return 0;
}

int Info(const Args& args) {
    Parsed p;
    fmt::Xas x;
    // The order matters: p.pos[0] may be used only after ParseCommand has made sure there is
    // exactly one argument.
    if (!ParseCommand(args, {}, 1, 1, "xas info FILE.xas", p) || !ReadInput(p.pos[0], x, fmt::XasRead)) return 1;
    std::printf("frames: %zu\ndatamem: %u\n", x.frames.size(), x.datamem);
    if (!x.trailing.empty()) std::printf("trailing: %zu bytes\n", x.trailing.size());
    for (size_t k = 0; k < x.frames.size(); ++k) {
        const auto& f = x.frames[k];
        // Solid means that no pixel has index 0, the transparent one. A frame without pixels also
        // counts as solid, since the search finds nothing.
        bool solid = std::find(f.pixels.begin(), f.pixels.end(), 0) == f.pixels.end();
        std::printf("frame %zu: %dx%d next %d speed %d cycle %d%s\n", k, f.width, f.height, f.next, f.speed, f.cycle,
                    solid ? " solid" : "");
    }
    return 0;
}

// The object is built during static initialisation, so nothing else here refers to it or calls
// ToPng. The help text repeats the 16 and 8 column defaults and the one-pixel gap, which have to
// be changed together with ToPng.
Registrar r1({"xas", "topng", "IN.xas OUT.png", "a sprite or tile set to an indexed PNG sheet and its layout",
              "Writes every frame onto one indexed PNG (pixel values are the frames' palette\n"
              "indices; index 0 is transparent in the engine) and the layout, which holds the\n"
              "frames' places and animation bytes, to OUT.txt and into the PNG itself.\n"
              "Frames of one size are laid out as a grid without gaps (16 per row up to 32\n"
              "pixels wide, else 8); mixed sizes go into equal cells with a one-pixel gap.\n\n"
              "options:\n"
              "  --palette FILE   colours of the sheet (.col, .gpl or an indexed PNG); without\n"
              "                   it a generic palette is used. The colours do not enter the\n"
              "                   set: only the indices do.\n"
              "  --columns N      frames per row\n"
              "  --no-layout      do not write OUT.txt (the layout stays in the PNG)\n\n"
              "example:\n  trvtool xas topng TILES.XAS tiles.png --palette PALETTE.COL\n",
              &ToPng});
// The layout lines listed in this help are those ParseLayout accepts, and the order of sources is
// the one in FromPng; a change to either belongs here too.
Registrar r2({"xas", "frompng", "IN.png OUT.xas", "an indexed PNG sheet and its layout to a sprite or tile set",
              "Cuts the frames out of the sheet as its layout says and writes the set. The\n"
              "layout is --layout FILE, or --grid W H (cells in reading order, --count N of\n"
              "them, no animation), or IN.txt beside the sheet, or the sheet's trv-xas chunk.\n"
              "Layout lines:\n"
              "  datamem N                          header field (default: the pixel bytes)\n"
              "  grid W H [COUNT]                   frames are W x H cells in reading order\n"
              "  frame K X Y WIDTH HEIGHT NEXT SPEED CYCLE   one frame, K = 0, 1, ... in order\n"
              "  anim K NEXT SPEED CYCLE            animation bytes of frame K (with grid)\n"
              "  trailing HEX                       bytes kept after the last frame\n"
              "For tiles NEXT is the following tile of an animation chain (0: not animated)\n"
              "and SPEED the frames each picture is shown.\n\n"
              "examples:\n  trvtool xas frompng tiles.png TILES.XAS\n"
              "  trvtool xas frompng coin.png COIN.XAS --grid 16 16 --count 4\n",
              &FromPng});
Registrar r3({"xas", "info", "FILE.xas", "list a set's frames: size, animation bytes, solid",
              "example:\n  trvtool xas info TILES.XAS\n", &Info});

}  // namespace
}  // namespace trvtool
