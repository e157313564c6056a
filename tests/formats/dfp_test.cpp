/*
 * Checks building, listing, searching and extracting from DFPv2 libraries held in memory. A helper
 * lays out the directory by hand, so the builder is compared with independently made bytes and the
 * reader can be given directories the builder refuses to make. Reading comes first on the input
 * side: the entries it yields are what the lookup searches and what extraction takes its range
 * from.
 */
#include <gtest/gtest.h>

#include "formats/dfp.h"

using fmt::Bytes;

namespace {

// Layout: magic, 32-bit count, then 20 bytes per record (12 of name, 4 of start, 4 of size), then
// the data. Nothing is checked here: count may disagree with recs, and starts may point anywhere.
Bytes Lib(const std::string& magic, int32_t count, const std::vector<std::tuple<std::string, int32_t, int32_t>>& recs,
          const Bytes& tail = {}) {
    Bytes b(magic.begin(), magic.end());
    fmt::PutI32(b, count);
    for (auto& [name, start, size] : recs) {
        std::string n = name;
        // Pads with spaces to the fixed field width; a longer name would be cut. Case is kept,
        // which the lookup test relies on.
        n.resize(12, ' ');
        fmt::PutText(b, n);
        fmt::PutI32(b, start);
        fmt::PutI32(b, size);
    }
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

TEST(Dfp, BuildWritesDirectoryThenDataInOrder) {
    Bytes out;
    std::string err;
    ASSERT_TRUE(fmt::DfpBuild({{"tiles.xas", {1, 2, 3}}, {"Pal", {9}}}, out, err)) << err;
    // Starts count from the beginning of the library: 5 bytes of magic + 4 of count + 2 * 20 of
    // records = 49, and the second file follows at 49 + 3 = 52. Names are stored in upper case.
    Bytes expect = Lib("DFPv2", 2, {{"TILES.XAS", 49, 3}, {"PAL", 52, 1}}, {1, 2, 3, 9});
    EXPECT_EQ(out, expect);
}

TEST(Dfp, BuildOfNothingIsAnEmptyDirectory) {
    Bytes out;
    std::string err;
    ASSERT_TRUE(fmt::DfpBuild({}, out, err));
    EXPECT_EQ(out, Lib("DFPv2", 0, {}));
}

// Names are compared after upper-casing, so x.map and X.MAP collide although the inputs differ.
TEST(Dfp, BuildRefusesBadNames) {
    struct Case {
        std::vector<fmt::DfpInput> in;
        const char* what;
    } cases[] = {
        {{{"ABCDEFGHIJKLM", {}}}, "longer than 12"},
        {{{"", {}}}, "empty"},
        {{{"A B", {}}}, "cannot hold"},
        {{{"x.map", {1}}, {"X.MAP", {2}}}, "twice"},
    };
    for (const auto& c : cases) {
        Bytes out;
        std::string err;
        EXPECT_FALSE(fmt::DfpBuild(c.in, out, err)) << c.what;
        EXPECT_NE(err.find(c.what), std::string::npos) << err;
    }
    Bytes out;
    std::string err;
    EXPECT_TRUE(fmt::DfpBuild({{"ABCDEFGHIJKL", {}}}, out, err)) << "exactly 12 characters fit";
}

TEST(Dfp, ReadDirectoryKeepsStoredNamesAndOrder) {
    Bytes lib = Lib("DFPv2", 2, {{"B.XAS", 49, 1}, {"a.xas", 50, 2}}, {7, 8, 9});
    std::vector<fmt::DfpEntry> dir;
    std::string err;
    ASSERT_TRUE(fmt::DfpReadDirectory(lib, dir, err)) << err;
    ASSERT_EQ(dir.size(), 2u);
    EXPECT_EQ(dir[0].name, "B.XAS");
    EXPECT_EQ(dir[0].raw, "B.XAS       ");
    EXPECT_EQ(dir[1].start, 50);
    EXPECT_EQ(dir[1].size, 2);
    // The lookup upper-cases the name asked for but compares the stored bytes as they are.
    EXPECT_EQ(fmt::DfpFind(dir, "b.xas"), 0);
    EXPECT_EQ(fmt::DfpFind(dir, "A.XAS"), -1);
    EXPECT_EQ(fmt::DfpFind(dir, ""), -1);
    // The first 12 characters equal the stored field of entry 0, so a lookup that cut the name to
    // the field width would wrongly match.
    EXPECT_EQ(fmt::DfpFind(dir, "B.XAS        X"), -1);
    Bytes data;
    ASSERT_TRUE(fmt::DfpExtract(lib, dir[1], data, err));
    EXPECT_EQ(data, (Bytes{8, 9}));
}

TEST(Dfp, FindTakesTheFirstOfDuplicates) {
    Bytes lib = Lib("DFPv2", 2, {{"X", 49, 1}, {"X", 50, 1}}, {1, 2});
    std::vector<fmt::DfpEntry> dir;
    std::string err;
    ASSERT_TRUE(fmt::DfpReadDirectory(lib, dir, err));
    EXPECT_EQ(fmt::DfpFind(dir, "x"), 0);
}

TEST(Dfp, ReadDirectoryRefusesBrokenLibraries) {
    struct Case {
        Bytes lib;
        const char* what;
    } cases[] = {
        {Lib("DFPv1", 0, {}), "not a DFP"},
        {Bytes{'D', 'F', 'P'}, "not a DFP"},
        {Bytes{'D', 'F', 'P', 'v', '2', 0}, "count is missing"},
        {Lib("DFPv2", -1, {}), "bad record count"},
        {Lib("DFPv2", 2, {{"A", 0, 0}}), "runs past the end"},
    };
    for (const auto& c : cases) {
        std::vector<fmt::DfpEntry> dir;
        std::string err;
        EXPECT_FALSE(fmt::DfpReadDirectory(c.lib, dir, err)) << c.what;
        EXPECT_NE(err.find(c.what), std::string::npos) << err;
    }
}

// The library is 9 + 3 = 12 bytes long. 10 + 3 and 11 + 2 both end at 13, one byte too far, and
// 2000000000 twice adds up to more than an int32_t holds, so the range check must not add in 32
// bits.
TEST(Dfp, ExtractRefusesRangesOutsideTheLibrary) {
    Bytes lib = Lib("DFPv2", 0, {}, {1, 2, 3});
    for (auto [start, size] : std::vector<std::pair<int32_t, int32_t>>{{10, 3}, {11, 2}, {-1, 1}, {0, -1}, {2000000000, 2000000000}}) {
        fmt::DfpEntry e{"X", "X           ", start, size};
        Bytes out;
        std::string err;
        EXPECT_FALSE(fmt::DfpExtract(lib, e, out, err)) << start << " " << size;
    }
    // Ends exactly at byte 12, the last range that is still allowed.
    fmt::DfpEntry whole{"X", "X           ", 9, 3};
    Bytes out;
    std::string err;
    EXPECT_TRUE(fmt::DfpExtract(lib, whole, out, err));
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
}

}  // namespace
