// File names as on DOS: "\" separates, case does not matter, creating replaces a match.
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <fstream>

#include "fixture.h"

namespace plattest {
namespace {

class Files : public Fresh {
protected:
    void SetUp() override {
        Fresh::SetUp();
        dir.write("KADO.DFP", "lib");
        dir.write("GAME.dat", "dat");
        dir.write("Maps/Level1.MAP", "map");
        dir.write("both.txt", "lower");
        dir.write("BOTH.TXT", "upper");
        dir.write("Deep/Er/File.Col", "pal");
    }
    TempDir dir;
};

struct NameCase {
    const char* dosName;
    const char* expected;  // the host path resolved for reading and for creating
};

TEST_F(Files, NamesResolveIgnoringCaseWithBackslashes) {
    const NameCase cases[] = {
        {"kado.dfp", "KADO.DFP"},
        {"KADO.DFP", "KADO.DFP"},
        {"game.DAT", "GAME.dat"},
        {"maps\\level1.map", "Maps/Level1.MAP"},
        {"MAPS/LEVEL1.MAP", "Maps/Level1.MAP"},
        {"deep\\er\\file.col", "Deep/Er/File.Col"},
        {".\\kado.dfp", "./KADO.DFP"},
#ifndef _WIN32  // names that differ only in case are one file on Windows
        {"both.txt", "both.txt"},       // an exact match wins
        {"BOTH.TXT", "BOTH.TXT"},
        {"Both.Txt", "BOTH.TXT"},       // several matches: the first in name order
#endif
        {"missing.txt", "missing.txt"},
        {"maps\\new.map", "Maps/new.map"},  // the directory is found, the new name kept
        {"nodir\\x.map", "nodir/x.map"},
        {"", ""},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(plat::resolveForRead(c.dosName), c.expected) << c.dosName;
        EXPECT_EQ(plat::resolveForWrite(c.dosName), c.expected) << c.dosName;
    }
}

TEST_F(Files, AbsoluteNamesResolveToo) {
    std::string base = dir.path().string();
    EXPECT_EQ(plat::resolveForRead(base + "\\maps\\LEVEL1.map"), base + "/Maps/Level1.MAP");
}

TEST_F(Files, CreatingReplacesTheMatchUnderItsOwnName) {
    {
        std::ofstream out(plat::resolveForWrite("game.dat"), std::ios::binary);
        out << "new";
    }
    std::vector<std::string> matches;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        std::string n = e.path().filename().string();
        for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (n == "game.dat") matches.push_back(e.path().filename().string());
    }
    EXPECT_EQ(matches, std::vector<std::string>{"GAME.dat"});
    EXPECT_EQ(readFile(dir.path() / "GAME.dat"), "new");
}

TEST_F(Files, ExistenceFollowsTheSameRule) {
    const std::pair<const char*, bool> cases[] = {
        {"kado.dfp", true},      {"Kado.Dfp", true},   {"MAPS\\LEVEL1.MAP", true},
        {"maps", false},         // a directory is no file
        {"missing.dat", false},  {"", false},          {"maps\\", false},
    };
    for (auto& [name, exists] : cases) EXPECT_EQ(plat::fileExists(name), exists) << name;
}

TEST_F(Files, FileDateIsTheModificationDay) {
    std::tm tm{};
    tm.tm_year = 1997 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    utimbuf times{std::mktime(&tm), std::mktime(&tm)};
    ASSERT_EQ(::utime((dir.path() / "KADO.DFP").string().c_str(), &times), 0);
    int d = 0, m = 0, y = 0;
    ASSERT_TRUE(plat::fileDate("kado.dfp", d, m, y));
    EXPECT_EQ(d, 5);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(y, 1997);
    EXPECT_FALSE(plat::fileDate("nothing.here", d, m, y));
}

}  // namespace
}  // namespace plattest
