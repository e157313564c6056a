// map import of levels drawn in Tiled: small maps written here, with a tile set picture
// of four 16-pixel tiles; what comes in, what is warned (file and line), what is refused
// (every problem at once, nothing written).
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/map.h"
#include "formats/palette.h"
#include "formats/png.h"
#include "formats/terrain.h"
#include "formats/tmx.h"
#include "formats/xas.h"
#include "tiled_fixture.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

// Writes small Tiled maps as text, runs map import on them and reads the results back from the
// test's directory. SetUp lays down one tile set picture; Map and Layer put the XML around a CSV
// of tile ids, and Edited changes the first match in such a text, failing the test when there is
// none so that a case cannot quietly stop testing what it says. Results are checked by exit
// status, messages and files, with Pixel comparing colours instead of tile numbers. Expected
// messages carry line numbers, so the line layout of the built XML is part of what the tests rely
// on.
std::string Edited(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The base of the import tests. It starts with just tiles.png and set.tsx in the directory; a test
// that needs the game project as well calls WriteProject itself.
class TiledLevel : public tiledtest::ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        // Four tiles in a row: red, green, blue, and a yellow top-left quarter on
        // transparent (colour 0).
        fmt::IndexedImage img = fmt::MakeImage(64, 16);
        // The order matters: entry 0 is the one EncodePngTransparent0 makes transparent, and the
        // loops below paint with entries 1 to 4.
        img.palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
        // 1 + x / 16 gives colour 1 for x 0..15, 2 for 16..31 and 3 for 32..47, one solid colour
        // to a tile.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 48; ++x) img.At(x, y) = uint8_t(1 + x / 16);
        // Just 8 x 8 pixels of the fourth tile are painted. The rest keeps colour 0, so a layer
        // below shows through, and a flip moves the quarter to another corner where a test can see
        // it.
        for (int y = 0; y < 8; ++y)
            for (int x = 48; x < 56; ++x) img.At(x, y) = 4;
        fmt::Bytes png;
        std::string err;
        ASSERT_TRUE(fmt::EncodePngTransparent0(img, png, err)) << err;
        Write("tiles.png", png);
        WriteText("set.tsx",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<tileset name=\"colours\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"4\" columns=\"4\">\n"
                  " <image source=\"tiles.png\" width=\"64\" height=\"16\"/>\n"
                  "</tileset>\n");
    }

    // A map of w x h cells with the given layers (inner XML) and tile set.
    static std::string Map(int w, int h, const std::string& layers, const std::string& head = "") {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + head +
               "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"" +
               std::to_string(w) + "\" height=\"" + std::to_string(h) +
               "\" tilewidth=\"16\" tileheight=\"16\" infinite=\"0\">\n"
               " <tileset firstgid=\"1\" source=\"set.tsx\"/>\n" +
               layers + "</map>\n";
    }
    static std::string Layer(const std::string& name, int w, int h, const std::string& csv,
                             const std::string& attrs = "") {
        // With the CSV on one line a layer takes five lines, so a second one starts five lines
        // after the first. The attrs text goes inside the opening tag and must begin with a space.
        return " <layer name=\"" + name + "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
               "\"" + attrs + ">\n  <data encoding=\"csv\">\n" + csv + "\n</data>\n </layer>\n";
    }

    // A file that cannot be read fails the test but does not stop it; the caller then gets
    // whatever the map holds at that point.
    fmt::MapData ReadMapFile(const std::string& name) {
        fmt::MapData m;
        std::string err;
        EXPECT_TRUE(fmt::ReadMap(Read(name), m, err)) << err;
        return m;
    }
    // The palette colour (8-bit) of pixel (x, y) of a cell's tile.
    fmt::Rgb Pixel(const std::string& stem, const fmt::MapData& m, int cx, int cy, int x, int y) {
        // Goes from the cell to its tile number, to that frame's pixel (stored row by row, so y *
        // width + x), to the palette. Comparing the final colour leaves the importer free to
        // number tiles and colours as it likes. The at() calls throw if the map names a frame the
        // set does not have, instead of reading past the end.
        fmt::Xas xas;
        fmt::Palette pal;
        std::string err;
        EXPECT_TRUE(fmt::XasRead(Read(stem + ".XAS"), xas, err)) << err;
        EXPECT_TRUE(fmt::ColRead(Read(stem + ".COL"), pal, err)) << err;
        const fmt::XasFrame& f = xas.frames.at(m.Tile(uint32_t(cx), uint32_t(cy)));
        return fmt::PaletteTo8(pal)[f.pixels.at(size_t(y) * f.width + x)];
    }
    std::vector<std::string> Written() const {
        std::vector<std::string> names;
        // Looks at the top directory alone, so a new subdirectory shows up by its own name and not
        // by its contents. Names that start with a dot are skipped.
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
        // A directory iterator gives no fixed order, and the result is compared with a sorted
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

const fmt::Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0}, kBlack{0, 0, 0};

