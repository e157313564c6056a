// Undo and redo, the unsaved-changes questions, backups and autosave in both editors,
// headless, checked on the files they write.
#include "editor_harness.h"

namespace e2e {
namespace {

// Each test writes its steps into a Script, which only collects text; nothing happens in the
// editor until Project::Run gets s.str(), so the checks on files and pictures come after the run.
// The parameter is the tile size in pixels, and the script positions are pixels too: (40, 40) is
// cell (2, 2) with 16 and cell (1, 1) with 32. The helpers return the script they were given, so
// they can be chained or nested.
class History : public ::testing::TestWithParam<int> {
protected:
    int ts() const { return GetParam(); }
    // Byte offset of a cell in a saved map: a 17-byte header, then two bytes a cell, column after
    // column. The header holds the last row's index, not the number of rows, hence h + 1. With h =
    // 9, cell (2, 2) is at 17 + 2 * (2 * 10 + 2) = 61. The tests index with it only after checking
    // the file's size.
    static size_t CellAt(const Bytes& map, int x, int y) {
        int h = U16(map, 11);
        return 17 + 2 * (size_t(x) * (h + 1) + y);
    }
    // From the edit loop: SAVE MAP under a new name, the title cut by two, message closed.
    static Script& Save(Script& s, const std::string& name) { return s.saveAs(name, 2); }
    static Script& Undo(Script& s) { return s.line("keydown Ctrl").key("Z").line("keyup Ctrl").wait(2); }
    static Script& Redo(Script& s) { return s.line("keydown Ctrl").key("Y").line("keyup Ctrl").wait(2); }
    // One stroke from press to release. It covers cells (2, 2) and (3, 2) with 16-pixel tiles but
    // stays inside (1, 1) with 32, so the tests look only at the cell under (40, 40).
    static Script& Paint(Script& s) {
        return s.mouse(40, 40).line("press left").wait(3).mouse(56, 40).wait(3).line("release left").wait(3);
    }
    // The quit button, then YES to "QUITING?".
    static Script& Quit(Script& s) { return s.key("Esc").menu().button(1, 6).yes(); }
    Bytes Map(Project& p, const std::string& name) { return ReadBytes(p / (name + ".map")); }
    Bytes Dat(Project& p, const std::string& name) { return ReadBytes(p / (name + ".dat")); }
    // "MAP NOT SAVED" / "DISCARD CHANGES?": 16 characters, the box from 101 to 219.
    static bool DiscardBox(const fmt::IndexedImage& img) {
        // The last condition pins the left edge: a wider box, with the same grey at x = 100 as
        // well, is some other message. The tests park the pointer at (250, 180) before the
        // snapshot, clear of these rows.
        return RowIs(img, 70, 101, 219, NearestGrey(img, 63)) && RowIs(img, 120, 101, 219, NearestGrey(img, 35)) &&
               !RowIs(img, 70, 100, 219, NearestGrey(img, 63));
    }
};

// Builds a kado.cfg: five names, each after one byte with its length, then four more bytes.
// GAME.MAP with kado.dfp gives 9 + 9 + 10 + 13 + 12 + 4 = 57 bytes.
std::string Cfg(const std::string& map, const std::string& dfp) {
    std::string b;
    for (std::string n : {map, dfp, std::string("TILES.XAS"), std::string("PARALLAX.XAS"), std::string("PALETTE.COL")})
        b += char(n.size()) + n;
    // The explicit length is needed: built from the bare literal, the string would end at the
    // first zero byte and add nothing.
    return b + std::string("\0\0\0\1", 4);
}

// Objects from OBJECTS.TXT in a library kado16 reads them from.
void ObjectProject(Project& p) {
    WriteBytes(p / "OBJECTS.TXT", "art.xas\r\n");
    WriteBytes(p / "kado.cfg", Cfg("GAME.MAP", "kado.dfp"));
}

// One row of the undo table. The step must be a single undo step, since the test undoes it once,
// and both functions must end in the edit loop, where Save begins. The functions are plain
// pointers, so the lambdas in the table cannot capture.
struct Kind {
    const char* name;
    // Sets the project up with ObjectProject before the editor starts.
    bool objects;
    void (*before)(Script&, int ts);  // what the map holds before the step (or nullptr)
    void (*step)(Script&, int ts);
};

// The click at (60, 60) is the spot later steps rely on: they point at (62, 62) and press Del.
void PlaceObject(Script& s, int) { s.key("F3").click(250, 3).click(60, 60).rclick(10, 150).key("Esc"); }
// The two clicks span (32, 32) to (96, 80), so the right click at (60, 60) in "light removed"
// falls inside. The last Esc goes back to the edit loop for the Save that follows.
void AddLight(Script& s, int) {
    s.key("Esc").menu().button(0, 5).click(32, 32).click(96, 80).type("10").enter().type("2").enter().wait(3);
    s.key("Esc");
}

const Kind kKinds[] = {
    {"paint stroke", false, nullptr,
     [](Script& s, int) {
         // Three stops with the button down, in cells (2, 2), (3, 2) and (5, 4) with 16-pixel
         // tiles; one undo has to take all of them back.
         s.mouse(40, 40).line("press left").wait(3).mouse(56, 40).wait(3).mouse(80, 72).wait(3);
         s.line("release left").wait(3);
     }},
    {"held digit", false, nullptr,
     [](Script& s, int) {
         s.mouse(40, 40).line("keydown 7").wait(3).mouse(72, 40).wait(3).mouse(72, 72).wait(3);
         s.line("keyup 7").wait(3);
     }},
    {"block type dialog", false, nullptr, [](Script& s, int) { s.mouse(40, 40).key("#41").type("12").enter(); }},
    {"player start held over two cells", false, nullptr,
     [](Script& s, int) { s.mouse(100, 100).line("keydown R").wait(3).mouse(140, 60).wait(3).line("keyup R").wait(3); }},
    {"object placed", true, nullptr, PlaceObject},
    {"object deleted", true, PlaceObject, [](Script& s, int) { s.mouse(62, 62).key("Del").wait(3); }},
    {"light added", false, nullptr, AddLight},
    {"light removed", false, AddLight,
     [](Script& s, int) { s.key("Esc").menu().button(0, 5).rclick(60, 60).key("Esc"); }},
    {"map size", true, PlaceObject,
     [](Script& s, int) {
         // Two backspaces empty each field before its new value, 20 and then 10, is typed.
         s.key("Esc").menu().button(0, 0);
         for (int i = 0; i < 2; i++) s.key("BckSpace");
         s.type("20").enter();
         for (int i = 0; i < 2; i++) s.key("BckSpace");
         s.type("10").enter().wait(5).key("Esc");
     }},
    {"clear map", true, AddLight,
     [](Script& s, int ts) {
         s.key("Esc").menu().button(1, 0).yes().key("BckSpace").type("9").enter().wait(3);
         // This question is the reason the steps are given the tile size; no other row uses it.
         if (ts == 16) s.yes();  // and the objects
         s.key("Esc");
     }},
    {"copper", false, nullptr,
     [](Script& s, int) {
         s.key("Esc").menu().button(1, 4).yes().no().yes();
         for (int i = 0; i < 2; i++) s.key("BckSpace");
         s.type("20").enter();
         for (int i = 0; i < 2; i++) s.key("BckSpace");
         s.type("30").enter().wait(3).key("Esc");
     }},
    {"parallax", false, nullptr,
     [](Script& s, int) { s.key("Esc").menu().button(1, 3).no().key("BckSpace").type("7").enter().wait(3).key("Esc"); }},
};

// Every kind gets a new project and four saves: before the step, after it, after one undo and
// after one redo. Whatever the row's setup did is already in BASE, so an undo that went back too
// far would show as a difference.
TEST_P(History, EveryStepIsUndoneAndRedoneByteForByte) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        Project p(ts());
        if (k.objects) ObjectProject(p);
        Script s;
        s.start();
        if (k.before) k.before(s, ts());
        Save(s, "BASE");
        k.step(s, ts());
        Save(s, "EDITED");
        Undo(s);
        Save(s, "UNDONE");
        Redo(s);
        Save(s, "REDONE");
        RunResult r = p.Run(s.str());
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        // A failed ASSERT leaves the whole test, so the kinds after this one are not tried.
        ASSERT_FALSE(Map(p, "BASE").empty());
        // A change in either file is enough, as a step may touch only one of the pair. Without
        // this check a step that did nothing would pass all the comparisons below.
        EXPECT_TRUE(Map(p, "EDITED") != Map(p, "BASE") || Dat(p, "EDITED") != Dat(p, "BASE"))
            << "the step changed the map";
        EXPECT_EQ(Map(p, "UNDONE"), Map(p, "BASE"));
        EXPECT_EQ(Dat(p, "UNDONE"), Dat(p, "BASE"));
        EXPECT_EQ(Map(p, "REDONE"), Map(p, "EDITED"));
        EXPECT_EQ(Dat(p, "REDONE"), Dat(p, "EDITED"));
    }
}

