/*
 * Runs the built trvtool on small files made in a scratch directory and checks exit status,
 * printed text and written files. The fmt library builds the inputs and decodes the outputs in
 * this process, while ToolTest::Run starts the tool as a separate program, so the two meet only
 * through files in dir. Most conversions are checked as round trips, with fixed bytes, offsets or
 * pixels added so that two matching mistakes in reader and writer do not cancel out. Steps within
 * a test depend on order, since a later command often reads what an earlier one wrote.
 */
#include <sys/stat.h>

#include <tuple>

#include "formats/chr.h"
#include "formats/dfp.h"
#include "formats/palette.h"
#include "formats/pcx.h"
#include "formats/png.h"
#include "formats/xas.h"
#include "tool_run.h"

using fmt::Bytes;
using tooltest::Result;
using tooltest::ToolTest;

namespace {

class Trvtool : public ToolTest {};

// A set with mixed sizes, animation bytes, a datamem of its own and trailing bytes.
fmt::Xas MixedSet() {
    fmt::Xas x;
    x.datamem = 0xDEADBEEF;
    // Runs on across frames and wraps after 255, so the 746 pixels of the set take every byte
    // value, 0 included, and a frame read from the wrong place shows up as different pixels.
    uint8_t v = 1;
    for (auto [w, h, nx, sp, cy] : std::vector<std::tuple<int, int, int, int, int>>{
             {16, 16, 1, 3, 0}, {16, 20, 2, 0, 1}, {15, 8, 0, 9, 0}, {7, 7, 0, 0, 255}, {1, 1, 4, 4, 4}}) {
        fmt::XasFrame f{uint16_t(w), uint16_t(h), uint8_t(nx), uint8_t(sp), uint8_t(cy), {}};
        for (int i = 0; i < w * h; ++i) f.pixels.push_back(v++);
        x.frames.push_back(f);
    }
    // Bytes after the last frame, which a round trip has to carry along although they belong to no
    // frame.
    x.trailing = {0, 1, 2};
    return x;
}

// Makes count square tiles of side n. Pixel i of tile k is k * 11 + i modulo 256, so a test can
// work out any pixel from its position. Tiles 3 and 4 name each other as next, and tile 3 alone
// has a speed, 6; with fewer than four tiles there is no animation.
fmt::Xas TileSet(int n, int count) {
    fmt::Xas x;
    for (int k = 0; k < count; ++k) {
        fmt::XasFrame f{uint16_t(n), uint16_t(n), uint8_t(k == 3 ? 4 : k == 4 ? 3 : 0), uint8_t(k == 3 ? 6 : 0), 0, {}};
        for (int i = 0; i < n * n; ++i) f.pixels.push_back(uint8_t(k * 11 + i));
        x.frames.push_back(f);
    }
    // Computed last because it depends on the frames already being in the set.
    x.datamem = fmt::XasDefaultDatamem(x);
    return x;
}

Bytes XasBytes(const fmt::Xas& x) {
    Bytes b;
    std::string err;
    // EXPECT rather than ASSERT, since ASSERT can return only from a void function. After a
    // failure the bytes are still returned and the test goes on, marked as failed.
    EXPECT_TRUE(fmt::XasWrite(x, b, err));
    return b;
}

// Compares whole files, so frame sizes, animation bytes, datamem and trailing bytes must all
// survive, not just the pixels. The empty set covers a sheet with no frames to draw.
TEST_F(Trvtool, XasRoundTripsThroughASheet) {
    struct Case {
        const char* what;
        fmt::Xas set;
    } cases[] = {{"mixed sizes", MixedSet()}, {"tiles 16", TileSet(16, 40)}, {"tiles 32", TileSet(32, 7)}, {"empty", {}}};
    for (const auto& c : cases) {
        // The names are reused by each case; topng writes sheet.txt anew, which is why removing it
        // below does not disturb the next case.
        Write("in.xas", XasBytes(c.set));
        Result r = Run({"xas", "topng", "in.xas", "sheet.png"});
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        r = Run({"xas", "frompng", "sheet.png", "out.xas"});  // layout from sheet.txt
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(Read("out.xas"), Read("in.xas")) << c.what;
        // Without the text file the layout comes from the PNG itself.
        std::filesystem::remove(P("sheet.txt"));
        r = Run({"xas", "frompng", "sheet.png", "out2.xas"});
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(Read("out2.xas"), Read("in.xas")) << c.what;
    }
}

// The art sources: sheet -> set -> sheet gives the same picture, index for index.
TEST_F(Trvtool, PngSheetToXasAndBackKeepsThePixels) {
    // This path is used both by the tool, which runs in dir, and by ReadPng in this process, so it
    // has to lead to the same file from either working directory.
    const std::string src = std::string(TRV_SRC_DIR) + "/assets/";
    for (const char* name : {"art16", "art32", "tiles16", "tiles32", "parallax", "joystick", "objects/coin16", "objects/slime32"}) {
        ASSERT_EQ(Run({"xas", "frompng", src + name + ".png", "set.xas", "--layout", src + name + ".txt"}).status, 0) << name;
        // Also writes back.txt next to back.png, and the last frompng of the loop takes its layout
        // from there because it gets no --layout.
        Result r = Run({"xas", "topng", "set.xas", "back.png"});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        fmt::IndexedImage a, b;
        std::string err;
        ASSERT_TRUE(fmt::ReadPng(src + name + ".png", a, err)) << err;
        ASSERT_TRUE(fmt::ReadPng(P("back.png"), b, err)) << err;
        EXPECT_EQ(a.width, b.width) << name;
        EXPECT_EQ(a.height, b.height) << name;
        EXPECT_EQ(a.pixels, b.pixels) << name;
        // And the set made from the written sheet is the same set.
        ASSERT_EQ(Run({"xas", "frompng", "back.png", "again.xas"}).status, 0) << name;
        EXPECT_EQ(Read("again.xas"), Read("set.xas")) << name;
    }
}

TEST_F(Trvtool, XasSheetHoldsThePixelsAsIndices) {
    // Twenty tiles fill one row of 16 and start a second, so the sheet is 256 by 32 and the last
    // row is only partly used.
    Write("t.xas", XasBytes(TileSet(16, 20)));
    ASSERT_EQ(Run({"xas", "topng", "t.xas", "t.png"}).status, 0);
    fmt::IndexedImage img;
    std::string err;
    ASSERT_TRUE(fmt::ReadPng(P("t.png"), img, err));
    EXPECT_EQ(img.width, 16 * 16);  // 16 tiles to a row
    EXPECT_EQ(img.height, 2 * 16);
    EXPECT_EQ(img.At(0, 0), 0);
    // Tile 3 starts at x = 48, so x = 49 is its pixel 1: 3 * 11 + 1 = 34.
    EXPECT_EQ(img.At(16 * 3 + 1, 0), 3 * 11 + 1);
    // Tile 16 opens the second row of tiles. Five across and two down is its pixel 2 * 16 + 5 =
    // 37, and 16 * 11 + 37 = 213.
    EXPECT_EQ(img.At(5, 16 + 2), uint8_t(16 * 11 + 2 * 16 + 5));
    std::string layout = Text("t.txt");
    EXPECT_NE(layout.find("grid 16 16 20"), std::string::npos) << layout;
    // Frame, next, speed and cycle, as TileSet gave them to tile 3.
    EXPECT_NE(layout.find("anim 3 4 6 0"), std::string::npos) << layout;
}

TEST_F(Trvtool, XasFromHandWrittenLayouts) {
    // A 4x2 sheet: two 2x2 frames, the second animated back to the first.
    fmt::IndexedImage img = fmt::MakeImage(4, 2);
    // The rows are 1 2 3 4 and 5 6 7 8, so a 2x2 frame cut at the left edge reads 1 2 5 6 and the
    // one beside it 3 4 7 8.
    for (int i = 0; i < 8; ++i) img.pixels[size_t(i)] = uint8_t(i + 1);
    std::string err;
    ASSERT_TRUE(fmt::WritePng(P("s.png"), img, err));
    // The # line is skipped, and a grid without a count takes all the cells that fit, here two.
    // The anim line gives frame 1 next 0, speed 5 and cycle 1.
    WriteText("grid.txt", "# two frames\ngrid 2 2\nanim 1 0 5 1\n");
    ASSERT_EQ(Run({"xas", "frompng", "s.png", "g.xas", "--layout", "grid.txt"}).status, 0);
    fmt::Xas x;
    ASSERT_TRUE(fmt::XasRead(Read("g.xas"), x, err));
    ASSERT_EQ(x.frames.size(), 2u);
    EXPECT_EQ(x.frames[0].pixels, (Bytes{1, 2, 5, 6}));
    EXPECT_EQ(x.frames[1].pixels, (Bytes{3, 4, 7, 8}));
    EXPECT_EQ(x.frames[1].speed, 5);
    EXPECT_EQ(x.frames[1].cycle, 1);
    // No datamem was given, so the tool fills it in: two frames of four pixels make 8.
    EXPECT_EQ(x.datamem, 8u);

    // Cells one wide and two high would give four frames; --count stops at three. The third is the
    // column at x = 2, holding 3 and 7.
    ASSERT_EQ(Run({"xas", "frompng", "s.png", "c.xas", "--grid", "1", "2", "--count", "3"}).status, 0);
    ASSERT_TRUE(fmt::XasRead(Read("c.xas"), x, err));
    ASSERT_EQ(x.frames.size(), 3u);
    EXPECT_EQ(x.frames[2].pixels, (Bytes{3, 7}));
}

TEST_F(Trvtool, XasLayoutErrorsNameTheFileAndLine) {
    std::string err;
    ASSERT_TRUE(fmt::WritePng(P("s.png"), fmt::MakeImage(4, 4), err));
    // Each layout breaks one rule against a 4x4 sheet. For example, a 2x2 frame at 3,3 would reach
    // to 5, and a 2x2 grid has room for 4 frames where 5 are asked for, so frames run from 0 to 3
    // and 9 does not exist.
    struct Case {
        const char* layout;
        const char* what;
    } cases[] = {
        {"frame 0 0 0 2 2 0 0 0\nframe 2 0 0 1 1 0 0 0\n", "lay.txt: line 2: frame 2 out of order"},
        {"frame 0 3 3 2 2 0 0 0\n", "lies outside the 4x4 sheet"},
        {"grid 2 2 5\n", "holds 4 frames"},
        {"grid 2 2\nanim 9 1 1 1\n", "line 2: anim names frame 9"},
        {"grid 2 2\nframe 0 0 0 1 1 0 0 0\n", "either grid or frame"},
        {"frame 0 0 0 1 1 256 0 0\n", "line 1: NEXT, SPEED and CYCLE are bytes"},
        {"tiles 16\n", "line 1: unknown word \"tiles\""},
        {"grid x 2\n", "line 1: \"x\" is not a whole number"},
    };
    for (const auto& c : cases) {
        WriteText("lay.txt", c.layout);
        Result r = Run({"xas", "frompng", "s.png", "o.xas", "--layout", "lay.txt"});
        EXPECT_EQ(r.status, 1) << c.layout;
        EXPECT_NE(r.err.find(c.what), std::string::npos) << r.err;
        // Since every case must fail, o.xas never appears, and one that wrongly succeeded would
        // show up here.
        EXPECT_FALSE(std::filesystem::exists(P("o.xas")));
    }
    // With no --layout, no s.txt beside the picture and no layout inside the PNG, the tool has to
    // refuse instead of choosing a frame size.
    Result r = Run({"xas", "frompng", "s.png", "o.xas"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("s.png: no layout found"), std::string::npos) << r.err;
}

TEST_F(Trvtool, DfpPackListExtract) {
    Write("tiles.xas", {1, 2, 3});
    Write("Palette.col", Bytes(768, 7));
    // An empty file is a valid resource: it gets a record of size 0 and comes out again as an
    // empty file.
    Write("e", {});
    ASSERT_EQ(Run({"dfp", "pack", "GAME.DFP", "tiles.xas", "Palette.col", "e"}).status, 0);
    Result r = Run({"dfp", "list", "GAME.DFP"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The data starts after 9 bytes of header and three records of 20 bytes: 9 + 60 = 69. Each
    // later start adds the size before it: 69 + 3 = 72, then 72 + 768 = 840. Names are stored in
    // capitals, in the order they were given.
    EXPECT_EQ(r.out, "TILES.XAS 69 3\nPALETTE.COL 72 768\nE 840 0\n");
    // Lookup ignores case: neither the packed name nor the stored one is spelled like this.
    ASSERT_EQ(Run({"dfp", "extract", "GAME.DFP", "palette.COL", "p.col"}).status, 0);
    EXPECT_EQ(Read("p.col"), Read("Palette.col"));
    // Without OUT, extract writes to the name as typed. The packed source has that very name, so
    // it is removed first; otherwise the read below could find the old file.
    std::filesystem::remove(P("tiles.xas"));
    ASSERT_EQ(Run({"dfp", "extract", "GAME.DFP", "tiles.xas"}).status, 0);
    EXPECT_EQ(Read("tiles.xas"), (Bytes{1, 2, 3}));
    ASSERT_EQ(Run({"dfp", "extract", "GAME.DFP", "--all", "all"}).status, 0);
    EXPECT_EQ(Read("all/PALETTE.COL"), Read("Palette.col"));
    EXPECT_EQ(Read("all/E"), Bytes{});
    // An OUT of "-" sends the bytes to standard output, with nothing else mixed in.
    r = Run({"dfp", "extract", "GAME.DFP", "tiles.xas", "-"});
    EXPECT_EQ(r.out, std::string("\1\2\3"));
}

// A library of raw records (name as stored, start, size) followed by `data`.
static Bytes RawLibrary(const std::vector<std::tuple<std::string, int32_t, int32_t>>& recs, const std::string& data) {
    Bytes lib{'D', 'F', 'P', 'v', '2'};
    fmt::PutI32(lib, int32_t(recs.size()));
    for (const auto& [name, start, size] : recs) {
        std::string n = name;
        n.resize(12, ' ');
        fmt::PutText(lib, n);
        fmt::PutI32(lib, start);
        fmt::PutI32(lib, size);
    }
    fmt::PutText(lib, data);
    return lib;
}

// A bad record anywhere is refused before anything is written: no file, not even DIR.
TEST_F(Trvtool, ExtractAllRefusesBeforeWritingAnything) {
    // In each library the first record is good and the second bad, so a tool that wrote as it went
    // would leave the first file behind. The libraries are 51 bytes long; start 49 with size 9
    // would end at 58.
    struct Case {
        const char* name;
        Bytes lib;
        const char* message;
    } cases[] = {
        {"a name that leaves the directory", RawLibrary({{"GOOD.XAS", 49, 1}, {"../evil.txt", 50, 1}}, "gx"),
         "resource name \"../evil.txt\" cannot be a file name"},
        {"a range outside the library", RawLibrary({{"GOOD.XAS", 49, 1}, {"LONG.XAS", 49, 9}}, "gx"),
         "resource LONG.XAS (start 49, size 9) lies outside the library"},
        {"a name a save uses for its working files", RawLibrary({{"A", 49, 1}, {"A.kado-tmp", 50, 1}}, "ax"),
         "resource name \"A.kado-tmp\" is one that saves use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("bad.dfp", c.lib);
        Result r = Run({"dfp", "extract", "bad.dfp", "--all", "out"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out")) << "nothing written";
        // Looks in dir itself, where ../evil.txt would land when seen from out.
        EXPECT_FALSE(std::filesystem::exists(dir / "evil.txt"));
    }
}

// Records sharing a name: the first is the one written, as the engine and the one-name
// form find it; a later record of that name is not looked at.
TEST_F(Trvtool, ExtractAllWritesTheFirstRecordOfAName) {
    // The data "ffos" sits at 89 to 92: the first DUP.XAS is "ff", ONE.XAS is "o" and the second
    // DUP.XAS is "s". The last record points to 900, far past the end, so success shows that later
    // duplicates are not even range-checked.
    Write("dup.dfp", RawLibrary({{"DUP.XAS", 89, 2}, {"ONE.XAS", 91, 1}, {"DUP.XAS", 92, 1}, {"DUP.XAS", 900, 5}}, "ffos"));
    Result r = Run({"dfp", "extract", "dup.dfp", "--all", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read("out/DUP.XAS"), (Bytes{'f', 'f'}));
    EXPECT_EQ(Read("out/ONE.XAS"), (Bytes{'o'}));
    ASSERT_EQ(Run({"dfp", "extract", "dup.dfp", "dup.xas", "one.out"}).status, 0);
    EXPECT_EQ(Read("one.out"), Read("out/DUP.XAS"));
}

// The listing reads the directory only; a count that cannot fit in the file is the short
// file it is, however large the count.
TEST_F(Trvtool, DfpListReadsTheDirectoryOnly) {
    // One record, and no data after it: the file ends at byte 29, exactly where the record says
    // its million bytes start.
    Bytes lib = RawLibrary({{"A", 29, 1000000}}, "");
    Write("a.dfp", lib);
    Result r = Run({"dfp", "list", "a.dfp"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "A 29 1000000\n") << "a record pointing past the end is listed as it is";
    Bytes huge = lib;
    // The count follows the five letters of the header, low byte first: 0x00989680 is 10000000. At
    // 20 bytes a record that would need 200 MB of directory, while the file holds one record.
    huge[5] = 0x80, huge[6] = 0x96, huge[7] = 0x98, huge[8] = 0;  // 10 000 000 records
    Write("huge.dfp", huge);
    r = Run({"dfp", "list", "huge.dfp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("huge.dfp: truncated: the directory of 10000000 records runs past the end of the file"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    r = Run({"dfp", "list", "."});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(".: is a directory"), std::string::npos) << r.err;
    SKIP_ON_WINDOWS("FIFOs are POSIX only: the rest of this test");
    // Opening a FIFO for reading normally blocks until someone writes to it, and nobody does here,
    // so a tool that simply opened it would hang this test.
    ASSERT_EQ(::mkfifo(P("pipe.dfp").c_str(), 0644), 0);
    r = Run({"dfp", "list", "pipe.dfp"});  // refused, not waited on
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("pipe.dfp: No such file or directory (it is a FIFO"), std::string::npos) << r.err;
}

TEST_F(Trvtool, PcxRoundTrip) {
    fmt::IndexedImage img = fmt::MakeImage(360, 480);
    // Values change every seven pixels and again at column 201, giving runs of different lengths.
    // They also reach 0xC0 and above, which PCX uses to mark a run, so even a single such pixel
    // has to be coded as a run.
    for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = uint8_t((i / 7) ^ (i % 360 > 200 ? 0xC3 : 0));
    // Green takes all 8-bit values and blue is 4, so the palette comparison below fails if colours
    // are reduced on the way.
    for (int i = 0; i < 256; ++i) img.palette.push_back(fmt::Rgb{fmt::Level6To8(uint8_t(i % 64)), uint8_t(i), 4});
    std::string err;
    ASSERT_TRUE(fmt::WritePng(P("logo.png"), img, err));
    ASSERT_EQ(Run({"pcx", "frompng", "logo.png", "logo.pcx"}).status, 0);
    fmt::PcxPicture pic;
    ASSERT_TRUE(fmt::PcxDecode(Read("logo.pcx"), pic, err)) << err;
    EXPECT_EQ(pic.pixels, img.pixels);
    ASSERT_EQ(Run({"pcx", "topng", "logo.pcx", "back.png"}).status, 0);
    fmt::IndexedImage back;
    ASSERT_TRUE(fmt::ReadPng(P("back.png"), back, err));
    EXPECT_EQ(back.pixels, img.pixels);
    EXPECT_EQ(back.palette, img.palette);
    // The file is exactly what the screenshot coding gives.
    Bytes expect;
    std::array<fmt::Rgb, 256> pal{};
    std::copy(img.palette.begin(), img.palette.end(), pal.begin());
    // Encoding the same pixels and palette here pins the exact bytes, which a round trip alone
    // would not: another valid coding would decode to the same picture.
    ASSERT_TRUE(fmt::PcxEncode(360, 480, img.pixels, pal, expect, err));
    EXPECT_EQ(Read("logo.pcx"), expect);
}

TEST_F(Trvtool, ChrRoundTrip) {
    fmt::Chr c;
    c.count = 64;
    // A glyph takes 42 bytes, 7 wide and 6 high.
    for (int i = 0; i < 64 * 42; ++i) c.glyphs.push_back(uint8_t(i % 5 == 0 ? 0 : i));
    Bytes b;
    std::string err;
    ASSERT_TRUE(fmt::ChrWrite(c, b, err));
    Write("charset.chr", b);
    ASSERT_EQ(Run({"chr", "topng", "charset.chr", "c.png"}).status, 0);
    fmt::IndexedImage img;
    ASSERT_TRUE(fmt::ReadPng(P("c.png"), img, err));
    // Sixteen glyphs of width 7 make 112, and 64 glyphs fill four rows of height 6, which makes
    // 24.
    EXPECT_EQ(img.width, 112);
    EXPECT_EQ(img.height, 24);
    EXPECT_EQ(img.At(7 * 1 + 1, 0), c.glyphs[42 + 1]);       // "!" in the first row
    // Glyph 32 starts at y = 12. Two across and one down is its byte 7 + 2 = 9.
    EXPECT_EQ(img.At(2, 6 * 2 + 1), c.glyphs[32 * 42 + 7 + 2]);  // "@" starts the third row
    ASSERT_EQ(Run({"chr", "frompng", "c.png", "back.chr"}).status, 0);
    EXPECT_EQ(Read("back.chr"), b);
    // An odd count survives through the sheet's text chunk.
    fmt::Chr zero;
    // The count says 0 although one glyph's 42 bytes are present, so it cannot be worked out from
    // the picture's size.
    zero.count = 0;
    zero.glyphs.assign(42, 3);
    ASSERT_TRUE(fmt::ChrWrite(zero, b, err));
    Write("zero.chr", b);
    ASSERT_EQ(Run({"chr", "topng", "zero.chr", "z.png"}).status, 0);
    ASSERT_EQ(Run({"chr", "frompng", "z.png", "z.chr"}).status, 0);
    EXPECT_EQ(Read("z.chr"), b);
}

TEST_F(Trvtool, PaletteRoundTrips) {
    fmt::Palette p{};
    // All three channels stay within 0..63, the range of a 6-bit .col; blue falls from 63 to 63 -
    // 255 / 4 = 0.
    for (int i = 0; i < 256; ++i) p[i] = fmt::Rgb{uint8_t(i % 64), uint8_t((i * 3) % 64), uint8_t(63 - i / 4)};
    Bytes col;
    fmt::ColWrite(p, col);
    Write("p.col", col);
    ASSERT_EQ(Run({"pal", "p.col", "p.gpl"}).status, 0);
    // rfind with position 0 matches only at the very start. The palette's name comes from the file
    // name without its extension.
    EXPECT_EQ(Text("p.gpl").rfind("GIMP Palette\nName: p\n", 0), 0u);
    ASSERT_EQ(Run({"pal", "p.gpl", "back.col"}).status, 0);
    EXPECT_EQ(Read("back.col"), col);
    ASSERT_EQ(Run({"pal", "p.col", "swatch.png"}).status, 0);
    fmt::IndexedImage img;
    std::string err;
    ASSERT_TRUE(fmt::ReadPng(P("swatch.png"), img, err));
    // The swatch shows 16 colours to a row in squares of 8 pixels, and adding 3 lands inside a
    // square. Column 5 of row 2 is entry 2 * 16 + 5 = 37.
    EXPECT_EQ(img.At(8 * 5 + 3, 8 * 2 + 3), 2 * 16 + 5);
    ASSERT_EQ(Run({"pal", "swatch.png", "from-png.col"}).status, 0);
    EXPECT_EQ(Read("from-png.col"), col);
    // An 8-bit .col is read as the engine reads it and written back as 6-bit levels.
    Bytes eight(768);
    // Red is 252 and the others 128, all above 63 and so outside the 6-bit range. Divided by 4
    // they become the 63 and 32 expected below.
    for (int i = 0; i < 768; ++i) eight[size_t(i)] = uint8_t(i % 3 == 0 ? 252 : 128);
    Write("eight.col", eight);
    ASSERT_EQ(Run({"pal", "eight.col", "six.col"}).status, 0);
    Bytes six = Read("six.col");
    ASSERT_EQ(six.size(), 768u);
    EXPECT_EQ(six[0], 63);
    EXPECT_EQ(six[1], 32);
}

TEST_F(Trvtool, ColorMapOfAPalette) {
    fmt::Palette p{};
    // Entries 0 to 63 are a grey ramp in which the index equals the brightness, so a shaded colour
    // can be read straight off as an index. The rest stay black.
    for (int i = 0; i < 64; ++i) p[i] = fmt::Rgb{uint8_t(i), uint8_t(i), uint8_t(i)};
    Bytes col;
    fmt::ColWrite(p, col);
    Write("p.col", col);
    ASSERT_EQ(Run({"colormap", "p.col", "COLOR.MAP"}).status, 0);
    Bytes m = Read("COLOR.MAP");
    // 32 levels for each of 256 colours; the byte for a colour and level is at colour * 32 +
    // level.
    ASSERT_EQ(m.size(), 8192u);
    EXPECT_EQ(m[32 * 32 + 16], 32);  // level 16 is the colour itself
    // Colour 32 at level 8 of 16 gives brightness 32 * 8 / 16 = 16, which is entry 16 of the ramp.
    EXPECT_EQ(m[32 * 32 + 8], 16);   // half brightness
    EXPECT_EQ(m[32 * 32 + 0], 0);
}

// Every kind of bad input: exit status 1, a message that names the file and the problem,
// and no output file.
TEST_F(Trvtool, BadInputGivesStatusOneAndNamesTheFile) {
    Write("trunc.xas", {'X', 'A', 'S', 'v', '4', 1, 0, 0, 0, 0, 0, 2, 0});
    Write("magic.dfp", {'D', 'F', 'P', 'v', '1', 0, 0, 0, 0});
    // Announces five records, 100 bytes of directory, and ends right after the count.
    Write("short.dfp", {'D', 'F', 'P', 'v', '2', 5, 0, 0, 0});
    Write("short.col", Bytes(100));
    // A header taken from the writer's own with only the plane count changed, then padded with
    // zeros to 2000 bytes so that the file does not end at the header.
    Write("four.pcx", [] {
        fmt::PcxHeader h = fmt::PcxWrittenHeader(2, 2);
        h.nplanes = 4;
        Bytes b;
        fmt::PcxPutHeader(h, b);
        b.resize(2000);
        return b;
    }());
    Write("bad.chr", {'C', 'H', 'X', 0, 0});
    Write("notpng.png", {'n', 'o'});
    // The second line has two numbers where a colour needs three.
    WriteText("bad.gpl", "GIMP Palette\n1 2\n");
    Write("averyverylongname.xas", {1});
    Write("ok.xas", XasBytes(TileSet(16, 1)));
    struct Case {
        std::vector<std::string> args;
        std::string message;
        // The file that must not exist afterwards; empty when there is none to look for. For
        // extract without OUT it is the resource's name.
        std::string output;
    } cases[] = {
        {{"xas", "topng", "trunc.xas", "o.png"}, "trunc.xas: truncated", "o.png"},
        {{"xas", "info", "trunc.xas"}, "trunc.xas: truncated", ""},
        {{"xas", "topng", "missing.xas", "o.png"}, "missing.xas: No such file", "o.png"},
        {{"dfp", "list", "magic.dfp"}, "magic.dfp: not a DFP library", ""},
        {{"dfp", "list", "short.dfp"}, "short.dfp: truncated", ""},
        {{"dfp", "extract", "magic.dfp", "X"}, "magic.dfp: not a DFP library", "X"},
        {{"dfp", "pack", "o.dfp", "averyverylongname.xas"}, "averyverylongname.xas: name \"averyverylongname.xas\" is longer than 12",
         "o.dfp"},
        {{"dfp", "pack", "o.dfp", "ok.xas", "ok.xas"}, "o.dfp: resource name \"ok.xas\" is given twice", "o.dfp"},
        {{"dfp", "extract", "magic.dfp", "averyverylongname"}, "longer than 12", ""},
        {{"pal", "short.col", "o.gpl"}, "short.col: truncated", "o.gpl"},
        {{"pal", "bad.gpl", "o.col"}, "bad.gpl: line 2", "o.col"},
        {{"pal", "ok.xas", "o.txt"}, "o.txt: give the output a .col, .gpl or .png name", "o.txt"},
        {{"colormap", "short.col", "o.map"}, "short.col: truncated", "o.map"},
        {{"pcx", "topng", "four.pcx", "o.png"}, "four.pcx: Wrong PCX format", "o.png"},
        {{"pcx", "frompng", "notpng.png", "o.pcx"}, "notpng.png: not a PNG file", "o.pcx"},
        {{"chr", "topng", "bad.chr", "o.png"}, "bad.chr: not a charset", "o.png"},
        {{"chr", "frompng", "notpng.png", "o.chr"}, "notpng.png: not a PNG file", "o.chr"},
        {{"xas", "frompng", "notpng.png", "o.xas"}, "notpng.png: not a PNG file", "o.xas"},
        {{"xas", "topng", "ok.xas"}, "missing arguments", ""},
        {{"xas", "topng", "ok.xas", "o.png", "--bogus"}, "unknown option --bogus", "o.png"},
        {{"xas", "topng", "ok.xas", "o.png", "--palette"}, "option --palette needs 1 value", "o.png"},
        {{"xas", "topng", "ok.xas", "o.png", "--palette", "short.col"}, "short.col: truncated", "o.png"},
        {{"frobnicate"}, "unknown command \"frobnicate\"", ""},
        {{"dfp", "frobnicate"}, "unknown command \"dfp frobnicate\"", ""},
        {{}, "usage: trvtool", ""},
    };
    // Some cases also fix the order of checks: a resource name over 12 characters is reported
    // although magic.dfp is no valid library either.
    for (const auto& c : cases) {
        Result r = Run(c.args);
        // The case with no arguments has no args[0] to read, so it gets a label of its own.
        std::string what = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << what << ": " << r.err;
        if (!c.output.empty()) {
            EXPECT_FALSE(std::filesystem::exists(P(c.output))) << what;
        }
    }
}

TEST_F(Trvtool, EveryCommandHasHelp) {
    Result all = Run({"--help"});
    ASSERT_EQ(all.status, 0);
    for (const char* cmd : {"dfp list", "dfp extract", "dfp pack", "xas topng", "xas frompng", "xas info", "pcx topng",
                            "pcx frompng", "chr topng", "chr frompng", "pal", "colormap"}) {
        // The spaces on both sides make a short name such as "pal" match as a whole entry and not
        // as part of another word.
        EXPECT_NE(all.out.find(std::string("  ") + cmd + " "), std::string::npos) << cmd;
        std::vector<std::string> args;
        std::istringstream words(cmd);
        // Splits "dfp list" into two arguments, as a shell would; "pal" stays one.
        for (std::string w; words >> w;) args.push_back(w);
        args.push_back("--help");
        Result r = Run(args);
        EXPECT_EQ(r.status, 0) << cmd;
        EXPECT_EQ(r.out.rfind(std::string("usage: trvtool ") + cmd, 0), 0u) << cmd << ": " << r.out;
        EXPECT_NE(r.out.find("example"), std::string::npos) << cmd;
    }
    Result v = Run({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("trvtool ", 0), 0u);
}

}  // namespace
