// Library selection and lookup: name rules, status codes, what the lookup leaves behind.
#include <fstream>

#include "res_fixture.h"

using namespace trv;
using namespace restest;

namespace {

Bytes Data(std::initializer_list<uint8_t> v) { return Bytes(v); }

// Text of screen row y (from 1) from column x, n characters.
std::string ScreenText(int x, int y, int n) {
    const uint16_t* t = plat::textMemory();
    std::string s;
    for (int i = 0; i < n; ++i) s += char(t[(y - 1) * 80 + x - 1 + i] & 0xFF);
    return s;
}
uint8_t ScreenAttr(int x, int y) { return uint8_t(plat::textMemory()[(y - 1) * 80 + x - 1] >> 8); }

struct LookupCase {
    const char* name;
    std::vector<Rec> recs;
    std::string lookup;
    uint8_t status;
    Bytes first;  // first bytes read from LIB_FILE after a match
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class Lookup : public Resources, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(Lookup, StatusAndPosition) {
    const LookupCase& c = GetParam();
    UseLibrary(c.recs);
    EXPECT_EQ(LIB_RESET(c.lookup), c.status);
    if (c.status == 0) {
        ASSERT_TRUE(LIB_FILE.IsOpen());
        Bytes got(c.first.size());
        LIB_FILE.BlockRead(got.data(), uint32_t(got.size()));
        EXPECT_EQ(got, c.first);
        EXPECT_EQ(KEY_SIZE, int32_t(c.first.size()));
        LIB_FILE.Close();
    } else {
        EXPECT_FALSE(LIB_FILE.IsOpen());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, Lookup,
    ::testing::Values(
        LookupCase{"PaddedAndUpperCased", {{"ART.XAS", Data({1})}, {"TILES.XAS", Data({2, 3})}}, "tiles.xas", 0, Data({2, 3})},
        LookupCase{"TwelveCharactersUnpadded", {{"ABCDEFGH.XAS", Data({7})}}, "abcdefgh.xas", 0, Data({7})},
        LookupCase{"ThirteenCharacters", {{"ABCDEFGH.XAS", Data({7})}}, "abcdefghi.xas", 3, {}},
        LookupCase{"EmptyName", {{"A", Data({1})}}, "", 2, {}},
        LookupCase{"StoredLowerCaseNeverFound", {{"tiles.xas", Data({1})}}, "tiles.xas", 5, {}},
        LookupCase{"FirstOfTwoEqualNames", {{"DUP", Data({1, 1})}, {"DUP", Data({2, 2, 2})}}, "dup", 0, Data({1, 1})},
        LookupCase{"TrailingSpaceOfNameCounts", {{"A B", Data({9})}}, "a b", 0, Data({9})},
        LookupCase{"OnlyAsciiLettersUpperCased", {{"A-1_Z.PCX", Data({4})}}, "a-1_z.pcx", 0, Data({4})},
        LookupCase{"NotThere", {{"ONE", Data({1})}}, "two", 5, {}},
        LookupCase{"EmptyDirectory", {}, "one", 5, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Resources, LookupBeforeAnyLibraryReturnsOne) {
    EXPECT_EQ(LIB_RESET("tiles.xas"), 1);
    EXPECT_EQ(LIB_RESET(""), 1);
    EXPECT_FALSE(LIB_FILE.IsOpen());
}

TEST_F(Resources, FailedLookupLeavesLastRecordRead) {
    UseLibrary({{"A", Data({1, 2, 3})}, {"B", Data({4, 5})}});
    EXPECT_EQ(LIB_RESET("c"), 5);
    EXPECT_EQ(KEY_START, 9 + 40 + 3);
    EXPECT_EQ(KEY_SIZE, 2);
}

TEST_F(Resources, RefusedNamesKeepKeysUntouched) {
    UseLibrary({{"A", Data({1, 2, 3})}});
    ASSERT_EQ(LIB_RESET("a"), 0);
    LIB_FILE.Close();
    EXPECT_EQ(LIB_RESET("thirteen.char"), 3);
    EXPECT_EQ(KEY_START, 29);
    EXPECT_EQ(KEY_SIZE, 3);
}

TEST_F(Resources, NegativeCountReadsNoRecord) {
    File("NEG.DFP", Library({{"A", Data({1})}}, -5));
    ASSERT_TRUE(USEFILE("NEG.DFP"));
    EXPECT_EQ(LIB_RESET("a"), 5);
    EXPECT_EQ(KEY_START, 0);
    EXPECT_EQ(KEY_SIZE, 0);
}

TEST_F(Resources, MatchFoundBeforeAnOversizedCountRunsOut) {
    File("BIG.DFP", Library({{"A", Data({6})}}, 0x7FFFFFFF));
    ASSERT_TRUE(USEFILE("BIG.DFP"));
    EXPECT_EQ(LIB_RESET("a"), 0);
}

TEST_F(Resources, DirectoryCutShortIsAReadError) {
    File("BIG.DFP", Library({{"A", Data({6})}}, 0x7FFFFFFF));
    ASSERT_TRUE(USEFILE("BIG.DFP"));
    EXPECT_EQ(EndCode([] { LIB_RESET("b"); }), 100);
}

TEST_F(Resources, LibraryShorterThanItsMagicIsAReadError) {
    File("TINY.DFP", Data({'D', 'F'}));
    ASSERT_TRUE(USEFILE("TINY.DFP"));
    EXPECT_EQ(EndCode([] { LIB_RESET("a"); }), 100);
}

TEST_F(Resources, LibraryGoneSinceSelectionEndsWithTheOpenError) {
    UseLibrary({{"A", Data({1})}});
    MemFiles().clear();
    EXPECT_EQ(EndCode([] { LIB_RESET("a"); }), 2);
}

TEST_F(Resources, NonLibraryIsSelectedButEveryLookupSaysFour) {
    File("NOTES.TXT", Data({'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0}));
    EXPECT_TRUE(USEFILE("NOTES.TXT"));
    EXPECT_EQ(LIB_NAME, "NOTES.TXT");
    EXPECT_EQ(LIB_RESET("a"), 4);
    EXPECT_FALSE(LIB_FILE.IsOpen());
    UseLibrary({{"A", Data({1})}});
    EXPECT_EQ(LIB_RESET("a"), 0);
}

TEST_F(Resources, UseFileMissingKeepsTheLibraryAndReports) {
    UseLibrary({{"A", Data({1})}}, "KADO.DFP");
    Halt_Error = "";
    EXPECT_FALSE(USEFILE("GONE.DFP"));
    EXPECT_EQ(Halt_Proc, "UseFile");
    EXPECT_EQ(Halt_Error, "unable to open file GONE.DFP");
    EXPECT_EQ(LIB_NAME, "KADO.DFP");
    EXPECT_EQ(ScreenText(46, 4, 13), "Lib not found");
    EXPECT_EQ(ScreenAttr(46, 4), 0x07);
    EXPECT_EQ(LIB_RESET("a"), 0);
}

TEST_F(Resources, UseFileShowsTheNameInTheLibraryField) {
    UseLibrary({{"A", Data({1})}}, "GAME.DFP");
    EXPECT_EQ(ScreenText(46, 4, 8), "GAME.DFP");
    EXPECT_EQ(ScreenAttr(46, 4), 0x07);
}

TEST_F(Resources, UseFileWithEmptyNameChangesNothing) {
    UseLibrary({{"A", Data({1})}});
    Halt_Error = "";
    EXPECT_FALSE(USEFILE(""));
    EXPECT_EQ(LIB_NAME, "TEST.DFP");
    EXPECT_TRUE(Halt_Error.empty());
}

TEST_F(Resources, ProjectNameGoesToItsFieldOnly) {
    SetProjectName("DEMO GAME");
    EXPECT_EQ(ScreenText(46, 3, 9), "DEMO GAME");
    EXPECT_EQ(ScreenAttr(46, 3), 0x07);
    EXPECT_TRUE(LIB_NAME.empty());
}

TEST_F(Resources, NoDirectoryCacheBetweenLookups) {
    UseLibrary({{"A", Data({1})}});
    EXPECT_EQ(LIB_RESET("b"), 5);
    File("TEST.DFP", Library({{"B", Data({2})}}));
    EXPECT_EQ(LIB_RESET("b"), 0);
}

// A library on disk is read once and kept while the file stays the same; these lookups
// must answer as a scan from the first record would, on the first read and on the kept
// directory alike.
class DiskLibrary : public Resources {
protected:
    void Write(const std::string& name, const Bytes& b) {
        std::ofstream(name, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()), b.size());
    }
    // A library whose directory starts with `empty` records of blank names and size 0.
    static Bytes Crafted(int empty, const std::vector<Rec>& recs) {
        std::vector<Rec> all(size_t(empty), Rec{"", {}});
        all.insert(all.end(), recs.begin(), recs.end());
        return Library(all);
    }
    static Bytes Read(uint32_t n) {
        Bytes got(n);
        LIB_FILE.BlockRead(got.data(), n);
        LIB_FILE.Close();
        return got;
    }
};

TEST_F(DiskLibrary, ManyEmptyRecordsThenTheFirstOfANameWins) {
    InTempDir();
    const int empty = 5000;
    Write("KADO.DFP", Crafted(empty, {{"A", Data({1})}, {"B", Data({2, 2})}, {"A", Data({3})}, {"C", Data({4})}}));
    ASSERT_TRUE(USEFILE("KADO.DFP"));
    const int32_t data = 9 + 20 * (empty + 4);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first read" : "kept directory");
        ASSERT_EQ(LIB_RESET("a"), 0);
        EXPECT_EQ(KEY_START, data);
        EXPECT_EQ(Read(1), Data({1}));
        ASSERT_EQ(LIB_RESET("B"), 0);
        EXPECT_EQ(Read(2), Data({2, 2}));
        ASSERT_EQ(LIB_RESET("c"), 0);
        EXPECT_EQ(Read(1), Data({4}));
        // Twelve blanks are a name too: the first empty record.
        ASSERT_EQ(LIB_RESET("            "), 0);
        EXPECT_EQ(KEY_START, data);
        EXPECT_EQ(KEY_SIZE, 0);
        LIB_FILE.Close();
        EXPECT_EQ(LIB_RESET("d"), 5);
        EXPECT_FALSE(LIB_FILE.IsOpen());
        EXPECT_EQ(KEY_START, data + 4) << "the last record read";
        EXPECT_EQ(KEY_SIZE, 1);
    }
}

// Many different names, each given twice with other bytes (the second never wins), and
// names that fill all twelve bytes with no padding: every lookup finds its first record,
// on the first read and on the kept directory alike.
TEST_F(DiskLibrary, ManyDistinctNamesEachFindTheirFirstRecord) {
    InTempDir();
    const int n = 3000;
    std::vector<Rec> recs;
    auto name = [](int i) { return "N" + std::to_string(i); };
    for (int i = 0; i < n; ++i) recs.push_back({name(i), Data({uint8_t(i), uint8_t(i >> 8)})});
    for (int i = 0; i < n; ++i) recs.push_back({name(i), Data({0xee})});
    recs.push_back({"ABCDEFGHIJKL", Data({7, 7, 7})});
    recs.push_back({"ABCDEFGHIJK", Data({8})});
    Write("KADO.DFP", Library(recs));
    ASSERT_TRUE(USEFILE("KADO.DFP"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first read" : "kept directory");
        for (int i = 0; i < n; i += 7) {
            ASSERT_EQ(LIB_RESET(name(i)), 0) << name(i);
            EXPECT_EQ(KEY_SIZE, 2);
            EXPECT_EQ(Read(2), Data({uint8_t(i), uint8_t(i >> 8)})) << name(i);
        }
        ASSERT_EQ(LIB_RESET("abcdefghijkl"), 0);
        EXPECT_EQ(Read(3), Data({7, 7, 7}));
        ASSERT_EQ(LIB_RESET("ABCDEFGHIJK"), 0);
        EXPECT_EQ(Read(1), Data({8}));
        EXPECT_EQ(LIB_RESET("N" + std::to_string(n)), 5);
        EXPECT_EQ(KEY_SIZE, 1) << "the last record read";
    }
}

TEST_F(DiskLibrary, ReplacedLibraryIsReadAnew) {
    InTempDir();
    Write("KADO.DFP", Library({{"A", Data({1})}}));
    ASSERT_TRUE(USEFILE("KADO.DFP"));
    EXPECT_EQ(LIB_RESET("b"), 5);
    // The same size, put in place as the tools save (a new file renamed over the old).
    Write("NEW.DFP", Library({{"B", Data({2})}}));
    std::filesystem::rename("NEW.DFP", "KADO.DFP");
    ASSERT_EQ(LIB_RESET("b"), 0);
    EXPECT_EQ(Read(1), Data({2}));
    // Rewritten in place, longer.
    Write("KADO.DFP", Library({{"A", Data({1})}, {"C", Data({3})}}));
    EXPECT_EQ(LIB_RESET("b"), 5);
    ASSERT_EQ(LIB_RESET("c"), 0);
    EXPECT_EQ(Read(1), Data({3}));
    // No longer a library.
    Write("KADO.DFP", Data({'D', 'F', 'P', 'v', '3', 0, 0, 0, 0}));
    EXPECT_EQ(LIB_RESET("c"), 4);
}

// A count that runs past the end of the file: a record that is there is found; a lookup
// that finds nothing reads into the missing part, a short read. The cut record's start,
// when it arrived, was read before its size ran out.
TEST_F(DiskLibrary, DirectoryCutShortOnDiskAndInMemory) {
    Bytes cut = Library({{"A", Data({7})}}, 3);
    cut.resize(9 + 20);  // the data goes; record A stays
    PutText(cut, "B           ");
    Put32(cut, 1234);  // the second record's start; its size and the third record are missing
    for (bool disk : {false, true}) {
        SCOPED_TRACE(disk ? "on disk" : "in memory");
        if (disk) {
            InTempDir();
            Write("CUT.DFP", cut);
        } else {
            File("CUT.DFP", cut);
        }
        ASSERT_TRUE(USEFILE("CUT.DFP"));
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(LIB_RESET("a"), 0);
            EXPECT_EQ(KEY_START, 29);
            LIB_FILE.CloseQuiet();
            EXPECT_EQ(EndCode([] { LIB_RESET("b"); }), 100);
            EXPECT_EQ(KEY_START, 1234);
            EXPECT_EQ(KEY_SIZE, 1);
            LIB_FILE.CloseQuiet();
        }
    }
}

// The real opener: the library file on disk is found ignoring the case of its name.
TEST_F(Resources, LibraryOnDiskFoundIgnoringCase) {
    InTempDir();
    Bytes lib = Library({{"TILES.XAS", Data({5, 6})}});
    std::ofstream("kado.dfp", std::ios::binary).write(reinterpret_cast<const char*>(lib.data()), lib.size());
    ASSERT_TRUE(USEFILE("KADO.DFP"));
    ASSERT_EQ(LIB_RESET("tiles.xas"), 0);
    EXPECT_EQ(LIB_FILE.ReadByte(), 5);
    LIB_FILE.Close();
}

}  // namespace