TEST_P(History, UndoWalksBackStepByStepAndANewChangeEndsRedo) {
    Project p(ts());
    Script s;
    s.start();
    Save(s, "S0");
    s.mouse(40, 40).line("press left").wait(3).line("release left").wait(3);
    Save(s, "S1");
    s.mouse(40, 40).key("5");
    Save(s, "S2");
    Undo(s);
    Undo(s);
    Save(s, "BACK0");
    Redo(s);
    Save(s, "FWD1");
    s.mouse(100, 100).key("R");  // a new change: the block type can no longer come back
    // If this redo still worked, the block type would come back on top of the new change, the undo
    // after it would remove only that, and AFTER would still hold the new player start. As it does
    // nothing, the undo takes the start back and leaves S1.
    Redo(s);
    Undo(s);
    Save(s, "AFTER");
    // Held: one undo, not one a frame.
    s.line("keydown Ctrl").line("keydown Z").wait(30).line("keyup Z").line("keyup Ctrl").wait(3);
    Save(s, "HELD");
    p.Run(s.str());
    EXPECT_EQ(Map(p, "BACK0"), Map(p, "S0"));
    EXPECT_EQ(Map(p, "FWD1"), Map(p, "S1"));
    EXPECT_EQ(Map(p, "AFTER"), Map(p, "S1")) << "redo after a new change does nothing";
    EXPECT_EQ(Map(p, "HELD"), Map(p, "S0"));
}

