// The start-picture loader: decoding into the 360x480 display, the palette trailer,
// refusals, and the safe ends of bad data.
#include "res_fixture.h"

using namespace trv;
using namespace restest;

namespace {

// The 8-bit trailer palette of the fixture builder, as the loader stores it.
PalEntry TrailerEntry(int i) { return {uint8_t(i >> 2), uint8_t((255 - i) >> 2), uint8_t((4 * (i % 64)) >> 2)}; }

class PcxLoad : public Resources {
protected:
    // Starting in mode 13h makes the loader's switch to the planar mode visible, and lets the
    // refusal test see that no switch took place.
    void SetUp() override {
        Resources::SetUp();
        plat::setVideoMode(plat::VideoMode::Mode13h);
    }
    // Row y of the display, columns 0..n-1.
    static Bytes DisplayRow(int y, int n) {
        Bytes r;
        for (int x = 0; x < n; ++x) r.push_back(plat::planarPixel(x, y));
        return r;
    }
    // Checks only the pixels outside the w by h box at the top left; what lies inside is left to
    // the caller. A box of 0 by 0 demands a wholly black display.
    static bool DisplayBlackExcept(int w, int h) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 360; ++x)
                if ((x >= w || y >= h) && plat::planarPixel(x, y) != 0) return false;
        return true;
    }
};

TEST(PcxHeader, FieldsSitAtTheirOffsetsAndComeBackUnchanged) {
    uint8_t raw[128];
    // 7 is odd, so the 128 values are all different modulo 256 and a field taken from a wrong
    // offset shows up.
    for (int i = 0; i < 128; ++i) raw[i] = uint8_t(i * 7 + 3);
    PCX_Header h;
    ReadPCXHeader(raw, h);
    // Words are stored low byte first: offset 4 holds 31 and 38, which makes 31 + 38 * 256 = 9759.
    auto w16 = [&](int o) { return uint16_t(raw[o] | (raw[o + 1] << 8)); };
    EXPECT_EQ(h.manu, raw[0]);
    EXPECT_EQ(h.version, raw[1]);
    EXPECT_EQ(h.encoding, raw[2]);
    EXPECT_EQ(h.b_p_pix, raw[3]);
    const std::pair<uint16_t, int> words[] = {{h.xmin, 4},  {h.ymin, 6},    {h.xmax, 8},   {h.ymax, 10},
                                              {h.hres, 12}, {h.vres, 14},   {h.bpline, 66}, {h.palinfo, 68}};
    for (auto [v, o] : words) EXPECT_EQ(v, w16(o)) << "offset " << o;
    EXPECT_EQ(h.colormap[0], raw[16]);
    EXPECT_EQ(h.colormap[47], raw[63]);
    EXPECT_EQ(h.reserve, raw[64]);
    EXPECT_EQ(h.nplanes, raw[65]);
    EXPECT_EQ(h.filler[0], raw[70]);
    EXPECT_EQ(h.filler[57], raw[127]);
    uint8_t back[128] = {};
    WritePCXHeader(h, back);
    EXPECT_EQ(Bytes(back, back + 128), Bytes(raw, raw + 128));
}

TEST_F(PcxLoad, RunsAndLiteralsFillRowsAndTheRestStaysBlack) {
    PcxSpec s;
    s.xmax = 3;
    s.ymax = 1;
    // Row 0: literal 5, run of 3 x C8h. Row 1: run of 2 x 7, literals 1 and 2.
    s.data = {5, 0xC3, 0xC8, 0xC2, 7, 1, 2};
    File("p.pcx", Pcx(s));
    ASSERT_TRUE(LoadPCXHigh(false, "p.pcx"));
    EXPECT_EQ(Halt_Proc, "LoadPCXhigh");
    EXPECT_EQ(plat::videoMode(), plat::VideoMode::Planar360x480);
    EXPECT_EQ(DisplayRow(0, 5), (Bytes{5, 0xC8, 0xC8, 0xC8, 0}));
    EXPECT_EQ(DisplayRow(1, 5), (Bytes{7, 7, 1, 2, 0}));
    EXPECT_TRUE(DisplayBlackExcept(4, 2));
    EXPECT_FALSE(LIB_FILE.IsOpen());
    EXPECT_EQ(KEY_START, 0);
    // For a file outside a library the resource is the whole file: 128 bytes of header, 7 of data
    // and 769 of palette trailer, 904 in all.
    EXPECT_EQ(KEY_SIZE, int32_t(128 + 7 + 769));
}

