// Undo and redo steps, the history's limits, the changed-map test, backups and autosave.
#include <random>

#include "editor/model/autosave.h"
#include "editor/model/document.h"
#include "editor/model/history.h"
#include "editor_fixture.h"

namespace edtest {
namespace {

using namespace trv;

// Checks the undo and redo history, the test for unsaved changes, the backups made by a save, and
// the autosave. An edit is wrapped in a step: HistBegin names the parts it may change, a cell step
// also reports each cell through HistCell before writing it, and HistEnd closes the step. A stroke
// is opened with Held instead and closed by HistFrame once Held answers false. Undo and redo are
// mostly judged by comparing Image, the bytes a save would write, before and after. SetUp starts
// each test with an empty history marked as saved.
class History : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        InitCopper();  // as after the start-up and every map load
        HistClear();
        // The mark has to follow HistClear, since a cleared history without a mark counts as
        // changed.
        MarkMapSaved();
    }
    // One painting stroke over the cells, as the edit loop makes it.
    static void Paint(std::initializer_list<std::pair<int, int>> cells, uint8_t tile) {
        for (auto [x, y] : cells) {
            // This is called again for each cell; while the stroke is held, the later calls join
            // the open step, so that a stroke of many cells is undone at once.
            HistBegin("PAINT", HistCells, Held);
            uint32_t i = MapIndex(x, y, mapF_Frame);
            // The cell must be reported before it is written, because the history takes its old
            // value from the map.
            HistCell(i);
            Map[i] = tile;
        }
        held = false;
        HistFrame();
        // The flag goes back to true so that the next stroke stays open across its cells.
        held = true;
    }
    static bool held;
    static bool Held() { return held; }
    static std::string Image() { return MapFileBytes() + DatFileBytes(); }
    static void Pass(uint64_t n) {
        uint64_t end = plat::ticks() + n;
        while (plat::ticks() < end) plat::idle();
    }
    // The newest message is at eventnext itself, and zero means there is none.
    static std::string LastEvent() { return eventnext ? eventtext[eventnext].str() : std::string(); }
};
bool History::held = true;

TEST_F(History, StrokeIsOneStepUndoneAndRedone) {
    std::string before = Image();
    // Cell (1,1) is painted twice in one stroke. Undo must bring back the tile from before the
    // stroke, not the 7 that the second visit finds there.
    Paint({{1, 1}, {2, 1}, {1, 1}, {3, 4}}, 7);
    std::string after = Image();
    ASSERT_EQ(HistUndoCount(), 1u);
    EXPECT_TRUE(MapChanged());

    ASSERT_TRUE(HistUndo());
    EXPECT_EQ(LastEvent(), "UNDO PAINT");
    EXPECT_EQ(Image(), before);
    EXPECT_FALSE(MapChanged()) << "back at the saved state";
    ASSERT_TRUE(HistRedo());
    EXPECT_EQ(LastEvent(), "REDO PAINT");
    EXPECT_EQ(Image(), after);

    EXPECT_FALSE(HistRedo());
    EXPECT_EQ(LastEvent(), "NOTHING TO REDO");
    HistUndo();
    EXPECT_FALSE(HistUndo());
    EXPECT_EQ(LastEvent(), "NOTHING TO UNDO");
}

TEST_F(History, StepsThatChangeNothingAreNotKept) {
    Paint({{2, 2}}, 0);  // tile 0 over tile 0
    // A step whose parts are the same at its end as at its beginning is dropped, so undo never
    // seems to do nothing.
    HistBegin("START", HistStart);
    HistEnd();
    HistBegin("COPPER", HistCopper);
    HistEnd();
    EXPECT_EQ(HistUndoCount(), 0u);
}

TEST_F(History, NewChangeClearsRedo) {
    Paint({{1, 1}}, 3);
    Paint({{2, 2}}, 4);
    HistUndo();
    ASSERT_EQ(HistRedoCount(), 1u);
    Paint({{5, 5}}, 6);
    // The new stroke starts another line of changes, so the undone one at (2,2) can no longer be
    // redone.
    EXPECT_EQ(HistRedoCount(), 0u);
    EXPECT_FALSE(HistRedo());
    EXPECT_EQ(MapPos(2, 2, mapF_Frame), 0) << "the undone step stays undone";
    EXPECT_EQ(MapPos(5, 5, mapF_Frame), 6);
}