// The text itself is not read. The strip where it is drawn is compared with a picture that has no
// message, so the pointer is moved out of the strip before each of those pictures.
TEST_P(History, UndoSaysWhatItDid) {
    Project p(ts());
    Script s;
    s.start().mouse(200, 150).wait(3).snap("none.png");
    Undo(s).snap("nothing.png");
    Paint(s).mouse(200, 150).wait(300).snap("quiet.png");  // the first line has gone
    Undo(s).snap("undo.png");
    p.Run(s.str());
    // The event lines are drawn from (5, 7), over the view's position in the corner.
    auto row = [](const fmt::IndexedImage& img) {
        std::vector<uint8_t> v;
        for (int y = 7; y < 14; y++)
            for (int x = 5; x < 110; x++) v.push_back(Px(img, x, y));
        return v;
    };
    fmt::IndexedImage none = p.Snap("none.png"), nothing = p.Snap("nothing.png");
    fmt::IndexedImage quiet = p.Snap("quiet.png"), undo = p.Snap("undo.png");
    EXPECT_NE(row(nothing), row(none)) << "NOTHING TO UNDO";
    EXPECT_NE(row(undo), row(quiet)) << "UNDO PAINT";
    // Rules out one fixed message for both cases.
    EXPECT_NE(row(undo), row(nothing));
}