TEST_F(PcxLoad, RunPassingTheRowEndIsWrittenOnInTheSameRow) {
    PcxSpec s;
    s.xmax = 2;  // 3 pixels a row
    s.ymax = 1;
    // The run of 5 starts a row of 3, so it also fills columns 3 and 4. The excess is not carried
    // over: the next row starts at column 0 with the 4s.
    s.data = {0xC5, 9, 4, 4, 4};
    File("p.pcx", Pcx(s));
    ASSERT_TRUE(LoadPCXHigh(false, "p.pcx"));
    EXPECT_EQ(DisplayRow(0, 6), (Bytes{9, 9, 9, 9, 9, 0}));
    EXPECT_EQ(DisplayRow(1, 4), (Bytes{4, 4, 4, 0}));
}

// The decoder against a plain one written here, pixel by pixel, on random pictures:
// widths across the display's 360 and past it, runs across row ends and across the
// 65536 columns of a row's count, data that ends early. Every plane byte must agree.
TEST_F(PcxLoad, RandomPicturesDecodeAsPixelByPixel) {
    uint32_t seed = 7;
    // A small generator of its own gives the same pictures on every platform. Unsigned overflow
    // wraps as intended, and the shift drops the low bits, which repeat soonest in this kind of
    // generator.
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int trial = 0; trial < 60; ++trial) {
        PcxSpec s;
        const uint16_t widths[] = {1, 3, 4, 5, 359, 360, 361, 700, 65535};
        s.xmax = uint16_t(widths[next(9)] - 1);
        // Every fifth trial may have up to 600 rows, past the display's 480; the others stay at 40
        // or fewer.
        s.ymax = uint16_t(next(trial % 5 == 0 ? 600 : 40));
        const int bytes = int(next(trial % 3 == 0 ? 4000 : 40000));
        for (int i = 0; i < bytes; ++i) {
            // Bytes are drawn independently, so the byte after a run byte may itself be 0xC0 or
            // more and then counts as the value. A run byte may also come last, with no value
            // behind it.
            const uint32_t kind = next(10);
            if (kind < 3)
                s.data.push_back(uint8_t(0xC0 | next(64)));  // a run (its value follows)
            else
                s.data.push_back(uint8_t(next(0xC0)));
        }
        // Pixel by pixel, as the display's planes take them.
        std::vector<uint8_t> want(4 * 65536, 0);
        {
            const uint16_t xsize = uint16_t(s.xmax - s.xmin + 1), ysize = uint16_t(s.ymax - s.ymin + 1);
            uint16_t x = 0, y = 0;
            size_t at = 0;
            while (y < ysize && at < s.data.size()) {
                uint8_t b = s.data[at++], value;
                int count = 1;
                value = b;
                if ((b & 0xC0) == 0xC0) {
                    // A run whose value is missing draws nothing and ends the picture.
                    if (at >= s.data.size()) break;
                    count = b & 0x3F;
                    value = s.data[at++];
                }
                for (; count > 0; --count) {
                    if (x < 360 && y < 480) want[size_t(x & 3) * 65536 + y * 90 + x / 4] = value;
                    // x is 16 bits wide and wraps. In a row of 65535, a run of 10 from column
                    // 65530 leaves x at 4, so it overwrites columns 0 to 3 and the row goes on.
                    ++x;
                }
                // Tested once a whole run is written, not per pixel, which is what lets a run pass
                // the row's end without spilling into the next row.
                if (x >= xsize) {
                    x = 0;
                    ++y;
                }
            }
        }
        File("p.pcx", Pcx(s));
        ASSERT_TRUE(LoadPCXHigh(false, "p.pcx"));
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 360; ++x)
                ASSERT_EQ(plat::planarPixel(x, y), want[size_t(x & 3) * 65536 + y * 90 + x / 4])
                    << "trial " << trial << " (" << (s.xmax + 1) << " x " << (s.ymax + 1) << "), pixel " << x
                    << "," << y;
    }
}