TEST_F(History, ALaterStrokeDoesNotJoinAnOpenOne) {
    // A digit stroke, then a dialog's single step: two steps, undone one at a time.
    HistBegin("BLOCK", HistCells, Held);
    HistCell(MapIndex(1, 1, mapBitFlag));
    SetMapPos(1, 1, mapBitFlag, 5);
    // The first stroke is still held, and this step has the same name and the same part. Having no
    // hold test of its own, it must close the stroke and start afresh.
    HistBegin("BLOCK", HistCells);
    HistCell(MapIndex(2, 2, mapBitFlag));
    SetMapPos(2, 2, mapBitFlag, 12);
    HistEnd();
    ASSERT_EQ(HistUndoCount(), 2u);
    HistUndo();
    EXPECT_EQ(MapPos(2, 2, mapBitFlag), 0);
    EXPECT_EQ(MapPos(1, 1, mapBitFlag), 5);
}

// Each kind of step: a change, its undo back to the bytes before, its redo.
struct Kind {
    const char* name;
    // Flags for the parts of the map that the step keeps. They must cover everything the change
    // touches, as undo restores nothing else.
    unsigned parts;
    void (*change)();
};

TEST_F(History, EveryKindOfStepComesBack) {
    const Kind kinds[] = {
        {"START", HistStart, [] { PlayerStartX = 9, PlayerStartY = 4; }},
        {"OBJECT", HistObjects, [] { MapAlien[++AlienAmount] = {100, 60, 1}; }},
        {"LIGHT", HistLights, [] { DocAddLight(10, 10, 50, 40, 12, true, 2), LSourceA++; }},
        {"COPPER", HistCopper,
         [] { UseCopper = true, ForceHight = true, CopperHight = 9, CopperTop = 3, CopperBottom = 200; }},
        {"PARALLAX", HistParallax, [] { UseLayer = true, FullLayer = false, DocSetLayer(7); }},
        {"SIZE", HistStore | HistLights | HistObjects,
         [] {
             // Resizing here drops the lights and objects as well as the cells, which is why the
             // step names all three parts.
             RemoveAllLights();
             MapWidth = 30, MapHeight = 12;
             NewMap();
             AlienAmount = 0;
         }},
        {"CLEAR", HistStore | HistLights | HistObjects,
         [] {
             // MapWidth and MapHeight are the last indexes, not counts, so the loops include them:
             // a width of 15 means 16 columns.
             for (int x = 0; x <= MapWidth; x++)
                 for (int y = 0; y <= MapHeight; y++) SetMapPos(int16_t(x), int16_t(y), mapF_Frame, 44);
             RemoveAllLights();
         }},
    };
    // A map with something of everything, so that each step has something to lose.
    Paint({{3, 3}}, 2);
    MapAlien[1] = {20, 30, 1};
    AlienAmount = 1;
    DocAddLight(0, 0, 16, 16, 5, true, 0);
    LSourceA = 1;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        std::string before = Image();
        HistBegin(k.name, k.parts);
        k.change();
        HistEnd();
        std::string after = Image();
        // A change without effect would leave no step, and the undo below would then act on an
        // older one.
        ASSERT_NE(before, after);
        ASSERT_TRUE(HistUndo());
        EXPECT_EQ(LastEvent(), std::string("UNDO ") + k.name);
        EXPECT_EQ(Image(), before);
        ASSERT_TRUE(HistRedo());
        EXPECT_EQ(LastEvent(), std::string("REDO ") + k.name);
        EXPECT_EQ(Image(), after);
        HistUndo();  // the next kind starts from the same map
    }
}

TEST_F(History, CellsAfterAResizeAreUndoneInOrder) {
    Paint({{1, 1}}, 5);
    HistBegin("SIZE", HistStore | HistLights | HistObjects);
    MapWidth = 40;
    MapHeight = 3;
    NewMap();
    HistEnd();
    // Cell (39,2) exists only in the resized map, so this step makes sense only while that size is
    // in force; undo must take it back before the size, and redo must restore the size first.
    Paint({{39, 2}}, 8);
    std::string last = Image();
    for (int i = 0; i < 3; i++) ASSERT_TRUE(HistUndo());
    EXPECT_EQ(MapWidth, 15);
    EXPECT_EQ(MapPos(1, 1, mapF_Frame), 0);
    for (int i = 0; i < 3; i++) ASSERT_TRUE(HistRedo());
    EXPECT_EQ(Image(), last);
}

