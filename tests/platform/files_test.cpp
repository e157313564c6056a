// File names as on DOS: "\" separates, case does not matter, creating replaces a match.
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <fstream>

#include "fixture.h"
#include "platform/host.h"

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

// Where a name's root ends: only "/" here; on Windows also drives and network shares.
TEST_F(Files, TheRootOfANameStaysAsWritten) {
    struct Root {
        const char* name;
        size_t posix, windows;
    };
    const Root cases[] = {
        {"/maps/a.map", 1, 1},  {"maps/a.map", 0, 0},         {"C:/maps/a.map", 0, 3},
        {"C:a.map", 0, 2},      {"//server/share/a.map", 1, 15}, {"//server", 1, 8},
        {"", 0, 0},
    };
    for (const Root& c : cases) {
#ifdef _WIN32
        EXPECT_EQ(plat::host::rootLength(c.name), c.windows) << c.name;
#else
        EXPECT_EQ(plat::host::rootLength(c.name), c.posix) << c.name;
#endif
    }
    // The directories below a root are found ignoring case, the root itself is kept.
    std::string base = dir.path().string();
    EXPECT_EQ(plat::resolveForRead(base + "//MAPS/level1.map"), base + "/Maps/Level1.MAP");
}

// A name outside ASCII (UTF-8 in the program) is created, found, read and listed with its
// own bytes; on Windows it goes through the wide calls.
TEST_F(Files, NamesOutsideAsciiKeepTheirBytes) {
    const std::string name = "Stra\xc3\x9f" "e-\xc3\x84pfel-\xe2\x82\xac.map";  // Straße-Äpfel-€.map
    std::string err;
    ASSERT_TRUE(plat::saveFile(name, "bytes", err)) << err;
    EXPECT_TRUE(plat::fileExists(name));
    EXPECT_EQ(plat::fileKind(name), "file");
    std::vector<std::string> names;
    ASSERT_TRUE(plat::host::list(".", names));
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
    int fd = plat::openForReading(plat::resolveForRead(name));
    ASSERT_GE(fd, 0);
    char buf[16];
    EXPECT_EQ(plat::host::readSome(fd, buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "bytes");
    plat::host::closeFd(fd);
    // The ASCII part of the name matches ignoring case, as for any name.
    const std::string upper = "STRA\xc3\x9f" "E-\xc3\x84PFEL-\xe2\x82\xac.MAP";
    EXPECT_EQ(plat::resolveForRead(upper), name);
}

}  // namespace
}  // namespace plattest
