// trvtool map export / map import: Tiled maps of map files and their objects.
#include <unistd.h>

#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "formats/png.h"
#include "formats/tmj.h"
#include "formats/tmx.h"
#include "tiled_fixture.h"
#include "tool_run.h"

using fmt::Bytes;
using tooltest::Result;
using tooltest::ToolTest;
using namespace tiledtest;

namespace {

// The line of `text` that the first `what` is on, as messages name it ("line N: ").
std::string LineOf(const std::string& text, const std::string& what) {
    const size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return "line " + std::to_string(1 + std::count(text.begin(), text.begin() + long(std::min(at, text.size())), '\n')) + ": ";
}

// `text` with the first `from` replaced.
std::string Edited(std::string text, const std::string& from, const std::string& to) {
    // The text is taken by value, so the caller's copy stays whole for the next edit. A missing
    // `from` fails the test; otherwise a case would go on with an unedited document and its result
    // would mean nothing.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Fixture of the tests below. RoundTrip goes through the command line and compares files on disk,
// while Imported calls the reader directly to look at the values it produces.
class Tiled : public ProjectTest {
protected:
    // Export then import; the map and .dat must come back byte for byte.
    void RoundTrip(const std::string& what, const std::string& map, const std::string& dat,
                   const std::string& ext = ".tmx") {
        // Both directories are emptied first, so a file left by an earlier call cannot pass for
        // output of this one. That matters most for the check that no .dat was written.
        std::filesystem::remove_all(P("back"));
        std::filesystem::remove_all(P("tiled"));
        // The extension chooses between the XML and the JSON form. The assertions here leave only
        // this helper when they fail; the calling test carries on with its next line.
        Result r = Run({"map", "export", map, "tiled/out" + ext});
        ASSERT_EQ(r.status, 0) << what << ": " << r.err;
        r = Run({"map", "import", "tiled/out" + ext, "back/OUT.MAP"});
        ASSERT_EQ(r.status, 0) << what << ": " << r.err;
        EXPECT_EQ(Read("back/OUT.MAP"), Read(map)) << what;
        // An empty name says the map had no .dat, and then the import must not make one, not even
        // one without objects.
        if (dat.empty())
            EXPECT_FALSE(std::filesystem::exists(P("back/OUT.dat"))) << what;
        else
            EXPECT_EQ(Read("back/OUT.dat"), Read(dat)) << what;
    }

    // A failed read is recorded as a failure, but the structure is still returned as far as it was
    // filled, so the caller's own checks may then fail as well.
    fmt::TmxImport Imported(const std::string& tmx) {
        fmt::TmxImport im;
        std::string err;
        EXPECT_TRUE(fmt::TmxRead(Text(tmx), im, err)) << err;
        return im;
    }
};

// Each case changes a fresh copy of the fixture through a captureless lambda, which converts to
// the plain function pointer kept in the table. Both Tiled forms must then give back the same
// bytes.
TEST_F(Tiled, FixtureProjectsComeBackByteForByte) {
    struct Case {
        const char* what;
        int ts;
        bool dat;
        void (*edit)(fmt::MapData&, fmt::DatFile&);
    } cases[] = {
        {"16-pixel project", 16, true, [](fmt::MapData&, fmt::DatFile&) {}},
        {"32-pixel project", 32, true, [](fmt::MapData&, fmt::DatFile&) {}},
        {"no .dat beside the map", 16, false, [](fmt::MapData&, fmt::DatFile&) {}},
        {"a .dat with types but no objects", 16, true, [](fmt::MapData&, fmt::DatFile& d) { d.objects.clear(); }},
        {"texts a map file keeps but XML cannot", 16, true,
         [](fmt::MapData& m, fmt::DatFile& d) {
             // The length 11 takes in the ten characters and the literal's closing NUL. The resize
             // then fills the title up to its 30 bytes with NULs, which differ from the spaces an
             // import pads with and so have to survive the trip.
             m.settings.title = std::string("caf\x82 \x01<&>\"", 11);
             m.settings.title.resize(30, '\0');
             m.library = "GAME.DFP";
             m.tiles.name = "TILES.XAS";
             m.palette.name = "PAL\xE9.COL";
             // The explicit length is needed because construction from a plain C string would stop
             // at the first NUL and lose the bytes after it. Names take 12 bytes each in the .dat.
             d.names[1] = std::string("GEM\0junk\0\0\0\0\0", 12);  // bytes after the end of the name
             d.names.push_back(std::string(12, '\0'));           // an empty name
             // Type numbers count from one. The fixture has two names, so 3 is the empty name just
             // added, and below 4 is the repeated name and 5 is "player_start", which fills its 12
             // bytes with no NUL at the end.
             d.objects.push_back({0, 0, 3});
             d.objects.push_back({1, 1, 0});   // a type number with no name
             d.names.push_back(d.names[0]);     // the same name twice: the number decides
             d.objects.push_back({2, 2, 4});
             d.names.push_back(std::string("player_start", 12));  // not the player start
             d.objects.push_back({3, 3, 5});
         }},
        {"no resources, no lights, the player at the far corner", 16, true,
         [](fmt::MapData& m, fmt::DatFile&) {
             m.library.clear();
             m.tiles = {};
             m.parallax = {};
             m.palette = {};
             m.lights.clear();
             // The map's width and height are the numbers of the last column and row, one less
             // than the stored count. This is therefore the last cell of the map and not one past
             // it.
             m.playerX = m.width;
             m.playerY = m.height;
         }},
    };
    for (const Case& c : cases) {
        // Map and objects are made anew in each round, so the edits of one case do not pile up in
        // the next.
        fmt::MapData m = Map(20);
        fmt::DatFile d = Dat();
        c.edit(m, d);
        WriteProject(c.ts, m, d);
        // WriteProject has just written a .dat, so the case without one has to delete it after
        // that call and before the export.
        if (!c.dat) std::filesystem::remove(P("LEVEL1.dat"));
        // The JSON form goes first because RoundTrip empties the "tiled" directory. The XML run
        // has to be the last one, to leave the out.tmx that Imported reads below.
        RoundTrip(c.what, "LEVEL1.MAP", c.dat ? "LEVEL1.dat" : "", ".tmj");
        RoundTrip(c.what, "LEVEL1.MAP", c.dat ? "LEVEL1.dat" : "");
        EXPECT_EQ(Imported("tiled/out.tmx").tileSize, c.ts) << c.what;
    }
}

TEST_F(Tiled, DemoMapsComeBackByteForByte) {
    int found = 0;
    for (const char* build : {"kado16", "kado32"}) {
        const std::string dir = std::string(TRV_BUILD_DIR) + "/demo/" + build;
        // Either demo may be built without the other; one that is absent is passed over, and the
        // test skips itself at the end if neither was there.
        if (!std::filesystem::exists(dir + "/GAME.map")) continue;
        ++found;
        std::filesystem::remove_all(dir + "-copy");
        std::filesystem::create_directories(P(build));
        // The demo files are copied into the test's own directory and the tool works on the
        // copies. A file the demo does not have is left out without failing here.
        for (const char* f : {"GAME.map", "GAME.dat", "KADO.DFP", "TILES.XAS", "PALETTE.COL", "OBJECTS.TXT"})
            if (std::filesystem::exists(dir + "/" + f))
                std::filesystem::copy_file(dir + "/" + f, P(std::string(build) + "/" + f));
        // As above, the XML run comes second: the tile set picture and the .tsx read below are
        // those of the last export.
        RoundTrip(build, std::string(build) + "/GAME.map", std::string(build) + "/GAME.dat", ".tmj");
        RoundTrip(build, std::string(build) + "/GAME.map", std::string(build) + "/GAME.dat");
        // The demo's tile set was found: its pictures, not numbers.
        fmt::IndexedImage img;
        std::string err;
        ASSERT_TRUE(fmt::ReadPng(P("tiled/out-tiles.png"), img, err)) << err;
        EXPECT_NE(Text("tiled/out-tiles.tsx").find("<animation>"), std::string::npos) << build;
    }
    // With nothing found, the loop has checked nothing. Skipping makes that visible in the test
    // report, where a pass would hide it.
    if (!found) GTEST_SKIP() << "no demo maps under " << TRV_BUILD_DIR << "/demo (build the demo16/demo32 targets)";
}

// What Tiled itself relies on, checked against the TMX and TSX structure it documents.
TEST_F(Tiled, ExportIsAWellFormedTiledMap) {
    WriteProject(16, Map(20), Dat());
    ASSERT_EQ(Run({"map", "export", "LEVEL1.MAP", "out.tmx"}).status, 0);
    fmt::XmlNode root;
    std::string err;
    ASSERT_TRUE(fmt::XmlParse(Text("out.tmx"), root, err)) << err;
    EXPECT_EQ(root.name, "map");
    EXPECT_EQ(*root.Attr("orientation"), "orthogonal");
    EXPECT_EQ(*root.Attr("width"), "8");  // every stored column
    EXPECT_EQ(*root.Attr("height"), "6");
    EXPECT_EQ(*root.Attr("tilewidth"), "16");
    EXPECT_EQ(*root.Attr("infinite"), "0");
    // These collect over the whole walk below: the order of the top-level elements, the object ids
    // seen so far and the highest of them.
    std::vector<std::string> order;
    std::set<std::string> ids;
    long long maxId = 0;
    for (const fmt::XmlNode& c : root.children) {
        // Elements with a name are noted as "layer:tiles" and the like. A reference to an external
        // tile set carries no name attribute, so it shows up as plain "tileset".
        order.push_back(c.name + (c.Attr("name") ? ":" + *c.Attr("name") : ""));
        if (c.name == "tileset") {
            // The source is relative to the map file. The map was exported to the top of the test
            // directory, so resolving it with P reaches the same place.
            ASSERT_TRUE(std::filesystem::exists(P(*c.Attr("source")))) << *c.Attr("source");
        }
        if (c.name == "layer") {
            ASSERT_EQ(c.children.size(), 1u);
            EXPECT_EQ(*c.children[0].Attr("encoding"), "csv");
            // Tiled's CSV: one row a line.
            const std::string& t = c.children[0].text;
            // One line end follows the opening tag and one follows each of the 6 rows, which makes
            // 7.
            EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 7);
            // Each of the 48 cells but the last has a comma after it, also at the end of a row,
            // which makes 47.
            EXPECT_EQ(std::count(t.begin(), t.end(), ','), 8 * 6 - 1);
        }
        for (const fmt::XmlNode& o : c.children)
            if (o.name == "object") {
                // The set lives outside the loop over the groups, so an id used once among the
                // objects and again among the lights is caught too.
                EXPECT_TRUE(ids.insert(*o.Attr("id")).second) << "object ids are unique";
                maxId = std::max(maxId, std::stoll(*o.Attr("id")));
            }
    }
    // The list fixes the order as well as the presence of the elements: tile sets stand before the
    // layers whose cells refer to them by gid.
    EXPECT_EQ(order, (std::vector<std::string>{"properties", "tileset", "tileset", "tileset", "layer:tiles",
                                               "layer:blocktypes", "objectgroup:objects", "objectgroup:lights"}));
    // Tiled gives this number to the next object it creates, so it has to lie above the ids
    // already taken.
    EXPECT_GT(std::stoll(*root.Attr("nextobjectid")), maxId);

    // The tile set: 256 tiles in 16 columns, a picture of that size in the map's palette
    // with colour 0 transparent, and the animation chain.
    fmt::XmlNode tsx;
    ASSERT_TRUE(fmt::XmlParse(Text("out-tiles.tsx"), tsx, err)) << err;
    EXPECT_EQ(*tsx.Attr("tilecount"), "256");
    EXPECT_EQ(*tsx.Attr("columns"), "16");
    // Both point into the children of tsx, which must therefore stay unchanged while they are
    // used. For the animation the first tile element is kept and later ones are passed over.
    const fmt::XmlNode* image = nullptr;
    const fmt::XmlNode* anim = nullptr;
    for (const fmt::XmlNode& c : tsx.children) {
        if (c.name == "image") image = &c;
        if (c.name == "tile" && !anim) anim = &c;
    }
    // Both pointers are checked before they are followed. A missing element ends the test here
    // with a message instead of a crash.
    ASSERT_TRUE(image && anim);
    EXPECT_EQ(*anim->Attr("id"), "3");
    ASSERT_EQ(anim->children.size(), 1u);
    ASSERT_EQ(anim->children[0].children.size(), 3u);  // 3 -> 4 -> 5
    EXPECT_EQ(*anim->children[0].children[1].Attr("tileid"), "4");
    EXPECT_EQ(*anim->children[0].children[1].Attr("duration"), "100");  // 7 frames of 1/70 s
    fmt::IndexedImage img;
    ASSERT_TRUE(fmt::ReadPng(P(*image->Attr("source")), img, err)) << err;
    EXPECT_EQ(img.width, 256);
    EXPECT_EQ(img.height, 256);
    const fmt::Xas tiles = Tiles(16, 20);
    // Tile 7 is in the top row of the sheet, so its pixel (5, 9) is at x = 7 * 16 + 5 = 117, y =
    // 9. In the tile's own picture that is index 9 * 16 + 5 = 149.
    EXPECT_EQ(img.At(16 * 7 + 5, 9), tiles.frames[7].pixels[9 * 16 + 5]);  // tile 7, pixel (5, 9)
    // 35 is 2 * 16 + 3, which puts the tile in column 3 of row 2. The pixel read is (50, 34) of
    // the sheet.
    EXPECT_EQ(img.At(16 * 3 + 2, 16 * 2 + 2), 0);                           // tile 35: no picture
    // Palette levels are 6-bit in the game's files and 8-bit in the picture. Colour 200 has the
    // levels 8, 50 and 55 before they are scaled.
    EXPECT_EQ(img.palette[200], (fmt::Rgb{fmt::Level6To8(200 % 64), fmt::Level6To8(50 % 64), fmt::Level6To8(63 - 200 % 64)}));
    // The transparency is looked up in the raw bytes of the file, since the decoded image is
    // checked here by its indices and palette and neither tells how opaque a colour is.
    const Bytes png = Read(*image->Attr("source"));
    const std::string s(png.begin(), png.end());
    const size_t plte = s.find("PLTE"), trns = s.find("tRNS");
    ASSERT_NE(trns, std::string::npos);
    // The PNG format requires the transparency chunk to come after the palette it refers to.
    EXPECT_GT(trns, plte);
    // The four letters of the chunk type are followed directly by its data, one alpha byte for
    // each palette entry starting with entry 0. Zero is fully transparent.
    EXPECT_EQ(png[trns + 4], 0) << "index 0 is transparent";
}

TEST_F(Tiled, LayersAndObjectsSayWhatTheMapHolds) {
    const fmt::MapData m = Map(20);
    WriteProject(16, m, Dat());
    ASSERT_EQ(Run({"map", "export", "LEVEL1.MAP", "out.tmx"}).status, 0);
    const std::string tmx = Text("out.tmx");
    // Cell (1, 0): tile 1 as gid 2; its block type 1 as gid 258; block type 0 is an empty cell.
    EXPECT_NE(tmx.find("<data encoding=\"csv\">\n1,2,3,"), std::string::npos);
    // Block types start at gid 257, so these cells hold the types 1, 5, 12, 200 and 255. Type 255
    // becomes 512, the last gid before the objects' tile set.
    EXPECT_NE(tmx.find("<data encoding=\"csv\">\n0,258,262,269,457,512,0,"), std::string::npos);
    // The map keeps the player's start in cells and Tiled places objects in pixels: cell (2, 3) of
    // 16-pixel tiles is (32, 48).
    EXPECT_NE(tmx.find("type=\"player_start\" x=\"32\" y=\"48\" width=\"16\" height=\"16\""), std::string::npos);
    // Objects by type name, showing their pictures: tile objects, placed by the bottom-left corner.
    EXPECT_NE(tmx.find("name=\"COIN.XAS\" type=\"COIN.XAS\" gid=\"513\" x=\"16\" y=\"32\" width=\"10\" height=\"12\"/>"),
              std::string::npos);
    // With the bottom edge at 48 and a height of 8, the top edge is at 40. The negative x shows
    // that an object left of the map is kept where it is.
    EXPECT_NE(tmx.find("type=\"GEM.XAS\" gid=\"514\" x=\"-5\" y=\"48\" width=\"8\" height=\"8\"/>"), std::string::npos);
    // The first gid is 1 + 256 + 256 = 513: both tile sets before it take 256 gids whether or not
    // all of their tiles have a picture.
    EXPECT_NE(tmx.find("<tileset firstgid=\"513\" source=\"out-objects.tsx\"/>"), std::string::npos);
    const std::string tsx = Text("out-objects.tsx");
    // Tile ids in the set count from zero while the picture files count from one, so the second
    // object type is tile 1 with out-object2.png.
    EXPECT_NE(tsx.find("<tile id=\"1\">\n  <image width=\"8\" height=\"8\" source=\"out-object2.png\"/>"),
              std::string::npos)
        << tsx;
    fmt::IndexedImage coin;
    std::string err;
    ASSERT_TRUE(fmt::ReadPng(P("out-object1.png"), coin, err)) << err;
    EXPECT_EQ(coin.width, 10);
    // This is the bottom right pixel of the 10 x 12 picture, so a picture written with a wrong row
    // length or cut short would not pass.
    EXPECT_EQ(coin.At(9, 11), 3);
    EXPECT_EQ(coin.palette[3], (fmt::Rgb{fmt::Level6To8(3), 0, fmt::Level6To8(60)}));
    // The reversed light keeps its corners.
    EXPECT_NE(tmx.find("x=\"40\" y=\"20\" width=\"50\" height=\"50\""), std::string::npos);
    // The rectangle itself is written from its left edge with a positive width. That the two x
    // corners are stored the other way round is carried by this property alone.
    EXPECT_NE(tmx.find("<property name=\"x_reversed\" type=\"bool\" value=\"true\"/>"), std::string::npos);
    EXPECT_NE(tmx.find("<property name=\"moves_with_map\" type=\"bool\" value=\"false\"/>"), std::string::npos);
    EXPECT_NE(tmx.find("<property name=\"title\" value=\"LEVEL ONE\"/>"), std::string::npos);
    EXPECT_NE(tmx.find("<property name=\"copper_height\" type=\"int\" value=\"7\"/>"), std::string::npos);
}

// A map drawn in Tiled with the exported tile sets: only what it sets, the rest defaults.
TEST_F(Tiled, MapsMadeInTiledImport) {
    // The reader gets this text and nothing else, so it has to recognise the tile sets from the
    // references in the map. The map leaves out the block types layer and most properties, and its
    // ids and attributes are not those of an export.
    WriteText("new.tmx", R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.10" tiledversion="1.10.2" class="" orientation="orthogonal" renderorder="right-down" width="3" height="2" tilewidth="32" tileheight="32" infinite="0" nextlayerid="4" nextobjectid="6">
 <editorsettings><export target="x.json"/></editorsettings>
 <properties><property name="title" value="NEW"/></properties>
 <tileset firstgid="1" source="../game-tiles.tsx"/>
 <tileset firstgid="257" source="../game-blocktypes.tsx"/>
 <tileset firstgid="513" source="../game-objects.tsx"/>
 <layer id="1" name="tiles" width="3" height="2"><data encoding="csv">
0,2,3,
256,1,0
</data></layer>
 <objectgroup id="2" name="objects">
  <object id="1" class="player_start" x="70" y="33.6"><point/></object>
  <object id="2" type="KEY.XAS" x="10.4" y="-2.5"/>
  <object id="3" type="DOOR.XAS" x="1" y="2" width="32" height="32"/>
  <object id="4" type="key.xas" x="3" y="4"/>
  <object id="6" gid="514" x="0" y="40" width="8" height="8"/>
 </objectgroup>
 <objectgroup id="3" name="lights">
  <object id="5" x="0" y="0" width="64" height="32"><properties><property name="brightness" type="int" value="20"/></properties></object>
 </objectgroup>
</map>
)");
    fmt::TmxImport im = Imported("new.tmx");
    EXPECT_EQ(im.tileSize, 32);
    // Three columns and two rows give 2 and 1, the numbers of the last column and row; the cells
    // below are still 3 * 2 = 6.
    EXPECT_EQ(im.map.width, 2);
    EXPECT_EQ(im.map.height, 1);
    // A tile is its gid less one: 2, 3 and 256 become 1, 2 and 255. An empty cell, gid 0, and gid
    // 1 both become tile 0, so the difference between them is not kept.
    EXPECT_EQ(im.map.tile, (std::vector<uint8_t>{0, 1, 2, 255, 0, 0}));
    // Without a block types layer all six cells get type 0.
    EXPECT_EQ(im.map.block, std::vector<uint8_t>(6, 0));
    // The point (70, 33.6) lies in cell (2, 1) of 32-pixel tiles: the second column ends at 64 and
    // the first row at 32.
    EXPECT_EQ(im.map.playerX, 2);
    EXPECT_EQ(im.map.playerY, 1);
    // A title shorter than the 30 characters of the map file is filled up with spaces: 3 letters
    // and 27 spaces.
    EXPECT_EQ(im.map.settings.title, "NEW" + std::string(27, ' '));
    ASSERT_EQ(im.dat.names.size(), 2u);  // types in the order they first appear
    // The group has five objects, but the player's start goes into the map's own fields and not
    // into the .dat, which leaves four.
    ASSERT_EQ(im.dat.objects.size(), 4u);
    EXPECT_EQ(im.dat.objects[0].x, 10);
    EXPECT_EQ(im.dat.objects[0].y, -2);  // -2.5 rounds to the nearest pixel, upwards
    EXPECT_EQ(im.dat.objects[2].type, 1);  // the same type, named in another case
    EXPECT_EQ(im.dat.objects[1].type, 2);
    // The gid 514 less the set's first gid 513 is picture 1 counted from zero, hence type 2. Tile
    // objects are placed by their bottom edge, so the y below is 40 less the height 8.
    EXPECT_EQ(im.dat.objects[3].type, 2);  // a picture of the objects tile set, placed in Tiled
    EXPECT_EQ(im.dat.objects[3].y, 32);    // its top edge
    ASSERT_EQ(im.map.lights.size(), 1u);
    // The far corner is the left edge plus the width, 0 + 64, and not the last pixel inside.
    EXPECT_EQ(im.map.lights[0].x2, 64);
    EXPECT_EQ(im.map.lights[0].bright, 20);
    // The light object sets its brightness and nothing else, so this value is the default.
    EXPECT_TRUE(im.map.lights[0].subMap);
    EXPECT_TRUE(im.hasDat);
    // And through the tool: a map the engine's reader takes, and the .dat beside it.
    ASSERT_EQ(Run({"map", "import", "new.tmx", "NEW.MAP"}).status, 0);
    fmt::MapData back;
    std::string err;
    ASSERT_TRUE(fmt::ReadMap(Read("NEW.MAP"), back, err)) << err;
    EXPECT_EQ(back.tile, im.map.tile);
    // One byte for the number of names, 2 names of 12 bytes, one byte for the number of objects
    // and 4 objects of 5 bytes: 46 bytes.
    EXPECT_EQ(Read("NEW.dat").size(), 1u + 2 * 12 + 1 + 4 * 5);
}

// Bad input: a message with the line, exit status 1, and no map written.
TEST_F(Tiled, BadTiledMapsAreRefusedWithAMessage) {
    WriteProject(16, Map(20), Dat());
    ASSERT_EQ(Run({"map", "export", "LEVEL1.MAP", "good.tmx"}).status, 0);
    const std::string good = Text("good.tmx");
    // Each edit starts from the unchanged export, so a case holds its own fault and none of the
    // others'.
    auto edit = [&](const std::string& from, const std::string& to) { return Edited(good, from, to); };
    std::string noTiles = good;
    // Cuts from the start of the first layer to the end of its closing tag; 8 is the length of
    // "</layer>". The rest stays well formed, so the map rules refuse it and not the XML parser.
    noTiles.erase(noTiles.find("<layer id=\"1\""), noTiles.find("</layer>") + 8 - noTiles.find("<layer id=\"1\""));
    std::string deep;
    // These elements are nested too deeply and never closed as well. The case expects the message
    // about the depth.
    for (int i = 0; i < 100; ++i) deep += "<map>";
    // The edits keep the XML well formed where a map rule is meant to answer. The polygon case,
    // for example, closes the properties, adds the polygon and opens them again, as otherwise the
    // parser would complain first.
    struct Case {
        // `message` is a part of the expected text. Some of the numbers: taking three cells away
        // leaves 48 - 3 = 45. 2147483649 is 2^31 + 1, gid 1 with Tiled's flip bit set, and
        // 2147484161 is the same for gid 513. Gid 300 belongs to the block types, which start at
        // 257, and 600 lies past their last gid, 512.
        std::string what, text, message;
    } cases[] = {
        {"empty file", "", "no element"},
        {"not XML", "TORVANEv1", "text before the first element"},
        {"cut short", good.substr(0, good.size() / 2), "is not closed"},
        // pugixml's words for its syntax errors, our line form and the closing tag it stopped at.
        {"mismatched tag", edit("</layer>", "</objectgroup>"),
         LineOf(good, "</layer>") + "start-end tags mismatch (</objectgroup> closes an element of another name)"},
        {"unknown entity", edit("LEVEL ONE", "&nbsp;"), "unknown entity"},
        // Tiled's own DOCTYPE line is read; one that declares anything is not.
        {"document type", "<!DOCTYPE map [<!ENTITY e \"x\">]>" + good.substr(good.find("<map")), "document types"},
        {"deep nesting", deep, "nested too deeply"},
        {"another document", "<tileset/>", "not a Tiled map"},
        {"isometric", edit("orthogonal", "isometric"), "only orthogonal"},
        {"infinite", edit("infinite=\"0\"", "infinite=\"1\""), "infinite maps"},
        {"rotated object", edit("type=\"player_start\"", "type=\"player_start\" rotation=\"90\""), "rotated objects"},
        {"odd tile size", edit("tilewidth=\"16\" tileheight=\"16\"", "tilewidth=\"24\" tileheight=\"24\""), "16 x 16 or 32 x 32"},
        {"compressed data that is not", edit("encoding=\"csv\"", "encoding=\"base64\" compression=\"zlib\""), "not base64"},
        {"too few cells", edit("<data encoding=\"csv\">\n1,2,3,", "<data encoding=\"csv\">\n"), "has 45 cells, the map 48"},
        {"flipped tile", edit("<data encoding=\"csv\">\n1,2,", "<data encoding=\"csv\">\n2147483649,2,"), "flipped or rotated"},
        {"gid of the block types in the tiles", edit("<data encoding=\"csv\">\n1,2,", "<data encoding=\"csv\">\n300,2,"),
         "gid 300 at cell 0,0 is not in the tiles tile set"},
        {"gid past the block types", edit("0,258,262", "0,600,262"), "gid 600 at cell 1,0 is not in the blocktypes"},
        {"garbage in CSV", edit("1,2,3,", "1,x,3,"), "bad number"},
        {"unknown layer", edit("name=\"blocktypes\"", "name=\"decor\""), "unknown tile layer \"decor\""},
        {"image layer", edit("</map>", "<imagelayer id=\"9\" name=\"sky\"/></map>"), "unexpected <imagelayer>"},
        {"unknown property", edit("name=\"copper_top\"", "name=\"copper_tops\""), "unknown property copper_tops"},
        {"int out of range", edit("name=\"copper_top\" type=\"int\" value=\"25\"", "name=\"copper_top\" type=\"int\" value=\"256\""),
         "copper_top of the map must be a whole number from 0 to 255"},
        {"bool not true or false", edit("name=\"use_copper\" type=\"bool\" value=\"true\"", "name=\"use_copper\" type=\"bool\" value=\"yes\""),
         "must be true or false"},
        {"title too long", edit("value=\"LEVEL ONE\"", "value=\"" + std::string(31, 'A') + "\""), "longer than 30"},
        {"non-ASCII title", edit("value=\"LEVEL ONE\"", "value=\"LEVEL \xC3\xA9\""), "characters a map file cannot keep"},
        {"bad hex", edit("name=\"title\" value=\"LEVEL ONE\"", "name=\"title.hex\" value=\"4g\""), "not hexadecimal"},
        {"light without brightness", edit("<property name=\"brightness\" type=\"int\" value=\"10\"/>", ""),
         "has no brightness"},
        {"light as a polygon", edit("<property name=\"light_type\" type=\"int\" value=\"2\"/>",
                                    "<property name=\"light_type\" type=\"int\" value=\"2\"/></properties><polygon points=\"0,0 1,1\"/><properties>"),
         "rectangles, not <polygon>"},
        {"object far out", edit("x=\"16\" y=\"32\"", "x=\"40000\" y=\"32\""), "beyond map pixel"},
        {"two player starts", edit("</objectgroup>\n <objectgroup id=\"4\"",
                                   "<object id=\"99\" type=\"player_start\" x=\"0\" y=\"0\"/></objectgroup>\n <objectgroup id=\"4\""),
         "a second player start"},
        {"object without a type", edit("name=\"COIN.XAS\" type=\"COIN.XAS\" gid=\"513\"", ""), "neither a type nor"},
        {"tile object of the tiles", edit(" gid=\"513\"", " gid=\"3\""), "only the objects tile set's pictures"},
        {"flipped tile object", edit(" gid=\"513\"", " gid=\"2147484161\""), "flipped tiles cannot be kept"},
        {"no tile layer", noTiles, "no tile layer named tiles"},
    };
    for (const Case& c : cases) {
        WriteText("bad.tmx", c.text);
        // If an earlier case did write a map, it must not count against this one as well.
        std::filesystem::remove(P("BAD.MAP"));
        Result r = Run({"map", "import", "bad.tmx", "BAD.MAP"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        // Nine characters stand before the file name, as many as in "trvtool: ". Checking the
        // position makes sure the name opens the message and is not just mentioned somewhere in
        // it.
        EXPECT_EQ(r.err.find("bad.tmx: "), 9u) << c.what << ": the message names the file: " << r.err;
        EXPECT_FALSE(std::filesystem::exists(P("BAD.MAP"))) << c.what;
    }
}

// The JSON form: its own syntax errors, and the TMX rules through it.
TEST_F(Tiled, BadJsonMapsAreRefusedWithAMessage) {
    WriteProject(16, Map(20), Dat());
    ASSERT_EQ(Run({"map", "export", "LEVEL1.MAP", "good.tmj"}).status, 0);
    const std::string good = Text("good.tmj");
    // The pieces to replace are spelled exactly as the exporter lays them out, spacing and key
    // order included. If that layout changes, Edited fails on the piece it cannot find.
    auto edit = [&](const std::string& from, const std::string& to) { return Edited(good, from, to); };
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "[";
    // Most of these are good JSON that breaks a rule of the map. The duplicate key replaces
    // another member with a second "height", and the base64 case adds the encoding but leaves the
    // data a list, which is what gets refused.
    struct Case {
        std::string what, text, message;
    } cases[] = {
        {"cut short", good.substr(0, good.size() / 2), "line"},
        // nlohmann-json's words for its syntax errors, with its line in our form.
        {"trailing comma", edit("\"compressionlevel\":-1,", "\"compressionlevel\":-1,,"),
         LineOf(good, "\"compressionlevel\"") + "syntax error while parsing object key - unexpected ','; expected string literal"},
        {"key given twice", edit("\"compressionlevel\":-1,", "\"height\":1,"), "\"height\" given twice"},
        {"bad escape", edit("\"LEVEL ONE\"", "\"LEVEL\\q\""),
         LineOf(good, "\"LEVEL ONE\"") + "syntax error while parsing value - invalid string: forbidden character after backslash"},
        {"lone surrogate", edit("\"LEVEL ONE\"", "\"\\ud800\""), "surrogate"},
        {"deep nesting", "{\"a\":" + deep, "nested too deeply"},
        {"after the end", good + "{}", "content after the end"},
        {"another document", "{\"type\":\"tileset\"}", "not a Tiled map"},
        {"a list", "[1,2]", "not a JSON object"},
        {"base64 data", edit("\"height\":6,\n      \"id\":1", "\"encoding\":\"base64\",\"height\":6,\n      \"id\":1"), "in base64 must be a string"},
        {"group layer", edit("\"type\":\"tilelayer\"", "\"type\":\"group\""), "unexpected \"group\" in the map"},
        {"rotated object", edit("\"rotation\":0", "\"rotation\":90"), "rotated objects"},
        {"string where a number goes", edit("\"data\":[1,", "\"data\":[\"1\","), "list of numbers"},
        // Numbers are JSON numbers, never text that a number reader would take.
        {"a number with a plus sign", edit("\"id\":1", "\"id\":\"+1\""), "id must be a JSON number"},
        {"a number after a blank", edit("\"id\":1", "\"id\":\" 1\""), "id must be a JSON number"},
        {"a hexadecimal number", edit("\"x\":0", "\"x\":\"0x1p4\""), "x must be a JSON number"},
        {"a fraction in the layer data", edit("\"data\":[1,", "\"data\":[1.5,"), "bad character in the layer data"},
        {"unknown property", edit("\"name\":\"copper_top\"", "\"name\":\"copper_tops\""), "unknown property copper_tops"},
    };
    for (const Case& c : cases) {
        WriteText("bad.tmj", c.text);
        // The input's extension is what differs from the XML test; the command is the same, and so
        // are the map rules behind several of the messages.
        Result r = Run({"map", "import", "bad.tmj", "BAD.MAP"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(P("BAD.MAP"))) << c.what;
    }
}

TEST_F(Tiled, ExportRefusesWhatItCannotRead) {
    WriteProject(16, Map(20), Dat());
    const Bytes level = Read("LEVEL1.MAP");
    // The first 40 bytes of a good map: it begins properly and then stops, which is a different
    // refusal from a file that is not there.
    Write("CUT.MAP", Bytes(level.begin(), level.begin() + 40));
    // The map itself is good here, so the refusal has to come from the .dat beside it, which is
    // found although its extension is in capitals.
    Write("BADDAT.MAP", Read("LEVEL1.MAP"));
    // The first byte announces 3 names, 36 bytes at 12 each, and a single byte follows.
    Write("BADDAT.DAT", Bytes{3, 'A'});
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"map", "export", "NONE.MAP", "o.tmx"}, "NONE.MAP"},
        {{"map", "export", "CUT.MAP", "o.tmx"}, "ends early"},
        {{"map", "export", "BADDAT.MAP", "o.tmx"}, "object data cut short"},
        {{"map", "export", "LEVEL1.MAP", "o.png"}, "must be named *.tmx"},
        {{"map", "export", "LEVEL1.MAP", "o.tmx", "--tilesize", "24"}, "16 or 32"},
        {{"map", "import", "missing.tmx", "X.MAP"}, "missing.tmx"},
    };
    for (const Case& c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[2];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // No case here is meant to succeed, so the output must be absent after each of them,
        // including those that fail only once the map has been read.
        EXPECT_FALSE(std::filesystem::exists(P("o.tmx")));
    }
}

// Import writes as the editor saves: an existing file matching the name ignoring case is
// replaced under its own name, the map and its .dat alike.
TEST_F(Tiled, ImportReplacesFilesMatchingIgnoringCase) {
    WriteProject(16, Map(20), Dat());
    ASSERT_EQ(Run({"map", "export", "LEVEL1.MAP", "out.tmx"}).status, 0);
    // The files on disk are changed after the export. The import then has something to put right;
    // with equal contents the comparison at the end would pass even if nothing were written.
    fmt::MapData other = Map(20);
    other.playerX = 6;
    fmt::DatFile fewer = Dat();
    fewer.objects.resize(1);
    Write("LEVEL1.MAP", fmt::WriteMap(other));
    Write("LEVEL1.dat", DatBytes(fewer));
    // The name is given in small letters while the file on disk has capitals. On a file system
    // that tells them apart, writing under the given name would leave two maps.
    ASSERT_EQ(Run({"map", "import", "out.tmx", "level1.map"}).status, 0);
    // By the names in the directory: on Windows either spelling finds the file.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    EXPECT_EQ(names.count("level1.map"), 0u);
    EXPECT_EQ(names.count("level1.dat"), 0u);
    // The old contents are back under the old name: the player's start and the objects dropped
    // above are those of the export again.
    EXPECT_EQ(Read("LEVEL1.MAP"), fmt::WriteMap(Map(20)));
    EXPECT_EQ(Read("LEVEL1.dat"), DatBytes(Dat()));
}

// The map and its .dat are one unit: a .dat that cannot be replaced (here a directory)
// leaves the old map as it was, and nothing temporary beside it.
TEST_F(Tiled, ImportReplacesTheMapAndItsDatTogetherOrNeither) {
    WriteProject(16, Map(20), Dat());
    ASSERT_EQ(Run({"map", "export", "LEVEL1.MAP", "out.tmx"}).status, 0);
    // Three bytes that are no map at all, so the comparison below cannot be satisfied by anything
    // an import would write.
    const fmt::Bytes old = {'o', 'l', 'd'};
    Write("NEW.MAP", old);
    // A directory of that name cannot be replaced by a file. It makes the .dat fail while the map
    // on its own could have been written.
    std::filesystem::create_directory(P("NEW.dat"));
    Result r = Run({"map", "import", "out.tmx", "NEW.MAP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("NEW.dat: cannot be replaced: it is a directory"), std::string::npos) << r.err;
    EXPECT_EQ(Read("NEW.MAP"), old);
    // Temporary files are known by ".kado-" in their names; none may be left in the directory
    // after the refusal.
    for (const auto& e : std::filesystem::directory_iterator(P(".")))
        EXPECT_EQ(e.path().filename().string().find(".kado-"), std::string::npos) << e.path();
    // With the directory gone the same command succeeds, which shows that it was the only obstacle
    // and that the refused run left nothing in the way.
    std::filesystem::remove(P("NEW.dat"));
    ASSERT_EQ(Run({"map", "import", "out.tmx", "NEW.MAP"}).status, 0);
    EXPECT_EQ(Read("NEW.MAP"), fmt::WriteMap(Map(20)));
    EXPECT_EQ(Read("NEW.dat"), DatBytes(Dat()));
}

// An export is one commit too: a tile set picture that cannot be replaced (a directory)
// leaves the old map file, and no file of the new export is written beside it.
TEST_F(Tiled, ExportWritesAllItsFilesOrNone) {
    WriteProject(16, Map(20), Dat());
    const fmt::Bytes old = {'o', 'l', 'd'};
    Write("out.tmx", old);
    // The obstacle is one of the pictures and not the map file, so an export that wrote its files
    // one after the other would already have left some behind.
    std::filesystem::create_directory(P("out-blocktypes.png"));
    Result r = Run({"map", "export", "LEVEL1.MAP", "out.tmx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("out-blocktypes.png: cannot be replaced: it is a directory"), std::string::npos) << r.err;
    EXPECT_EQ(Read("out.tmx"), old);
    // These are files the export would have made with no obstacle of their own. That they are
    // absent shows the check came before the first write.
    for (const char* f : {"out-tiles.png", "out-tiles.tsx", "out-blocktypes.tsx"})
        EXPECT_FALSE(std::filesystem::exists(P(f))) << f;
    for (const auto& e : std::filesystem::directory_iterator(P(".")))
        EXPECT_EQ(e.path().filename().string().find(".kado-"), std::string::npos) << e.path();
    std::filesystem::remove(P("out-blocktypes.png"));
    ASSERT_EQ(Run({"map", "export", "LEVEL1.MAP", "out.tmx"}).status, 0);
    // The second run replaces the three old bytes, so the earlier refusal did not depend on the
    // old file.
    EXPECT_NE(Read("out.tmx"), old);
    EXPECT_TRUE(std::filesystem::exists(P("out-blocktypes.png")));
}

TEST_F(Tiled, MissingTileSetGivesNumberedTiles) {
    fmt::MapData m = Map(20);
    m.tiles = {false, "GONE.XAS"};
    WriteProject(16, m, Dat());
    // The project was written with 16-pixel tiles, so the 32 can come only from the option. The
    // picture's width below confirms it: 16 columns of 32 pixels are 512.
    Result r = Run({"map", "export", "LEVEL1.MAP", "out.tmx", "--tilesize", "32"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The export succeeds, yet the error output names the file that was not found, so the user
    // learns why the tiles show numbers.
    EXPECT_NE(r.err.find("GONE.XAS"), std::string::npos) << r.err;
    // Without a picture of its own the tile set gets the same numbered sheet as the block types,
    // byte for byte.
    EXPECT_EQ(Read("out-tiles.png"), Read("out-blocktypes.png"));
    fmt::IndexedImage img;
    std::string err;
    ASSERT_TRUE(fmt::ReadPng(P("out-tiles.png"), img, err)) << err;
    EXPECT_EQ(img.width, 16 * 32);
}

// Tiled's own renderer reads the export: the tiles layer shows the tile set's colours.
TEST_F(Tiled, TiledRendersTheExport) {
    SKIP_ON_WINDOWS("Tiled's command line is a program of the Linux host");
    // The shell's "command -v" fails when the program is not on the path. The test then skips, as
    // the program is not needed to build or use the tool.
    if (std::system("command -v tmxrasterizer >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmxrasterizer is not installed (Debian package tiled): Tiled's reading is not checked";
    WriteProject(16, Map(20), Dat());
    ASSERT_EQ(Run({"map", "export", "LEVEL1.MAP", "out.tmx"}).status, 0);
    // The program runs inside the test directory so that the relative names in the map resolve.
    // The offscreen platform lets Qt start without a display, and the log is shown if the command
    // fails.
    const std::string cmd = "cd " + Quote(dir.string()) +
                            " && QT_QPA_PLATFORM=offscreen tmxrasterizer --show-layer tiles out.tmx r.png >raster.log 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << Text("raster.log");
    // tmxrasterizer writes RGBA.
    png_image im{};
    // libpng's simplified reader wants the structure zeroed and its version set before the first
    // call.
    im.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&im, P("r.png").c_str())) << im.message;
    // The format has to be chosen before the buffer is sized, as the size macro works from it:
    // RGBA takes four bytes a pixel.
    im.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(im));
    // A row stride of 0 means rows packed without gaps, which the index arithmetic in `at` relies
    // on.
    ASSERT_TRUE(png_image_finish_read(&im, nullptr, px.data(), 0, nullptr)) << im.message;
    ASSERT_EQ(im.width, 8u * 16);
    ASSERT_EQ(im.height, 6u * 16);
    // Gives the first of a pixel's four bytes. In this picture, 128 pixels wide, (3, 3) starts at
    // byte (3 * 128 + 3) * 4 = 1548.
    auto at = [&](int x, int y) { return &px[(size_t(y) * im.width + x) * 4]; };
    const fmt::Xas tiles = Tiles(16, 20);
    const fmt::Palette pal = TestPalette();
    // Cell (7, 0) holds tile 7, cell (2, 1) tile 10; cell (0, 0) tile 0, transparent.
    for (auto [cx, cy, tile] : {std::tuple{7, 0, 7}, std::tuple{2, 1, 10}})
        for (auto [x, y] : {std::pair{5, 9}, std::pair{0, 0}, std::pair{15, 15}}) {
            // The expected colour comes from the fixture's own tile, looked up in the palette, and
            // not from the exported picture. A fault shared by the export and the rendering would
            // therefore still show.
            const uint8_t idx = tiles.frames[tile].pixels[y * 16 + x];
            // The cell's corner plus the position in the tile: pixel (5, 9) of cell (2, 1) is (37,
            // 25) in the picture.
            const uint8_t* p = at(cx * 16 + x, cy * 16 + y);
            EXPECT_EQ(p[0], fmt::Level6To8(pal[idx].r)) << tile << " " << x << "," << y;
            EXPECT_EQ(p[1], fmt::Level6To8(pal[idx].g));
            EXPECT_EQ(p[2], fmt::Level6To8(pal[idx].b));
            // Colour 0 is transparent, so the points checked must have other colours; they are
            // fully opaque.
            EXPECT_EQ(p[3], 255);
        }
    EXPECT_EQ(at(3, 3)[3], 0) << "tile 0 shows what is behind it";
    // The JSON form of the same map draws the same.
    ASSERT_EQ(Run({"map", "export", "LEVEL1.MAP", "out.tmj"}).status, 0);
    const std::string json = "cd " + Quote(dir.string()) +
                             " && QT_QPA_PLATFORM=offscreen tmxrasterizer --show-layer tiles out.tmj j.png >raster.log 2>&1";
    ASSERT_EQ(std::system(json.c_str()), 0) << Text("raster.log");
    // Comparing whole files is enough, as the same program encodes both pictures: equal pixels
    // give equal bytes.
    EXPECT_EQ(Read("j.png"), Read("r.png"));
}

// The XML reader takes what Tiled and hand-written files use.
TEST_F(Tiled, XmlReaderTakesTheMarkupTiledUses) {
    // `attr` is the expected value of the attribute v and `text` the text of the root element. In
    // the first case &#233; is one character, which becomes the two UTF-8 bytes C3 A9.
    struct Case {
        const char* what;
        std::string doc, attr, text;
    } cases[] = {
        {"entities and references", "<m v=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#233;\"/>", "<&>\"'AB\xC3\xA9", ""},
        {"single quotes, spaces round =", "<m v = 'a\"b' />", "a\"b", ""},
        {"line ends in attributes read as spaces, &#10; as a line end", "<m v=\"a\nb&#10;c\"/>", "a b\nc", ""},
        {"declaration, byte order mark, comments", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c --><m v=\"1\"><!--x-->t</m>\n<!-- end -->", "1", "t"},
        {"CDATA", "<m v=\"\"><![CDATA[1,2,<3>]]></m>", "", "1,2,<3>"},
    };
    for (const Case& c : cases) {
        fmt::XmlNode root;
        std::string err;
        ASSERT_TRUE(fmt::XmlParse(c.doc, root, err)) << c.what << ": " << err;
        EXPECT_EQ(root.name, "m") << c.what;
        // The attribute is checked for presence first, because the next line follows the pointer.
        ASSERT_TRUE(root.Attr("v")) << c.what;
        EXPECT_EQ(*root.Attr("v"), c.attr) << c.what;
        EXPECT_EQ(root.text, c.text) << c.what;
    }
    // Each of these breaks a different rule: a repeated attribute, a missing quote, a bare "<" in
    // a value, character 0, an instruction inside an element, a second root, text after the root,
    // no space between attributes.
    for (const char* bad : {"<m v=\"1\" v=\"2\"/>", "<m v=1/>", "<m v=\"<\"/>", "<m>&#0;</m>", "<m><?pi?></m>",
                            "<m/><n/>", "<m/>text", "<m a=\"1\"b=\"2\"/>"}) {
        fmt::XmlNode root;
        std::string err;
        EXPECT_FALSE(fmt::XmlParse(bad, root, err)) << bad;
        // A search from the end that may start no later than position 0 succeeds only if the
        // message begins with these words.
        EXPECT_EQ(err.rfind("line 1: ", 0), 0u) << bad << ": " << err;
    }
}

// Faults of the markup name the line they are on: ours in our words, the parsers' in
// theirs, the first fault of the document first.
TEST_F(Tiled, MarkupFaultsNameTheirLine) {
    std::string deep;
    // One element a line, so the line number in the message tells which element was one too many.
    for (int i = 0; i < 70; ++i) deep += "<m>\n";
    // Here `err` is the whole message and is compared for equality, unlike the fragments in the
    // tests above. The same type serves the XML and the JSON table.
    struct Case {
        const char* what;
        std::string doc, err;
    } xml[] = {
        {"unknown entity in text", "<m>\n\n<n>a&bogus;</n></m>", "line 3: unknown entity &bogus;"},
        {"unknown entity in a value over lines", "<m v=\"a\nb\n&bogus;\"/>", "line 3: unknown entity &bogus;"},
        {"attribute given twice", "<m>\n<n v=\"1\" v=\"2\"/></m>", "line 2: attribute v given twice in <n>"},
        {"document type after a comment", "<!--\n-->\n<!DOCTYPE m>\n<m/>", "line 3: document types are not supported"},
        {"instruction inside", "<m>\n<![CDATA[x]]>\n<?pi?>\n</m>", "line 3: unsupported markup inside <m>"},
        {"declaration not first", "\n<?xml version=\"1.0\"?><m/>", "line 2: processing instructions are not supported"},
        {"NUL byte", std::string("<m/>\n\0", 6), "line 2: a NUL byte (XML has no character 0)"},
        {"wrong closing tag", "<m>\n<n>\n</m>", "line 3: start-end tags mismatch (</m> closes an element of another name)"},
        {"not closed", "<m>\n<n/>\n", "line 3: start-end tags mismatch (an element is not closed at the end of the document)"},
        {"'<' as the last byte", "<m/>\n<", "line 2: could not determine tag type"},
        {"a syntax error before a repeated attribute", "<m a=\"1\"\n a=x/>", "line 2: error parsing element attribute"},
        // The 66th element, at depth 65, on line 66 (the parser stops at the end, unclosed).
        {"nested too deeply before the end", deep, "line 66: elements nested too deeply"},
    };
    for (const Case& c : xml) {
        fmt::XmlNode root;
        std::string err;
        EXPECT_FALSE(fmt::XmlParse(c.doc, root, err)) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
    }
    const std::string layer = "{\"type\":\"map\",\n\"layers\":[{\"type\":\"tilelayer\",\n\"data\":[1";
    Case json[] = {
        {"member given twice", "{\n\"a\":1,\n\"a\":2}", "line 3: member \"a\" given twice"},
        {"content after the end", "{}\n\n x", "line 3: content after the end of the document"},
        {"content after a number", "12x", "line 1: content after the end of the document"},
        {"a string in the data", layer + ",\n\"2\"]}]}", "line 4: layer data must be a list of numbers"},
        {"after a number and a line end", layer + "\n,true]}]}", "line 4: layer data must be a list of numbers"},
        {"nested too deeply", "{\"a\":\n" + std::string(70, '['), "line 2: nested too deeply"},
        {"cut short", "{\"a\":\n[1,\n", "line 3: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {"bad escape", "{\n\"a\":\"\\q\"}", "line 2: syntax error while parsing value - invalid string: forbidden character after backslash; last read: '\"\\q'"},
    };
    for (const Case& c : json) {
        fmt::XmlNode root;
        std::string err;
        EXPECT_FALSE(fmt::TmjToTree(c.doc, root, err)) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
    }
    // A message quotes no more than a short piece of what it refuses.
    for (const auto& [doc, json] : {std::pair{"{\"a\":\"" + std::string(100000, 'x'), true},
                                    std::pair{"<m></" + std::string(100000, 'x') + ">", false}}) {
        fmt::XmlNode root;
        std::string err;
        // The flag picks the parser. Both documents hold 100000 letters in one piece, a string
        // without its end and a closing tag of the wrong name.
        EXPECT_FALSE(json ? fmt::TmjToTree(doc, root, err) : fmt::XmlParse(doc, root, err));
        EXPECT_EQ(err.rfind("line 1: ", 0), 0u) << err;
        // Far below the length of the refused piece, so a message that quoted all of it would
        // fail.
        EXPECT_LT(err.size(), 200u) << err;
    }
    // Numbers reach the map rules as they are written.
    fmt::XmlNode root;
    std::string err;
    // Converting these would change them: 1e1 would become 10, -0.50 would lose its last zero and
    // the 23 digits do not fit a 64-bit integer. The tree keeps the written text, and the map
    // rules judge that.
    ASSERT_TRUE(fmt::TmjToTree("{\"width\":1e1,\"x\":-0.50,\"n\":12345678901234567890123}", root, err)) << err;
    EXPECT_EQ(*root.Attr("width"), "1e1");
    EXPECT_EQ(*root.Attr("x"), "-0.50");
    EXPECT_EQ(*root.Attr("n"), "12345678901234567890123");
}

// Documents of more nodes than any map needs are refused before a tree of them is built
// (millions of empty elements or numbers took gigabytes and ended in an abort), with the
// line of the first one over; as many as the limit allows still parse.
TEST_F(Tiled, TreesLargerThanAnyMapNeedsAreRefused) {
    auto elements = [](size_t n) {
        std::string d = "<m>\n";
        for (size_t i = 2; i < n; ++i) d += "<a/>";
        return d + "\n</m>";  // n markup items, the last on line 3
    };
    auto attributes = [](size_t n) {
        std::string d = "<m\n";
        // The names are numbered so that no two are equal; a repeated one would be refused for
        // that reason and not for the count.
        for (size_t i = 0; i < n; ++i) d += " a" + std::to_string(i) + "=\"\"";
        return d + "/>";
    };
    auto numbers = [](size_t n) {
        std::string d = "{\"a\":\n[";
        // Starting at 2 leaves room for the object and the array: n = 5 gives three zeros. The
        // comma goes before each zero but the first.
        for (size_t i = 2; i < n; ++i) d += i > 2 ? ",0" : "0";
        return d + "]}";  // n values with the object and the array
    };
    struct Case {
        const char* what;
        // `ok` has exactly as many nodes as the limit allows and `over` one more, so a limit that
        // is off by one in either direction fails.
        std::string ok, over, err;
        bool json;
    } cases[] = {
        {"elements", elements(fmt::kXmlMaxElements), elements(fmt::kXmlMaxElements + 1),
         "line 3: more than 200000 elements, more than any map needs", false},
        {"attributes", attributes(fmt::kXmlMaxAttributes), attributes(fmt::kXmlMaxAttributes + 1),
         "line 2: more than 1000000 attributes, more than any map needs", false},
        {"values", numbers(fmt::kTmjMaxValues), numbers(fmt::kTmjMaxValues + 1),
         "line 2: more than 1000000 values, more than any map needs", true},
    };
    for (const Case& c : cases) {
        // Names the case in the failures below, which say nothing of it themselves and would
        // otherwise print documents of a great size.
        SCOPED_TRACE(c.what);
        fmt::XmlNode root;
        std::string err;
        EXPECT_TRUE(c.json ? fmt::TmjToTree(c.ok, root, err) : fmt::XmlParse(c.ok, root, err)) << err;
        // The two parses share the string, so the first must leave nothing in it that could be
        // taken for the message of the second.
        err.clear();
        EXPECT_FALSE(c.json ? fmt::TmjToTree(c.over, root, err) : fmt::XmlParse(c.over, root, err));
        EXPECT_EQ(err, c.err);
    }
}

// Tiled itself opens the export and saves it again, as TMX and as JSON: both import to
// the same bytes.
TEST_F(Tiled, WhatTiledSavesImportsToTheSameBytes) {
    SKIP_ON_WINDOWS("Tiled's command line is a program of the Linux host");
    if (std::system("command -v tiled >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tiled is not installed (Debian package tiled): saving in Tiled is not checked";
    fmt::MapData m = Map(20);
    fmt::DatFile d = Dat();
    // Ten characters and the closing NUL, then spaces up to 30. XML cannot hold the control
    // character or the NUL, so the title has to pass through Tiled in another form and still come
    // back exactly.
    m.settings.title = std::string("odd\x01 title", 11);
    m.settings.title.resize(30, ' ');
    d.objects.push_back({7, 7, 9});  // a type number without a name
    WriteProject(32, m, d);
    ASSERT_EQ(Run({"map", "export", "LEVEL1.MAP", "out.tmx"}).status, 0);
    for (const char* target : {"saved.tmx", "saved.tmj"}) {
        // For the JSON form the format is named ahead of the file names; for TMX no format is
        // given. Input and output are relative, hence the change of directory.
        const std::string cmd = "cd " + Quote(dir.string()) + " && QT_QPA_PLATFORM=offscreen tiled --export-map " +
                                (std::string(target).ends_with(".tmj") ? "json " : "") + "out.tmx " + target +
                                " >tiled.log 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << Text("tiled.log");
        // Both rounds import to the same name, so the second replaces the files of the first. The
        // status is asserted before comparing, as otherwise a failed second import would be judged
        // by the first one's files.
        Result r = Run({"map", "import", target, "BACK.MAP"});
        ASSERT_EQ(r.status, 0) << target << ": " << r.err;
        EXPECT_EQ(Read("BACK.MAP"), Read("LEVEL1.MAP")) << target;
        EXPECT_EQ(Read("BACK.dat"), Read("LEVEL1.dat")) << target;
    }
}

}  // namespace
