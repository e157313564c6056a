// Saves and autosaves written on the writer's thread while the editor goes on: the same
// bytes as a save made at once, edits made meanwhile left out of the file and unsaved,
// one write at a time, failures told as before with no name changed, and the waits of
// quitting and loading.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "editor/model/autosave.h"
#include "editor/model/edit.h"
#include "editor/model/history.h"
#include "editor/model/writer.h"
#include "editor_fixture.h"
#include "platform/host.h"
#include "paused_save.h"

namespace edtest {
namespace {

using namespace trv;
namespace fs = std::filesystem;

// Holds the writer's thread at the first step of a save whose path contains `match`
// (the journal's Create: the new files are complete, nothing is replaced yet).
class Gate {
public:
    explicit Gate(const std::string& match) {
        plat::setSaveFault([this, match](plat::SaveStep step, const std::string& path) {
            if (step != plat::SaveStep::Create || path.find(match) == std::string::npos) return 0;
            std::unique_lock<std::mutex> l(m_);
            if (opened_) return 0;
            reached_ = true;
            cv_.notify_all();
            cv_.wait(l, [this] { return opened_; });
            return 0;
        });
    }
    ~Gate() {
        Open();
        plat::setSaveFault(nullptr);
    }
    // Runs the frames' part (WritePoll takes the snapshot) until the thread is at the gate.
    bool Reached() {
        for (int i = 0; i < 20000; ++i) {
            {
                std::lock_guard<std::mutex> l(m_);
                if (reached_) return true;
            }
            if (!WriteBusy()) return false;
            WritePoll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void Open() {
        std::lock_guard<std::mutex> l(m_);
        opened_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool reached_ = false, opened_ = false;
};

// Another holder of a pair's save lock, as another program would be: the writer's
// thread waits for it (the lock's wait, 3 s by default) before it makes any file.
class HeldLock {
public:
    explicit HeldLock(const std::string& path) : fd_(plat::host::openLockFile(path, true)) {
        locked_ = fd_ >= 0 && plat::host::lockFd(fd_, false) == 0;
    }
    ~HeldLock() { Release(); }
    bool locked() const { return locked_; }
    void Release() {
        if (fd_ >= 0) plat::host::closeFd(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool locked_ = false;
};

class Writer : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        InitCopper();
        HistClear();
        MarkMapSaved();
        WriteInBackground = true;
    }
    void TearDown() override {
        plat::setSaveFault(nullptr);
        plat::setSaveLockWait(-1);
        EditorTest::TearDown();
    }
    // A map of w x h cells with tiles, block types, a light, an object and a title.
    static void Fill(uint16_t w, uint16_t h) {
        MapWidth = w;
        MapHeight = h;
        NewMap();
        ASSERT_NE(Map, nullptr);
        for (uint32_t i = 0; i < MapStoreSize(); i++) Map[i] = uint8_t(i * 7 + i / 253);
        DocAddLight(16, 16, 80, 64, 9, true, 2);
        EditForSave(1);
        MapTitle = "WRITER";
        HistClear();
        MarkMapSaved();
    }
    // One painting step, as a stroke of the edit loop makes it.
    static void Paint(int x, int y, uint8_t tile) {
        HistBegin("PAINT", HistCells);
        edit::SetCell(x, y, mapF_Frame, tile);
        HistEnd();
    }
    // Until the write under way has ended and its result is taken, as the frames do.
    static void Frames() {
        for (int i = 0; i < 20000 && WriteBusy(); ++i) {
            WritePoll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    static std::string LastEvent() { return eventnext ? eventtext[eventnext].str() : std::string(); }
    static void Pass(uint64_t n) {
        uint64_t end = plat::ticks() + n;
        while (plat::ticks() < end) plat::idle();
    }
};

struct Size {
    uint16_t w, h;
    const char* why;
};
// The small map's cells are copied as the save is asked for; the large one's room is
// made by the writer's thread first, and a later frame copies them.
const Size kSizes[] = {{15, 15, "room on the frame loop"}, {2100, 1300, "room made by the thread"}};

TEST_F(Writer, TheFilesAreTheBytesOfASaveMadeAtOnce) {
    for (const Size& c : kSizes) {
        SCOPED_TRACE(c.why);
        Fill(c.w, c.h);
        WriteInBackground = false;
        ASSERT_TRUE(WriteMapFiles("NOW", true));
        WriteInBackground = true;
        KMapFile = "LATER.MAP";
        MapHasFile = true;
        Write("LATER.map", "the old map");
        SaveMapNow();
        Frames();
        EXPECT_EQ(LastEvent(), "MAP SAVED");
        EXPECT_EQ(Read("LATER.map"), Read("NOW.map"));
        EXPECT_EQ(Read("LATER.dat"), Read("NOW.dat"));
        EXPECT_EQ(Read("LATER.map.bak"), "the old map");
        EXPECT_EQ(Read("LATER.map"), MapFileBytes());
        EXPECT_FALSE(MapChanged());
    }
}

// A save and the autosave check while it writes (held at the pair's lock, before it makes
// any file): what was painted after its snapshot is in no file of the save and stays
// unsaved; the autosave waits for the save to end, and then keeps the new edit.
TEST_F(Writer, EditsDuringAWriteStayUnsavedAndTheAutosaveWaitsForIt) {
    for (const Size& c : kSizes) {
        SCOPED_TRACE(c.why);
        Fill(c.w, c.h);
        KMapFile = "LVL.MAP";
        MapHasFile = true;
        const std::string autoMap = AutosaveMapName();
        Paint(3, 3, 201);
        const std::string asked = MapFileBytes(), askedDat = DatFileBytes();
        {
            HeldLock other("LVL.map.kado-lock");
            ASSERT_TRUE(other.locked());
            plat::setSaveLockWait(600000);  // however slow this run, the save waits for the lock
            SaveMapNow();
            for (int i = 0; i < 20000 && !WriteSnapshotTaken(); ++i) {
                WritePoll();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_TRUE(WriteSnapshotTaken());
            Paint(4, 4, 202);
            const std::string later = MapFileBytes();
            ASSERT_NE(later, asked);
            EXPECT_TRUE(MapChanged()) << "not saved until the write has ended";
            // The autosave's time comes while the save writes: it waits, frame by frame.
            AutosaveRestart();
            Pass(AutosaveInterval);
            AutosaveFrame();
            EXPECT_TRUE(WriteBusy());
            EXPECT_FALSE(fs::exists(autoMap)) << "one write at a time";
            other.Release();
            Frames();
        }
        EXPECT_EQ(LastEvent(), "MAP SAVED");
        EXPECT_EQ(Read("LVL.map"), asked);
        EXPECT_EQ(Read("LVL.dat"), askedDat);
        EXPECT_TRUE(MapChanged()) << "the edit made while it wrote";
        // The check, still due, runs once the save has ended and keeps that edit.
        AutosaveFrame();
        EXPECT_TRUE(WriteBusy());
        WriteFinish();
        EXPECT_EQ(Read(autoMap), MapFileBytes());
        // Undone, the map is the one the save wrote.
        ASSERT_TRUE(HistUndo());
        EXPECT_FALSE(MapChanged());
        EXPECT_EQ(MapFileBytes(), asked);
        RemoveAutosave();
    }
}

// Quitting and loading ask ConfirmDiscard, the stop signals and the exit report write
// the autosave: each waits for the save under way, whose result decides whether the
// map is unsaved. The gate opens from another thread a little later; without the wait
// the files would not be there yet.
TEST_F(Writer, QuittingAndTheStopPathWaitForTheWrite) {
    enum Path { Quit, Stop };
    for (Path path : {Quit, Stop}) {
        SCOPED_TRACE(path == Quit ? "quit" : "stop");
        ResetEvents();
        Fill(15, 15);
        KMapFile = "Q.MAP";
        MapHasFile = true;
        Paint(2, 2, 77);
        const std::string asked = MapFileBytes();
        Gate gate(".kado-journal");
        SaveMapNow();
        ASSERT_TRUE(gate.Reached());
        std::thread opener([&gate] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gate.Open();
        });
        if (path == Quit) {
            EXPECT_TRUE(ConfirmDiscard()) << "saved by then: nothing to ask";
        } else {
            EXPECT_TRUE(WriteAutosave());
            EXPECT_EQ(Read(AutosaveMapName()), asked);
            RemoveAutosave();
        }
        opener.join();
        EXPECT_FALSE(WriteBusy());
        EXPECT_EQ(Read("Q.map"), asked);
        EXPECT_FALSE(MapChanged());
        // The quit's wait tells the result; the stop's is quiet.
        EXPECT_EQ(LastEvent() == "MAP SAVED", path == Quit);
    }
}

// Ctrl+S while the first save of a new map is written waits for it, and saves under the
// name it gave (asking nothing) instead of asking for a name again.
TEST_F(Writer, ASecondSaveWaitsForTheFirstAndTakesItsName) {
    std::string script = "wait 2\n";
    for (int i = 0; i < 7; i++) script += "key BckSpace\n";
    Play(script + "type \"NEW\"\nkey Return\nwait 3\nkey Return\nwait 3\nclick left");
    WriteInBackground = true;  // the platform's start reset the editor
    Fill(15, 15);
    KMapFile = "OLD.MAP";
    MapHasFile = false;
    SaveMapNow();  // SAVE MAP, MAP TITLE, then the write
    ASSERT_TRUE(WriteBusy());
    Paint(6, 6, 99);
    const std::string second = MapFileBytes();
    int end = Ends([] { SaveMapNow(); });
    EXPECT_EQ(end, -1) << "no second SAVE MAP that waits for input";
    WriteFinish();
    EXPECT_EQ(KMapFile.str(), "NEW");
    EXPECT_EQ(Read("NEW.map"), second);
    EXPECT_EQ(LastEvent(), "MAP SAVED");
    EXPECT_FALSE(MapChanged());
}

// A write that fails on the thread is told as before, with its box, when its result is
// taken; the typed name and title do not become the map's, and it stays unsaved.
TEST_F(Writer, AFailedWriteIsToldAndChangesNoName) {
    SKIP_ON_WINDOWS("another program's lock needs fork");
    struct Case {
        const char* why;
        bool otherProgram;  // else the writer fails to create its files
        int x1, x2;         // the box's top row
    };
    for (const Case& c : {Case{"another program saves it", true, 28, 292}, Case{"the files cannot be made", false, 73, 247}}) {
        SCOPED_TRACE(c.why);
        std::string script = "wait 2\n";
        for (int i = 0; i < 7; i++) script += "key BckSpace\n";
        script += "type \"NEW\"\nkey Return\nwait 3\nkey BckSpace\nkey BckSpace\nkey BckSpace\ntype \"T\"\nkey Return\nwait 5";
        Play(script + "\nclick left");
        WriteInBackground = true;  // the platform's start reset the editor
        Fill(15, 15);
        Paint(1, 1, 9);
        KMapFile = "OLD.MAP";
        MapHasFile = false;  // Ctrl+S asks the name and title
        ColorWhite = 11;
        std::unique_ptr<PausedSave> other;
        if (c.otherProgram) {
            other = std::make_unique<PausedSave>([] { return WriteMapFiles("NEW", true); });
            ASSERT_TRUE(other->started());
            ASSERT_TRUE(other->paused());  // it holds NEW.map's lock
            plat::setSaveLockWait(0);
        } else {
            plat::setSaveFault([](plat::SaveStep step, const std::string&) {
                return step == plat::SaveStep::Create ? EACCES : 0;
            });
        }
        SaveMapNow();
        WriteFinish();
        plat::setSaveFault(nullptr);
        EXPECT_EQ(LastEvent(), "NOT SAVED - NEW.MAP");
        EXPECT_EQ(Px(c.x1, 70), 11);
        EXPECT_EQ(Px(c.x2 - 1, 70), 11);
        EXPECT_NE(Px(c.x1 - 1, 70), 11) << "the box of this failure, no wider";
        EXPECT_EQ(KMapFile.str(), "OLD.MAP");
        EXPECT_EQ(MapTitle.str(), "WRITER");
        EXPECT_FALSE(MapHasFile);
        EXPECT_TRUE(MapChanged());
        EXPECT_FALSE(fs::exists("NEW.map"));
        if (other) {
            other->go();
            EXPECT_EQ(other->finish(), 0);
            EXPECT_TRUE(fs::exists("NEW.map")) << "the other program's save";
        }
        fs::remove("NEW.map");
        fs::remove("NEW.dat");
    }
}

}  // namespace
}  // namespace edtest