TEST_F(PcxLoad, CountZeroRunConsumesItsValue) {
    PcxSpec s;
    s.xmax = 1;
    s.ymax = 0;
    // If the value of the empty run were not consumed, 0x33 would appear as the first pixel in
    // place of 6.
    s.data = {0xC0, 0x33, 6, 8};
    File("p.pcx", Pcx(s));
    ASSERT_TRUE(LoadPCXHigh(false, "p.pcx"));
    EXPECT_EQ(DisplayRow(0, 3), (Bytes{6, 8, 0}));
}

TEST_F(PcxLoad, FullPictureFillsTheDisplay) {
    PcxSpec s;
    s.xmax = 359;
    s.ymax = 479;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 360; x += 60) {
            s.data.push_back(0xC0 | 60);
            // Values run from 1 to 50, never 0, so a gap shows as black. Adding y makes
            // neighbouring rows differ, so a picture shifted by a row fails.
            s.data.push_back(uint8_t(1 + (x / 60 + y) % 50));
        }
    File("p.pcx", Pcx(s));
    ASSERT_TRUE(LoadPCXHigh(false, "p.pcx"));
    for (int y : {0, 1, 240, 479})
        for (int x : {0, 59, 60, 181, 359}) EXPECT_EQ(plat::planarPixel(x, y), 1 + (x / 60 + y) % 50) << x << "," << y;
}

TEST_F(PcxLoad, TrailerPaletteIsFadedIn) {
    PcxSpec s;
    s.data = {3};
    File("p.pcx", Pcx(s));
    ASSERT_TRUE(LoadPCXHigh(false, "p.pcx"));
    // Entry 63 should be red 63 >> 2 = 15, green 192 >> 2 = 48 and blue 252 >> 2 = 63. Pal and the
    // DAC must both hold these levels once the load returns, so the fade has to be finished by
    // then.
    for (int i : {0, 1, 63, 128, 255}) {
        PalEntry e = TrailerEntry(i);
        EXPECT_EQ(Pal[i].RedLevel, e.RedLevel);
        EXPECT_EQ(Pal[i].GreenLevel, e.GreenLevel);
        EXPECT_EQ(Pal[i].BlueLevel, e.BlueLevel);
        uint8_t r, g, b;
        plat::dacRead(uint8_t(i), r, g, b);
        EXPECT_EQ(r, e.RedLevel);
        EXPECT_EQ(g, e.GreenLevel);
        EXPECT_EQ(b, e.BlueLevel);
    }
}

TEST_F(PcxLoad, WithoutMarkerThePaletteStays) {
    PcxSpec s;
    s.data = {3};
    s.marker = 10;
    File("p.pcx", Pcx(s));
    // Levels no trailer entry tested here would leave behind: with the marker wrong, the loader
    // must keep Pal and still bring these levels to the DAC.
    for (auto& p : Pal) p = {1, 2, 3};
    ASSERT_TRUE(LoadPCXHigh(false, "p.pcx"));
    EXPECT_EQ(Pal[200].RedLevel, 1);
    EXPECT_EQ(Pal[200].BlueLevel, 3);
    uint8_t r, g, b;
    plat::dacRead(200, r, g, b);
    EXPECT_EQ(g, 2);
}

// The trailer is the resource's own last 769 bytes, not the library's.
TEST_F(PcxLoad, FromTheLibraryTheTrailerIsTheResources) {
    PcxSpec s;
    s.xmax = 1;
    s.data = {0xC2, 11};
    // Read from the library's end, this filler would pass as a trailer and give levels of 12 >> 2
    // = 3, while the picture's own entry 10 has green 245 >> 2 = 61.
    Bytes after(900, 12);  // a resource behind it that looks like a trailer
    UseLibrary({{"TRVLOGO.PCX", Pcx(s)}, {"NEXT", after}});
    ASSERT_TRUE(LoadPCXHigh(true, "trvlogo.pcx"));
    EXPECT_EQ(DisplayRow(0, 3), (Bytes{11, 11, 0}));
    EXPECT_EQ(Pal[10].GreenLevel, TrailerEntry(10).GreenLevel);
}

