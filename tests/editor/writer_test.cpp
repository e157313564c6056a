// Saves and autosaves written on the writer's thread while the editor goes on: the same
// bytes as a save made at once, edits made meanwhile left out of the file and unsaved,
// one write at a time, failures told as before with no name changed, and the waits of
// quitting and loading.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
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

// A save that is committed takes the autosave with it (the writer removes its files once
// the map's are in place); one that fails leaves the autosave, which still holds edits
// no file has.
TEST_F(Writer, ACommittedSaveRemovesTheAutosaveAFailedOneKeepsIt) {
    struct Case {
        const char* why;
        bool background, fails;
    };
    for (const Case& c : {Case{"at once", false, false}, Case{"on the writer's thread", true, false},
                          Case{"failed on the writer's thread", true, true}}) {
        SCOPED_TRACE(c.why);
        Fill(15, 15);
        KMapFile = "AS.MAP";
        MapHasFile = true;
        Paint(5, 5, 42);
        ASSERT_TRUE(WriteAutosave());
        const std::string autoMap = AutosaveMapName(), autoDat = AutosaveDatName();
        ASSERT_TRUE(fs::exists(autoMap));
        ASSERT_TRUE(fs::exists(autoDat));
        WriteInBackground = c.background;
        if (c.fails)
            plat::setSaveFault([](plat::SaveStep step, const std::string&) { return step == plat::SaveStep::Create ? EACCES : 0; });
        SaveMapNow();
        WriteFinish(true);  // quiet: a failure shows no box
        plat::setSaveFault(nullptr);
        EXPECT_EQ(MapChanged(), c.fails);
        EXPECT_EQ(fs::exists(autoMap), c.fails);
        EXPECT_EQ(fs::exists(autoDat), c.fails);
        RemoveAutosave();
        EXPECT_FALSE(fs::exists(autoMap)) << "still this run's to remove";
        WriteInBackground = true;
    }
}

// The autosave's check finds the edits undone back to the saved map: the autosave goes
// (in the window as a write of its own, ended by a later frame).
TEST_F(Writer, TheCheckRemovesTheAutosaveOfEditsUndone) {
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "on the writer's thread" : "at once");
        Fill(15, 15);
        KMapFile = "UN.MAP";
        MapHasFile = true;
        Paint(5, 5, 42);
        ASSERT_TRUE(WriteAutosave());
        const std::string autoMap = AutosaveMapName();
        ASSERT_TRUE(fs::exists(autoMap));
        ASSERT_TRUE(HistUndoStep().ok);
        ASSERT_FALSE(MapChanged());
        WriteInBackground = background;
        AutosaveRestart();
        Pass(AutosaveInterval);
        AutosaveFrame();
        EXPECT_EQ(WriteBusy(), background);
        Frames();
        EXPECT_FALSE(fs::exists(autoMap));
        EXPECT_FALSE(fs::exists(AutosaveDatName()));
        EXPECT_TRUE(AutosaveFiles().empty());
        WriteInBackground = true;
    }
}