TEST_F(TiledLevel, LayersComeInLaidOverEachOtherAsOneTileLayer) {
    // 3 x 2 cells: a ground of red and green, an upper layer with the yellow quarter
    // once plain, once flipped both ways, and one empty cell.
    WriteText("level.tmx", Map(3, 2,
                               Layer("Ground", 3, 2, "1,2,1,\n2,0,3") +
                               Layer("Over", 3, 2, "4,0,3221225476,\n0,0,0")));
    // 3221225476 in the upper layer is 0xC0000004: tile 4 with Tiled's two top bits set, the
    // horizontal and the vertical flip. The quarter then lies at the bottom right.
    const tooltest::Result r = Run({"map", "import", "level.tmx", "LEVEL.MAP"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The five tiles are the empty one, red with the quarter, green, red with the flipped quarter,
    // and blue. Green is used twice but counts once. The four colours are red, green, blue and
    // yellow, without colour 0.
    EXPECT_EQ(r.out, "level.tmx: 3 x 2 cells (16 pixels), 5 tiles, 4 colours, 0 objects, 0 lights, 0 warnings\n");
    const fmt::MapData m = ReadMapFile("LEVEL.MAP");
    // Every cell Tiled shows is a cell of the map; the stored extra row and column stay empty.
    EXPECT_EQ(m.width, 3);
    EXPECT_EQ(m.height, 2);
    // Cell 1,1 is 0 in both layers and has to become tile 0. The next two checks look at column 3
    // and row 2, which lie just past the 3 x 2 cells.
    EXPECT_EQ(m.Tile(1, 1), 0);
    EXPECT_EQ(m.Tile(3, 0), 0);
    EXPECT_EQ(m.Tile(0, 2), 0);
    // The names of the new tile set and palette follow the name of the map written, not that of
    // the Tiled file.
    EXPECT_EQ(m.tiles.name, "LEVEL.XAS");
    EXPECT_EQ(m.palette.name, "LEVEL.COL");
    EXPECT_TRUE(fs::exists(P("LEVEL.CMAP")));
    EXPECT_EQ(Pixel("LEVEL", m, 0, 0, 0, 0), kYellow);  // the quarter over red
    EXPECT_EQ(Pixel("LEVEL", m, 0, 0, 15, 15), kRed);
    EXPECT_EQ(Pixel("LEVEL", m, 2, 0, 15, 15), kYellow);  // flipped: bottom right
    EXPECT_EQ(Pixel("LEVEL", m, 2, 0, 0, 0), kRed);
    EXPECT_EQ(Pixel("LEVEL", m, 2, 1, 5, 5), kBlue);
    EXPECT_EQ(Pixel("LEVEL", m, 1, 1, 5, 5), kBlack);  // nothing there: colour 0
    EXPECT_EQ(m.Tile(0, 1), m.Tile(1, 0));  // green twice: one tile
}

TEST_F(TiledLevel, WhatIsLeftOutIsWarnedWithFileAndLine) {
    const std::string text =
        Map(2, 1,
            Layer("Ground", 2, 1, "1,2", " opacity=\"0.5\"") +
                Layer("Hidden", 2, 1, "3,3", " visible=\"0\"") +
                Layer("Shifted", 2, 1, "4,0", " offsetx=\"3\"") +
                " <imagelayer name=\"Sky\"><image source=\"sky.png\"/></imagelayer>\n"
                " <objectgroup name=\"Things\" offsetx=\"-16\">\n  <object id=\"1\" type=\"chest\" x=\"1\" y=\"2\" rotation=\"45\"/>\n"
                "  <object id=\"2\" type=\"player_start\" x=\"20\" y=\"3\"/>\n"
                "  <object id=\"3\" type=\"chest\" x=\"1\" y=\"2\" visible=\"0\"/>\n </objectgroup>\n",
            "") ;
    WriteText("level.tmx", Edited(text, "infinite=\"0\">", "infinite=\"0\">\n <properties><property name=\"enemyTint\" value=\"red\"/></properties>"));
    const tooltest::Result r = Run({"map", "import", "level.tmx", "LEVEL.MAP"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Object 1 gives two of these, one for its rotation and one for its type. Object 2 gives none,
    // because its type makes it the player's start.
    for (const char* w : {"level.tmx:3: property enemyTint of the map left out",
                          "level.tmx:5: the opacity 0.5 of layer \"Ground\" left out",
                          "level.tmx:10: hidden layer \"Hidden\" left out",
                          "level.tmx:15: the offset 3.000000, 0.000000 of layer \"Shifted\" left out (not whole cells)",
                          "level.tmx:20: image layer \"Sky\" left out",
                          "level.tmx:22: the rotation of object 1 left out",
                          "level.tmx:22: an object of type \"chest\" left out",
                          "level.tmx:24: hidden object 3 left out"})
        EXPECT_NE(r.err.find(std::string("trvtool: warning: ") + w), std::string::npos) << w << "\n" << r.err;
    // What is left out is the attribute, not the layer: Ground comes in opaque and Shifted
    // unmoved, so the cells are red with the quarter, and green. That makes 2 tiles and 3 colours;
    // blue is missing because its layer is hidden. The one object is the player's start.
    EXPECT_NE(r.out.find("2 x 1 cells (16 pixels), 2 tiles, 3 colours, 1 object, 0 lights, 8 warnings"), std::string::npos) << r.out;
    // 20 - 16 = 4, which is in cell 0; without the offset of the object group it would be 20 / 16
    // = cell 1.
    EXPECT_EQ(ReadMapFile("LEVEL.MAP").playerX, 0);  // at x 20, moved 16 to the left by its layer

    // --strict: the same warnings refuse it, and nothing is written.
    fs::remove(P("LEVEL.MAP"));
    // Another output name, so that files left by the first run cannot be taken for output of this
    // one.
    const tooltest::Result s = Run({"map", "import", "level.tmx", "OTHER.MAP", "--strict"});
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.err.find("--strict and 8 warnings, nothing written"), std::string::npos) << s.err;
    EXPECT_FALSE(fs::exists(P("OTHER.MAP")));
    EXPECT_FALSE(fs::exists(P("OTHER.XAS")));
}

TEST_F(TiledLevel, RefusalsNameEveryProblemAndWriteNothing) {
    // 272 different stacks on 250 x 2 cells: 16 plain colours under nothing or one of 16
    // coloured quarters (many.tsx: tiles 0..15 plain, 16..31 quarters).
    fmt::IndexedImage sheet = fmt::MakeImage(512, 16);
    // 32 different colours, (8k, 255 - 8k, 5k). Black is put in front afterwards, which moves them
    // to entries 1 to 32, where the 1 + t below finds them, and keeps entry 0 for the transparent
    // colour.
    for (int k = 0; k < 32; ++k) sheet.palette.push_back({uint8_t(k * 8), uint8_t(255 - k * 8), uint8_t(k * 5)});
    sheet.palette.insert(sheet.palette.begin(), fmt::Rgb{0, 0, 0});
    // Tiles 0 to 15 fill their cell; from 16 on just the top-left 8 x 8 is painted, so the plain
    // tile below stays visible and each pair of the two makes a picture of its own.
    for (int t = 0; t < 32; ++t)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (t < 16 || (x < 8 && y < 8)) sheet.At(t * 16 + x, y) = uint8_t(1 + t);
    fmt::Bytes png;
    std::string err;
    ASSERT_TRUE(fmt::EncodePngTransparent0(sheet, png, err)) << err;
    Write("many.png", png);
    WriteText("many.tsx", "<tileset name=\"many\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"32\" columns=\"32\">\n"
                          " <image source=\"many.png\" width=\"512\" height=\"16\"/>\n</tileset>\n");
    std::string a, b;
    // The ground id runs through 1..16 with i, the decor id moves on once in 16 cells through 0
    // and 17..32. Cell 37 has ground 1 + 5 = 6 and decor 16 + 2 = 18. All 16 x 17 = 272 pairs have
    // come up by cell 271, and the other cells repeat them. Changing either period can bring the
    // count down to 256 or fewer, which would be accepted.
    for (int i = 0; i < 500; ++i) {
        a += std::to_string(1 + i % 16) + (i + 1 < 500 ? "," : "");
        b += std::to_string((i / 16) % 17 == 0 ? 0 : 16 + (i / 16) % 17) + (i + 1 < 500 ? "," : "");
    }
    // 251 cells in a row, one more than the widest map taken, so the case tests the limit itself.
    std::string wide;
    for (int i = 0; i < 251; ++i) wide += std::string(i ? "," : "") + "1";
    // One refused map: the text of the file, all the messages that have to appear in one run, and
    // options added to the command. Several cases carry two faults, to show that the import does
    // not stop at the first. Ids in the messages count within the tile set: 9 in the CSV is 9 - 1
    // = tile 8, where the set has 0 to 3. The 100000 x 100000 map holds data for a single cell, so
    // its refusal has to come from the size attributes.
    struct Case {
        std::string what, tmx;
        // In the case of too many tiles, the 256 beside Decor is 16 x 16, the number of stacks
        // that have a quarter in them.
        std::vector<std::string> messages;
        std::vector<std::string> args;
    } cases[] = {
        {"hexagonal with 24 pixel tiles",
         Edited(Edited(Map(2, 1, Layer("G", 2, 1, "1,1")), "orthogonal", "hexagonal"), "tilewidth=\"16\" tileheight=\"16\" infinite",
                "tilewidth=\"24\" tileheight=\"24\" infinite"),
         {"level.tmx:2: a hexagonal map cannot become a Kado map",
          "level.tmx:2: the map's tiles are 24 x 24 pixels: Kado maps have 16 or 32 pixel cells"}, {}},
        {"wider than 250", Map(251, 1, Layer("G", 251, 1, wide)), {"251 x 1 cells is too large"}, {}},
        {"no cells", Map(4, 0, ""), {"4 x 0 cells has no cells"}, {}},
        {"far too large, refused from its size", Map(100000, 100000, Layer("G", 100000, 100000, "1")),
         {"100000 x 100000 cells is too large"}, {}},
        {"a tile that is not there, and another layer's",
         Map(2, 1, Layer("Ground", 2, 1, "1,9") + Layer("Top", 2, 1, "0,12")),
         {"layer \"Ground\", cell 1,0: tile id 8 of tile set colours does not exist",
          "layer \"Top\", cell 1,0: tile id 11 of tile set colours does not exist"}, {}},
        {"more than 256 tiles", Edited(Map(250, 2, Layer("Ground", 250, 2, a) + Layer("Decor", 250, 2, b)), "set.tsx", "many.tsx"),
         {"make 272 different tiles, a Kado tile set holds 256", "\"Decor\" (256)", "--layer NAME"}, {}},
        {"a layer of 32 x 16 pixel tiles on 16 pixel cells",
         Edited(Map(2, 1, Layer("Ground", 2, 1, "1,5")), " <layer",
                " <tileset firstgid=\"5\" name=\"big\" tilewidth=\"32\" tileheight=\"16\" tilecount=\"2\" columns=\"2\">"
                "<image source=\"tiles.png\" width=\"64\" height=\"16\"/></tileset>\n <layer"),
         {"level.tmx:5: layer \"Ground\" uses tile set big, whose tiles are 32 x 16 pixels: Kado maps have 16 or 32 pixel "
          "cells, and this map's are 16"}, {}},
        {"a layer named that is not there", Map(2, 1, Layer("Ground", 2, 1, "1,1")),
         {"--layer \"Roof\": the map has no tile layer of that name"}, {"--layer", "Roof"}},
        {"a document type with declarations", "<!DOCTYPE map [<!ENTITY e \"x\">]>\n" + Map(1, 1, Layer("G", 1, 1, "1")),
         {"document types are not supported"}, {}},
    };
    // The cases share one directory and write over the same level.tmx, so the list of files
    // expected at the end of a round is the same for all of them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText("level.tmx", c.tmx);
        std::vector<std::string> args = {"map", "import", "level.tmx", "LEVEL.MAP"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const tooltest::Result r = Run(args);
        EXPECT_EQ(r.status, 1);
        for (const std::string& m : c.messages) EXPECT_NE(r.err.find(m), std::string::npos) << m << "\n" << r.err;
        // The whole directory is compared, not just LEVEL.MAP, so a tile set, palette or other
        // file left behind by a refused import fails the case too.
        EXPECT_EQ(Written(), (std::vector<std::string>{"level.tmx", "many.png", "many.tsx", "set.tsx", "tiles.png"}));
    }
}

TEST_F(TiledLevel, TiledFormsOfTheSameLevelComeInTheSame) {
    // The DOCTYPE line of Tiled 1.0-1.2, a group with a whole-cell offset, an infinite
    // map's chunks (cut to the cells used) and --layer all give the same 2 x 1 level.
    const std::string plain = Map(2, 1, Layer("Ground", 2, 1, "1,2") + Layer("Roof", 2, 1, "3,3"));
    // The offset of 16 pixels is one cell, so the Ground row 1,2,0 lands as 0,1,2 and its empty
    // last cell falls off the right edge. Junk would put the quarter over all three cells; the
    // case leaves it out by naming the other two layers.
    const std::string group = Map(3, 1,
                                  " <group name=\"G\" offsetx=\"16\">\n" + Layer("Ground", 3, 1, "1,2,0") +
                                      " </group>\n" + Layer("Roof", 3, 1, "0,3,3") + Layer("Junk", 3, 1, "4,4,4"));
    // The chunk at x -16 has its one tile in the last place, x = -1, and the chunk at 0 has its
    // tile at x = 0. The cells in use are therefore -1 and 0, and the cut has to give 2 x 1 cells
    // with the left one from a negative position.
    const std::string infinite = Edited(
        Map(16, 16,
            " <layer name=\"Ground\" width=\"16\" height=\"16\">\n  <data encoding=\"csv\">\n"
            "   <chunk x=\"-16\" y=\"0\" width=\"16\" height=\"1\">0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1</chunk>\n"
            "   <chunk x=\"0\" y=\"0\" width=\"16\" height=\"1\">2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0</chunk>\n"
            "  </data>\n </layer>\n"
            " <layer name=\"Roof\" width=\"16\" height=\"16\">\n  <data encoding=\"csv\">\n"
            "   <chunk x=\"-16\" y=\"0\" width=\"16\" height=\"1\">0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,3</chunk>\n"
            "   <chunk x=\"0\" y=\"0\" width=\"16\" height=\"1\">3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0</chunk>\n"
            "  </data>\n </layer>\n"),
        "infinite=\"0\"", "infinite=\"1\"");
    // The same four tiles as a collection of one-cell pictures, the yellow quarter's
    // background magenta, which the tile set names its transparent colour.
    std::string collection = "<tileset name=\"colours\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"4\" columns=\"0\">\n";
    for (int t = 0; t < 4; ++t) {
        // The fourth picture starts all magenta (colour 5) and gets the yellow quarter on top. It
        // is written by the plain WritePng, so the transparency has to come from the trans
        // attribute.
        fmt::IndexedImage img = fmt::MakeImage(16, 16, t < 3 ? uint8_t(t + 1) : 5);
        img.palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}};
        for (int y = 0; t == 3 && y < 8; ++y)
            for (int x = 0; x < 8; ++x) img.At(x, y) = 4;
        std::string err;
        ASSERT_TRUE(fmt::WritePng(P("c" + std::to_string(t) + ".png"), img, err)) << err;
        collection += " <tile id=\"" + std::to_string(t) + "\"><image source=\"c" + std::to_string(t) +
                      ".png\" width=\"16\" height=\"16\" trans=\"ff00ff\"/></tile>\n";
    }
    WriteText("collection.tsx", collection + "</tileset>\n");
    // The quarter lies once on nothing and once on red. If magenta were taken as a colour, both
    // cells would differ from the reference.
    const std::string quarter = Map(2, 1, Layer("Ground", 2, 1, "4,1") + Layer("Over", 2, 1, "0,4"));
    // The group's offset moves Ground one cell right: the same as this map.
    const std::string shifted = Map(3, 1, Layer("Ground", 3, 1, "0,1,2") + Layer("Roof", 3, 1, "0,3,3"));
    // The tmx text is the form under test, same is the plain map it has to match, and args go to
    // the import of tmx alone. The option says ground where the layer is called Ground, so layer
    // names have to match without regard to case.
    struct Case {
        std::string what, tmx, same;
        std::vector<std::string> args;
    } cases[] = {
        {"DOCTYPE", "<?xml version=\"1.0\"?>\n<!DOCTYPE map SYSTEM \"http://mapeditor.org/dtd/1.0/map.dtd\">\n" +
                        plain.substr(plain.find("<map")), plain, {}},
        {"group offset, --layer", group, shifted, {"--layer", "ground", "--layer", "Roof"}},
        {"infinite", infinite, plain, {}},
        {"image collection, transparent colour", Edited(quarter, "set.tsx", "collection.tsx"), quarter, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText("same.tmx", c.same);
        // The reference is imported first, under the same file name in another directory. The map
        // stores the names of its tile set and palette, which come from its own name, so two
        // different names would make the maps differ.
        ASSERT_EQ(Run({"map", "import", "same.tmx", "ref/L.MAP"}).status, 0);
        WriteText("level.tmx", c.tmx);
        std::vector<std::string> args = {"map", "import", "level.tmx", "got/L.MAP"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const tooltest::Result r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Byte for byte, so tile order and palette order have to agree as well as the look of the
        // level.
        for (const char* f : {"L.MAP", "L.XAS", "L.COL"}) EXPECT_EQ(Read(std::string("got/") + f), Read(std::string("ref/") + f)) << f;
    }
}

TEST_F(TiledLevel, ObjectsOfTheProjectsTypesArePlacedTheRestTold) {
    // The project's OBJECTS.TXT: COIN.XAS and gem.xas, both pictures in its library.
    WriteProject(16, tiledtest::Map(20), tiledtest::Dat());
    fs::remove(P("LEVEL1.dat"));
    WriteText("level.tmx",
              Map(4, 2, Layer("G", 4, 2, "1,1,1,1,1,1,1,1") +
                            " <objectgroup name=\"Things\">\n"
                            "  <object id=\"1\" type=\"Coin\" x=\"3.4\" y=\"5\">"
                            "<properties><property name=\"worth\" type=\"int\" value=\"5\"/></properties></object>\n"
                            "  <object id=\"2\" name=\"GEM.XAS\" gid=\"2\" x=\"20\" y=\"30\" width=\"16\" height=\"16\"/>\n"
                            "  <object id=\"3\" type=\"dragon\" x=\"20\" y=\"5\"/>\n"
                            "  <object id=\"4\" type=\"hero\" x=\"40\" y=\"20\"/>\n"
                            " </objectgroup>\n"
                            " <objectgroup name=\"lights\">\n"
                            "  <object id=\"5\" x=\"0\" y=\"0\" width=\"32\" height=\"16\">\n"
                            "   <properties><property name=\"brightness\" type=\"int\" value=\"20\"/></properties>\n"
                            "  </object>\n"
                            " </objectgroup>\n"));
    // A picture of GEM.XAS (8 x 8 of colour 4 of the project's palette) as a tile object
    // without a type: it is a gem by its picture.
    fmt::IndexedImage gem = fmt::MakeImage(8, 8, 1);
    const fmt::Rgb c = fmt::PaletteTo8(tiledtest::TestPalette())[4];
    gem.palette = {{0, 0, 0}, c};
    std::string err;
    ASSERT_TRUE(fmt::WritePng(P("gem.png"), gem, err)) << err;
    WriteText("objs.tsx", "<tileset name=\"objs\" tilewidth=\"8\" tileheight=\"8\" tilecount=\"1\" columns=\"0\">\n"
                          " <tile id=\"0\"><image source=\"gem.png\" width=\"8\" height=\"8\"/></tile>\n</tileset>\n");
    WriteText("level.tmx", Edited(Edited(Text("level.tmx"), "<objectgroup name=\"Things\">\n",
                                         "<objectgroup name=\"Things\">\n  <object id=\"9\" gid=\"5\" x=\"40\" y=\"24\" width=\"8\" height=\"8\"/>\n"),
                                  " <layer", " <tileset firstgid=\"5\" source=\"objs.tsx\"/>\n <layer"));
    // Objects from templates: one gives the type, one the gem's tile (numbered from 1 in
    // the template's own copy of objs.tsx, 5 in the map's).
    WriteText("coin.tx", "<template>\n <object type=\"coin\"/>\n</template>\n");
    WriteText("coin.tj", "{\"type\":\"template\", \"object\":{\"type\":\"coin\", \"width\":10}}\n");
    WriteText("gem.tx", "<template>\n <tileset firstgid=\"1\" source=\"objs.tsx\"/>\n"
                        " <object gid=\"1\" width=\"8\" height=\"8\"/>\n</template>\n");
    // Matching up to the start of the lights group puts the three at the end of Things. The placed
    // objects are then in the order 9, 1, 2, 10, 11, 12.
    WriteText("level.tmx", Edited(Text("level.tmx"), "</objectgroup>\n <objectgroup name=\"lights\">",
                                  "  <object id=\"10\" template=\"coin.tx\" x=\"50\" y=\"6\"/>\n"
                                  "  <object id=\"11\" template=\"gem.tx\" x=\"60\" y=\"30\"/>\n"
                                  "  <object id=\"12\" template=\"coin.tj\" x=\"70\" y=\"6\"/>\n"
                                  " </objectgroup>\n <objectgroup name=\"lights\">"));
    // HERO names the type of object 4, again in another case. That object sets the player's cell
    // and needs no entry in OBJECTS.TXT.
    const tooltest::Result r = Run({"map", "import", "level.tmx", "LEVEL2.MAP", "--player", "HERO"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Seven is the six objects of the .dat and the hero. The two warnings are the ones checked
    // next.
    EXPECT_NE(r.out.find("7 objects, 1 light, 2 warnings"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("level.tmx:12: properties worth of a placed object left out"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("level.tmx:14: an object of type \"dragon\" left out (no object type of OBJECTS.TXT has that name)"),
              std::string::npos)
        << r.err;
    fmt::DatFile dat;
    ASSERT_TRUE(fmt::DecodeDat(Read("LEVEL2.dat"), dat, err)) << err;
    ASSERT_EQ(dat.names.size(), 2u);
    EXPECT_EQ(fmt::DatNameText(dat.names[1]), "GEM.XAS");
    ASSERT_EQ(dat.objects.size(), 6u);
    EXPECT_EQ(dat.objects[5].type, 1);  // the JSON template's coin
    EXPECT_EQ(dat.objects[5].x, 70);
    EXPECT_EQ(dat.objects[0].type, 2);  // the gem by its picture, at its top-left pixel
    EXPECT_EQ(dat.objects[0].x, 40);
    // The y of a tile object is its bottom edge: 24 - 8 = 16.
    EXPECT_EQ(dat.objects[0].y, 16);
    EXPECT_EQ(dat.objects[3].type, 1);  // the templates' coin and gem
    EXPECT_EQ(dat.objects[3].x, 50);
    EXPECT_EQ(dat.objects[4].type, 2);
    // The template gives the height of 8 and the map the position, so 30 - 8 = 22.
    EXPECT_EQ(dat.objects[4].y, 22);
    // Drops the gem in front and keeps two, so index 0 is now object 1 and index 1 is object 2.
    // Checks by the old indexes must stay above this. Object 1 was drawn at x 3.4 and is stored at
    // 3.
    dat.objects.erase(dat.objects.begin());
    dat.objects.resize(2);
    // Positions are the top-left pixel: a tile object stands on its bottom edge in Tiled.
    EXPECT_EQ(dat.objects[0].x, 3);
    EXPECT_EQ(dat.objects[0].y, 5);
    EXPECT_EQ(dat.objects[0].type, 1);
    // 30 - 16 = 14: this object is drawn with the 16 x 16 tile 2, and that height counts, not the
    // 8 of the gem's own picture.
    EXPECT_EQ(dat.objects[1].y, 14);
    EXPECT_EQ(dat.objects[1].type, 2);
    const fmt::MapData m = ReadMapFile("LEVEL2.MAP");
    // The player's place is stored in cells: the hero at 40,20 is in cell 40 / 16 = 2, 20 / 16 =
    // 1.
    EXPECT_EQ(m.playerX, 2);
    EXPECT_EQ(m.playerY, 1);
    ASSERT_EQ(m.lights.size(), 1u);
    // A light keeps its far edge, not its width: 0 + 32.
    EXPECT_EQ(m.lights[0].x2, 32);
    EXPECT_EQ(m.lights[0].bright, 20);
}

TEST_F(TiledLevel, TilesOptionMapsOntoAnExistingTileSet) {
    WriteText("level.tmx", Map(3, 1, Layer("Ground", 3, 1, "1,2,1") + Layer("Over", 3, 1, "4,0,0")));
    // Makes the set the later runs work on: three tiles, which are red with the quarter, green,
    // and plain red.
    ASSERT_EQ(Run({"map", "import", "level.tmx", "made/L.MAP"}).status, 0);
    // The same level onto the set it made: the same map, and no tile set or palette written.
    const tooltest::Result r =
        Run({"map", "import", "level.tmx", "onto/L.MAP", "--tiles", "made/L.XAS", "--palette", "made/L.COL"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Equal bytes need the same tile numbers and the same stored names, which is why both sets of
    // files are called L.
    EXPECT_EQ(Read("onto/L.MAP"), Read("made/L.MAP"));
    EXPECT_FALSE(fs::exists(P("onto/L.XAS")));
    EXPECT_NE(r.out.find("3 tiles of L.XAS, 0 objects"), std::string::npos) << r.out;

    // A picture the set does not have is refused with its cells; nothing is written.
    WriteText("other.tmx", Map(3, 1, Layer("Ground", 3, 1, "1,3,3")));
    // Red is in the set, from the last cell of the first level. Blue is not, so cells 1,0 and 2,0
    // have to be named together in one message.
    const tooltest::Result bad =
        Run({"map", "import", "other.tmx", "bad/L.MAP", "--tiles", "made/L.XAS", "--palette", "made/L.COL"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("made/L.XAS: no tile of it is the picture of cells 1,0 2,0"), std::string::npos) << bad.err;
    // Not even the output directory may be there after the refusal.
    EXPECT_FALSE(fs::exists(P("bad")));
    // A tile set without its palette is refused, since its pixels are just indexes.
    EXPECT_NE(Run({"map", "import", "level.tmx", "x/L.MAP", "--tiles", "made/L.XAS"}).err.find("go together"),
              std::string::npos);
}

}  // namespace

namespace {

// Adds nothing to the fixture; the name puts the terrain test in a group of its own.
class TiledTerrain : public TiledLevel {};

// The Wang sets of a Tiled tile set become the terrain file of the new tile set, with the
// Kado tile each Tiled tile became; a Wang tile the level does not use is told.
TEST_F(TiledTerrain, WangSetsComeAlongAsTheTileSetsTerrainFile) {
    const std::string tileset =
        " <tileset firstgid=\"1\" name=\"colours\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"4\" columns=\"4\">\n"
        "  <image source=\"tiles.png\" width=\"64\" height=\"16\"/>\n"
        "  <wangsets>\n"
        "   <wangset name=\"Ground\" type=\"corner\" tile=\"0\">\n"
        "    <wangcolor name=\"Red\" color=\"#ff0000\" tile=\"0\" probability=\"1\"/>\n"
        "    <wangcolor name=\"Green\" color=\"#00ff00\" tile=\"1\" probability=\"1\"/>\n"
        "    <wangtile tileid=\"0\" wangid=\"0,1,0,1,0,1,0,1\"/>\n"
        "    <wangtile tileid=\"1\" wangid=\"0,2,0,2,0,2,0,2\"/>\n"
        "    <wangtile tileid=\"2\" wangid=\"0,1,0,2,0,1,0,2\"/>\n"
        "   </wangset>\n"
        "  </wangsets>\n"
        " </tileset>\n";
    // Green, red, green: the level meets the tiles in the opposite order to the tile set, and
    // leaves out blue, the tile with mixed corners.
    std::string level = Map(3, 1, Layer("Ground", 3, 1, "2,1,2"));
    level = Edited(level, " <tileset firstgid=\"1\" source=\"set.tsx\"/>\n", tileset);
    WriteText("level.tmx", level);
    const tooltest::Result r = Run({"map", "import", "level.tmx", "LEVEL.MAP"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 terrain set (LEVEL.terrain), 1 warning"), std::string::npos) << r.out;
    // The blue tile is not in the level: pointed at the <wangsets> of the map's tile set.
    EXPECT_NE(r.err.find("level.tmx:5: tile 2 of Wang set \"Ground\" is not in the Kado tile set"), std::string::npos)
        << r.err;
    const fmt::MapData m = ReadMapFile("LEVEL.MAP");
    fmt::TerrainFile t;
    std::string err;
    const fmt::Bytes text = Read("LEVEL.terrain");
    ASSERT_TRUE(fmt::TerrainRead(std::string(text.begin(), text.end()), t, err)) << err;
    ASSERT_EQ(t.sets.size(), 1u);
    // Three Wang tiles were given and the blue one has no Kado tile to stand for it, so two are
    // left.
    ASSERT_EQ(t.sets[0].tiles.size(), 2u);
    const int red = m.Tile(1, 0), green = m.Tile(0, 0);
    EXPECT_NE(red, green);
    // The entries keep the order of the Wang tiles, red before green, whatever numbers the tiles
    // got. Those numbers are read from the map, cells 1,0 and 0,0, and not assumed.
    EXPECT_EQ(t.sets[0].tiles[0].tile, red);
    EXPECT_EQ(t.sets[0].tiles[1].tile, green);
    // The same file with --tiles onto an existing set: told, not written.
    const tooltest::Result own = Run({"map", "import", "level.tmx", "x/L.MAP", "--tiles", "LEVEL.XAS", "--palette", "LEVEL.COL"});
    ASSERT_EQ(own.status, 0) << own.err;
    EXPECT_NE(own.err.find("the terrains of tile set colours left out"), std::string::npos) << own.err;
    EXPECT_FALSE(fs::exists(P("x/L.terrain")));
}

}  // namespace
