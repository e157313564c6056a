// Loading map files: layout, markers, titles, resources and every failure.
#include <filesystem>
#include <fstream>

#include "portable.h"
#include "world/world_fixture.h"

using namespace worldtest;
using namespace trv;

namespace {

// Turns a MapSpec into the bytes of a map file, stores them under a name in memory and checks the
// globals that LoadMap leaves behind. The loader's results all live in shared engine state (the
// cell store, the light list, the names, the view and the last error), so several tests first
// plant values there to show what a load overwrites and what it leaves alone. A load from a
// library needs USEFILE to have opened that library first. Where the Kado16 and Kado32 builds
// differ, one test carries both expectations.
class MapLoad : public World {};

// The editor's own save of an empty 15 x 15 map with no lights.
MapSpec EditorExample() {
    // The default spec is 15 x 15 with cells 0 to 15 both ways, so the cell block is 16 x 16 x 2 =
    // 512 bytes.
    MapSpec m;
    m.library = "KADO.DFP";
    m.tiles = "TILES.XAS";
    m.para = "PARALLAX.XAS";
    m.pal = "PALETTE.COL";
    m.tilesLib = m.paraLib = m.palLib = true;
    m.settings = Settings(true, false, false, false, false, false, 25, 41, 11, 0, "DEMO");
    return m;
}

TEST_F(MapLoad, EditorExampleIs649BytesAndLoads) {
    Bytes file = MapBytesOf(EditorExample());
    ASSERT_EQ(file.size(), 649u);  // 17 + 512 + 42 + 3 + 47 + 28
    File("DEMO.MAP", file);
    // A view position left over from an earlier map; the checks for 0 below show that a load
    // starts the view at the top left corner.
    MapX = 100;
    MapY = 50;
    ASSERT_TRUE(LoadMap(false, "DEMO.MAP"));
    EXPECT_EQ(MapWidth, 15);
    EXPECT_EQ(MapHeight, 15);
    // The store is the 512 cell bytes plus a fixed 1000 more.
    EXPECT_EQ(MapStoreSize(), 1512u);
    EXPECT_TRUE(UseCopper);
    EXPECT_EQ(CopperTop, 25);
    EXPECT_EQ(CopperBottom, 41);
    EXPECT_EQ(LSourceA, 0);
    EXPECT_EQ(firstLight, nullptr);
    EXPECT_EQ(tile_n, "TILES.XAS");
    EXPECT_EQ(para_n, "PARALLAX.XAS");
    EXPECT_EQ(pal_n, "PALETTE.COL");
    EXPECT_TRUE(tile_l && para_l && pal_l);
    EXPECT_EQ(MapFile, "DEMO.MAP");
    EXPECT_EQ(MapX, 0);
    EXPECT_EQ(MapY, 0);
    EXPECT_EQ(CopperHight, 11);  // recomputed: ForceHight is off
    EXPECT_TRUE(LayerCopper);
}

TEST_F(MapLoad, FileRunsDownColumnsStoreAlongRows) {
    MapSpec m;
    m.w = 3;
    m.h = 15;
    // The frame x * 16 + y is different for every cell (at most 3 * 16 + 15 = 63) and the flag
    // names the column, so a cell read into the wrong place shows at once.
    m.cell = [](int x, int y) { return std::pair<uint8_t, uint8_t>(uint8_t(x * 16 + y), uint8_t(100 + x)); };
    Bytes file = MapBytesOf(m);
    // Cell (1, 0) is the 17th cell of the file: bytes 49 and 50.
    EXPECT_EQ(file[49], 16);
    EXPECT_EQ(file[50], 101);
    File("M", file);
    ASSERT_TRUE(LoadMap(false, "M"));
    for (int x = 0; x <= 3; ++x)
        for (int y = 0; y <= 15; ++y) {
            // A row of the store holds w + 1 = 4 cells. Cell (2, 3) has its frame at 2 * (3 * 4 +
            // 2) = 28, where 2 * 16 + 3 = 35 is expected, and its flag in the byte after.
            ASSERT_EQ(Map[2 * (y * 4 + x)], x * 16 + y) << x << "," << y;
            ASSERT_EQ(Map[2 * (y * 4 + x) + 1], 100 + x);
        }
}

// The store is not held to 64 KB: the largest map the size dialog accepts loads whole.
TEST_F(MapLoad, LargestEditorMapLoads) {
    MapSpec m;
    m.w = 250;
    m.h = 255;
    m.cell = [](int x, int y) { return std::pair<uint8_t, uint8_t>(uint8_t(x ^ y), uint8_t(x + y)); };
    File("BIG", MapBytesOf(m));
    ASSERT_TRUE(LoadMap(false, "BIG"));
    // This comes to 129512 bytes. A row takes 502 of them, so the rows from 131 on lie wholly
    // above 64 KB, and an index cut to 16 bits would fetch rows 254 and 255 from the wrong place.
    EXPECT_EQ(MapStoreSize(), 2u * 251 * 256 + 1000);
    for (int x : {0, 1, 249, 250})
        for (int y : {0, 128, 254, 255}) {
            EXPECT_EQ(MapPos(int16_t(x), int16_t(y), mapF_Frame), uint8_t(x ^ y));
            EXPECT_EQ(MapPos(int16_t(x), int16_t(y), mapBitFlag), uint8_t(x + y));
        }
}

TEST_F(MapLoad, SettingsBlockFillsGlobals) {
    MapSpec m;
    // CopperRevers is the one flag stored as false, so a neighbouring flag read in its place would
    // turn it on.
    m.settings = Settings(true, true, true, true, false, true, 30, 35, 7, 3, "ABCDE");
    File("M", MapBytesOf(m));
    ASSERT_TRUE(LoadMap(false, "M"));
    EXPECT_TRUE(UseCopper && UseLayer && FullLayer && ForceHight && MultipleSpeeds);
    EXPECT_FALSE(CopperRevers);
    EXPECT_EQ(CopperTop, 30);
    EXPECT_EQ(CopperBottom, 35);
    EXPECT_EQ(CopperHight, 7);  // forced: kept
    // BytesPerBar follows from the bar height: 7 * 80 = 560.
    EXPECT_EQ(BytesPerBar, 560);
    EXPECT_EQ(LayerNR, 3);  // no parallax file named: the stored value stays
}

TEST_F(MapLoad, TitleTrimmedOnlyInKado16) {
    MapSpec m;
    m.settings = Settings(false, false, false, false, false, false, 1, 2, 0, 0, "HELLO");
    File("M", MapBytesOf(m));
    ASSERT_TRUE(LoadMap(false, "M"));
    // The file holds the title filled up with blanks to 30 characters: HELLO and 25 blanks. Kado32
    // keeps them, so code comparing titles there has to allow for them.
    EXPECT_EQ(MapTitle, Kado16 ? std::string("HELLO") : "HELLO" + std::string(25, ' '));
}

TEST_F(MapLoad, MarkersOtherThan255MeanNoBlock) {
    // Values a settings block would overwrite are planted before the load, so finding them
    // unchanged afterwards shows that no block was applied.
    UseCopper = true;
    CopperTop = 7;
    UseLayer = true;
    MapSpec m;
    m.settingsMarker = 254;
    m.lightMarker = 0;
    m.library = "X";
    File("M", MapBytesOf(m));
    // The light count does not behave like the settings: without a light block it is set to 0 and
    // does not keep its old value.
    LSourceA = 9;
    ASSERT_TRUE(LoadMap(false, "M"));
    EXPECT_TRUE(UseCopper);  // settings keep their values
    EXPECT_EQ(CopperTop, 7);
    EXPECT_TRUE(UseLayer);
    EXPECT_EQ(MapTitle, "");
    EXPECT_EQ(LSourceA, 0);
    EXPECT_EQ(firstLight, nullptr);
    // The library that cannot be opened leaves its error here, yet LoadMap has returned true. A
    // reader that took bytes for an absent block would have come to the name at the wrong place
    // and quoted something other than X.
    EXPECT_EQ(Halt_Error, "unable to open file X");  // the library name was read in place
}

TEST_F(MapLoad, LightsAddedInFileOrder) {
    AddLight(0, 0, 5, 5, 3, false, 0);  // replaced by the map's
    MapSpec m;
    // The first light has its corners the wrong way round, the second is empty because x1 equals
    // x2, and the third starts left of the map.
    m.lights = {{50, 60, 10, 20, 2, 5, true}, {1, 1, 1, 9, 0, 5, false}, {-3, 4, 8, 9, 0, 12, false}};
    File("M", MapBytesOf(m));
    ASSERT_TRUE(LoadMap(false, "M"));
    EXPECT_EQ(LSourceA, 3);  // the count as read, the empty one included
    ASSERT_NE(firstLight, nullptr);
    // The corners are put in order on the way in: x 50 and 10 become x1 = 10, and y 60 and 20
    // become y2 = 60.
    EXPECT_EQ(firstLight->x1, 10);
    EXPECT_EQ(firstLight->y2, 60);
    EXPECT_EQ(firstLight->lightFLAG, 2);
    EXPECT_TRUE(firstLight->SubMap);
    ASSERT_NE(firstLight->next, nullptr);
    // The list goes straight from the first light to the third. LSourceA can therefore be larger
    // than the number of nodes, and code walking the lights must follow next and not the count.
    EXPECT_EQ(firstLight->next->x1, -3);
    EXPECT_EQ(firstLight->next->startBright, 12);
    EXPECT_EQ(firstLight->next, lastLight);
}

TEST_F(MapLoad, ResourcesComeFromTheMapsLibraryThenItSwitchesBack) {
    using restest::Frame;
    File("OLD.DFP", restest::Library({}));
    File("MAPLIB.DFP", restest::Library({{"TILES.XAS", restest::Xas({Frame{2, 2, 0, 0, 0, {}, 9}})},
                                        {"PARA.XAS", restest::Xas({Frame{}, Frame{}})}}));
    // Opened before the load, so that there is a library to go back to; LoadMap has to leave this
    // one current although it took the pictures from MAPLIB.DFP.
    ASSERT_TRUE(USEFILE("OLD.DFP"));
    MapSpec m;
    m.library = "MAPLIB.DFP";
    // Lower case on purpose: the entry is stored as TILES.XAS and must still be found.
    m.tiles = "tiles.xas";
    m.tilesLib = true;
    m.para = "PARA.XAS";
    m.paraLib = true;
    m.settings = Settings(false, true, false, false, false, false, 1, 2, 0, 4, "");
    File("M", MapBytesOf(m));
    ASSERT_TRUE(LoadMap(false, "M"));
    EXPECT_EQ(LIB_NAME, "OLD.DFP");
    ASSERT_NE(tiles[0].data, nullptr);
    // Tile data begins with a width and a height byte, so index 2 is the first pixel, here the 9
    // given to the frame.
    EXPECT_EQ(tiles[0].data[2], 9);
    EXPECT_EQ(LayerNR, 1);  // a parallax file that loads replaces the stored 4
}

TEST_F(MapLoad, MissingResourcesKeepWhatWasLoaded) {
    // A tile loaded before the map, filled with 33. The load still counts as a success when its
    // tile file is missing, and this picture stays.
    SetTile(0, Solid(2, 2, 33));
    MapSpec m;
    m.tiles = "NOTILES.XAS";
    m.para = "NOPARA.XAS";
    m.settings = Settings(false, false, false, false, false, false, 1, 2, 0, 3, "");
    File("M", MapBytesOf(m));
    ASSERT_TRUE(LoadMap(false, "M"));
    EXPECT_EQ(tiles[0].data[2], 33);
    EXPECT_EQ(LayerNR, 3);
    // Both picture files are missing, but the error that remains is the one for the tiles.
    EXPECT_EQ(Halt_Error, "unable to spawn file (NOTILES.XAS)");
    EXPECT_EQ(tile_n, "NOTILES.XAS");  // recorded all the same
}

TEST_F(MapLoad, MapFromTheLibrary) {
    File("L.DFP", restest::Library({{"LEVEL.MAP", MapBytesOf(MapSpec{})}}));
    ASSERT_TRUE(USEFILE("L.DFP"));
    ASSERT_TRUE(LoadMap(true, "level.map"));
    EXPECT_EQ(MapWidth, 15);
    EXPECT_TRUE(MapLIB);
}

// A name typed without an extension opens NAME.map when NAME itself is not there (a
// save of "JOB" writes JOB.map); a name that exists, or has an extension, is taken as it is.
TEST_F(MapLoad, ANameWithoutExtensionFindsItsMapFile) {
    struct Case {
        bool lib;
        const char* name;
        bool loads;
        const char* opened;
        uint16_t w;
    };
    // The two widths, 15 and 30, tell which of the files was opened when both BOTH and BOTH.map
    // exist.
    MapSpec small, wide;
    wide.w = 30;
    File("JOB.map", MapBytesOf(small));
    File("BOTH", MapBytesOf(wide));
    File("BOTH.map", MapBytesOf(small));
    File("A.B.map", MapBytesOf(small));
    File("L.DFP", restest::Library({{"LEVEL.MAP", MapBytesOf(wide)}}));
    // A.B counts as having an extension, so A.B.map is not tried although it exists, and DIR\JOB
    // does not fall back to the JOB.map outside that directory. MapFile records the name that
    // opened, in the letters asked for: level.map, not LEVEL.MAP.
    const Case cases[] = {
        {false, "JOB", true, "JOB.map", 15},     {false, "BOTH", true, "BOTH", 30},
        {false, "A.B", false, nullptr, 0},       {false, "NONE", false, nullptr, 0},
        {false, "DIR\\JOB", false, nullptr, 0}, {true, "level", true, "level.map", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(USEFILE("L.DFP"));
        MapFile = "OLD";
        Halt_Error = "";
        EXPECT_EQ(LoadMap(c.lib, c.name), c.loads);
        if (c.loads) {
            EXPECT_EQ(MapFile, c.opened);
            EXPECT_EQ(MapWidth, c.w);
        } else {
            EXPECT_EQ(Halt_Error, std::string("Couldn't spawn map ") + c.name) << "the name as asked";
            EXPECT_EQ(MapFile, "OLD");
        }
    }
}

TEST_F(MapLoad, MapLibFlagPerBuild) {
    File("M", MapBytesOf(MapSpec{}));
    ASSERT_TRUE(LoadMap(false, "M"));
    // The map comes from a plain file here, yet the Kado32 build ends with the flag set; only
    // Kado16 shows where the map came from.
    EXPECT_EQ(MapLIB, Kado32);
}

// Failures that leave the current map and lights in place.
TEST_F(MapLoad, FailuresKeepTheCurrentMap) {
    Bytes valid = MapBytesOf(MapSpec{});
    Bytes older = valid;
    // Byte 8 is the version digit. It gets an error of its own, apart from the one for a wrong
    // first byte.
    older[8] = '2';
    Bytes bad = valid;
    bad[0] = 't';
    MapSpec huge;  // 2 x 4097 x 8193 + 1000 bytes: above 64 MiB
    huge.w = 4096;
    huge.h = 8192;
    // Only the 17 header bytes, with no cells behind them. The size must be refused before any
    // cell is read, or this case would end in the read error of a short file.
    Bytes hugeHeader(valid.begin(), valid.begin() + 17);
    // Width and height are stored low byte first from byte 9: 00 10 is 4096 and 00 20 is 8192.
    hugeHeader[9] = 0x00;
    hugeHeader[10] = 0x10;
    hugeHeader[11] = 0x00;
    hugeHeader[12] = 0x20;
    struct Case {
        const char* name;
        Bytes file;
        bool lib;
        std::string error;
        // MapFile changes as soon as the file has been opened, before its contents are checked, so
        // after a failed load it can name a map that is not the one in memory.
        bool setsMapFile;
    };
    const Case cases[] = {
        {"missing", {}, false, "Couldn't spawn map NOPE", false},
        {"missing in library", {}, true, "Couldn't spawn map NOPE", false},
        {"bad magic", bad, false, "Couldn't spawn MAP file, non valid", true},
        {"older version", older, false, "Map is from older Torvane version", true},
        {"too large", hugeHeader, false, "out of memory", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        // A small map with one marked cell and one light stands for the current map; both must
        // outlive each failure.
        MapWidth = 4;
        MapHeight = 3;
        NewMap();
        SetMapPos(2, 2, mapF_Frame, 77);
        AddLight(0, 0, 10, 10, 5, false, 0);
        MapFile = "OLD";
        Halt_Error = "";
        File("L.DFP", restest::Library({}));
        ASSERT_TRUE(USEFILE("L.DFP"));
        restest::MemFiles().erase("NOPE");
        // An empty byte list means that no file of that name exists, as the two missing cases
        // need.
        if (!c.file.empty()) File("NOPE", c.file);
        EXPECT_FALSE(LoadMap(c.lib, "NOPE"));
        EXPECT_EQ(Halt_Error, c.error);
        EXPECT_EQ(Halt_Proc, "LoadMap");
        EXPECT_EQ(MapFile, c.setsMapFile ? "NOPE" : "OLD");
        EXPECT_EQ(MapWidth, 4);
        EXPECT_EQ(MapPos(2, 2, mapF_Frame), 77);
        EXPECT_NE(firstLight, nullptr);
    }
}

// A map of the largest store opens while one of that size is open, its cells whole.
TEST_F(MapLoad, LargestStoreOpensOverAnother) {
    MapSpec m;
    // 2 * 4096 * 8191 + 1000 = 67101672 bytes, just below the 64 MiB (67108864) that the refused
    // 4096 x 8192 map goes beyond.
    m.w = 4095;
    m.h = 8190;
    m.cell = [](int x, int y) { return std::pair<uint8_t, uint8_t>(uint8_t(x * 3 + y), uint8_t(x ^ y)); };
    File("HUGE", MapBytesOf(m));
    ASSERT_TRUE(LoadMap(false, "HUGE")) << Halt_Error.str();
    // The repeated load is the point of the test: it has to succeed while the first store of the
    // same size is still the current map.
    ASSERT_TRUE(LoadMap(false, "HUGE")) << Halt_Error.str();
    EXPECT_EQ(MapStoreSize(), MapBytes(4095, 8190));
    for (int x : {0, 1, 17, 4094, 4095})
        for (int y : {0, 1, 4000, 8189, 8190}) {
            ASSERT_EQ(MapPos(int16_t(x), int16_t(y), mapF_Frame), uint8_t(x * 3 + y)) << x << "," << y;
            ASSERT_EQ(MapPos(int16_t(x), int16_t(y), mapBitFlag), uint8_t(x ^ y)) << x << "," << y;
        }
}

TEST_F(MapLoad, EmptyNameChangesNothing) {
    Halt_Proc = "before";
    EXPECT_FALSE(LoadMap(false, ""));
    // An empty name is turned away before LoadMap enters its own name in Halt_Proc, which the
    // other failures do.
    EXPECT_EQ(Halt_Proc, "before");
    EXPECT_EQ(Halt_Error, "");
}

// Files that end before the palette name stop the program with the read error.
TEST_F(MapLoad, ShortFilesEndWithReadError) {
    Bytes full = MapBytesOf(MapSpec{});
    // The cuts fall in the magic, in the height, among the cells, right after them (17 + 512 =
    // 529), further on, and one byte before the end of the palette name, which the 28-byte trailer
    // follows.
    for (size_t cut : {size_t(5), size_t(12), size_t(100), size_t(529), size_t(560), full.size() - 29}) {
        SCOPED_TRACE(cut);
        File("M", Bytes(full.begin(), full.begin() + cut));
        EXPECT_EQ(EndCode([] { LoadMap(false, "M"); }), 100);
        // The read error leaves LoadMap halfway through, so the file is closed here before the
        // next cut is opened.
        LIB_FILE.CloseQuiet();
    }
    // The trailer is not read: a file cut right after the palette name loads.
    File("M", Bytes(full.begin(), full.end() - 28));
    EXPECT_TRUE(LoadMap(false, "M"));
}

TEST_F(MapLoad, ViewClampedAfterLoad) {
    MapSpec m;
    // Larger than the screen both ways, so the bounds come from the view's tile counts and not
    // from the map's edge.
    m.w = 100;
    m.h = 100;
    File("M", MapBytesOf(m));
    ASSERT_TRUE(LoadMap(false, "M"));
    EXPECT_EQ(LeftX, 0);
    EXPECT_EQ(RightX, XtilesAmount);
    EXPECT_EQ(BotY, YtilesAmount);
}

}  // namespace

namespace {

// Kado16's debug switch logs the map's size and start.
TEST_F(MapLoad, DebugLogInKado16) {
    // mkdtemp writes the final name over the X characters, so this has to be an array that can be
    // changed.
    char tmpl[] = "/tmp/kado_maplog_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string log = std::string(tmpl) + "/debug.txt";
    ASSERT_EQ(DebugFile.Rewrite(log), 0);
    DEBUG = true;
    MapSpec m;
    // Four different numbers, so that two fields exchanged in the log would show.
    m.w = 20;
    m.h = 12;
    m.px = 4;
    m.py = 7;
    File("M", MapBytesOf(m));
    ASSERT_TRUE(LoadMap(false, "M"));
    // Switched off and closed before the log is read: Close puts the whole text on disk, and later
    // tests must not go on logging.
    DEBUG = false;
    DebugFile.Close();
    // Binary mode keeps the carriage returns, which are part of the expected text.
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();  // Windows removes no file that is still open without delete sharing
    std::filesystem::remove_all(tmpl);
    if (Kado16) {
        EXPECT_EQ(text, "LOADING MAP FILE  :\r\n" + std::string(32, '-') +
                            "\r\nMapWidth :20\r\nMapHeight:12\r\nPlayer StartX :4\r\nPlayer StartY :7\r\n");
    } else {
        EXPECT_EQ(text, "");
    }
}

}  // namespace
