// The real editors and saves: an interrupted save finished at the next start, FIFOs
// refused instead of blocking, "..\" in the save dialog.
#include <sys/stat.h>

#include "editor_harness.h"
#include "platform/platform.h"

namespace e2e {
namespace {

class Saves : public ::testing::TestWithParam<int> {
protected:
    int ts() const { return GetParam(); }
    static Script& Clear(Script& s, int n) {
        for (int i = 0; i < n; i++) s.key("BckSpace");
        return s;
    }
    // Runs with a time limit, so a program blocked on a FIFO fails the test (124).
    static RunResult RunFor(Project& p, const std::string& script) {
        WriteBytes(p / "input.txt", script);
        RunResult r;
#ifdef _WIN32
        std::vector<std::string> argv = {p.program()};  // no FIFOs to block on
#else
        std::vector<std::string> argv = {"/usr/bin/timeout", "60", p.program()};
#endif
        argv.insert(argv.end(), {"--headless", "--input", "input.txt"});
        r.code = portable::RunProgram(p.dir().string(), argv, (p / "out.txt").string(), (p / "err.txt").string());
        r.err = ReadText(p / "err.txt");
        return r;
    }
    static std::vector<std::string> Leftovers(const Project& p) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(p.dir()))
            if (e.path().filename().string().find(".kado-") != std::string::npos)
                out.push_back(e.path().filename().string());
        return out;
    }
};

TEST_P(Saves, TheNextStartFinishesASaveKilledBetweenItsRenames) {
    Project p(ts());
    Script s;
    // A first save: LVL.map and LVL.dat as the editor writes them.
    s.start().mouse(40, 40).line("press left").wait(3).line("release left").wait(3);
    s.menu().button(1, 1);
    Clear(s, 8).type("LVL").enter().enter().wait(5).click(10, 10).button(1, 6).yes().wait(40);
    ASSERT_EQ(RunFor(p, s.str()).code, 0);
    const Bytes oldMap = ReadBytes(p / "LVL.map"), oldDat = ReadBytes(p / "LVL.dat");
    ASSERT_EQ(oldMap.size(), 649u);

    // The next version, saved by the platform's writer and killed after the map's rename:
    // on the disk the map is new and the .dat old, the journal beside them.
    Bytes newMap = oldMap;
    newMap[17] = 7;  // cell (0, 0)
    const std::string newDat("\0\0", 2);
    int renames = 0;
    plat::setSaveFault([&renames](plat::SaveStep step, const std::string&) {
        return step == plat::SaveStep::Rename && ++renames == 2 ? plat::kSaveStop : 0;
    });
    const std::string map = (p / "LVL.map").string(), dat = (p / "LVL.dat").string();
    std::string err;
    EXPECT_THROW(plat::saveTogether(plat::saveJournalName(map),
                                    {{map, std::string(newMap.begin(), newMap.end())}, {dat, newDat}}, err),
                 plat::SaveStopped);
    plat::setSaveFault(nullptr);
    ASSERT_EQ(ReadBytes(p / "LVL.map"), newMap);
    ASSERT_EQ(ReadBytes(p / "LVL.dat"), oldDat);
    WriteBytes(p / "kado.cfg.kado-tmp", "a settings write that never finished");

    // The editor starts on that map: the save is finished before it is loaded.
    std::string cfg;
    for (std::string n : {"LVL.MAP", "KADO.DFP", "TILES.XAS", "PARALLAX.XAS", "PALETTE.COL"}) cfg += char(n.size()) + n;
    WriteBytes(p / "kado.cfg", cfg + std::string("\0\0\0\1", 4));
    Script t;
    t.start().menu().button(1, 1);
    Clear(t, 7).type("OUT").enter().enter().wait(5).click(10, 10).button(1, 6).yes().wait(40);
    RunResult r = RunFor(p, t.str());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadBytes(p / "LVL.map"), newMap);
    EXPECT_EQ(ReadText(p / "LVL.dat"), newDat);
    EXPECT_EQ(ReadBytes(p / "OUT.map"), newMap) << "the finished map is the one loaded";
    EXPECT_EQ(Leftovers(p), std::vector<std::string>{}) << r.err;
}

TEST_P(Saves, AFifoAsTheStartMapOrALoadedMapIsRefusedLikeAMissingFile) {
    SKIP_ON_WINDOWS("FIFOs are POSIX only");
    Project p(ts());
    ASSERT_EQ(::mkfifo((p / "GAME.MAP").string().c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((p / "PIPE.MAP").string().c_str(), 0644), 0);
    Script s;
    s.start().menu().button(0, 1);
    Clear(s, 8).type("PIPE.MAP").enter().no().wait(3).snap("loadfail.png").click(10, 10);
    s.button(1, 1);
    Clear(s, 8).type("AFTER").enter().enter().wait(5).click(10, 10).button(1, 6).yes().wait(40);
    RunResult r = RunFor(p, s.str());
    EXPECT_EQ(r.code, 0) << "the editor reached its loop and quit: " << r.err;
    fmt::IndexedImage f = p.Snap("loadfail.png");
    // "ERROR LOADING MAP FILE...": 25 characters, 175 pixels: 70 .. 250.
    EXPECT_TRUE(RowIs(f, 70, 70, 250, NearestGrey(f, 63)));
    EXPECT_EQ(ReadBytes(p / "AFTER.map").size(), 649u) << "the editor went on with an empty map";
}

TEST_P(Saves, ParentDirectoryInTheSaveDialogKeepsTheName) {
    Project p(ts());
    fs::create_directory(p / "SUB");
    Script s;
    s.start().menu().button(1, 1);
    Clear(s, 8).type("SUB").key("\\").type("..").key("\\").type("X").enter().enter().wait(5);
    s.click(10, 10).button(1, 6).yes().wait(40);
    EXPECT_EQ(RunFor(p, s.str()).code, 0);
    EXPECT_EQ(ReadBytes(p / "X.map").size(), 649u);
    EXPECT_TRUE(fs::is_regular_file(p / "X.dat"));
    EXPECT_TRUE(fs::is_empty(p / "SUB")) << "no \"..map\" or \"..dat\" beside it";
}

INSTANTIATE_TEST_SUITE_P(Both, Saves, ::testing::Values(16, 32),
                         [](const auto& info) { return "kado" + std::to_string(info.param); });

}  // namespace
}  // namespace e2e
