// Two programs in one folder: a second editor's start while the first saves, and two
// writers of one map. Each save runs in a child process; the first stops before its
// journal (its temporary files complete) until the test lets it go on.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "editor/autosave.h"
#include "editor_fixture.h"

namespace edtest {
namespace {

using namespace trv;

class TwoPrograms : public EditorTest {
protected:
    static void Edit(int n) {
        SetMapPos(uint16_t(n), 1, mapF_Frame, uint8_t(10 + n));
        AlienAmount = uint8_t(n);
        MapAlien[n] = {int16_t(n * 16), 32, 1};
        nrAlien = 1;
        Names[1] = "GEM.XAS";
    }
    // A child that saves the editor's map as it is now; with `pause` it stops before
    // its journal until Go(). Its exit code: 0 when the save said it succeeded.
    pid_t Saver(bool pause) {
        if (pause && (::pipe(paused_) != 0 || ::pipe(go_) != 0)) return -1;
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        bool waited = !pause;
        plat::setSaveFault([&](plat::SaveStep step, const std::string& path) {
            if (!waited && step == plat::SaveStep::Create && path.find(".kado-journal") != std::string::npos) {
                waited = true;
                char c = 1;
                if (::write(paused_[1], &c, 1) != 1 || ::read(go_[0], &c, 1) != 1) ::_exit(3);
            }
            return 0;
        });
        ::_exit(WriteMapFiles("LVL", true) ? 0 : 1);
    }
    bool Paused() {
        char c;
        return ::read(paused_[0], &c, 1) == 1;
    }
    void Go() {
        char c = 1;
        ASSERT_EQ(::write(go_[1], &c, 1), 1);
    }
    static int Exit(pid_t pid) {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

private:
    int paused_[2] = {-1, -1}, go_[2] = {-1, -1};
};

// The second editor's start recovers the folder: the first one's temporary files are
// still being written into, and stay; its save then ends whole and says so.
TEST_F(TwoPrograms, ASecondStartLeavesARunningSaveItsFiles) {
    Edit(1);
    ASSERT_TRUE(WriteMapFiles("LVL", true));
    const std::string oldMap = Read("LVL.map"), oldDat = Read("LVL.dat");
    Edit(2);
    const std::string newMap = MapFileBytes(), newDat = DatFileBytes();
    const pid_t first = Saver(true);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(Paused());
    RecoverSaves("LVL.MAP");  // what the start of a second editor here does
    Go();
    EXPECT_EQ(Exit(first), 0);
    EXPECT_EQ(Read("LVL.map"), newMap);
    EXPECT_EQ(Read("LVL.dat"), newDat);
    EXPECT_EQ(Read("LVL.map.bak"), oldMap);
    EXPECT_EQ(Read("LVL.dat.bak"), oldDat);
}

// Two writers of one map: the second waits for the first, and the backups it makes are
// the pair the first saved, never a map of one save beside the .dat of another.
TEST_F(TwoPrograms, TwoWritersOfOneMapSaveOneAfterTheOther) {
    Edit(1);
    ASSERT_TRUE(WriteMapFiles("LVL", true));
    Edit(2);
    const std::string map2 = MapFileBytes(), dat2 = DatFileBytes();
    const pid_t first = Saver(true);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(Paused());
    Edit(3);
    const std::string map3 = MapFileBytes(), dat3 = DatFileBytes();
    const pid_t second = Saver(false);
    ASSERT_GT(second, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the second is at the lock
    Go();
    EXPECT_EQ(Exit(first), 0);
    EXPECT_EQ(Exit(second), 0);
    EXPECT_EQ(Read("LVL.map"), map3);
    EXPECT_EQ(Read("LVL.dat"), dat3);
    EXPECT_EQ(Read("LVL.map.bak"), map2);
    EXPECT_EQ(Read("LVL.dat.bak"), dat2);
}

}  // namespace
}  // namespace edtest