TEST_F(PcxLoad, HeaderFieldsThatAreNotChecked) {
    PcxSpec s;
    s.manu = 7;
    s.version = 3;
    s.xmin = 10;
    s.xmax = 11;  // 2 wide
    s.ymin = 5;
    s.ymax = 5;
    s.data = {1, 2};
    File("p.pcx", Pcx(s));
    ASSERT_TRUE(LoadPCXHigh(false, "p.pcx"));
    EXPECT_EQ(DisplayRow(0, 3), (Bytes{1, 2, 0}));  // drawn from the top-left regardless
}

TEST_F(PcxLoad, RefusedBeforeTheDisplayIsTouched) {
    UseLibrary({{"A", Bytes{1}}});
    struct Case {
        const char* name;
        bool lib;
        uint8_t encoding, bpp, planes;
        const char* message;
    };
    const Case cases[] = {
        {"planes.pcx", false, 1, 8, 4, "Wrong PCX format"},
        {"bpp.pcx", false, 1, 4, 1, "Wrong PCX format"},
        {"raw.pcx", false, 0, 8, 1, "Wrong PCX format"},
        {"gone.pcx", false, 1, 8, 1, "File not found (gone.pcx)"},
        {"gone.pcx", true, 1, 8, 1, "Resource not found (gone.pcx)"},
    };
    for (const Case& c : cases) {
        PcxSpec s;
        s.encoding = c.encoding;
        s.bpp = c.bpp;
        s.planes = c.planes;
        s.data = {1};
        // The missing name is never created, so one case fails on the file and the other on the
        // library, which holds only "A".
        if (std::string(c.name) != "gone.pcx") File(c.name, Pcx(s));
        // Pal and the DAC get different values, so a refusal that copied one into the other would
        // be noticed too.
        for (auto& p : Pal) p = {5, 5, 5};
        plat::dacWrite(0, 9, 9, 9);
        EXPECT_FALSE(LoadPCXHigh(c.lib, c.name)) << c.name;
        EXPECT_EQ(Halt_Error, c.message);
        EXPECT_EQ(plat::videoMode(), plat::VideoMode::Mode13h);
        EXPECT_EQ(Pal[0].RedLevel, 5);
        uint8_t r, g, b;
        plat::dacRead(0, r, g, b);
        EXPECT_EQ(r, 9);
        EXPECT_FALSE(LIB_FILE.IsOpen());
    }
}

TEST_F(PcxLoad, DataEndingEarlyEndsThePicture) {
    PcxSpec s;
    s.xmax = 359;
    s.ymax = 479;
    s.data = {0xFF, 4, 0xC5};  // a run whose value byte is missing, then the trailer
    File("p.pcx", Pcx(s));
    ASSERT_TRUE(LoadPCXHigh(false, "p.pcx"));
    // 0xFF is a run of 63, columns 0 to 62. Taking the trailer's first byte as the missing value
    // would draw five more pixels from column 63.
    EXPECT_EQ(plat::planarPixel(62, 0), 4);
    EXPECT_TRUE(DisplayBlackExcept(63, 1));
}

