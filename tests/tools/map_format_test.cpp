// The tools' map reader and writer, byte for byte, and `trvtool map info`.
#include <algorithm>

#include "formats/map.h"
#include "tools/tool_run.h"

namespace {

using fmt::Bytes;

// The editor's save of an empty 15 x 15 map: 649 bytes.
fmt::MapData Example() {
    fmt::MapData m;
    m.width = m.height = 15;
    m.playerX = 2;
    m.playerY = 9;
    // The arrays have one column and one row more than the map: (15 + 1) * (15 + 1) = 256.
    m.tile.assign(256, 0);
    m.block.assign(256, 0);
    m.hasSettings = true;
    m.settings.useCopper = true;
    m.settings.copperTop = 25;
    m.settings.copperBottom = 41;
    m.settings.copperHeight = 11;
    m.settings.title = "DEMO";
    m.hasLights = true;
    m.library = "KADO.DFP";
    m.tiles = {true, "TILES.XAS"};
    m.parallax = {true, "PARALLAX.XAS"};
    m.palette = {true, "PALETTE.COL"};
    return m;
}

// The offsets follow from the sizes: 17 bytes of head, then 256 cells of 2 bytes, which puts the
// settings marker at 529. The settings fill 530 to 570, with the 30-character title at their end.
// The light marker is at 571, its two-byte count at 572, and the library name's length at 574.
TEST(MapFormat, WritesTheEditorsLayout) {
    fmt::MapData m = Example();
    // Two different values show that the tile byte is written before the block byte. Column 0 has
    // 16 cells, so this cell starts at 17 + 16 * 2 = 49.
    m.tile[m.Index(1, 0)] = 0x11;
    m.block[m.Index(1, 0)] = 0x22;
    const Bytes b = fmt::WriteMap(m);
    ASSERT_EQ(b.size(), 649u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 9), "TORVANEv1");
    EXPECT_EQ(b[9], 15);
    EXPECT_EQ(b[13], 2);
    EXPECT_EQ(b[15], 9);
    EXPECT_EQ(b[49], 0x11);  // cell (1, 0): the 17th of the file, down the columns
    EXPECT_EQ(b[50], 0x22);
    EXPECT_EQ(b[529], 255);  // settings marker
    EXPECT_EQ(b[530], 1);    // copper on
    EXPECT_EQ(b[536], 25);
    EXPECT_EQ(std::string(b.begin() + 541, b.begin() + 571), "DEMO" + std::string(26, ' '));
    EXPECT_EQ(b[571], 255);  // light marker, then a count of 0
    EXPECT_EQ(b[572], 0);
    EXPECT_EQ(b[574], 8);
    EXPECT_EQ(std::string(b.end() - 28, b.end()), "--[ Map created with KADO ]-");
}

TEST(MapFormat, ReadsWhatItWrites) {
    fmt::MapData m = Example();
    m.width = 7;
    m.height = 3;
    // (7 + 1) * (3 + 1) = 32 entries.
    m.tile.assign(32, 0);
    m.block.assign(32, 0);
    for (size_t i = 0; i < 32; ++i) {
        m.tile[i] = uint8_t(i * 3);
        m.block[i] = uint8_t(255 - i);
    }
    // The -5 comes back only if coordinates are read as signed, and 40000, above 32767, only if
    // the brightness is read as unsigned.
    m.lights = {{-5, 6, 70, 80, 3, 12, true}, {1, 2, 3, 4, 0, 40000, false}};
    // Fills the title field exactly, so there is no padding for the reader to strip.
    m.settings.title = std::string(30, 'T');
    const Bytes b = fmt::WriteMap(m);
    fmt::MapData r;
    std::string err;
    ASSERT_TRUE(fmt::ReadMap(b, r, err)) << err;
    EXPECT_EQ(r.tile, m.tile);
    EXPECT_EQ(r.block, m.block);
    ASSERT_EQ(r.lights.size(), 2u);
    EXPECT_EQ(r.lights[0].x1, -5);
    EXPECT_EQ(r.lights[0].type, 3);
    EXPECT_TRUE(r.lights[0].subMap);
    EXPECT_EQ(r.lights[1].bright, 40000);
    EXPECT_EQ(r.settings.title, m.settings.title);
    EXPECT_EQ(r.palette.name, "PALETTE.COL");
    EXPECT_EQ(std::string(r.trailer.begin(), r.trailer.end()), fmt::MapTrailer);
    // Writing the result again covers the fields that are not compared one by one above.
    EXPECT_EQ(fmt::WriteMap(r), b);
}

