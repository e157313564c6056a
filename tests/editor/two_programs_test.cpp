// Two programs in one folder: a second editor's start while the first saves, and two
// writers of one map. Each save runs in a child process.
#include <chrono>
#include <thread>

#include "editor/model/autosave.h"
#include "editor_fixture.h"
#include "paused_save.h"
#include "portable.h"

namespace edtest {
namespace {

using namespace trv;

class TwoPrograms : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        SKIP_ON_WINDOWS("the second program is made with fork");
    }
    static bool Save() { return WriteMapFiles("LVL", true); }
};

// The second editor's start recovers the folder: the first one's temporary files are
// still being written into, and stay; its save then ends whole and says so.
TEST_F(TwoPrograms, ASecondStartLeavesARunningSaveItsFiles) {
    EditForSave(1);
    ASSERT_TRUE(Save());
    const std::string oldMap = Read("LVL.map"), oldDat = Read("LVL.dat");
    EditForSave(2);
    const std::string newMap = MapFileBytes(), newDat = DatFileBytes();
    PausedSave first(Save);
    ASSERT_TRUE(first.paused());
    RecoverSaves("LVL.MAP");  // what the start of a second editor here does
    first.go();
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(Read("LVL.map"), newMap);
    EXPECT_EQ(Read("LVL.dat"), newDat);
    EXPECT_EQ(Read("LVL.map.bak"), oldMap);
    EXPECT_EQ(Read("LVL.dat.bak"), oldDat);
}

// Two writers of one map: the second waits for the first, and the backups it makes are
// the pair the first saved, never a map of one save beside the .dat of another.
TEST_F(TwoPrograms, TwoWritersOfOneMapSaveOneAfterTheOther) {
    EditForSave(1);
    ASSERT_TRUE(Save());
    EditForSave(2);
    const std::string map2 = MapFileBytes(), dat2 = DatFileBytes();
    PausedSave first(Save);
    ASSERT_TRUE(first.paused());
    EditForSave(3);
    const std::string map3 = MapFileBytes(), dat3 = DatFileBytes();
    PausedSave second(Save, false);
    ASSERT_TRUE(second.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the second is at the lock
    first.go();
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(second.finish(), 0);
    EXPECT_EQ(Read("LVL.map"), map3);
    EXPECT_EQ(Read("LVL.dat"), dat3);
    EXPECT_EQ(Read("LVL.map.bak"), map2);
    EXPECT_EQ(Read("LVL.dat.bak"), dat2);
}

}  // namespace
}  // namespace edtest