TEST_F(History, KeepsTheNewestStepsUpToTheLimit) {
    static_assert(HistMaxSteps >= 200);
    const int n = int(HistMaxSteps) + 50;
    // Each stroke has to change its cell or it would not be kept. The tiles run from 1 to 200,
    // never the empty 0, and a cell comes round again after 225 strokes, when the tile has moved
    // on by 25.
    for (int i = 0; i < n; i++) Paint({{i % 15, (i / 15) % 15}}, uint8_t(1 + i % 200));
    EXPECT_EQ(HistUndoCount(), HistMaxSteps);
    size_t undone = 0;
    while (HistUndo()) undone++;
    EXPECT_EQ(undone, HistMaxSteps);
    // The 50 oldest steps are beyond reach: their cells keep the painted tiles.
    for (int i = 0; i < n; i++) {
        int x = i % 15, y = (i / 15) % 15;
        bool repainted = false;
        for (int j = i + 1; j < 50; j++) repainted |= (j % 15 == x && (j / 15) % 15 == y);
        // Undoing all that is kept leads back to the map as it was after the first 50 strokes, so
        // only a repaint among those could have replaced a tile.
        if (i < 50 && !repainted) {
            ASSERT_EQ(MapPos(int16_t(x), int16_t(y), mapF_Frame), 1 + i % 200) << i;
        }
    }
}

TEST_F(History, MemoryStaysWithinTheBudgetOnTheLargestMap) {
    // The largest map the menu makes, filled with noise that packs badly, cleared again
    // and again: each step keeps two copies of the store.
    MapWidth = 250;
    MapHeight = 255;
    NewMap();
    ASSERT_NE(Map, nullptr);
    // The budget is lowered to 1 MiB so that a dozen steps cannot all fit.
    HistBudget = 1u << 20;
    // The fixed seed gives the same noise on each run, and so the same step sizes.
    std::mt19937 rnd(7);
    std::vector<std::string> states;
    for (int i = 0; i < 12; i++) {
        HistBegin("CLEAR", HistStore | HistLights | HistObjects);
        for (uint32_t k = 0; k < MapStoreSize(); k++) Map[k] = uint8_t(rnd());
        HistEnd();
        states.push_back(Image());
        ASSERT_LE(HistBytes(), HistBudget);
    }
    ASSERT_GE(HistUndoCount(), 1u);
    EXPECT_LT(HistUndoCount(), 12u) << "the oldest went first";
    // The newest steps are the ones kept.
    size_t kept = HistUndoCount();
    for (size_t i = 0; i < kept; i++) {
        ASSERT_TRUE(HistUndo());
        // The entry states[i] is the map after step i, and the map now stands at the last one. The
        // first undo therefore leads to states[10] of the twelve, the second to states[9], and so
        // on.
        EXPECT_EQ(Image(), states[states.size() - 2 - i]);
    }

    // A step larger than the whole budget leaves an empty history, not a crash.
    HistBudget = 1000;
    HistBegin("CLEAR", HistStore | HistLights | HistObjects);
    for (uint32_t k = 0; k < MapStoreSize(); k++) Map[k] = uint8_t(rnd());
    HistEnd();
    EXPECT_EQ(HistUndoCount(), 0u);
    EXPECT_LE(HistBytes(), HistBudget);
}

TEST_F(History, ClearedStoreIsKeptSmall) {
    MapWidth = 250;
    MapHeight = 255;
    NewMap();
    // The new size was made outside any step, so the history starts again from it.
    HistClear();
    HistBegin("CLEAR", HistStore | HistLights | HistObjects);
    for (int x = 0; x <= MapWidth; x++)
        for (int y = 0; y <= MapHeight; y++) SetMapPos(int16_t(x), int16_t(y), mapF_Frame, 44);
    HistEnd();
    ASSERT_EQ(HistUndoCount(), 1u);
    EXPECT_LT(HistBytes(), MapStoreSize() / 10) << "two uniform stores pack to a fraction of one";
}

TEST_F(History, CtrlZAndCtrlYActOncePerPress) {
    Paint({{1, 1}}, 1);
    Paint({{2, 2}}, 2);
    Paint({{3, 3}}, 3);
    // These are keyboard scan codes: 29 is Ctrl, 44 is Z and 21 is Y.
    key[29] = true;
    key[44] = true;
    for (int frame = 0; frame < 10; frame++) HistKeys();  // held: one undo
    EXPECT_EQ(HistUndoCount(), 2u);
    key[44] = false;
    // This call sees Z released, which is what allows the next press to count as a new one.
    HistKeys();
    key[44] = true;
    HistKeys();
    EXPECT_EQ(HistUndoCount(), 1u);
    key[44] = false;
    key[21] = true;
    HistKeys();
    // The second call finds Y still down and must not redo again: the count goes from 1 to 2, not
    // to 3.
    HistKeys();
    EXPECT_EQ(HistUndoCount(), 2u);
    key[29] = false;  // Y alone does nothing
    key[21] = false;
    // A call with both keys up comes first, so that the next Y is a fresh press and only the
    // missing Ctrl can stop it.
    HistKeys();
    key[21] = true;
    HistKeys();
    EXPECT_EQ(HistUndoCount(), 2u);
    key[21] = false;
}