// The cells are turned in bands and handed out in pieces: every shape (wide, tall, one
// column, arrays shorter than the map) gives the bytes of the plain cell-by-cell walk
// down the columns, and the pieces join to the whole file.
TEST(MapFormat, CellsInBandsAreTheColumnWalk) {
    // cut is how many entries the tile array lacks; the block array lacks half as many, so the two
    // end at different cells.
    struct Case { uint16_t w, h; size_t cut; };
    const Case cases[] = {{0, 0, 0}, {7, 3, 0}, {300, 1, 0}, {200, 700, 0}, {2, 65000, 0}, {100, 100, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        fmt::MapData m = Example();
        m.width = c.w;
        m.height = c.h;
        const size_t cells = (size_t(c.w) + 1) * (size_t(c.h) + 1);
        m.tile.resize(cells - c.cut);
        m.block.resize(cells - c.cut / 2);
        // Without i / 251 the values would repeat every 256 entries and could hide a shift by that
        // much: entry 0 is 0 and entry 256 is 1.
        for (size_t i = 0; i < m.tile.size(); ++i) m.tile[i] = uint8_t(i * 7 + i / 251);
        for (size_t i = 0; i < m.block.size(); ++i) m.block[i] = uint8_t(i * 13 + 5);
        // Filler for the head, so that offsets in plain and in the file agree. The head itself is
        // not compared.
        Bytes plain(17, 0);
        // Both loops include the upper bound because of the extra column and row, and cells beyond
        // a short array count as 0.
        for (uint32_t x = 0; x <= c.w; ++x)
            for (uint32_t y = 0; y <= c.h; ++y) {
                const size_t i = m.Index(x, y);
                plain.push_back(i < m.tile.size() ? m.tile[i] : 0);
                plain.push_back(i < m.block.size() ? m.block[i] : 0);
            }
        const Bytes b = fmt::WriteMap(m);
        // The example's 649 bytes less its head and cells leave 120 for all that follows the
        // cells, whatever the map's size. A 0 x 0 map still has one cell, so its file is 17 + 2 +
        // 120 = 139 bytes.
        ASSERT_EQ(b.size(), plain.size() + fmt::WriteMap(Example()).size() - 17 - 512);
        ASSERT_TRUE(std::equal(plain.begin() + 17, plain.end(), b.begin() + 17));
        Bytes joined;
        size_t pieces = 0;
        // Each piece is copied inside the callback, in the order given, so the test does not
        // depend on how long p stays valid.
        fmt::WriteMapPieces(m, [&](const uint8_t* p, size_t n) {
            ++pieces;
            joined.insert(joined.end(), p, p + n);
        });
        EXPECT_EQ(joined, b);
        if (b.size() > 600000) {
            EXPECT_GT(pieces, 1u) << "a large map comes in pieces";
        }
        // The same cells as the engine's store holds them: the same file.
        if (c.cut == 0) {
            // The store keeps tile and block of cell i side by side at 2 * i and 2 * i + 1. It has
            // an entry for every cell, so only the uncut cases can be compared with it.
            std::vector<uint8_t> store(2 * cells);
            for (size_t i = 0; i < cells; ++i) {
                store[2 * i] = m.tile[i];
                store[2 * i + 1] = m.block[i];
            }
            fmt::MapData p = m;
            // With both arrays empty, the cell bytes can come only from cellPairs. That is a plain
            // pointer, so store has to live until the map is written.
            p.tile.clear();
            p.block.clear();
            p.cellPairs = store.data();
            EXPECT_EQ(fmt::WriteMap(p), b);
        }
    }
}

TEST(MapFormat, MarkersOtherThan255) {
    Bytes b = fmt::WriteMap(Example());
    // Drop the settings block, mark it absent with 7; mark the lights absent too.
    b.erase(b.begin() + 530, b.begin() + 571);
    b[529] = 7;
    // With the 41 settings bytes gone, the light marker has moved from 571 to 530 and its count to
    // 531 and 532. An absent block has no count, so these two bytes go as well.
    b.erase(b.begin() + 531, b.begin() + 533);
    b[530] = 0;
    fmt::MapData r;
    std::string err;
    ASSERT_TRUE(fmt::ReadMap(b, r, err)) << err;
    EXPECT_FALSE(r.hasSettings);
    EXPECT_EQ(r.settingsMarker, 7);
    EXPECT_FALSE(r.hasLights);
    // The library name comes right after the light marker, so a correct name shows that nothing
    // was skipped or read twice.
    EXPECT_EQ(r.library, "KADO.DFP");
}

TEST(MapFormat, RefusesBadFiles) {
    const Bytes good = fmt::WriteMap(Example());
    Bytes older = good;
    older[7] = 'v';
    // Index 8 is the version digit, so the file now starts with "TORVANEv0".
    older[8] = '0';
    // Just the head, without cells: the size has to be refused before the reader looks for them,
    // or the message would be about missing cells.
    Bytes huge(good.begin(), good.begin() + 17);
    huge[9] = 0x00;
    huge[10] = 0x10;  // 4096 x 8192 cells: more than 64 MiB of store
    huge[11] = 0x00;
    huge[12] = 0x20;
    struct Case {
        const char* name;
        Bytes data;
        const char* message;
    };
    // The cuts follow the layout of the 649-byte example: 300 lies within the cells, 529 is right
    // behind them, 540 lies within the settings, and 30 bytes from the end is two bytes before the
    // 28-byte trailer.
    const Case cases[] = {
        {"empty", {}, "not a map file"},
        {"other magic", Bytes(good.begin() + 1, good.end()), "not a map file"},
        {"older version", older, "older Torvane version"},
        {"too large", huge, "too large"},
        {"cut in the cells", Bytes(good.begin(), good.begin() + 300), "cells"},
        {"cut after the cells", Bytes(good.begin(), good.begin() + 529), "light marker"},
        {"cut in the settings", Bytes(good.begin(), good.begin() + 540), "settings"},
        {"cut in the palette name", Bytes(good.begin(), good.end() - 30), "palette name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fmt::MapData r;
        std::string err;
        EXPECT_FALSE(fmt::ReadMap(c.data, r, err));
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

class MapInfo : public tooltest::ToolTest {};

TEST_F(MapInfo, PrintsKeyValueLines) {
    fmt::MapData m = Example();
    // Options that the example leaves off are switched on so that their words appear in the
    // output, and tiles.lib is cleared so that "(file)" is printed beside "(library)".
    m.settings.copperReverse = true;
    m.settings.forceHeight = true;
    m.settings.useLayer = true;
    m.settings.fullLayer = true;
    m.settings.multipleSpeeds = true;
    m.tiles.lib = false;
    m.lights = {{0, 0, 5, 5, 0, 3, false}, {0, 0, 9, 9, 2, 3, true}};
    Write("LEVEL.MAP", fmt::WriteMap(m));
    tooltest::Result r = Run({"map", "info", "LEVEL.MAP"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "width: 15\n"
              "height: 15\n"
              "player_start: 2,9\n"
              "title: DEMO\n"
              "copper: on, colours 25..41, reversed, bar height 11\n"
              "layer: full, multiple speeds\n"
              "lights: 2\n"
              "library: KADO.DFP\n"
              "tiles: TILES.XAS (file)\n"
              "parallax: PARALLAX.XAS (library)\n"
              "palette: PALETTE.COL (library)\n");

    // Found ignoring case, as the editor finds it: kado16 saves "GAME.MAP" as GAME.map.
    Write("game.map", fmt::WriteMap(m));
    // The output does not contain the file's name, so both runs must print the same text.
    tooltest::Result other = Run({"map", "info", "GAME.MAP"});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.out, r.out);

    r = Run({"map", "info", "NONE.MAP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("NONE.MAP"), std::string::npos);
    // Help is a success: status 0, with the text on standard output, unlike the missing file
    // above.
    r = Run({"map", "info", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("player_start"), std::string::npos);
}

}  // namespace
