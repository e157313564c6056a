// The readers under map import's Tiled levels: layer data in every form (with the size
// limits that keep a bomb cheap), and the laying of tiles over each other.
#include <gtest/gtest.h>

#include "formats/tiled_data.h"
#include "formats/tiled_level.h"
#include "formats/tmj.h"
#include "formats/xml.h"
#include "tiled_encode.h"

namespace {

using tiledenc::Le32;
using tiledenc::Zstd;
fmt::Bytes Deflate(const fmt::Bytes& raw, bool gzip) { return tiledenc::Deflate(raw, gzip); }
std::string B64(const fmt::Bytes& b) { return tiledenc::Base64(b); }

fmt::XmlNode Data(const std::string& xml) {
    fmt::XmlNode n;
    std::string err;
    EXPECT_TRUE(fmt::XmlParse(xml, n, err)) << err;
    return n;
}

TEST(TiledData, Base64) {
    struct Case {
        std::string text;
        bool ok;
        std::string bytes;  // or the message
    } cases[] = {
        {"TWFu", true, "Man"},
        {" TW\nFu\t", true, "Man"},       // whitespace anywhere
        {"TWE=", true, "Ma"},
        {"TWE", true, "Ma"},              // padding optional
        {"TQ==", true, "M"},
        {"T", false, "cut short"},
        {"TW*u", false, "not base64 (*)"},
        {"TQ==TQ==", false, "after its padding"},
    };
    for (const Case& c : cases) {
        fmt::Bytes out;
        std::string err;
        const bool ok = fmt::Base64Decode(c.text, out, 100, err);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
        else EXPECT_NE(err.find(c.bytes), std::string::npos) << c.text << ": " << err;
    }
    fmt::Bytes out;
    std::string err;
    EXPECT_FALSE(fmt::Base64Decode("TWFuTWFu", out, 5, err));  // the output limit
    EXPECT_NE(err.find("longer than 5"), std::string::npos) << err;
}

TEST(TiledData, EveryEncodingGivesTheSameCells) {
    const std::vector<uint32_t> gids = {1, 0, 3, 0x80000002u, 0x40000001u, 0x20000004u};
    const fmt::Bytes raw = Le32(gids);
    const std::string csv = "1,0,3,\n2147483650,1073741825,536870916";
    const std::string xml =
        "<data><tile gid=\"1\"/><tile/><tile gid=\"3\"/><tile gid=\"2147483650\"/><tile gid=\"1073741825\"/>"
        "<tile gid=\"536870916\"/></data>";
    const std::string forms[] = {
        "<data encoding=\"csv\">" + csv + "</data>",
        xml,
        "<data encoding=\"base64\">" + B64(raw) + "</data>",
        "<data encoding=\"base64\" compression=\"zlib\">" + B64(Deflate(raw, false)) + "</data>",
        "<data encoding=\"base64\" compression=\"gzip\">" + B64(Deflate(raw, true)) + "</data>",
        "<data encoding=\"base64\" compression=\"zstd\">\n  " + B64(Zstd(raw)) + "\n</data>",
    };
    for (const std::string& f : forms) {
        std::vector<uint32_t> got;
        std::string err;
        EXPECT_TRUE(fmt::DecodeTiledData(Data(f), 3, 2, got, err)) << f << ": " << err;
        EXPECT_EQ(got, gids) << f;
    }
}

TEST(TiledData, WrongSizesAndDamageAreRefused) {
    const fmt::Bytes raw = Le32({1, 2, 3, 4});
    // Bombs: 256 KB of zeros pack into a few hundred bytes (within what base64 may carry
    // for the layer); a 2 x 2 layer unpacks to 16 bytes. A larger packed stream is
    // refused before it is unpacked at all.
    const fmt::Bytes zeros(size_t(256) << 10, 0);
    fmt::Bytes cut = Deflate(raw, false);
    cut.resize(cut.size() / 2);
    struct Case {
        std::string what, xml, message;
    } cases[] = {
        {"zlib bomb", "<data encoding=\"base64\" compression=\"zlib\">" + B64(Deflate(zeros, false)) + "</data>", "more than the layer's 16 bytes"},
        {"gzip bomb", "<data encoding=\"base64\" compression=\"gzip\">" + B64(Deflate(zeros, true)) + "</data>", "more than the layer's 16 bytes"},
        {"zstd bomb", "<data encoding=\"base64\" compression=\"zstd\">" + B64(Zstd(zeros)) + "</data>", "more than the layer's 16 bytes"},
        {"zlib cut short", "<data encoding=\"base64\" compression=\"zlib\">" + B64(cut) + "</data>", "damaged or cut short"},
        {"zstd of garbage", "<data encoding=\"base64\" compression=\"zstd\">" + B64(raw) + "</data>", "zstd data is damaged"},
        {"a large bomb", "<data encoding=\"base64\" compression=\"zlib\">" + B64(Deflate(fmt::Bytes(size_t(64) << 20, 0), false)) + "</data>", "longer than"},
        {"too few cells", "<data encoding=\"base64\">" + B64(Le32({1, 2, 3})) + "</data>", "3 cells, the layer 4"},
        {"too many CSV cells", "<data encoding=\"csv\">1,2,3,4,5</data>", "more than the layer's 4 cells"},
        {"CSV that is not a number", "<data encoding=\"csv\">1,x,3,4</data>", "\"x\" in CSV data"},
        {"a gid beyond 32 bits", "<data encoding=\"csv\">1,2,3,4294967296</data>", "is not a tile number"},
        {"another compression", "<data encoding=\"base64\" compression=\"lzma\">AAAA</data>", "\"lzma\" cannot be read"},
        {"another encoding", "<data encoding=\"hex\">00</data>", "\"hex\" cannot be read"},
        {"compressed CSV", "<data encoding=\"csv\" compression=\"zlib\">1,2,3,4</data>", "must be base64"},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> got;
        std::string err;
        EXPECT_FALSE(fmt::DecodeTiledData(Data(c.xml), 2, 2, got, err)) << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    }
    // A layer too large to hold is refused from its size alone.
    std::vector<uint32_t> got;
    std::string err;
    EXPECT_FALSE(fmt::DecodeTiledData(Data("<data encoding=\"csv\">1</data>"), 100000, 100000, got, err));
    EXPECT_NE(err.find("too large"), std::string::npos) << err;
}

// ---- laying tiles over each other --------------------------------------------------------

// A tile set of 4 x 4 pixel tiles in a row: tile 0 red with a transparent right half,
// tile 1 one blue pixel at the top left, on transparent.
fmt::TiledLevel SmallLevel() {
    fmt::TiledLevel l;
    l.width = 2;
    l.height = 1;
    l.tileSize = 4;
    fmt::TiledTileset s;
    s.name = "small";
    s.firstGid = 1;
    s.count = 2;
    s.tileW = s.tileH = 4;
    s.columns = 2;
    s.sheet.width = 8;
    s.sheet.height = 4;
    s.sheet.pixels.assign(8 * 4 * 4, 0);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &s.sheet.pixels[(size_t(y) * 8 + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) put(x, y, 255, 0, 0);
    put(4, 0, 0, 0, 255);
    l.sets.push_back(s);
    return l;
}

// The opaque pixels of a picture as a 4 x 4 grid of letters: r, b or '.'.
std::string Shape(const fmt::RgbaImage& img) {
    std::string s;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.At(x, y);
            s += !p[3] ? '.' : p[0] ? 'r' : 'b';
        }
        s += '/';
    }
    return s;
}

