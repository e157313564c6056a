// kado.cfg, the map writer and the object data file.
#include "editor/model/document.h"
#include "editor_fixture.h"
#include "formats/dat.h"

namespace edtest {
namespace {

using namespace trv;

class Files : public EditorTest {};

// Builds the expected settings bytes: five names, of which the last three are fixed, followed by
// the flag bytes as given. A short flags string makes a file that is cut off.
static std::string Cfg(const std::string& map, const std::string& dfp, const std::string& flags) {
    std::string b;
    // Each name is one length byte followed by its characters, with no terminator.
    for (std::string n : {map, dfp, std::string("TILES.XAS"), std::string("PARALLAX.XAS"), std::string("PALETTE.COL")})
        b += char(n.size()) + n;
    return b + flags;
}

TEST_F(Files, DefaultSettingsFileIs57Bytes) {
    SetDefaultSettings();
    WriteKadoCfg();
    std::string cfg = Read("kado.cfg");
    // Five length bytes, 8 + 8 + 9 + 12 + 11 = 48 characters and four flags make 57.
    EXPECT_EQ(cfg.size(), 57u);
    // The explicit length 4 is needed because a plain C string would end at the first zero flag.
    // Only the last flag, paraDFP, is on by default.
    EXPECT_EQ(cfg, Cfg("GAME.MAP", "KADO.DFP", std::string("\0\0\0\1", 4)));
}

TEST_F(Files, SettingsReadInFileOrderFlagsInTheirOwnOrder) {
    // Flags run map, block, pal, para.
    Write("kado.cfg", Cfg("X.MAP", "P.DFP", std::string("\1\0\1\0", 4)));
    ReadKadoCfg();
    EXPECT_EQ(KMapFile, "X.MAP");
    EXPECT_EQ(DFPFile, "P.DFP");
    EXPECT_TRUE(mapDFP);
    EXPECT_FALSE(blockDFP);
    EXPECT_TRUE(palDFP);
    EXPECT_FALSE(paraDFP);
    WriteKadoCfg();
    EXPECT_EQ(Read("kado.cfg"), Cfg("X.MAP", "P.DFP", std::string("\1\0\1\0", 4)));
}

TEST_F(Files, MissingSettingsKeepTheDefaults) {
    // The temporary directory holds no kado.cfg, so this read must return normally instead of
    // ending with an error.
    ReadKadoCfg();
    EXPECT_EQ(KMapFile, "GAME.MAP");
    EXPECT_TRUE(paraDFP);
}

TEST_F(Files, ShortSettingsFileIsReadError100) {
    // The first file promises a name of 8 characters and holds 4; the second has all its names but
    // only two of the four flags.
    for (std::string cut : {std::string("\x08GAME"), Cfg("GAME.MAP", "KADO.DFP", std::string("\0\0", 2))}) {
        Write("kado.cfg", cut);
        EXPECT_EQ(Ends([] { ReadKadoCfg(); }), 100) << cut.size() << " bytes";
    }
}

TEST_F(Files, SettingsWriteFailureIsWriteError101) {
    std::filesystem::create_directory("kado.cfg");  // cannot be replaced by a file
    EXPECT_EQ(Ends([] { WriteKadoCfg(); }), 101);
}

TEST_F(Files, DefaultMapIs649BytesAndRunsDownTheColumns) {
    SetDefaultSettings();
    SetMapPos(1, 0, mapF_Frame, 0xAB);
    SetMapPos(1, 0, mapBitFlag, 0xCD);
    MapTitle = "HELLO";
    std::string m = MapFileBytes();
    ASSERT_EQ(m.size(), 649u);
    EXPECT_EQ(m.substr(0, 9), "TORVANEv1");
    // Cells start at byte 17 with two bytes each, and y runs fastest. A column has 16 cells, so
    // (1,0) is at 17 + 16 * 2 = 49, and the 256 cells end at 17 + 512 = 529.
    EXPECT_EQ(uint8_t(m[49]), 0xAB) << "cell (1,0) is the 17th cell";
    EXPECT_EQ(uint8_t(m[50]), 0xCD);
    EXPECT_EQ(uint8_t(m[529]), 255);
    EXPECT_EQ(m.substr(541, 30), "HELLO" + std::string(25, ' '));
    EXPECT_EQ(uint8_t(m[571]), 255);
    EXPECT_EQ(m.substr(572, 2), std::string("\0\0", 2));
    EXPECT_EQ(m.substr(574, 9), "\x08KADO.DFP");
    EXPECT_EQ(m.substr(621), "--[ Map created with KADO ]-");
}

TEST_F(Files, LightCountIsTheRecordsWritten) {
    DocAddLight(50, 60, 10, 20, 5, true, 0);
    DocAddLight(0, 0, 10, 10, 3, false, 2);
    EXPECT_FALSE(DocAddLight(5, 5, 5, 9, 3, true, 0)) << "no area: not added";
    // The counter is set above the two lights held, so the 2 in the file can only come from
    // counting the records.
    LSourceA = 3;
    std::string m = MapFileBytes();
    ASSERT_EQ(uint8_t(m[571]), 255);
    EXPECT_EQ(uint8_t(m[572]), 2);
    // Each light adds a record of 12 bytes to the 649 of a map without lights.
    EXPECT_EQ(m.size(), 649u + 24);
    // The corners were given as (50,60) and (10,20); they are stored as 10, 20, 50, 60 in
    // little-endian words, the smaller corner first.
    const std::string rec1("\x0a\0\x14\0\x32\0\x3c\0\0\x05\0\x01", 12);
    EXPECT_EQ(m.substr(574, 12), rec1) << "normalised corners, type, brightness, SubMap";
}

TEST_F(Files, SaveMapNames) {
    struct Case {
        const char* name;
        const char* map;
        const char* dat;
    };
    // Only the last extension is replaced, so A.B.C keeps its A.B, and a name without one just
    // gains the new extension.
    for (Case c : {Case{"LEVEL1.MAP", "LEVEL1.map", "LEVEL1.dat"}, Case{"A.B.C", "A.B.map", "A.B.dat"},
                   Case{"LEVEL2", "LEVEL2.map", "LEVEL2.dat"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SaveMap(c.name));
        EXPECT_TRUE(std::filesystem::is_regular_file(c.map));
        EXPECT_TRUE(std::filesystem::is_regular_file(c.dat));
        EXPECT_EQ(Read(c.map), MapFileBytes());
    }
}

// A name with no file part names no map: nothing is written, in this folder, its parent
// or the root.
TEST_F(Files, SaveRefusesNamesWithoutAFilePart) {
    std::filesystem::create_directory("SUB");
    for (const char* name : {"\\", "..", "..\\", "SUB\\", "SUB\\.", "SUB\\..", "."}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(WriteMapFiles(MapBaseName(name), true));
    }
    EXPECT_TRUE(std::filesystem::is_empty("SUB"));
    // The one entry left in the folder is SUB itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
    // These are the names that would come from adding .map straight to "../" and to "..".
    EXPECT_FALSE(std::filesystem::exists("../.map"));
    EXPECT_FALSE(std::filesystem::exists("..map"));
}

// A map and .dat that are links to files elsewhere: the files they name are saved, with
// their backups beside them, and the links stay.
TEST_F(Files, AMapThatIsALinkIsSavedWhereItLeads) {
    SKIP_ON_WINDOWS("symbolic links are POSIX here (a save there writes the file at the name)");
    std::filesystem::create_directory("shared");
    ASSERT_TRUE(WriteMapFiles("shared/LVL", true));
    const std::string first = Read("shared/LVL.map");
    std::filesystem::create_symlink("shared/LVL.map", "LVL.map");
    std::filesystem::create_symlink("shared/LVL.dat", "LVL.dat");
    // The edit makes the second save differ from the first, so that the backup can be told from
    // the new map.
    SetMapPos(3, 3, mapF_Frame, 9);
    ASSERT_TRUE(WriteMapFiles("LVL", true));
    EXPECT_TRUE(std::filesystem::is_symlink("LVL.map"));
    EXPECT_TRUE(std::filesystem::is_symlink("LVL.dat"));
    EXPECT_EQ(Read("shared/LVL.map"), MapFileBytes());
    EXPECT_EQ(Read("shared/LVL.map.bak"), first);
    EXPECT_FALSE(std::filesystem::exists("LVL.map.bak"));
}

TEST_F(Files, FailedSaveLeavesNothingBehind) {
    EXPECT_FALSE(SaveMap("NODIR/LEVEL.MAP"));
    // An existing map stays as it was when the new one cannot be written.
    Write("KEEP.dat", "old");
    // A directory at that name keeps the temporary file from being created, which makes the save
    // fail before anything is replaced.
    std::filesystem::create_directory(plat::saveTempName("KEEP.map"));  // the temporary name is taken
    EXPECT_FALSE(SaveMap("KEEP"));
    EXPECT_EQ(Read("KEEP.dat"), "old");
    EXPECT_FALSE(std::filesystem::exists("KEEP.map"));
    EXPECT_FALSE(std::filesystem::exists(plat::saveTempName("KEEP.dat")));
    // The second file failing keeps the first from replacing anything either.
    std::filesystem::create_directory(plat::saveTempName("NEW.dat"));
    EXPECT_FALSE(SaveMap("NEW"));
    EXPECT_FALSE(std::filesystem::exists("NEW.map"));
    // A save that fails on the .dat must also clear away the temporary file of the map.
    EXPECT_FALSE(std::filesystem::exists(plat::saveTempName("NEW.map")));
}

TEST_F(Files, ObjectDataOfThreeTypesAndTwoObjectsIs48Bytes) {
    nrAlien = 3;
    Names[1] = "TREE.XAS";
    Names[2] = "A_VERY_LONG_NAME";
    Names[3] = "X";
    AlienAmount = 2;
    MapAlien[1] = {-2, 300, 1};
    MapAlien[2] = {7, 8, 3};
    std::string d = DatFileBytes();
    // One byte for the type count, 3 * 12 for the names, one for the object count and 2 * 5 for
    // the objects make 48.
    ASSERT_EQ(d.size(), 48u);
    // Names are padded with zeros or cut to 12 bytes. An object is X and Y as little-endian words
    // and a type byte: -2 is FE FF and 300 is 2C 01.
    const std::string want = std::string("\x03", 1) + std::string("TREE.XAS\0\0\0\0", 12) + "A_VERY_LONG_" +
                             std::string("X\0\0\0\0\0\0\0\0\0\0\0", 12) + std::string("\x02\xfe\xff\x2c\x01\x01\x07\0\x08\0\x03", 11);
    EXPECT_EQ(d, want);

    OBJActive = true;
    Write("M.dat", d);
    // The counts are zeroed so that the values checked below must come from the file. Names[4]
    // lies past the three types stored and must not be touched.
    nrAlien = 0;
    AlienAmount = 0;
    Names[4] = "STAYS";
    LoadData(false, "M.MAP");
    EXPECT_EQ(nrAlien, 3);
    EXPECT_EQ(Names[2], "A_VERY_LONG_");
    EXPECT_EQ(Names[3].length(), 12u) << "the padding is kept";
    EXPECT_EQ(Names[4], "STAYS");
    ASSERT_EQ(AlienAmount, 2);
    EXPECT_EQ(MapAlien[1].X, -2);
    EXPECT_EQ(MapAlien[1].Y, 300);
    EXPECT_EQ(MapAlien[2].number, 3);
}

TEST_F(Files, ObjectDataCountsBeyondTheTablesAreCut) {
    // The file holds 60 names and 255 objects. The names beyond 50 still have to be read past, or
    // the object count and the coordinates would be taken from their letters; the X of 1 checked
    // at the end shows that the reader kept its place.
    std::string d(1, char(60));
    for (int k = 0; k < 60; k++) d += std::string(12, char('A' + k % 26));
    d += char(255);
    for (int k = 0; k < 255; k++) d += std::string("\x01\0\x02\0\x01", 5);
    Write("BIG.DAT", d);
    OBJActive = true;
    LoadData(false, "BIG.MAP");
    EXPECT_EQ(nrAlien, 50);
    EXPECT_EQ(AlienAmount, ObjectCapacity);
    EXPECT_EQ(MapAlien[ObjectCapacity].X, 1);
}

TEST_F(Files, ObjectDataCutShortIsReadError100AndMissingChangesNothing) {
    OBJActive = true;
    AlienAmount = 1;
    MapAlien[1] = {5, 5, 1};
    LoadData(false, "NONE.MAP");
    EXPECT_EQ(AlienAmount, 1);
    // One type is promised, but only 4 of the 12 bytes of its name follow.
    Write("CUT.dat", std::string("\x01NAME", 5));
    EXPECT_EQ(Ends([] { LoadData(false, "CUT.MAP"); }), 100);
}

TEST_F(Files, NoObjectTypesMeansNoObjectData) {
    // The file is complete, with one type and no objects, so only OBJActive being off can keep
    // nrAlien at 0.
    Write("M.dat", std::string("\x01NAMENAMENAME\x00", 14));
    OBJActive = false;
    LoadData(false, "M.MAP");
    EXPECT_EQ(nrAlien, 0);
}

TEST_F(Files, PlainDatReaderMatchesTheEditor) {
    nrAlien = 1;
    Names[1] = "GEM.XAS";
    AlienAmount = 1;
    MapAlien[1] = {-1, 2, 1};
    std::string bytes = DatFileBytes();
    fmt::DatFile d;
    std::string err;
    ASSERT_TRUE(fmt::DecodeDat(fmt::Bytes(bytes.begin(), bytes.end()), d, err)) << err;
    ASSERT_EQ(d.names.size(), 1u);
    EXPECT_EQ(fmt::DatNameText(d.names[0]), "GEM.XAS");
    ASSERT_EQ(d.objects.size(), 1u);
    EXPECT_EQ(d.objects[0].x, -1);
    EXPECT_EQ(d.objects[0].type, 1);
    // Each shorter length of the 19 byte file is tried, from empty to one byte missing; each must
    // be refused with the same kind of message.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        EXPECT_FALSE(fmt::DecodeDat(fmt::Bytes(bytes.begin(), bytes.begin() + long(cut)), d, err)) << cut;
        EXPECT_NE(err.find("cut short"), std::string::npos);
    }
}

}  // namespace
}  // namespace edtest