// The cases that must not ask are proved by kado.cfg: had the question come up, nothing in the
// script would answer it and the editor would never get to writing its settings.
TEST_P(History, QuitWithUnsavedChangesAsks) {
    struct Case {
        const char* name;
        void (*edit)(Script&);
        bool asks;
    };
    const Case cases[] = {
        {"changed", [](Script& s) { Paint(s); }, true},
        {"undone back to the loaded map", [](Script& s) { Undo(Paint(s)); }, false},
        {"saved", [](Script& s) { Save(Paint(s), "SAVED"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p(ts());
        Script s;
        s.start();
        c.edit(s);
        Quit(s).wait(5);
        if (c.asks) {
            s.mouse(250, 180).snap("ask.png").no().wait(3);
            Save(s, "KEPT");  // still running, with the edit
            // KEPT was just saved, so this time no second answer is needed.
            Quit(s);
        }
        s.wait(40);
        RunResult r = p.Run(s.str());
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::exists(p / "kado.cfg")) << "quit through the menu";
        if (c.asks) {
            EXPECT_TRUE(DiscardBox(p.Snap("ask.png")));
            Bytes kept = Map(p, "KEPT");
            ASSERT_EQ(kept.size(), 649u);
            EXPECT_EQ(kept[CellAt(kept, 40 / ts(), 40 / ts())], 1);
        }
    }
}

TEST_P(History, YesDiscardsAndQuits) {
    Project p(ts());
    Script s;
    s.start();
    // The yes() inside Quit answers "QUITING?", this one "DISCARD CHANGES?".
    Quit(Paint(s)).yes().wait(40);
    RunResult r = p.Run(s.str());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(p / "kado.cfg"));
}

TEST_P(History, WindowCloseWithUnsavedChangesAsks) {
    Project p(ts());
    Script s;
    s.start();
    // Closing the window asks the same two questions as the menu: the first YES leads to the
    // discard box, and NO there keeps the editor running for the second close.
    Paint(s).line("close").wait(5).yes().wait(3).mouse(250, 180).snap("ask.png").no().wait(3);
    s.line("close").wait(5).yes().yes().wait(40);
    RunResult r = p.Run(s.str());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(DiscardBox(p.Snap("ask.png")));
    EXPECT_TRUE(fs::exists(p / "kado.cfg")) << "YES twice quits";
}

TEST_P(History, LoadingWithUnsavedChangesAsks) {
    Project p(ts());
    Script s;
    s.start();
    Save(s, "L1");
    Paint(s).menu().button(0, 1);
    // The first no() answers a question that comes before the discard box; the second one is the
    // answer to the box.
    s.erase(12).type("L1.MAP").enter().no().wait(3).mouse(250, 180).snap("ask.png").no().wait(3);
    Save(s, "KEEP");
    // Saving KEEP left nothing unsaved, so without this edit the second load would not ask.
    s.mouse(100, 100).key("3");  // unsaved again
    s.menu().button(0, 1);
    s.erase(12).type("L1.MAP").enter().no().yes().wait(3).click(10, 10).key("Esc");
    Save(s, "BACK");
    p.Run(s.str());
    EXPECT_TRUE(DiscardBox(p.Snap("ask.png")));
    Bytes keep = Map(p, "KEEP"), l1 = Map(p, "L1");
    ASSERT_EQ(keep.size(), 649u);
    EXPECT_EQ(keep[CellAt(keep, 40 / ts(), 40 / ts())], 1) << "NO keeps the map";
    EXPECT_EQ(Map(p, "BACK"), l1) << "YES loads the other";
}

TEST_P(History, SavingOverAMapKeepsTheOldPair) {
    Project p(ts());
    ObjectProject(p);
    Script s;
    s.start();
    PlaceObject(s, ts());
    Save(s, "LVL");
    p.Run(s.str());
    // Read between the two runs, because the second one writes over both files.
    Bytes oldMap = Map(p, "LVL"), oldDat = Dat(p, "LVL");
    ASSERT_FALSE(fs::exists(p / "LVL.map.bak"));

    Script t;
    t.start().menu().button(0, 1);
    t.erase(12).type("LVL.MAP").enter().no().wait(3).click(10, 10).key("Esc");
    // Changes both halves of the pair, the map by painting and the .dat by deleting the object, so
    // each backup can be told from the file that replaced it.
    Paint(t).mouse(62, 62).key("Del").wait(3);
    // The same name again: the question, YES.
    t.menu().button(1, 1);
    t.erase(12).type("LVL").enter().enter().wait(3).yes().wait(5).click(10, 10);
    p.Run(t.str());
    EXPECT_EQ(ReadBytes(p / "LVL.map.bak"), oldMap);
    EXPECT_EQ(ReadBytes(p / "LVL.dat.bak"), oldDat);
    Bytes now = Map(p, "LVL");
    ASSERT_EQ(now.size(), 649u);
    EXPECT_EQ(now[CellAt(now, 40 / ts(), 40 / ts())], 1);
    EXPECT_NE(Dat(p, "LVL"), oldDat);
}

TEST_P(History, AutosaveAfterTwoMinutesWhileChanged) {
    Project p(ts());
    Script s;
    s.start();
    Save(s, "FIRST");  // the title as SAVE MAP leaves it, for the comparison below
    // Two minutes at 70 ticks a second are 8400 ticks, with ten to spare.
    Paint(s).wait(2 * 60 * 70 + 10);
    Save(s, "SAME");
    RunResult r = p.Run(s.str());
    EXPECT_EQ(r.code, 0) << r.err;
    // Saving as SAME made SAME.MAP the map, and removed the autosave the edits had.
    EXPECT_FALSE(fs::exists(p / "FIRST.map.autosave"));
    EXPECT_FALSE(fs::exists(p / "GAME.MAP.autosave"));

    Project q(ts());
    Script u;
    u.start();
    Paint(u).wait(2 * 60 * 70 + 10);
    q.Run(u.str());  // the script ends: a quiet end, like a crash, removes nothing
    Bytes a = ReadBytes(q / "GAME.MAP.autosave");
    ASSERT_EQ(a.size(), 649u);
    EXPECT_EQ(a[CellAt(a, 40 / ts(), 40 / ts())], 1);
    EXPECT_TRUE(fs::exists(q / "GAME.dat.autosave"));
    EXPECT_FALSE(fs::exists(q / "GAME.map")) << "the map itself is not written";

    // The same wait without an edit, to show that time alone writes no autosave.
    Project o(ts());
    Script t;
    t.start().wait(2 * 60 * 70 + 10);
    o.Run(t.str());
    EXPECT_FALSE(fs::exists(o / "GAME.MAP.autosave")) << "nothing unsaved, nothing written";
}

// That this edit and wait do write an autosave is shown by the test above; here the quit, with the
// changes discarded, has to remove both of its files.
TEST_P(History, ACleanQuitRemovesTheAutosave) {
    Project p(ts());
    Script s;
    s.start();
    Paint(s).wait(2 * 60 * 70 + 10);
    Quit(s).yes().wait(40);
    RunResult r = p.Run(s.str());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(p / "GAME.MAP.autosave"));
    EXPECT_FALSE(fs::exists(p / "GAME.dat.autosave"));
    Bytes cfg = ReadBytes(p / "kado.cfg");
    EXPECT_EQ(std::string(cfg.begin(), cfg.end()), Cfg("GAME.MAP", "KADO.DFP")) << "the settings are the editor's";
}

