// A small project for the Tiled and check tests: a library with a tile set, a palette,
// parallax pictures, a colour map and two object pictures, a map that uses every field
// of the map file, its .dat, OBJECTS.TXT and kado.cfg.
#pragma once

#include <string>

#include "formats/dat.h"
#include "formats/dfp.h"
#include "formats/map.h"
#include "formats/palette.h"
#include "formats/xas.h"
#include "tool_run.h"

namespace tiledtest {

// Builds in memory, from loops and fixed values, the parts of a small game project and writes them
// into a test's directory, so that the tool runs on known input. One group of functions fills
// structures, another encodes them; an encoder that fails marks the running test as failed, and
// its bytes are returned all the same. WriteProject joins the two steps. Names tie the parts
// together: the map points at GAME.DFP, TILES.XAS, PARA.XAS and PALETTE.COL, so a rename has to be
// made in the map, the library and Cfg alike.
inline fmt::Xas Tiles(int ts, int count) {
    fmt::Xas x;
    for (int k = 0; k < count; ++k) {
        fmt::XasFrame f{uint16_t(ts), uint16_t(ts), 0, 0, 0, {}};
        // Frame 0 is all colour 0, the empty tile. The others stay in 1..255, because a remainder
        // of 255 is at most 254: in frame 2, pixel 3,1 is 14 + 3 + 3 + 1 = 21.
        for (int y = 0; y < ts; ++y)
            for (int i = 0; i < ts; ++i) f.pixels.push_back(k == 0 ? 0 : uint8_t((k * 7 + i + 3 * y) % 255 + 1));
        x.frames.push_back(f);
    }
    // One animation chain 3 -> 4 -> 5 -> 3.
    if (count > 5) {
        x.frames[3].next = 4;
        x.frames[4].next = 5;
        x.frames[5].next = 3;
        for (int k = 3; k <= 5; ++k) x.frames[k].speed = 6;
    }
    // Taken from the finished frames, so it comes after the last change to them.
    x.datamem = fmt::XasDefaultDatamem(x);
    return x;
}

inline fmt::Xas Picture(int w, int h, uint8_t colour, int frames = 1) {
    fmt::Xas x;
    for (int k = 0; k < frames; ++k) x.frames.push_back({uint16_t(w), uint16_t(h), 0, 0, 0, fmt::Bytes(size_t(w) * h, colour)});
    x.datamem = fmt::XasDefaultDatamem(x);
    return x;
}

inline fmt::Bytes XasBytes(const fmt::Xas& x) {
    fmt::Bytes b;
    std::string err;
    EXPECT_TRUE(fmt::XasWrite(x, b, err)) << err;
    return b;
}

inline fmt::Palette TestPalette() {
    fmt::Palette p;
    // Components stay in 0..63. Red holds the low six bits of i and green the high six, so no two
    // entries are equal: entry 70 is {6, 17, 57}.
    for (int i = 0; i < 256; ++i) p[i] = {uint8_t(i % 64), uint8_t((i / 4) % 64), uint8_t(63 - i % 64)};
    return p;
}

inline fmt::Bytes Library(const std::vector<fmt::DfpInput>& in) {
    fmt::Bytes b;
    std::string err;
    EXPECT_TRUE(fmt::DfpBuild(in, b, err)) << err;
    return b;
}

inline fmt::Bytes ColBytes(const fmt::Palette& p) {
    fmt::Bytes b;
    fmt::ColWrite(p, b);
    return b;
}

// The map: 7 x 5 cells (8 x 6 stored), every field set to something of its own.
inline fmt::MapData Map(int tileCount) {
    fmt::MapData m;
    m.width = 7;
    m.height = 5;
    m.playerX = 2;
    m.playerY = 3;
    // One column and one row more than the 7 x 5 of the header.
    const size_t cells = 8 * 6;
    m.tile.resize(cells);
    m.block.resize(cells);
    const uint8_t blocks[] = {0, 1, 5, 12, 200, 255};
    for (size_t i = 0; i < cells; ++i) {
        m.tile[i] = uint8_t(i % size_t(tileCount));
        m.block[i] = blocks[i % 6];
    }
    m.hasSettings = true;
    m.settings = {true, true, false, true, false, true, 25, 41, 7, 1, "LEVEL ONE"};
    m.settings.title.resize(30, ' ');
    m.hasLights = true;
    m.lights = {{16, 16, 64, 48, 2, 10, true}, {90, 70, 40, 20, 0, 31, true}, {0, 0, 320, 40, 5, 5, false}};
    m.library = "GAME.DFP";
    m.tiles = {true, "TILES.XAS"};
    m.parallax = {true, "PARA.XAS"};
    m.palette = {true, "PALETTE.COL"};
    return m;
}

inline fmt::DatFile Dat() {
    fmt::DatFile d;
    for (const char* n : {"COIN.XAS", "GEM.XAS"}) {
        std::string s = n;
        // Names are filled up with NULs to 12 characters: COIN.XAS gets four.
        s.resize(12, '\0');
        d.names.push_back(s);
    }
    // The types number the names from 1; one position is negative on purpose of range.
    d.objects = {{16, 20, 1}, {-5, 40, 2}, {100, 3, 1}};
    return d;
}

inline fmt::Bytes DatBytes(const fmt::DatFile& d) {
    fmt::Bytes b;
    std::string err;
    EXPECT_TRUE(fmt::EncodeDat(d, b, err)) << err;
    return b;
}

inline fmt::Bytes Cfg(const std::string& map, const std::string& lib) {
    fmt::Bytes b;
    for (const std::string& s : {map, lib, std::string("TILES.XAS"), std::string("PARA.XAS"), std::string("PALETTE.COL")}) {
        // A string is a length byte and its characters without a terminator, so GAME.DFP takes 9
        // bytes.
        b.push_back(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    for (uint8_t f : {0, 1, 1, 1}) b.push_back(f);
    return b;
}

class ProjectTest : public tooltest::ToolTest {
protected:
    // Writes the whole project into the test's directory.
    void WriteProject(int ts, const fmt::MapData& m, const fmt::DatFile& d) {
    fmt::Bytes cm(8192);
    // 8192 / 32 = 256, so each byte value fills one run of 32.
    for (size_t i = 0; i < cm.size(); ++i) cm[i] = uint8_t(i / 32);
    Write("GAME.DFP", Library({{"TILES.XAS", XasBytes(Tiles(ts, 20))},
                                 {"PALETTE.COL", ColBytes(TestPalette())},
                                 {"PARA.XAS", XasBytes(Picture(64, 64, 9, 2))},
                                 {"COLOR.MAP", cm},
                                 {"COIN.XAS", XasBytes(Picture(10, 12, 3))},
                                 {"GEM.XAS", XasBytes(Picture(8, 8, 4))}}));
    Write("KADO.DFP", Library({{"PALETTE.COL", ColBytes(TestPalette())}}));
    Write("LEVEL1.MAP", fmt::WriteMap(m));
    Write("LEVEL1.dat", DatBytes(d));
    WriteText("OBJECTS.TXT", "; the objects\r\nCOIN.XAS\r\ngem.xas\r\n");
    Write("kado.cfg", Cfg("LEVEL1.MAP", "GAME.DFP"));
}
};

}  // namespace tiledtest