TEST_F(History, ChangedUntilSavedOrUndone) {
    EXPECT_FALSE(MapChanged());
    Paint({{4, 4}}, 9);
    EXPECT_TRUE(MapChanged());
    MarkMapSaved();
    EXPECT_FALSE(MapChanged());
    HistUndo();
    EXPECT_TRUE(MapChanged()) << "the saved map has the tile";
    HistRedo();
    EXPECT_FALSE(MapChanged());
    MapTitle = "OTHER";  // any change of the saved bytes counts, with or without a step
    EXPECT_TRUE(MapChanged());
}

// Unsaved means "not at the saved step": the history's place decides, not a comparison
// of the cells.
TEST_F(History, UnsavedIsTheHistoryAwayFromTheSavedStep) {
    struct Case {
        const char* name;
        void (*edit)();
        bool changed;
    };
    const Case cases[] = {
        {"painted back by a second stroke", [] {
             // The bytes end up equal to the saved ones, yet the history stands two steps past the
             // saved place, so the map counts as changed.
             uint8_t old = Map[MapIndex(4, 4, mapF_Frame)];
             Paint({{4, 4}}, uint8_t(old + 1));
             Paint({{4, 4}}, old);
         }, true},
        {"a stroke that changed nothing", [] { Paint({{4, 4}}, Map[MapIndex(4, 4, mapF_Frame)]); }, false},
        {"two steps undone", [] {
             Paint({{4, 4}}, 9);
             Paint({{5, 4}}, 9);
             HistUndoStep();
             HistUndoStep();
         }, false},
        {"undone, then another edit (the saved step is out of reach)", [] {
             // The second mark sits after one stroke. Undoing that stroke and painting elsewhere
             // discards the redo that led to it, so going back to the empty history does not reach
             // the saved step.
             MarkMapSaved();  // saved with nothing to undo
             Paint({{4, 4}}, 9);
             MarkMapSaved();
             HistUndoStep();
             Paint({{5, 5}}, 9);
             HistUndoStep();
         }, true},
        {"a fresh history not marked (a restored autosave)", [] { HistClear(); }, true},
        {"a step open that has painted", [] {
             // The stroke is left open on purpose: a cell already painted must count before the
             // step is closed.
             HistBegin("PAINT", HistCells, Held);
             uint32_t i = MapIndex(6, 6, mapF_Frame);
             HistCell(i);
             Map[i] = uint8_t(Map[i] + 1);
         }, true},
    };
    for (const Case& c : cases) {
        HistClear();
        MarkMapSaved();
        c.edit();
        EXPECT_EQ(MapChanged(), c.changed) << c.name;
        // Closes the step that the last case leaves open.
        HistEnd();
    }
}

TEST_F(History, TheSavedStepDroppedByTheLimitCannotBeUndoneTo) {
    Paint({{1, 1}}, 9);  // the oldest step, dropped by the last of these
    // The tiles 6 and 5 alternate so that each stroke changes the cell and is kept. With the
    // stroke before, that is one step more than the limit.
    for (int n = 0; n < int(HistMaxSteps); n++) Paint({{2, 2}}, uint8_t(n % 2 ? 5 : 6));
    while (HistUndoStep().ok) {
    }
    EXPECT_TRUE(MapChanged()) << "the saved map is no longer in the history";
    MarkMapSaved();
    Paint({{3, 3}}, 9);
    // Counting from 1 makes exactly HistMaxSteps steps together with the stroke at (3,3), so
    // nothing is dropped and the saved place stays in reach.
    for (int n = 1; n < int(HistMaxSteps); n++) Paint({{2, 2}}, uint8_t(n % 2 ? 5 : 6));
    while (HistUndoStep().ok) {
    }
    EXPECT_FALSE(MapChanged()) << "undone to the saved map, which is the oldest reachable";
}

