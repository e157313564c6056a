// The map, its .dat and their backups saved as one unit through the platform's durable
// writer, with the writer's failure seam hitting every step; names and files the save and
// the loaders must not trip over.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "editor/model/autosave.h"
#include "editor/model/history.h"
#include "editor_fixture.h"
#include "portable.h"

namespace edtest {
namespace {

using namespace trv;
namespace fs = std::filesystem;

class SaveCommit : public EditorTest {
protected:
    // The four files of a saved map with backups.
    struct Disk {
        std::string map, dat, mapBak, datBak;
        bool operator==(const Disk&) const = default;
    };
    Disk OnDisk() { return {Read("LVL.map"), Read("LVL.dat"), Read("LVL.map.bak"), Read("LVL.dat.bak")}; }
    static std::vector<std::string> Leftovers() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator("."))
            if (e.path().string().find(".kado-") != std::string::npos) out.push_back(e.path().filename().string());
        return out;
    }
    static void Edit(int n) { EditForSave(n); }
};

TEST_F(SaveCommit, EveryStepFailingOrStoppedLeavesTheOldOrTheNewSetAndTheEditorGoesOn) {
    // Two saves give the state every case starts from: a pair and the pair before it.
    Edit(1);
    ASSERT_TRUE(WriteMapFiles("LVL", true));
    Edit(2);
    ASSERT_TRUE(WriteMapFiles("LVL", true));
    const Disk before = OnDisk();
    ASSERT_NE(before.map, before.mapBak);
    Edit(3);
    const Disk after{MapFileBytes(), DatFileBytes(), before.map, before.dat};

    int steps = 0;
    plat::setSaveFault([&steps](plat::SaveStep, const std::string&) {
        ++steps;
        return 0;
    });
    ASSERT_TRUE(WriteMapFiles("LVL", true));
    plat::setSaveFault(nullptr);
    ASSERT_EQ(OnDisk(), after);
    ASSERT_GT(steps, 20);

    enum Mode { FailOnce, FailOn, Stop };
    for (Mode mode : {FailOnce, FailOn, Stop}) {
        for (int k = 1; k <= steps; ++k) {
            SCOPED_TRACE((mode == Stop ? "stopped" : mode == FailOn ? "failing from" : "failing once") +
                         std::string(" at step ") + std::to_string(k));
            for (const auto& [name, bytes] : {std::pair{"LVL.map", before.map}, {"LVL.dat", before.dat},
                                              {"LVL.map.bak", before.mapBak}, {"LVL.dat.bak", before.datBak}})
                Write(name, bytes);
            int calls = 0;
            plat::setSaveFault([&](plat::SaveStep, const std::string&) {
                ++calls;
                if (mode == Stop) return calls == k ? plat::kSaveStop : 0;
                return (mode == FailOnce ? calls == k : calls >= k) ? EIO : 0;
            });
            bool saved = false, stopped = false;
            int end = Ends([&] {
                try {
                    saved = WriteMapFiles("LVL", true);
                } catch (const plat::SaveStopped&) {
                    stopped = true;
                }
            });
            plat::setSaveFault(nullptr);
            EXPECT_EQ(end, -1) << "a failed save never ends the editor";
            if (saved) {
                EXPECT_EQ(OnDisk(), after);
            } else if (!stopped && Leftovers().empty()) {
                EXPECT_EQ(OnDisk(), before) << "a failure before the commit keeps every old file";
            }
            RecoverSaves("LVL.MAP");  // the next start, or the next load of the map
            Disk d = OnDisk();
            EXPECT_TRUE(d == before || d == after) << "map " << (d.map == before.map) << (d.map == after.map)
                                                   << " dat " << (d.dat == before.dat) << (d.dat == after.dat);
            EXPECT_TRUE(Leftovers().empty());
            // The edits are still in memory and the next save takes them.
            EXPECT_EQ(MapFileBytes(), after.map);
        }
    }
    Edit(4);
    ASSERT_TRUE(WriteMapFiles("LVL", true));
    EXPECT_EQ(Read("LVL.map"), MapFileBytes());
}

// The autosave pair under the same attack: whatever step fails or stops, the two autosave
// files are of one autosave after the next start, nothing temporary is left, and the
// editor goes on (an autosave that fails says nothing and ends nothing).
TEST_F(SaveCommit, TheAutosavePairIsOneCommitAtEveryStep) {
    KMapFile = "LVL.MAP";
    const std::string autoMap = AutosaveMapName(), autoDat = AutosaveDatName();
    Edit(1);
    ASSERT_TRUE(WriteAutosave());
    const std::pair<std::string, std::string> before{Read(autoMap), Read(autoDat)};
    Edit(2);
    const std::pair<std::string, std::string> after{MapFileBytes(), DatFileBytes()};
    ASSERT_NE(before.second, after.second);
    int steps = 0;
    plat::setSaveFault([&steps](plat::SaveStep, const std::string&) {
        ++steps;
        return 0;
    });
    ASSERT_TRUE(WriteAutosave());
    plat::setSaveFault(nullptr);
    ASSERT_GT(steps, 10);
    for (int mode = 0; mode < 3; ++mode) {
        for (int k = 1; k <= steps; ++k) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " step " + std::to_string(k));
            Write(autoMap, before.first);
            Write(autoDat, before.second);
            int calls = 0;
            plat::setSaveFault([&](plat::SaveStep, const std::string&) {
                ++calls;
                if (mode == 2) return calls == k ? plat::kSaveStop : 0;
                return (mode == 0 ? calls == k : calls >= k) ? EIO : 0;
            });
            bool saved = false;
            EXPECT_EQ(Ends([&] { saved = WriteAutosave(); }), -1);
            plat::setSaveFault(nullptr);
            if (saved) {
                EXPECT_EQ(std::make_pair(Read(autoMap), Read(autoDat)), after);
            }
            RecoverSaves("LVL.MAP");
            const auto d = std::make_pair(Read(autoMap), Read(autoDat));
            EXPECT_TRUE(d == before || d == after) << "map " << (d.first == after.first) << " dat "
                                                   << (d.second == after.second);
            EXPECT_TRUE(Leftovers().empty());
        }
    }
}

