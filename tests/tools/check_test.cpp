// trvtool check: one problem of each kind seeded into a clean project.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tiled_fixture.h"
#include "tool_run.h"

using fmt::Bytes;
using tooltest::Result;
using namespace tiledtest;

namespace {

// The tests start from a project that check accepts, spoil one thing in it, run trvtool check and
// judge the exit status and the printed text. WriteClean has to run first, since EditMap and most
// seeds change or remove files that it wrote. EditMap goes through the file on disk, so a seed
// sees the map as the tool will read it.
class Check : public ProjectTest {
protected:
    // The fixture project with every object inside the map: nothing to report.
    void WriteClean(int ts = 16) {
        fmt::DatFile d = Dat();
        // Without this the fixture's second object would be reported too. Seeds that write
        // LEVEL1.dat anew from Dat() have to repeat it, or that object would come up beside their
        // own problem.
        d.objects[1].x = 5;
        WriteProject(ts, Map(20), d);
    }
    fmt::MapData LoadMap(const std::string& name) {
        fmt::MapData m;
        std::string err;
        EXPECT_TRUE(fmt::ReadMap(Read(name), m, err)) << err;
        return m;
    }
    // Reads LEVEL1.MAP, lets f change it and writes it back whole; LEVEL1.dat stays as it is. The
    // seeds rely on the writer taking values beyond the editor's limits, such as a width of 251.
    void EditMap(const std::function<void(fmt::MapData&)>& f) {
        fmt::MapData m = LoadMap("LEVEL1.MAP");
        f(m);
        Write("LEVEL1.MAP", fmt::WriteMap(m));
    }
};

TEST_F(Check, CleanProjectsPass) {
    // No --tilesize is given, so the size in the expected line is the one check works out from the
    // project itself.
    for (int ts : {16, 32}) {
        WriteClean(ts);
        Result r = Run({"check", "."});
        EXPECT_EQ(r.status, 0) << ts << ": " << r.out << r.err;
        EXPECT_EQ(r.out, ".: no problems found (1 map, tile size " + std::to_string(ts) + ")\n");
        r = Run({"check", ".", "--json"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("\"problems\": []"), std::string::npos) << r.out;
    }
}

// kado.cfg keeps a map name as it was typed; the editor opens "LEVEL1" (or "LEVEL1.V2",
// which a save writes as LEVEL1.map) as LEVEL1.MAP when there is no such file, so check
// finds it there too, and names only what is missing.
TEST_F(Check, StartMapWithoutExtensionIsFoundAsTheEditorOpensIt) {
    WriteClean();
    struct Case {
        const char* cfgName;
        int status;
        std::string out;
    } cases[] = {
        {"LEVEL1", 0, ".: no problems found (1 map, tile size 16)\n"},
        {"level1", 0, ".: no problems found (1 map, tile size 16)\n"},
        {"LEVEL9", 1, "kado.cfg: start map LEVEL9 not found (file): the editor starts with an empty map\n"},
        {"LEVEL1.V2", 0, ".: no problems found (1 map, tile size 16)\n"},
        {"LEVEL9.V2", 1, "kado.cfg: start map LEVEL9.V2 not found (file): the editor starts with an empty map\n"},
    };
    // The rows share one project and differ only in kado.cfg, which is overwritten each time.
    for (const Case& c : cases) {
        Write("kado.cfg", Cfg(c.cfgName, "GAME.DFP"));
        Result r = Run({"check", "."});
        EXPECT_EQ(r.status, c.status) << c.cfgName << ": " << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.cfgName << ": " << r.out;
    }
}

TEST_F(Check, EachProblemGetsOneLineNamingItsFile) {
    // One row is one spoiled project. seed runs on a freshly written clean project, line must be
    // the first line of the text output, and kind must show up in the JSON output of a second run.
    struct Case {
        const char* kind;
        std::function<void()> seed;
        std::string line;  // the whole line check prints
    } cases[] = {
        {"map-load", [this] { WriteText("BROKEN.MAP", "TORVANEv1\x05"); },
         "BROKEN.MAP: does not load: map file ends early (size at byte 9)"},
        {"map-load", [this] {
             // LEVEL1.dat goes first, so that level1.DAT is the only file that matches the map's
             // name when case is ignored. The two bytes written leave just one for the type names,
             // so reading them runs out.
             std::filesystem::remove(P("LEVEL1.dat"));
             Write("level1.DAT", Bytes{2, 'C'});
         },
         "level1.DAT: does not load: object data cut short in the type names at byte 1 (the editor stops with a read error)"},
        {"missing-resource", [this] { EditMap([](fmt::MapData& m) { m.tiles = {true, "GONE.XAS"}; }); },
         "LEVEL1.MAP: tile set GONE.XAS is not in GAME.DFP (not in the library)"},
        {"missing-resource", [this] { EditMap([](fmt::MapData& m) { m.palette = {false, "GONE.COL"}; }); },
         "LEVEL1.MAP: palette GONE.COL: file not found in the project directory"},
        {"missing-resource", [this] { EditMap([](fmt::MapData& m) { m.library = "OTHER.DFP"; }); },
         "LEVEL1.MAP: library OTHER.DFP not found; the engine goes on with GAME.DFP"},
        {"missing-resource", [this] { Write("kado.cfg", Cfg("LEVEL1.MAP", "NONE.DFP")); },
         "kado.cfg: library NONE.DFP not found (the editor stops: \"File not found:NONE.DFP\")"},
        {"missing-resource", [this] { Write("kado.cfg", Cfg("LEVEL9.MAP", "GAME.DFP")); },
         "kado.cfg: start map LEVEL9.MAP not found (file): the editor starts with an empty map"},
        {"settings", [this] { Write("kado.cfg", Bytes{10, 'G', 'A'}); },
         "kado.cfg: ends early at byte 1 (the editor stops with a read error)"},
        {"unknown-object-type", [this] {
             // Only the lower-case list is left, and the expected line shows that check finds it
             // and names it as it is spelled on disk. Its single entry leaves object type 2
             // without a partner.
             std::filesystem::remove(P("OBJECTS.TXT"));
             WriteText("objects.txt", "COIN.XAS\n");
         },
         "LEVEL1.dat: object type 2 (GEM.XAS) is not in objects.txt, which has 1 types"},
        {"unknown-object-type", [this] { WriteText("OBJECTS.TXT", "GEM.XAS\nCOIN.XAS\n"); },
         "LEVEL1.dat: object type 1 (COIN.XAS) is GEM.XAS in OBJECTS.TXT (line 1): its objects show as that"},
        {"object-list", [this] { WriteText("OBJECTS.TXT", "COIN.XAS\nGEM.XAS\n;\nNOPE.XAS\n"); },
         "OBJECTS.TXT:4: \"NOPE.XAS\" names no resource of GAME.DFP"},
        {"object-list", [this] { WriteText("OBJECTS.TXT", "COIN.XAS\nGEM.XAS\nCOLOR.MAP\n"); },
         "OBJECTS.TXT:3: \"COLOR.MAP\" in GAME.DFP is not an XAS file with a picture"},
        {"object-list", [this] { std::filesystem::remove(P("OBJECTS.TXT")); },
         "LEVEL1.dat: 3 placed objects, but there is no OBJECTS.TXT: the editor does not load them, and saving "
         "LEVEL1.MAP drops them"},
        {"object-list",
         [this] {
             // The rename has to be followed in both places that name the library. A map still
             // asking for GAME.DFP would be reported for a missing library as well.
             std::filesystem::rename(P("GAME.DFP"), P("KADO.DFP"));
             Write("kado.cfg", Cfg("LEVEL1.MAP", "KADO.DFP"));
             EditMap([](fmt::MapData& m) { m.library = "kado.dfp"; });
         },
         "OBJECTS.TXT: kado16 offers no objects while the library is named exactly \"KADO.DFP\": name it in another "
         "case in kado.cfg (kado.dfp) or use a project library"},
        {"tile-without-picture", [this] { EditMap([](fmt::MapData& m) { m.tile[9] = m.tile[20] = 40; }); },
         "LEVEL1.MAP: tile 40 has no picture in TILES.XAS (20 pictures); 2 cells, first at 1,1"},
        {"light-outside",
         [this] { EditMap([](fmt::MapData& m) { m.lights.push_back({500, 10, 520, 30, 0, 8, true}); }); },
         "LEVEL1.MAP: light 4 (500,10)-(520,30) lies outside the map (0,0)-(112,80)"},
        {"light", [this] { EditMap([](fmt::MapData& m) { m.lights[0].bright = 40; }); },
         "LEVEL1.MAP: light 1 (16,16)-(64,48) has brightness 40; the editor's light dialog accepts 0..31"},
        {"size-limit",
         [this] {
             EditMap([](fmt::MapData& m) {
                 m.width = 251;
                 // The arrays hold one column and one row more than the map's size: 251 + 1 by 5 +
                 // 1. Tile 1 has a picture, so the width stays the only problem.
                 m.tile.assign(252 * 6, 1);
                 m.block.assign(252 * 6, 0);
             });
         },
         "LEVEL1.MAP: width 251 is beyond what the editor's size dialog accepts (1..250)"},
        {"size-limit",
         [this] {
             fmt::DatFile d = Dat();
             d.objects[1].x = 5;
             // 51 is one more than the editor keeps. The length 12 is given because a plain
             // literal would end at its first zero byte, while a type name here fills 12 bytes
             // padded with zeros.
             d.names.resize(51, std::string("COIN.XAS\0\0\0\0", 12));
             Write("LEVEL1.dat", DatBytes(d));
         },
         "LEVEL1.dat: 51 object types; the editor keeps 50"},
        {"player-outside", [this] { EditMap([](fmt::MapData& m) { m.playerX = 7; }); },
         "LEVEL1.MAP: player start 7,3 lies outside the map (7 x 5 cells)"},
        {"object-outside",
         [this] {
             fmt::DatFile d = Dat();
             d.objects[1].x = 5;
             // The map is 5 cells of 16 high, so y = 80 is the first row below it, while x = 100
             // is still inside the width of 112. The message counts from 1, so objects[2] is
             // object 3.
             d.objects[2].y = 80;
             Write("LEVEL1.dat", DatBytes(d));
         },
         "LEVEL1.dat: object 3 at 100,80 lies outside the map"},
        // Names that are a FIFO: the programs refuse them like missing files, check names them.
        {"not-a-file", [this] { ASSERT_EQ(::mkfifo(P("LEVEL2.MAP").c_str(), 0644), 0); },
         "LEVEL2.MAP: is a FIFO, not a file: the editor and the engine refuse it like a missing file"},
        {"not-a-file",
         [this] {
             // Opening a FIFO for reading normally waits for a writer, so check has to look at the
             // kind of file before it opens one. The map says pipe.col, and the message gives the
             // name on disk.
             ASSERT_EQ(::mkfifo(P("PIPE.COL").c_str(), 0644), 0);
             EditMap([](fmt::MapData& m) { m.palette = {false, "pipe.col"}; });
         },
         "LEVEL1.MAP: palette PIPE.COL is a FIFO, not a file: the editor and the engine refuse it like a missing file"},
        {"not-a-file",
         [this] {
             // mkfifo fails on a name that exists, so the regular file has to go first.
             std::filesystem::remove(P("LEVEL1.dat"));
             ASSERT_EQ(::mkfifo(P("LEVEL1.dat").c_str(), 0644), 0);
         },
         "LEVEL1.MAP: object data LEVEL1.dat is a FIFO, not a file: the editor and the engine refuse it like a missing "
         "file"},
        {"unfinished-save", [this] { WriteText("LEVEL1.MAP.kado-journal", "kado-journal 1\n"); },
         "LEVEL1.MAP.kado-journal: a save that was interrupted: the editor finishes it when it next starts here or "
         "loads a map from here; until then a map and its .dat may not belong together"},
        {"bad-resource", [this] { EditMap([](fmt::MapData& m) { m.parallax = {true, "COIN.XAS"}; }); },
         "LEVEL1.MAP: parallax pictures COIN.XAS hold 1 picture(s); the engine shows picture 1 and so needs at least 2"},
    };
    for (Case& c : cases) {
        // Adds the expected line to any failure below, which tells the rows apart.
        SCOPED_TRACE(c.line);
#ifdef _WIN32
        if (std::string(c.kind) == "not-a-file") continue;  // FIFOs are POSIX only
#endif
        // Files left by the row before, such as BROKEN.MAP or a FIFO, would be reported in this
        // row too, so each row gets an empty directory.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        WriteClean();
        // An ASSERT_ that fails inside a seed leaves only the seed; the run below still takes
        // place.
        c.seed();
        Result r = Run({"check", "."});
        EXPECT_EQ(r.status, 1) << c.line;
        // The seeded problem comes first; what follows from it may come after.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.line) << r.out;
        // The text lines do not carry the kind, so it is looked for in the JSON form of the same
        // project.
        r = Run({"check", ".", "--json"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("\"kind\": \"" + std::string(c.kind) + "\""), std::string::npos) << r.out;
    }
}

TEST_F(Check, TileSetsForTheOtherProgram) {
    WriteClean(16);
    // The option overrides the project's own size of 16, so a project that passes by itself is
    // judged as kado32 would draw it.
    Result r = Run({"check", ".", "--tilesize", "32"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("LEVEL1.MAP: tile set TILES.XAS has 16 x 16 pictures, but kado32 draws cells of 32\n"),
              std::string::npos)
        << r.out;
}

TEST_F(Check, JsonNamesFileLineKindAndMessage) {
    WriteClean();
    WriteText("OBJECTS.TXT", "COIN.XAS\nGEM.XAS\nA_NAME_OF_13C\n");
    Result r = Run({"check", ".", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "{\"directory\": \".\", \"tilesize\": 16, \"maps\": 1, \"problems\": [\n"
              "  {\"file\": \"OBJECTS.TXT\", \"line\": 3, \"kind\": \"object-list\", \"message\": \"\\\"A_NAME_OF_13C\\\" is "
              "longer than 12 characters, so it names no library resource\"}\n]}\n");
}

TEST_F(Check, UsageErrors) {
    WriteText("file", "x");
    // No argument, a missing directory, a plain file, and a tile size that is neither 16 nor 32.
    // Status 1 also means "problems found", so it is the text on the error stream that marks a
    // usage error.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"check"}, {"check", "nowhere"}, {"check", "file"}, {"check", ".", "--tilesize", "20"}}) {
        Result r = Run(args);
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_FALSE(r.err.empty());
    }
}

TEST_F(Check, DemoProjectsPass) {
    int found = 0;
    for (const char* build : {"kado16", "kado32"}) {
        const std::string d = std::string(TRV_BUILD_DIR) + "/demo/" + build;
        // A build without its demo is passed over. The test is skipped only when neither demo is
        // there, so one built demo is enough to run it.
        if (!std::filesystem::exists(d + "/GAME.map")) continue;
        ++found;
        Result r = Run({"check", d});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    if (!found) GTEST_SKIP() << "no demo projects under " << TRV_BUILD_DIR << "/demo";
}

}  // namespace