TEST_F(History, UndoReportsItsResult) {
    // HistUndoStep and HistRedoStep only return their text, whereas HistUndo and HistRedo also add
    // it to the events.
    const int events = eventnext;
    HistResult r = HistUndoStep();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "NOTHING TO UNDO");
    Paint({{3, 3}}, 9);
    r = HistUndoStep();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "UNDO PAINT");
    r = HistRedoStep();
    EXPECT_EQ(r.text, "REDO PAINT");
    EXPECT_EQ(eventnext, events) << "the model shows nothing; the interface does";
}

TEST_F(History, SavingOverAMapKeepsThePreviousPair) {
    ASSERT_TRUE(WriteMapFiles("LVL", true));
    EXPECT_FALSE(std::filesystem::exists("LVL.map.bak")) << "nothing to back up the first time";
    std::string first = Read("LVL.map"), firstDat = Read("LVL.dat");
    Paint({{1, 2}}, 4);
    MapAlien[1] = {5, 6, 1};
    AlienAmount = 1;
    ASSERT_TRUE(WriteMapFiles("LVL", true));
    EXPECT_EQ(Read("LVL.map.bak"), first);
    EXPECT_EQ(Read("LVL.dat.bak"), firstDat);
    std::string second = Read("LVL.map"), secondDat = Read("LVL.dat");
    EXPECT_NE(second, first);
    Paint({{3, 2}}, 4);
    ASSERT_TRUE(WriteMapFiles("LVL", true));
    EXPECT_EQ(Read("LVL.map.bak"), second) << "the older backup is replaced";
    EXPECT_EQ(Read("LVL.dat.bak"), secondDat);

    // A map without its .dat: the older .dat.bak does not stay as its partner.
    std::filesystem::remove("LVL.dat");
    // The map is backed up again, but there is no .dat to go with it. A .dat.bak from an earlier
    // save would pair it with the wrong objects.
    ASSERT_TRUE(WriteMapFiles("LVL", true));
    EXPECT_FALSE(std::filesystem::exists("LVL.dat.bak"));
    // The paths are relative, such as "./LVL.map", so the /tmp in the name of the fixture's
    // directory cannot match; only a temporary file left by a save would.
    for (const auto& f : std::filesystem::directory_iterator("."))
        EXPECT_EQ(f.path().string().find("tmp"), std::string::npos) << f.path();
}

TEST_F(History, AutosaveNamesAreTheMapFilesPlusAutosave) {
    struct Case {
        const char* map;
        const char* autoMap;
        const char* autoDat;
    };
    // A name ending in .MAP is kept as it is, another extension is replaced by .map, and a
    // backslash becomes a slash in the path.
    const Case cases[] = {
        {"GAME.MAP", "GAME.MAP.autosave", "GAME.dat.autosave"},
        {"JOB", "JOB.map.autosave", "JOB.dat.autosave"},  // opened as JOB.map
        {"A.B.C", "A.B.map.autosave", "A.B.dat.autosave"},  // opened as A.B.map, as saved
        {"LEVELS\\ONE.MAP", "LEVELS/ONE.MAP.autosave", "LEVELS/ONE.dat.autosave"},
    };
    std::filesystem::create_directory("LEVELS");
    Paint({{2, 3}}, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        KMapFile = c.map;
        ASSERT_TRUE(WriteAutosave());
        EXPECT_EQ(Read(c.autoMap), MapFileBytes());
        EXPECT_EQ(Read(c.autoDat), DatFileBytes());
        EXPECT_EQ(KMapFile, c.map) << "the map keeps its name";
        // No save of the editor writes such a name, whatever name it is given.
        Write(c.autoMap, "autosave");
        Write(c.autoDat, "autosave");
        for (const char* name : {c.map, c.autoMap, c.autoDat}) {
            if (std::string(name) != c.map) {
                // A save replaces the last extension, so GAME.MAP.autosave would be written as
                // GAME.MAP.map and leaves the autosave alone.
                ASSERT_TRUE(SaveMap(name));
            }
            EXPECT_EQ(Read(c.autoMap), "autosave") << name;
            EXPECT_EQ(Read(c.autoDat), "autosave") << name;
        }
        // The files now hold other bytes than the autosave wrote, but they are still removed,
        // because the names written are what counts.
        RemoveAutosave();
        EXPECT_FALSE(std::filesystem::exists(c.autoMap));
        EXPECT_FALSE(std::filesystem::exists(c.autoDat));
    }
}