TEST_P(History, AnErrorEndWritesTheAutosaveThatIsOfferedBack) {
    Project p(ts());
    WriteBytes(p / "autoexec.trv", "BIND(F10,\"HALT\")\n");
    Script s;
    s.start();
    Save(s, "FIRST");
    // The wait is far below two minutes, so the autosave found afterwards comes from the halt and
    // not from the timer.
    Paint(s).key("F10").wait(20);
    RunResult r = p.Run(s.str());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("User pressed HALT key"), std::string::npos) << r.out;
    Bytes a = ReadBytes(p / "FIRST.map.autosave");
    ASSERT_EQ(a.size(), 649u);
    EXPECT_EQ(a[CellAt(a, 40 / ts(), 40 / ts())], 1);
    EXPECT_TRUE(fs::exists(p / "FIRST.dat.autosave"));

    // The next start opens FIRST and offers the autosave: YES, and the edits are back,
    // unsaved: quitting asks, saving writes them. (The halt wrote no kado.cfg.)
    WriteBytes(p / "kado.cfg", Cfg("FIRST", "KADO.DFP"));
    Script t;
    t.start().yes().wait(3);
    Quit(t).wait(5).mouse(250, 180).snap("ask.png").no().wait(3);
    Save(t, "RECOVER");
    // RECOVER has been saved, so the quit goes through without the discard question.
    Quit(t).wait(40);
    r = p.Run(t.str());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(DiscardBox(p.Snap("ask.png"))) << "restored edits are unsaved edits";
    EXPECT_EQ(Map(p, "RECOVER"), a);
    EXPECT_FALSE(fs::exists(p / "FIRST.map.autosave")) << "saved, so the autosave has done its work";
    EXPECT_FALSE(fs::exists(p / "FIRST.dat.autosave"));
}

// The generator names the runs kado16 and kado32 after the tile size.
INSTANTIATE_TEST_SUITE_P(Both, History, ::testing::Values(16, 32),
                         [](const auto& info) { return "kado" + std::to_string(info.param); });

}  // namespace
}  // namespace e2e