TEST(TiledCompose, FlipsAndStacksAsTiledDrawsThem) {
    const fmt::TiledLevel l = SmallLevel();
    struct Case {
        std::string what;
        std::vector<uint32_t> stack;
        std::string shape;
    } cases[] = {
        {"plain", {2}, "b.../..../..../..../"},
        {"horizontal", {2 | fmt::kGidFlipH}, "...b/..../..../..../"},
        {"vertical", {2 | fmt::kGidFlipV}, "..../..../..../b.../"},
        {"both: half a turn", {2 | fmt::kGidFlipH | fmt::kGidFlipV}, "..../..../..../...b/"},
        // The diagonal first, then the other flips: diagonal + horizontal is a quarter turn
        // clockwise, so the half that was left is at the top.
        {"quarter turn", {1 | fmt::kGidFlipD | fmt::kGidFlipH}, "rrrr/rrrr/..../..../"},
        {"quarter turn back", {1 | fmt::kGidFlipD | fmt::kGidFlipV}, "..../..../rrrr/rrrr/"},
        {"upper layer over lower", {1, 2}, "br../rr../rr../rr../"},
        {"lower layer under transparent", {2, 1}, "rr../rr../rr../rr../"},
        {"nothing", {}, "..../..../..../..../"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shape(fmt::ComposeStack(l, c.stack)), c.shape) << c.what;
}

TEST(TiledCompose, SamePicturesShareATileAndTheEmptyOneIsTileZero) {
    fmt::TiledLevel l = SmallLevel();
    l.width = 4;
    // Tile 1 with a blank one over it is the same picture as tile 1 alone.
    l.layers.push_back({"ground", "m.tmx:3", {1, 1, 0, 2}});
    l.layers.push_back({"top", "m.tmx:9", {0, 0, 0, 0}});
    fmt::TiledComposed c;
    std::vector<std::string> errors;
    ASSERT_TRUE(fmt::ComposeTiledLevel(l, c, errors));
    EXPECT_EQ(c.tiles.size(), 3u);
    EXPECT_EQ(c.emptyTile, 0);
    EXPECT_EQ(c.cells[2], 0);
    EXPECT_EQ(c.cells[0], c.cells[1]);
    EXPECT_NE(c.cells[0], c.cells[3]);

    // A gid beyond the tile set is named by the tile set and its own id.
    l.layers[1].gids[1] = 7;
    EXPECT_FALSE(fmt::ComposeTiledLevel(l, c, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("m.tmx:9: layer \"top\", cell 1,0: tile id 6 of tile set small does not exist"),
              std::string::npos)
        << errors[0];
}

TEST(TiledCompose, PaletteKeepsFewColoursExactlyAndReducesMany) {
    // Two tiles: few colours come through exactly (as 6-bit levels).
    fmt::RgbaImage a{2, 1, {255, 0, 0, 255, 0, 0, 0, 0}};
    fmt::TiledPictures p;
    fmt::PaletteTiles({a}, p);
    EXPECT_EQ(p.colours, 1);
    EXPECT_EQ(p.merged, 0);
    ASSERT_EQ(p.tiles.size(), 1u);
    EXPECT_EQ(p.tiles[0][1], 0);  // transparent is colour 0
    EXPECT_EQ(p.palette[p.tiles[0][0]], (fmt::Rgb{63, 0, 0}));
    EXPECT_EQ(p.palette[246], (fmt::Rgb{63, 63, 63}));  // the editor's panel grey stays

    // 4096 colours are reduced to at most 251 of the tiles' own, each pixel its nearest.
    fmt::RgbaImage many{64, 64, {}};
    for (int i = 0; i < 64 * 64; ++i) {
        const uint8_t px[4] = {uint8_t((i & 15) * 17), uint8_t((i >> 4 & 15) * 17), uint8_t((i >> 8) * 17), 255};
        many.pixels.insert(many.pixels.end(), px, px + 4);
    }
    fmt::PaletteTiles({many}, p);
    EXPECT_EQ(p.colours, 4096);
    EXPECT_GT(p.merged, 4096 - 256);
    double err = 0;
    for (int i = 0; i < 64 * 64; ++i) {
        const fmt::Rgb c = p.palette[p.tiles[0][size_t(i)]];
        EXPECT_NE(p.tiles[0][size_t(i)], 0);
        err += std::abs(int(c.r) - (i & 15) * 17 / 4) + std::abs(int(c.g) - (i >> 4 & 15) * 17 / 4) +
               std::abs(int(c.b) - (i >> 8) * 17 / 4);
    }
    EXPECT_LT(err / (64 * 64 * 3), 3.0);  // in 6-bit levels
}

TEST(TiledCompose, AnimationsBecomeChainsWhereTheyFit) {
    fmt::TiledLevel l = SmallLevel();
    l.width = 3;
    // Tile 0 steps to tile 1 and back, 100 ms each: 7 engine frames, speed 6.
    l.sets[0].animations[0] = {{0, 100}, {1, 100}};
    l.layers.push_back({"ground", "m.tmx:3", {1, 2, 1}});
    fmt::TiledComposed c;
    std::vector<std::string> errors;
    ASSERT_TRUE(fmt::ComposeTiledLevel(l, c, errors));
    // Tile 0 is empty (no chain may pass through it), the chain's two tiles, the still tile.
    ASSERT_EQ(c.tiles.size(), 4u);
    EXPECT_EQ(c.emptyTile, 0);
    const uint8_t a = c.cells[0];
    EXPECT_EQ(c.cells[2], a);
    ASSERT_NE(c.next[a], 0);
    EXPECT_EQ(c.next[c.next[a]], a);
    EXPECT_EQ(c.speed[a], 6);
    EXPECT_EQ(c.next[c.cells[1]], 0);
    EXPECT_EQ(Shape(c.tiles[a]), "rr../rr../rr../rr../");  // the first frame first
    EXPECT_EQ(Shape(c.tiles[c.next[a]]), "b.../..../..../..../");
    EXPECT_TRUE(c.warnings.empty());
    EXPECT_TRUE(c.notes.empty());

    // Frames of different lengths run at their mean, warned; 1/70 s steps that change a
    // length are noted.
    l.sets[0].animations[0] = {{0, 100}, {1, 300}};
    ASSERT_TRUE(fmt::ComposeTiledLevel(l, c, errors));
    ASSERT_EQ(c.warnings.size(), 1u);
    EXPECT_NE(c.warnings[0].find("different durations: each shows 200 ms"), std::string::npos) << c.warnings[0];
    l.sets[0].animations[0] = {{0, 50}, {1, 50}};
    ASSERT_TRUE(fmt::ComposeTiledLevel(l, c, errors));
    ASSERT_EQ(c.notes.size(), 1u);
    EXPECT_NE(c.notes[0].find("take 57 ms instead of 50"), std::string::npos) << c.notes[0];

    // Two animated tiles in one cell cannot run in one tile: their first frames, warned.
    l.sets[0].animations[1] = {{1, 100}, {0, 100}};
    l.layers.push_back({"top", "m.tmx:9", {2, 0, 0}});
    ASSERT_TRUE(fmt::ComposeTiledLevel(l, c, errors));
    EXPECT_EQ(c.next[c.cells[0]], 0);
    ASSERT_FALSE(c.warnings.empty());
    EXPECT_NE(c.warnings.back().find("cannot run in one Kado tile"), std::string::npos) << c.warnings.back();
}

TEST(TiledJson, TileSetsKeepTheirWangSetsAsTsxHoldsThem) {
    // What the terrain importer reads of a .tsj: the same elements as in a .tsx.
    const std::string tsj =
        "{\"type\":\"tileset\",\"name\":\"t\",\"tilewidth\":16,\"tileheight\":16,\"image\":\"t.png\",\n"
        " \"wangsets\":[{\"name\":\"ground\",\"type\":\"corner\",\"tile\":-1,\n"
        "   \"colors\":[{\"name\":\"grass\",\"color\":\"#00ff00\",\"tile\":3,\"probability\":1}],\n"
        "   \"wangtiles\":[{\"tileid\":5,\"wangid\":[0,1,0,1,0,0,0,0]}]}]}";
    fmt::XmlNode root;
    std::string err;
    ASSERT_TRUE(fmt::TmjLevelToTree(tsj, root, err)) << err;
    EXPECT_EQ(root.name, "tileset");
    const fmt::XmlNode* sets = nullptr;
    for (const fmt::XmlNode& c : root.children)
        if (c.name == "wangsets") sets = &c;
    ASSERT_NE(sets, nullptr);
    ASSERT_EQ(sets->children.size(), 1u);
    const fmt::XmlNode& set = sets->children[0];
    EXPECT_EQ(*set.Attr("name"), "ground");
    EXPECT_EQ(*set.Attr("type"), "corner");
    ASSERT_EQ(set.children.size(), 2u);
    EXPECT_EQ(set.children[0].name, "wangcolor");
    EXPECT_EQ(*set.children[0].Attr("color"), "#00ff00");
    EXPECT_EQ(set.children[1].name, "wangtile");
    EXPECT_EQ(*set.children[1].Attr("tileid"), "5");
    EXPECT_EQ(*set.children[1].Attr("wangid"), "0,1,0,1,0,0,0,0");
    EXPECT_EQ(set.children[1].line, 4);  // its line in the .tsj, for messages
}

}  // namespace