TEST_F(History, AutosaveTouchesOnlyTheFilesItWrote) {
    // A designer's own AUTOSAVE.MAP, and an autosave an earlier run left behind.
    Write("AUTOSAVE.MAP", "mine");
    Write("AUTOSAVE.dat", "mine too");
    Write("OLD.MAP.autosave", "earlier");
    KMapFile = "AUTOSAVE.MAP";
    Paint({{2, 3}}, 6);
    ASSERT_TRUE(WriteAutosave());
    // The map name changes between writing and removing. The removal must go by the names this run
    // wrote: AUTOSAVE.MAP.autosave goes, and OLD.MAP.autosave stays although it fits the current
    // map.
    KMapFile = "OLD.MAP";
    RemoveAutosave();
    EXPECT_EQ(Read("AUTOSAVE.MAP"), "mine");
    EXPECT_EQ(Read("AUTOSAVE.dat"), "mine too");
    EXPECT_FALSE(std::filesystem::exists("AUTOSAVE.MAP.autosave")) << "written by this run";
    EXPECT_EQ(Read("OLD.MAP.autosave"), "earlier") << "not written by this run";

    // A directory that cannot be written: false, no end, nothing shown.
    KMapFile = "NODIR\\X.MAP";
    // Ends gives -1 only when the body returns normally, so this also checks that the failure does
    // not end the program.
    EXPECT_EQ(Ends([] { EXPECT_FALSE(WriteAutosave()); }), -1);
}

TEST_F(History, ErrorEndWritesTheAutosaveAndGoesOnDownTheChain) {
    // The flag is static so that a lambda without captures can set it, as needed for a plain
    // function pointer. It is cleared on the next line in case the test runs more than once in a
    // process.
    static bool nextRan = false;
    nextRan = false;
    ExitProc = [] { nextRan = true; };
    // The autosave puts itself in front of the handler already in ExitProc and calls that one
    // afterwards, so the handler must be set first.
    InstallAutosaveExit();
    KMapFile = "GAME.MAP";
    Paint({{1, 1}}, 3);
    // The exit code below is 0, so it is this text that marks the end as an error.
    Halt_Error = "User pressed HALT key";
    FinishProgram(0);
    EXPECT_TRUE(nextRan);
    EXPECT_EQ(Read("GAME.MAP.autosave"), MapFileBytes());

    // A run-time error too.
    std::filesystem::remove("GAME.MAP.autosave");
    Halt_Error = "";
    Paint({{2, 1}}, 4);
    ExitProc = [] { ErrorAddr = nullptr; };  // the engine's report, next in the chain
    InstallAutosaveExit();
    // RunError throws ProgramEnd, which Ends catches; the exit chain runs only with the
    // FinishProgram call that follows.
    EXPECT_EQ(Ends([] { RunError(100); }), 100);
    FinishProgram(100);
    EXPECT_EQ(ErrorAddr, nullptr) << "the chain went on to the report";
    EXPECT_EQ(Read("GAME.MAP.autosave"), MapFileBytes());

    // A quiet end, or an end without changes, writes nothing.
    std::filesystem::remove("GAME.MAP.autosave");
    // An autosave needs both an error and unsaved changes. The first pass has changes but a quiet
    // end, the second has an error text but a map marked as saved.
    for (bool changed : {true, false}) {
        SCOPED_TRACE(changed);
        if (!changed) MarkMapSaved();
        Halt_Error = changed ? "" : "an error";
        ExitProc = nullptr;
        InstallAutosaveExit();
        FinishProgram(0);
        EXPECT_FALSE(std::filesystem::exists("GAME.MAP.autosave"));
    }
    Halt_Error = "";
}

TEST_F(History, AutosaveEveryIntervalWhileChanged) {
    KMapFile = "GAME.MAP";
    // Starts the interval from now, so that the first AutosaveFrame comes too early to write.
    AutosaveRestart();
    Paint({{1, 1}}, 3);
    AutosaveFrame();
    EXPECT_FALSE(std::filesystem::exists("GAME.MAP.autosave")) << "not before the interval";
    Pass(AutosaveInterval);
    AutosaveFrame();
    EXPECT_EQ(Read("GAME.MAP.autosave"), MapFileBytes());
    // With the file gone, its absence at the end shows that the second interval wrote nothing.
    std::filesystem::remove("GAME.MAP.autosave");
    MarkMapSaved();
    Pass(AutosaveInterval);
    AutosaveFrame();
    EXPECT_FALSE(std::filesystem::exists("GAME.MAP.autosave")) << "nothing unsaved";
}

}  // namespace
}  // namespace edtest