TEST_F(PcxLoad, PixelsOutsideTheDisplayAreDropped) {
    PcxSpec s;
    s.xmax = 399;  // one row of 400: 380 of 3, then 20 of 9 beyond the display's width
    for (int i = 0; i < 6; ++i) s.data.insert(s.data.end(), {0xFF, 3});
    // Six runs of 63 make 378 and this run of 2 completes the 380; 0xD4 is a run of 20.
    s.data.insert(s.data.end(), {0xC2, 3, 0xD4, 9});
    File("wide.pcx", Pcx(s));
    ASSERT_TRUE(LoadPCXHigh(false, "wide.pcx"));
    EXPECT_EQ(plat::planarPixel(359, 0), 3);
    EXPECT_TRUE(DisplayBlackExcept(360, 1));  // nothing wrapped into the row below

    PcxSpec t;
    t.ymax = 599;  // 600 rows of one pixel
    t.data.assign(600, 8);
    File("tall.pcx", Pcx(t));
    ASSERT_TRUE(LoadPCXHigh(false, "tall.pcx"));
    EXPECT_EQ(plat::planarPixel(0, 479), 8);
    EXPECT_TRUE(DisplayBlackExcept(1, 480));
}

TEST_F(PcxLoad, UpsideDownSizesEndSafely) {
    PcxSpec s;
    s.xmin = 5;
    // 4 - 5 + 1 = 0, so the column count has reached the width after any run or literal, and each
    // one takes a row of its own.
    s.xmax = 4;  // width 0: every run ends a row
    s.ymin = 1;
    s.ymax = 0;  // height 0: nothing to draw
    s.data = {1, 2, 3};
    File("zero.pcx", Pcx(s));
    ASSERT_TRUE(LoadPCXHigh(false, "zero.pcx"));
    EXPECT_TRUE(DisplayBlackExcept(0, 0));

    // The height is now 3 with the width still 0, so the three literals land in column 0 of rows
    // 0, 1 and 2.
    s.ymin = 0;
    s.ymax = 2;
    File("narrow.pcx", Pcx(s));
    ASSERT_TRUE(LoadPCXHigh(false, "narrow.pcx"));
    EXPECT_EQ(plat::planarPixel(0, 0), 1);
    EXPECT_EQ(plat::planarPixel(0, 2), 3);
}

TEST_F(PcxLoad, ShortFilesAreReadErrors) {
    PcxSpec s;
    s.data = {1};
    Bytes full = Pcx(s);
    struct Case {
        const char* what;
        size_t size;
    };
    // The full file has 128 + 1 + 769 = 898 bytes. The cut at 600 leaves the header whole but is
    // less than the 897 that header and trailer need together.
    for (Case c : {Case{"inside the header", 100}, Case{"shorter than header and trailer", 600},
                   Case{"empty", 0}}) {
        File("cut.pcx", Bytes(full.begin(), full.begin() + c.size));
        EXPECT_EQ(EndCode([] { LoadPCXHigh(false, "cut.pcx"); }), 100) << c.what;
        // Closes whatever the ended load left open before the next case starts.
        LIB_FILE.CloseQuiet();
    }
    // Also when the header announces no rows at all.
    s.ymin = 1;
    // The height is 0 - 1 + 1 = 0, so there is nothing to decode, yet 800 bytes are still short of
    // 897 and the load must end with the read error.
    s.ymax = 0;
    full = Pcx(s);
    File("norows.pcx", Bytes(full.begin(), full.begin() + 800));
    EXPECT_EQ(EndCode([] { LoadPCXHigh(false, "norows.pcx"); }), 100);
}

TEST_F(PcxLoad, ReadsThroughTheVirtualScreenWhenThereIsOne) {
    InitBitmap();
    ASSERT_NE(Vpage_Ptr, nullptr);
    PcxSpec s;
    s.xmax = 359;
    s.ymax = 479;
    // More than one block of compressed data: all literals.
    for (int i = 0; i < 360 * 480; ++i) s.data.push_back(uint8_t(i % 7 * 20 + 1));
    File("p.pcx", Pcx(s));
    ASSERT_TRUE(LoadPCXHigh(false, "p.pcx"));
    // The samples lie on both sides of byte 63000, past twice that, and at the very end. Bytes
    // 62999 and 63000 are 121 and 1, so data shifted by one byte there would fail.
    for (int i : {0, 62999, 63000, 126001, 360 * 480 - 1})
        EXPECT_EQ(plat::planarPixel(i % 360, i / 360), i % 7 * 20 + 1) << i;
}

}  // namespace