// Holds the writer's thread before it copies piece `at` of a large store's cells: the
// pieces before it are copied, the rest not yet.
class CopyGate {
public:
    explicit CopyGate(size_t at) {
        SetWriteCopyHook([this, at](size_t k) {
            if (k != at) return;
            std::unique_lock<std::mutex> l(m_);
            reached_ = true;
            cv_.notify_all();
            cv_.wait(l, [this] { return opened_; });
        });
    }
    ~CopyGate() {
        Open();
        if (WriteBusy()) WriteFinish(true);
        SetWriteCopyHook(nullptr);
    }
    bool Reached() {
        std::unique_lock<std::mutex> l(m_);
        return cv_.wait_for(l, std::chrono::seconds(60), [this] { return reached_; });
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

// The large map of kSizes: 84 pieces of cells, copied by the writer's thread.
constexpr uint16_t kW = 2100, kH = 1300;
constexpr size_t kHeld = 40;  // the piece the thread is held before

// A cell whose tile lies in piece k of the store.
void CellIn(size_t k, int& x, int& y) {
    const size_t cell = (k * WriteCopyPiece + 100) / 2;
    x = int(cell % (size_t(kW) + 1));
    y = int(cell / (size_t(kW) + 1));
}

// Files of megabytes: a difference is told by its first byte, not by the whole file.
::testing::AssertionResult SameBytes(const std::string& file, const std::string& want) {
    if (file == want) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < file.size() && i < want.size() && file[i] == want[i]) i++;
    return ::testing::AssertionFailure() << "sizes " << file.size() << " and " << want.size()
                                         << ", first difference at byte " << i;
}

class WriterCopy : public Writer {
protected:
    static void Resize(uint16_t w, uint16_t h) {
        HistBegin("SIZE", HistStore | HistLights | HistObjects);
        MapWidth = w;
        MapHeight = h;
        NewMap();
        HistEnd();
    }
    static void PaintIn(size_t k, uint8_t tile) {
        int x, y;
        CellIn(k, x, y);
        Paint(x, y, tile);
    }
};

// Every way the editor writes the store, made while the save's copy of the cells is half
// done: the file is the map as it was asked for, whether the edit fell in a piece copied
// or not; the edits stay unsaved, and taking them back leaves nothing unsaved.
TEST_F(WriterCopy, EditsWhileTheCellsAreCopiedAreNotInTheFile) {
    ASSERT_GT(SnapshotCells(), 0u);
    struct Case {
        const char* why;
        std::function<void()> before;  // made before the save, so in its file
        std::function<void()> during;
        std::function<bool()> back;  // takes the edit back; null: not a step of the history
    };
    auto undo = [] { return HistUndoStep().ok; };
    auto redo = [] { return HistRedoStep().ok; };
    const Case cases[] = {
        {"a cell painted in a piece already copied", {}, [] { PaintIn(5, 201); }, undo},
        {"a cell painted in the piece the thread is at", {}, [] { PaintIn(kHeld, 202); }, undo},
        {"a cell painted in a piece not yet copied", {}, [] { PaintIn(70, 203); }, undo},
        {"a stamp across copied and uncopied pieces",
         {},
         [] {
             HistBegin("STAMP", HistCells);
             for (size_t k : {size_t(3), kHeld - 1, kHeld, kHeld + 1, size_t(83)}) {
                 int x, y;
                 CellIn(k, x, y);
                 for (int dx = 0; dx < 4; dx++) edit::SetCell(x + dx, y, mapF_Frame, uint8_t(210 + dx));
                 edit::SetCell(x, y, mapBitFlag, 9);
             }
             HistEnd();
         },
         undo},
        {"a fill of every cell",
         {},
         [] {
             HistBegin("CLEAR", HistStore);
             for (int y = 0; y <= kH; y++)
                 for (int x = 0; x <= kW; x++) edit::SetCell(x, y, mapF_Frame, 4);
             HistEnd();
         },
         undo},
        {"an undo of a cell painted before the save", [] { PaintIn(60, 204); }, undo, redo},
        {"a redo", [] { PaintIn(61, 205); ASSERT_TRUE(HistUndoStep().ok); }, redo, undo},
        {"the store resized", {}, [] { Resize(30, 20); }, undo},
        // The freed store's memory is then taken again and cleared.
        {"the store resized and made as large again",
         {},
         [] {
             Resize(30, 20);
             Resize(kW, kH);
         },
         [] { return HistUndoStep().ok && HistUndoStep().ok; }},
        {"another map loaded", {}, [] { ASSERT_TRUE(LoadMap(false, "OTHER.map")); }, nullptr},
        {"the engine's own write of a cell", {}, [] {
             int x, y;
             CellIn(80, x, y);
             SetMapPos(int16_t(x), int16_t(y), mapF_Frame, 7);
         }, nullptr},
    };
    Fill(40, 30);
    Write("OTHER.map", MapFileBytes());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ResetEvents();
        Fill(kW, kH);
        KMapFile = "COPY.MAP";
        MapHasFile = true;
        if (c.before) c.before();
        const std::string asked = MapFileBytes(), askedDat = DatFileBytes();
        {
            CopyGate gate(kHeld);
            SaveMapNow();
            ASSERT_TRUE(WriteBusy());
            ASSERT_TRUE(gate.Reached());
            c.during();
            ASSERT_FALSE(SameBytes(MapFileBytes(), asked));
            gate.Open();
            Frames();
        }
        EXPECT_EQ(LastEvent(), "MAP SAVED");
        EXPECT_TRUE(SameBytes(Read("COPY.map"), asked));
        EXPECT_TRUE(SameBytes(Read("COPY.dat"), askedDat));
        if (!c.back) continue;
        EXPECT_TRUE(MapChanged()) << "the edit made while it wrote";
        ASSERT_TRUE(c.back());
        EXPECT_FALSE(MapChanged());
        EXPECT_TRUE(SameBytes(MapFileBytes(), asked));
    }
}

// Strokes in every frame while the save copies and writes (its thread slowed, so the
// strokes meet pieces not yet copied): the file holds the strokes made before it was
// asked for and none after; undone to that point, the map is unsaved no more.
TEST_F(WriterCopy, ASaveDuringContinuousPainting) {
    Fill(kW, kH);
    KMapFile = "STROKES.MAP";
    MapHasFile = true;
    uint32_t seed = 2027;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    auto stroke = [&next] {
        HistBegin("PAINT", HistCells);
        for (int i = 0; i < 6; i++) edit::SetCell(int(next() % (kW + 1u)), int(next() % (kH + 1u)), uint8_t(next() & 1), uint8_t(next()));
        HistEnd();
    };
    for (int i = 0; i < 5; i++) stroke();
    const std::string asked = MapFileBytes();
    SetWriteCopyHook([](size_t) { std::this_thread::sleep_for(std::chrono::microseconds(300)); });
    SaveMapNow();
    const size_t atAsk = HistUndoCount();
    int frames = 0;
    for (; WriteBusy() && frames < 20000; frames++) {
        stroke();
        WritePoll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    SetWriteCopyHook(nullptr);
    ASSERT_FALSE(WriteBusy());
    ASSERT_GT(HistUndoCount(), atAsk) << "strokes made while it wrote";
    EXPECT_EQ(LastEvent(), "MAP SAVED");
    EXPECT_TRUE(SameBytes(Read("STROKES.map"), asked));
    EXPECT_TRUE(MapChanged());
    while (HistUndoCount() > atAsk) ASSERT_TRUE(HistUndoStep().ok);
    EXPECT_FALSE(MapChanged());
    EXPECT_TRUE(SameBytes(MapFileBytes(), asked));
}

// Quitting while the cells are still being copied waits for the whole write.
TEST_F(WriterCopy, QuittingWaitsForTheCopyAndTheWrite) {
    Fill(kW, kH);
    KMapFile = "QC.MAP";
    MapHasFile = true;
    PaintIn(50, 77);
    const std::string asked = MapFileBytes();
    CopyGate gate(10);
    SaveMapNow();
    ASSERT_TRUE(gate.Reached());
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.Open();
    });
    EXPECT_TRUE(ConfirmDiscard()) << "saved by then: nothing to ask";
    opener.join();
    EXPECT_FALSE(WriteBusy());
    EXPECT_TRUE(SameBytes(Read("QC.map"), asked));
    EXPECT_EQ(LastEvent(), "MAP SAVED");
    EXPECT_FALSE(MapChanged());
}

}  // namespace
}  // namespace edtest