TEST_F(SaveCommit, ADatThatCannotBeReplacedLeavesTheMapUntouched) {
    Write("GAME.map", "old map");
    fs::create_directory("GAME.dat");
    Edit(1);
    EXPECT_FALSE(WriteMapFiles("GAME", true));
    EXPECT_EQ(Read("GAME.map"), "old map");
    EXPECT_FALSE(fs::exists("GAME.map.bak"));
    EXPECT_TRUE(fs::is_directory("GAME.dat"));
    EXPECT_TRUE(Leftovers().empty());
    // Without an old map there is no question first, so SaveMap goes the same way.
    fs::remove("GAME.map");
    EXPECT_FALSE(SaveMap("GAME"));
    EXPECT_FALSE(fs::exists("GAME.map"));
}

TEST_F(SaveCommit, TheExtensionIsCutOnlyInTheFileNamesOwnPart) {
    struct Case {
        const char* answer;
        const char* base;
    };
    for (Case c : {Case{"LEVEL1.MAP", "LEVEL1"}, Case{"A.B.C", "A.B"}, Case{"../X", "../X"}, Case{"..\\X", "..\\X"},
                   Case{"OLD.V2\\LEVEL", "OLD.V2\\LEVEL"}, Case{"OLD.V2/L.MAP", "OLD.V2/L"}, Case{"C:X.MAP", "C:X"}}) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(MapBaseName(c.answer), c.base);
    }
    // "SUB\..\X" saves X.map and X.dat here, not "..map" and "..dat" in SUB.
    fs::create_directory("SUB");
    EXPECT_TRUE(SaveMap("SUB\\..\\X"));
    EXPECT_EQ(Read("X.map"), MapFileBytes());
    EXPECT_TRUE(fs::is_regular_file("X.dat"));
    EXPECT_TRUE(fs::is_empty("SUB"));
}

TEST_F(SaveCommit, FifosAreRefusedLikeMissingFiles) {
    SKIP_ON_WINDOWS("FIFOs are POSIX only");
    ASSERT_EQ(::mkfifo("PIPE.MAP", 0644), 0);
    ASSERT_EQ(::mkfifo("PIPE.DAT", 0644), 0);
    alarm(20);  // opening a FIFO would wait for a writer for ever
    ResourceOpen = OpenDiskFile;
    EXPECT_FALSE(LoadMap(false, "PIPE.MAP"));
    OBJActive = true;
    AlienAmount = 1;
    MapAlien[1] = {5, 5, 1};
    LoadData(false, "PIPE.MAP");  // like a missing .dat: nothing changes
    EXPECT_EQ(AlienAmount, 1);
    EXPECT_FALSE(seefile("PIPE.MAP"));
    PFile out;  // nor is one written into (a screenshot, the debug log)
    EXPECT_EQ(out.Rewrite("PIPE.DAT"), 5);
    EXPECT_FALSE(out.IsOpen());
    alarm(0);
}

TEST_F(SaveCommit, RecoveryWorksInTheDirectoryOfTheMap) {
    fs::create_directory("LEVELS");
    Edit(1);
    ASSERT_TRUE(WriteMapFiles("LEVELS\\ONE", false));
    const std::string oldMap = Read("LEVELS/ONE.map"), oldDat = Read("LEVELS/ONE.dat");
    Edit(2);
    // Killed between the two renames: the map is new, the .dat old.
    int renames = 0;
    plat::setSaveFault([&renames](plat::SaveStep s, const std::string&) {
        return s == plat::SaveStep::Rename && ++renames == 2 ? plat::kSaveStop : 0;
    });
    EXPECT_THROW(WriteMapFiles("LEVELS\\ONE", false), plat::SaveStopped);
    plat::setSaveFault(nullptr);
    EXPECT_NE(Read("LEVELS/ONE.map"), oldMap);
    EXPECT_EQ(Read("LEVELS/ONE.dat"), oldDat);
    RecoverSaves("ONE.MAP");  // another directory: nothing there to finish
    EXPECT_EQ(Read("LEVELS/ONE.dat"), oldDat);
    RecoverSaves("levels\\one.map");
    EXPECT_EQ(Read("LEVELS/ONE.map"), MapFileBytes());
    EXPECT_EQ(Read("LEVELS/ONE.dat"), DatFileBytes());
    for (const auto& e : fs::directory_iterator("LEVELS"))
        EXPECT_EQ(e.path().string().find(".kado-"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace edtest
