// Both editors, headless, driven by input scripts: what the designer sees and saves.
#include "editor_harness.h"
#include "platform/filelock.h"

namespace e2e {
namespace {

class Editor : public ::testing::TestWithParam<int> {
protected:
    int ts() const { return GetParam(); }
    // Cell (x, y) of a saved map: the file runs down the columns.
    static size_t CellAt(const Bytes& map, int x, int y) {
        int h = U16(map, 11);
        return 17 + 2 * (size_t(x) * (h + 1) + y);
    }
    // Erases the default text of a dialog (one BckSpace per character).
    static Script& Clear(Script& s, int n) {
        for (int i = 0; i < n; i++) s.key("BckSpace");
        return s;
    }
    // Saves through the open menu: SAVE MAP with name, MAP TITLE with title (the
    // defaults erased first). The message box stays up for a snap; Dismiss closes it.
    static Script& Save(Script& s, const std::string& name, const std::string& title, int oldName = 8,
                        int oldTitle = 1) {
        s.button(1, 1);
        Clear(s, oldName);
        if (!name.empty()) s.type(name);
        s.enter();
        Clear(s, oldTitle);
        if (!title.empty()) s.type(title);
        s.enter();
        return s.wait(5);
    }
    static Script& Dismiss(Script& s) { return s.click(10, 10); }
    static Script& QuitFromMenu(Script& s) { return s.button(1, 6).yes().wait(40); }
};

// A settings file: the five names, then the flags map, block, pal, para.
std::string Cfg(const std::string& map, const std::string& dfp, const std::string& flags = std::string("\0\0\0\1", 4)) {
    std::string b;
    for (std::string n : {map, dfp, std::string("TILES.XAS"), std::string("PARALLAX.XAS"), std::string("PALETTE.COL")})
        b += char(n.size()) + n;
    return b + flags;
}

TEST_P(Editor, QuitWritesTheDefaultSettingsFile) {
    Project p(ts());
    Script s;
    s.start().quit();
    RunResult r = p.Run(s.str());
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    Bytes cfg = ReadBytes(p / "kado.cfg");
    ASSERT_EQ(cfg.size(), 57u);
    EXPECT_EQ(std::string(cfg.begin(), cfg.end()), Cfg("GAME.MAP", "KADO.DFP"));
}

TEST_P(Editor, WindowCloseAsksBeforeQuitting) {
    Project p(ts());
    Script s;
    s.start().line("close").wait(5).snap("ask.png").no().wait(3).line("close").wait(5).yes().wait(40);
    RunResult r = p.Run(s.str());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(p / "kado.cfg"));
    // "QUITING?" / "ARE YOU SURE": a box 12 characters wide from 115 to 205.
    fmt::IndexedImage img = p.Snap("ask.png");
    int white = NearestGrey(img, 63), dark = NearestGrey(img, 35);
    EXPECT_TRUE(RowIs(img, 70, 115, 205, white));
    EXPECT_TRUE(RowIs(img, 120, 115, 205, dark));
}

TEST_P(Editor, SettingsFileIsReadBack) {
    Project p(ts());
    const std::string cfg0 = Cfg("LVL.MAP", "KADO.DFP", std::string("\0\1\0\1", 4));
    WriteBytes(p / "kado.cfg", cfg0);
    Script s;
    s.start().quit();
    RunResult r = p.Run(s.str());
    EXPECT_EQ(r.code, 0) << r.err;
    Bytes cfg = ReadBytes(p / "kado.cfg");
    EXPECT_EQ(std::string(cfg.begin(), cfg.end()), cfg0) << "read, kept and written back unchanged";
}

struct StartFailure {
    const char* name;
    bool assets;
    std::string cfg;  // empty: none
    int code;
    std::string text;  // in the printed report
};

TEST_P(Editor, StartFailuresAreReported) {
    const StartFailure cases[] = {
        {"no KADO.DFP", false, "", 0, "ERROR - File not found:KADO.DFP"},
        {"project library missing", true, Cfg("GAME.MAP", "NOPE.DFP"), 0, "File not found:NOPE.DFP"},
        {"settings file cut short", true, std::string("\x08GAME", 5), 100, "Runtime error 100"},
    };
    for (const StartFailure& c : cases) {
        SCOPED_TRACE(c.name);
        Project p(ts(), c.assets);
        if (!c.cfg.empty()) WriteBytes(p / "kado.cfg", c.cfg);
        RunResult r = p.Run(Script().start().str());
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        if (!c.text.empty()) {
            EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
        }
        if (c.code == 100) {
            EXPECT_EQ(ReadBytes(p / "kado.cfg").size(), 5u);  // not rewritten
        }
    }
}

TEST_P(Editor, PaintSetBlockTypesAndSave) {
    Project p(ts());
    const int cx = 40 >> (ts() == 16 ? 4 : 5), cy = cx;
    Script s;
    // Right of a 15-cell kado16 map: nothing there to paint (nor in the next row).
    s.start().mouse(300, 40).line("press left").wait(4).line("release left").wait(3);
    s.mouse(40, 40).line("press left").wait(4);
    s.mouse(40 + ts(), 40).line("release left").wait(3);  // the drag paints the next cell too
    s.mouse(40, 40).key("7");
    // The block-type dialog: the grave accent opens it and does not type itself.
    s.mouse(40 + ts(), 40).key("#41").snap("dialog.png").type("12").enter();
    s.menu();
    Save(s, "LEVEL1.MAP", "HELLO").snap("saved.png");
    QuitFromMenu(Dismiss(s));
    RunResult r = p.Run(s.str());
    EXPECT_EQ(r.code, 0) << r.err;

    Bytes map = ReadBytes(p / "LEVEL1.map");
    ASSERT_EQ(map.size(), 649u) << "15 x 15, no lights, the default names";
    EXPECT_EQ(std::string(map.begin(), map.begin() + 9), "TORVANEv1");
    EXPECT_EQ(map[CellAt(map, cx, cy)], 1) << "painted with tile 1";
    EXPECT_EQ(map[CellAt(map, cx, cy) + 1], 7);
    EXPECT_EQ(map[CellAt(map, cx + 1, cy)], 1);
    EXPECT_EQ(map[CellAt(map, cx + 1, cy) + 1], 12);
    int painted = 0;
    for (int x = 0; x <= 15; x++)
        for (int y = 0; y <= 15; y++) painted += map[CellAt(map, x, y)] != 0;
    EXPECT_EQ(painted, ts() == 16 ? 2 : 3) << "kado32's map reaches x 300";
    EXPECT_EQ(map[529], 255);
    EXPECT_EQ(std::string(map.begin() + 541, map.begin() + 571), "HELLO" + std::string(25, ' '));
    EXPECT_EQ(std::string(map.end() - 28, map.end()), "--[ Map created with KADO ]-");
    EXPECT_EQ(ReadBytes(p / "LEVEL1.dat"), (Bytes{0, 0}));
    Bytes cfg = ReadBytes(p / "kado.cfg");
    EXPECT_EQ(std::string(cfg.begin() + 1, cfg.begin() + 11), "LEVEL1.MAP");

    // The dialog box: rows 90 and 110 for a 9-letter title ("BLOCKTYPE", 6 pixels a letter).
    fmt::IndexedImage d = p.Snap("dialog.png");
    EXPECT_TRUE(RowIs(d, 90, 157 - 27, 163 + 27, NearestGrey(d, 63)));
    EXPECT_TRUE(RowIs(d, 110, 157 - 27, 163 + 27, NearestGrey(d, 35)));
    // "MAP SAVED...": 12 characters, the box from 115 to 205, rows 70..100.
    fmt::IndexedImage m = p.Snap("saved.png");
    EXPECT_TRUE(RowIs(m, 70, 115, 205, NearestGrey(m, 63)));
    EXPECT_TRUE(RowIs(m, 100, 115, 205, NearestGrey(m, 35)));
    EXPECT_FALSE(RowIs(m, 70, 114, 205, NearestGrey(m, 63)));
}

TEST_P(Editor, SaveNames) {
    struct Case {
        const char* typed;
        const char* map;
        const char* dat;
    };
    for (Case c : {Case{"A.B.C", "A.B.map", "A.B.dat"}, Case{"LEVEL2", "LEVEL2.map", "LEVEL2.dat"}}) {
        SCOPED_TRACE(c.typed);
        Project p(ts());
        Script s;
        s.start().menu();
        Dismiss(Save(s, c.typed, "T"));
        p.Run(s.str());
        EXPECT_TRUE(fs::exists(p / c.map));
        EXPECT_TRUE(fs::exists(p / c.dat));
    }
}

// Ctrl+S saves the open map under its name and title at once, asking nothing; a map that
// was never saved or loaded opens SAVE MAP instead.
TEST_P(Editor, CtrlSSavesAtOnce) {
    Project p(ts());
    const auto ctrlS = [](Script& s) -> Script& { return s.line("keydown Ctrl").key("S").line("keyup Ctrl").wait(3); };
    Script s;
    s.start();
    ctrlS(s);
    Clear(s, 8).type("JOB").enter();
    Clear(s, 1).type("FIRST").enter().wait(5);
    Dismiss(s);
    s.mouse(40, 40).line("press left").wait(3).line("release left").wait(3);
    ctrlS(s).mouse(250, 180).wait(3).snap("after.png");
    QuitFromMenu(s.menu()).snap("still.png");
    RunResult r = p.Run(s.str());
    EXPECT_EQ(r.code, 0) << r.err;
    Bytes map = ReadBytes(p / "JOB.map");
    ASSERT_EQ(map.size(), 649u);
    EXPECT_EQ(map[CellAt(map, 40 / ts(), 40 / ts())], 1) << "the edit saved by Ctrl+S";
    EXPECT_EQ(std::string(map.begin() + 541, map.begin() + 546), "FIRST");
    EXPECT_EQ(ReadBytes(p / "JOB.map.bak").size(), 649u) << "over the first save, as SAVE MAP does";
    EXPECT_FALSE(fs::exists(p / "still.png")) << "saved: the quit asked nothing more";
    fmt::IndexedImage a = p.Snap("after.png");
    EXPECT_FALSE(RowIs(a, 70, 120, 200, NearestGrey(a, 63))) << "no box to close";
}

// A name box takes no more characters than its limit and is wide enough for them; an
// empty name gives the error box of the save or the load.
TEST_P(Editor, NameBoxesKeepToTheirLimitAndRefuseAnEmptyName) {
    Project p(ts());
    Script s;
    s.start().menu().button(1, 1);
    Clear(s, 8).type("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRS").wait(3).snap("long.png").enter().enter().wait(5);
    Dismiss(s);
    s.button(1, 1);
    Clear(s, 31).enter().wait(5).snap("nosave.png");
    Dismiss(s).button(0, 1);
    Clear(s, 31).enter().wait(5).snap("noload.png");
    Dismiss(s);
    RunResult r = p.Run(s.str());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadBytes(p / "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD.map").size(), 649u) << "the first 30 characters";
    // The text ends inside the box: right of its border (dark, in the fill's last row)
    // the text's rows are as empty as the screen below the box.
    fmt::IndexedImage l = p.Snap("long.png");
    const int dark = NearestGrey(l, 35);
    int right = 319;
    while (right > 160 && Px(l, right, 109) != dark) right--;
    ASSERT_GT(right, 160);
    for (int y = 101; y < 109; y++)
        for (int x = right + 1; x < 320; x++) ASSERT_EQ(Px(l, x, y), Px(l, x, 120)) << x << "," << y;
    // "ERROR SAVING MAP FILE..." (24 characters: 73 .. 247), "ERROR LOADING MAP FILE..." (25: 70 .. 250).
    fmt::IndexedImage ns = p.Snap("nosave.png"), nl = p.Snap("noload.png");
    EXPECT_TRUE(RowIs(ns, 70, 73, 247, NearestGrey(ns, 63)));
    EXPECT_TRUE(RowIs(nl, 70, 70, 250, NearestGrey(nl, 63)));
}

TEST_P(Editor, OverwriteDeclinedKeepsTheOldFile) {
    Project p(ts());
    Script s;
    s.start().menu();
    Dismiss(Save(s, "OLD", "A")).key("Esc");
    s.mouse(40, 40).line("press left").wait(3).line("release left").wait(3);  // a new edit
    // Saving again under the same name (the dialogs offer it): the question, then NO.
    s.menu().button(1, 1).enter().enter().wait(3).snap("exists.png").no().wait(3).snap("error.png");
    Dismiss(s);
    p.Run(s.str());
    Bytes map = ReadBytes(p / "OLD.map");
    ASSERT_EQ(map.size(), 649u);
    EXPECT_EQ(map[CellAt(map, 40 / ts(), 40 / ts())], 0) << "the old file stays";
    fmt::IndexedImage e = p.Snap("error.png");
    // "ERROR SAVING MAP FILE...": 24 characters, 168 pixels: 73 .. 247.
    EXPECT_TRUE(RowIs(e, 70, 73, 247, NearestGrey(e, 63)));
    fmt::IndexedImage q = p.Snap("exists.png");
    // "OVERWRITE OLD FILE?": 19 characters: 91 .. 229, with YES and NO rows to 120.
    EXPECT_TRUE(RowIs(q, 120, 91, 229, NearestGrey(q, 35)));
}

TEST_P(Editor, FailedSaveKeepsTheEditsInMemory) {
    Project p(ts());
    Script s;
    s.start().mouse(40, 40).line("press left").wait(3).line("release left").wait(3);
    // A directory that does not exist: the write fails, the editor goes on.
    s.menu().button(1, 1);
    Clear(s, 8).type("NODIR").key("\\").type("X").enter().enter().wait(3).snap("fail.png");
    Dismiss(s);
    Dismiss(Save(s, "GOOD", "", 10, 1)).wait(5);
    p.Run(s.str());
    fmt::IndexedImage e = p.Snap("fail.png");
    EXPECT_TRUE(RowIs(e, 70, 73, 247, NearestGrey(e, 63))) << "ERROR SAVING MAP FILE...";
    Bytes map = ReadBytes(p / "GOOD.map");
    ASSERT_EQ(map.size(), 649u);
    EXPECT_EQ(map[CellAt(map, 40 / ts(), 40 / ts())], 1);
    for (const auto& f : fs::directory_iterator(p.dir()))
        EXPECT_EQ(f.path().filename().string().find("tmp"), std::string::npos) << "left behind: " << f.path();
}

// The box says why a save failed when the designer can do something about it: another
// program saving the same map (it waits a moment first), something in the way of the
// journal; a name with no file part is refused like any failed save.
TEST_P(Editor, SaveBoxesSayWhyASaveFailed) {
    Project p(ts());
    plat::FileLock other;  // another program in the middle of saving BUSY.map
    std::string err;
    ASSERT_EQ(other.take((p / "BUSY.map.kado-lock").string(), 0, err), plat::FileLock::Taken) << err;
    fs::create_directory(p / "DIR.map.kado-journal");
    Script s;
    s.start().mouse(40, 40).line("press left").wait(3).line("release left").wait(3);
    s.menu();
    Dismiss(Save(s, "BUSY", "").snap("busy.png"));
    // A failed save leaves the map's name as it was: each box opens with GAME.MAP again.
    Dismiss(Save(s, "DIR", "").snap("inway.png"));
    Dismiss(Save(s, "..", "").snap("dots.png"));
    p.Run(s.str());
    struct Case {
        const char* snap;
        int x1, x2;  // the box's top row: the longer of its two lines, 7 pixels a character
        const char* says;
    };
    for (const Case& c : {Case{"busy.png", 28, 292, "MAP IS BEING SAVED BY ANOTHER PROGRAM"},
                          Case{"inway.png", 63, 257, "REMOVE DIR.MAP.KADO-JOURNAL"},
                          Case{"dots.png", 73, 247, "ERROR SAVING MAP FILE..."}}) {
        fmt::IndexedImage e = p.Snap(c.snap);
        EXPECT_TRUE(RowIs(e, 70, c.x1, c.x2, NearestGrey(e, 63))) << c.says;
    }
    EXPECT_FALSE(fs::exists(p / "BUSY.map"));
    EXPECT_FALSE(fs::exists(p / "DIR.map"));
    EXPECT_FALSE(fs::exists(p / "..map"));
    EXPECT_TRUE(fs::is_directory(p / "DIR.map.kado-journal"));
}

TEST_P(Editor, LightModeDrawsRejectsAndStoresLights) {
    Project p(ts());
    Script s;
    s.start().menu().button(0, 5);  // light mode
    s.click(32, 32).mouse(100, 90).snap("band.png");
    s.click(96, 80).type("32").enter().wait(3).snap("bad.png").click(10, 10);
    s.click(32, 32).click(96, 80).type("10").enter().type("2").enter().wait(3);
    s.click(200, 150).click(150, 120).type("5").enter().type("0").enter().wait(3);
    s.click(20, 20).click(60, 60).type("7").enter().type("300").enter().wait(3).snap("badtype.png").click(10, 10);
    s.rclick(60, 60);  // removes the first light under the pointer
    s.key("Esc").menu();
    Dismiss(Save(s, "LIGHTS", "")).wait(5);
    RunResult r = p.Run(s.str());
    EXPECT_EQ(r.code, 0) << r.err;

    fmt::IndexedImage band = p.Snap("band.png");
    int white = NearestGrey(band, 63);
    EXPECT_TRUE(RowIs(band, 32, 32, 98, white)) << "top edge of the rubber band";
    for (int y = 33; y < 88; y++) EXPECT_EQ(Px(band, 32, y), white) << "left edge row " << y;
    // "INVALID VALUE (0-31)": 20 characters, 140 pixels: 87 .. 233.
    fmt::IndexedImage bad = p.Snap("bad.png");
    EXPECT_TRUE(RowIs(bad, 70, 87, 233, NearestGrey(bad, 63)));
    // "INVALID VALUE": 13 characters, 91 pixels: 112 .. 208.
    fmt::IndexedImage bt = p.Snap("badtype.png");
    EXPECT_TRUE(RowIs(bt, 70, 112, 208, NearestGrey(bt, 63)));
    EXPECT_FALSE(RowIs(bt, 70, 111, 208, NearestGrey(bt, 63)));

    Bytes map = ReadBytes(p / "LIGHTS.map");
    ASSERT_GE(map.size(), 600u);
    ASSERT_EQ(map[571], 255);
    ASSERT_EQ(U16(map, 572), 1) << "one light left";
    EXPECT_EQ(U16(map, 574), 150) << "corners normalised";
    EXPECT_EQ(U16(map, 576), 120);
    EXPECT_EQ(U16(map, 578), 200);
    EXPECT_EQ(U16(map, 580), 150);
    EXPECT_EQ(map[582], 0);
    EXPECT_EQ(U16(map, 583), 5);
    EXPECT_EQ(map[585], 1);
}

TEST_P(Editor, PanelsAndOverlayShowTheArt) {
    Project p(ts());
    Script s;
    s.start().mouse(40, 40).key("#41").type("12").enter();  // block type 012
    s.mouse(10, 100).snap("overlay.png");
    s.key("F1").mouse(10, 100).snap("tiles.png");
    s.mouse(296, 195).line("press left").wait(2).snap("uppressed.png").line("release left").wait(3);
    s.key("F2").mouse(311, 24).snap("menu.png").wait(3);
    p.Run(s.str());

    fmt::IndexedImage o = p.Snap("overlay.png");
    ArtSet art;
    ASSERT_TRUE(art.Load(p / "KADO.DFP", o));
    int sx = (40 / ts()) * ts(), sy = sx;
    EXPECT_TRUE(art.DrawnAt(o, art.frames.size() > 48 ? 48 : 27, sx, sy)) << "the hundreds: 0";
    EXPECT_TRUE(art.DrawnAt(o, 28, sx + 8, sy)) << "the tens: 1";
    EXPECT_TRUE(art.DrawnAt(o, 29, sx + 16, sy)) << "the units: 2";

    fmt::IndexedImage t = p.Snap("tiles.png");
    int white = NearestGrey(t, 63);
    for (int y = 0; y < 200; y++) ASSERT_EQ(Px(t, 287, y), white) << "panel edge, row " << y;
    EXPECT_TRUE(art.DrawnAt(t, 1, 289, 192));
    EXPECT_TRUE(art.DrawnAt(t, 3, 304, 192));
    // HLine from 288 to 319 ends at column 318; the panel's dark fill stays at 319.
    EXPECT_TRUE(RowIs(t, ts(), 288, 319, white)) << "frame over the chosen tile 1";
    EXPECT_TRUE(RowIs(t, 2 * ts(), 288, 319, white)) << "and under it";
    EXPECT_NE(Px(t, 319, ts()), white) << "the fill, or kado32's wide tile, shows at 319";
    EXPECT_NE(Px(t, 319, 2 * ts()), white);
    fmt::IndexedImage u = p.Snap("uppressed.png");
    EXPECT_TRUE(art.DrawnAt(u, 2, 289, 192, 296, 195)) << "the pressed up button";

    fmt::IndexedImage m = p.Snap("menu.png");
    int mid = NearestGrey(m, 43);
    for (int y = 0; y < 200; y++) ASSERT_EQ(Px(m, 286, y), NearestGrey(m, 63)) << "menu edge, row " << y;
    EXPECT_EQ(Px(m, 287, 150), mid);
    EXPECT_TRUE(art.DrawnAt(m, 15, 288, 0));
    EXPECT_TRUE(art.DrawnAt(m, 8, 304, 16, 311, 24)) << "save button under the pointer";
    EXPECT_TRUE(art.DrawnAt(m, 5, 288, 16));
    EXPECT_TRUE(art.DrawnAt(m, 37, 304, 48)) << "parallax off";
    EXPECT_TRUE(art.DrawnAt(m, 9, 304, 96));
    EXPECT_TRUE(art.DrawnAt(m, 19, 288, 160));
}

// The objects of OBJECTS.TXT: one usable line among comments, and a library named in
// lower case (kado16 offers no objects in a library named exactly "KADO.DFP").
static void ObjectProject(Project& p) {
    WriteBytes(p / "OBJECTS.TXT", "; the demo's objects\r\n art.xas\r\n\r\nart.xas\r\n");
    WriteBytes(p / "kado.cfg", Cfg("GAME.MAP", "kado.dfp"));
}

TEST_P(Editor, PlaceFrameAndDeleteObjects) {
    Project p(ts());
    ObjectProject(p);
    Script s;
    s.start().key("F3").click(250, 3);  // the first name of the object panel
    s.click(50, 60).click(100, 60).click(54, 64);
    s.key("Esc").mouse(57, 67).snap("framed.png");
    s.key("Del").wait(3);  // deletes the first object under the pointer, ends placing
    s.menu();
    Dismiss(Save(s, "OBJ", "")).wait(5);
    RunResult r = p.Run(s.str());
    EXPECT_EQ(r.code, 0) << r.err;
    Bytes dat = ReadBytes(p / "OBJ.dat");
    Bytes want = {1, 'A', 'R', 'T', '.', 'X', 'A', 'S', 0, 0, 0, 0, 0, 2, 100, 0, 60, 0, 1, 54, 0, 64, 0, 1};
    EXPECT_EQ(dat, want);
    fmt::IndexedImage f = p.Snap("framed.png");
    int white = NearestGrey(f, 63);
    ArtSet art;
    ASSERT_TRUE(art.Load(p / "KADO.DFP", f));
    int w = art.frames[0].width, h = art.frames[0].height;
    ASSERT_GE(w, 8);
    ASSERT_GE(h, 8);
    // Both objects under the pointer are framed: top edges at rows 60 and 64.
    EXPECT_TRUE(RowIs(f, 60, 50, 50 + w, white));
    EXPECT_TRUE(RowIs(f, 64, 54, 54 + w, white));
}

TEST_P(Editor, TooManyObjects) {
    Project p(ts());
    ObjectProject(p);
    const int cap = ts() == 16 ? 250 : 150;
    Script s;
    s.start().key("F3").click(250, 3).key("Esc").mouse(120, 60);  // over kado16's 15-cell map
    for (int i = 0; i < cap; i++) s.line("press left").wait(2).line("release left").wait(2);
    s.click(80, 80).snap("full.png");
    Dismiss(s).rclick(10, 10).menu();  // the right click ends placing
    Dismiss(Save(s, "FULL", "")).wait(5);
    p.Run(s.str());
    Bytes dat = ReadBytes(p / "FULL.dat");
    ASSERT_EQ(dat.size(), size_t(1 + 12 + 1 + 5 * cap));
    EXPECT_EQ(dat[13], cap);
    fmt::IndexedImage f = p.Snap("full.png");
    // "TOO MANY ALIENS": 15 characters, 105 pixels: 105 .. 215.
    EXPECT_TRUE(RowIs(f, 70, 105, 215, NearestGrey(f, 63)));
}

TEST_P(Editor, MapSizeDialogRejectsAndResizes) {
    Project p(ts());
    Script s;
    s.start().menu().button(0, 0);
    Clear(s, 2).type("251").enter().wait(3).snap("width.png");
    Dismiss(s).button(0, 0);
    Clear(s, 2).type("20").enter();
    Clear(s, 2).type("10").enter().wait(5);
    Dismiss(Save(s, "SIZED", "")).wait(5);
    p.Run(s.str());
    fmt::IndexedImage w = p.Snap("width.png");
    // "INVALID WIDTH": 13 characters: 112 .. 208.
    EXPECT_TRUE(RowIs(w, 70, 112, 208, NearestGrey(w, 63)));
    Bytes map = ReadBytes(p / "SIZED.map");
    ASSERT_GE(map.size(), 17u);
    EXPECT_EQ(U16(map, 9), 20);
    EXPECT_EQ(U16(map, 11), 10);
    EXPECT_EQ(map.size(), 17u + 2 * 21 * 11 + 42 + 3 + 47 + 28);
}

TEST_P(Editor, LoadMapRoundTrip) {
    Project p(ts());
    Script s;
    s.start().mouse(40, 40).line("press left").wait(3).line("release left").wait(3).key("5");
    s.menu();
    Dismiss(Save(s, "RT", "ROUND"));
    // A new size empties the map; then "RX" (no such file, nor RX.map) fails and "RT.MAP"
    // loads.
    s.button(0, 0);
    Clear(s, 2).type("20").enter();
    Clear(s, 2).type("10").enter().wait(5);
    s.button(0, 1);
    Clear(s, 2).type("RX").enter().no().yes().wait(3).snap("loadfail.png");  // yes: discard the resize
    Dismiss(s).button(0, 1);
    Clear(s, 2).type("RT.MAP").enter().no().yes().wait(3).snap("loaded.png");
    Dismiss(s).button(1, 1);
    Clear(s, 6).type("RT2").enter().enter().wait(5);
    Dismiss(s);
    p.Run(s.str());
    fmt::IndexedImage f = p.Snap("loadfail.png");
    // "ERROR LOADING MAP FILE...": 25 characters, 175 pixels: 70 .. 250.
    EXPECT_TRUE(RowIs(f, 70, 70, 250, NearestGrey(f, 63)));
    fmt::IndexedImage l = p.Snap("loaded.png");
    // "MAP LOADED...": 13 characters: 112 .. 208.
    EXPECT_TRUE(RowIs(l, 70, 112, 208, NearestGrey(l, 63)));
    Bytes a = ReadBytes(p / "RT.map"), b = ReadBytes(p / "RT2.map");
    ASSERT_EQ(a.size(), 649u);
    EXPECT_EQ(a, b) << "loaded and saved again unchanged";
    EXPECT_EQ(a[CellAt(a, 40 / ts(), 40 / ts()) + 1], 5);
    EXPECT_EQ(ReadBytes(p / "RT2.dat"), (Bytes{0, 0}));
}

TEST_P(Editor, CopperParallaxAndClearSettingsAreSaved) {
    Project p(ts());
    Script s;
    s.start().menu();
    // Copper: yes, no forced height, not reversed, colours 20 and 300: refused.
    s.button(1, 4).yes().no().no();
    Clear(s, 2).type("20").enter();
    Clear(s, 2).type("300").enter().wait(3).snap("color.png");
    Dismiss(s);
    // Parallax on, one row of picture 7.
    s.button(1, 3).no();
    Clear(s, 1).type("7").enter().wait(3);
    // Clear with block number 300: tile 44 everywhere (kado16 then asks about objects).
    s.button(1, 0).yes();
    Clear(s, 1).type("300").enter().wait(3);
    if (ts() == 16) s.no();
    Dismiss(Save(s, "SET", "")).wait(5);
    p.Run(s.str());
    fmt::IndexedImage c = p.Snap("color.png");
    // "INVALID COLOR": 13 characters: 112 .. 208.
    EXPECT_TRUE(RowIs(c, 70, 112, 208, NearestGrey(c, 63)));
    Bytes m = ReadBytes(p / "SET.map");
    ASSERT_EQ(m.size(), 649u);
    EXPECT_EQ(m[530], 1) << "UseCopper";
    EXPECT_EQ(m[531], 1) << "UseLayer";
    EXPECT_EQ(m[532], 0) << "FullLayer";
    EXPECT_EQ(m[535], 0) << "MultipleSpeeds";
    EXPECT_EQ(m[536], 25) << "CopperTop kept";
    EXPECT_EQ(m[537], 41) << "CopperBottom kept";
    EXPECT_EQ(m[540], 7) << "LayerNR";
    for (int x = 0; x <= 15; x++)
        for (int y = 0; y <= 15; y++) {
            ASSERT_EQ(m[CellAt(m, x, y)], 44) << x << "," << y;
            ASSERT_EQ(m[CellAt(m, x, y) + 1], 0);
        }
}

TEST_P(Editor, InformationAndAboutBoxes) {
    Project p(ts());
    Script s;
    s.start().menu().button(1, 5).snap("info.png");
    Dismiss(s).button(0, 6).snap("about.png").key("Esc").wait(5);
    p.Run(s.str());
    fmt::IndexedImage i = p.Snap("info.png");
    EXPECT_TRUE(RowIs(i, 50, 30, 290, NearestGrey(i, 63)));
    EXPECT_TRUE(RowIs(i, 180, 30, 290, NearestGrey(i, 35)));
    EXPECT_TRUE(RowIs(i, 63, 35, 285, NearestGrey(i, 35))) << "separator";
    fmt::IndexedImage a = p.Snap("about.png");
    EXPECT_TRUE(RowIs(a, 50, 80, 255, NearestGrey(a, 63)));
    EXPECT_TRUE(RowIs(a, 150, 80, 255, NearestGrey(a, 35)));
    EXPECT_TRUE(RowIs(a, 136, 85, 250, NearestGrey(a, 35)));
}

TEST_P(Editor, PanelKeysAndThePlayerStart) {
    Project p(ts());
    Script s;
    // F1 held for half a second opens the tile panel once; F1 again closes it; F2 over
    // the tile panel switches to the menu.
    s.start().line("keydown F1").wait(35).line("keyup F1").wait(3).mouse(10, 150).snap("held.png");
    s.key("F1").snap("closed.png");
    // Held for one tick more: still one switch (a switch every frame would differ).
    s.line("keydown F1").wait(36).line("keyup F1").wait(3).snap("held2.png").key("F1");
    s.key("F3").snap("noobjects.png");
    s.key("F1").key("F2").snap("switched.png").key("Esc");
    // R under an open panel still moves the player start.
    s.key("F1").mouse(300, 3 * ts() + 2).key("R").key("Esc");
    s.menu();
    Dismiss(Save(s, "START", "")).wait(5);
    p.Run(s.str());
    auto column = [](const fmt::IndexedImage& img, int x, int c) {
        for (int y = 0; y < 200; y++)
            if (Px(img, x, y) != c) return false;
        return true;
    };
    fmt::IndexedImage held = p.Snap("held.png");
    int white = NearestGrey(held, 63);
    EXPECT_TRUE(column(held, 287, white)) << "tile panel open";
    EXPECT_FALSE(column(p.Snap("closed.png"), 287, white)) << "and closed again";
    EXPECT_TRUE(column(p.Snap("held2.png"), 287, white)) << "open after a longer hold too";
    // kado32 finds no OBJECTS.TXT: no object panel. kado16 never reads it in a library
    // named "KADO.DFP" and shows an empty panel.
    EXPECT_EQ(column(p.Snap("noobjects.png"), 206, white), ts() == 16);
    fmt::IndexedImage sw = p.Snap("switched.png");
    EXPECT_TRUE(column(sw, 286, white)) << "the menu's edge";
    EXPECT_FALSE(column(sw, 287, white));
    Bytes map = ReadBytes(p / "START.map");
    ASSERT_GE(map.size(), 17u);
    // Past the end of kado16's 15-cell map the start is refused (and stays at 0, 0).
    EXPECT_EQ(U16(map, 13), ts() == 16 ? 0 : 300 / ts());
    EXPECT_EQ(U16(map, 15), ts() == 16 ? 0 : 3);
}

TEST_P(Editor, ResizeDropsObjectsOnlyInKado16) {
    Project p(ts());
    ObjectProject(p);
    Script s;
    s.start().key("F3").click(250, 3).click(60, 60).rclick(10, 150).key("Esc");
    s.menu().button(0, 0);
    Clear(s, 2).type("30").enter();
    Clear(s, 2).type("12").enter().wait(5);
    Dismiss(Save(s, "R", "")).wait(5);
    p.Run(s.str());
    Bytes dat = ReadBytes(p / "R.dat");
    ASSERT_GE(dat.size(), 14u);
    EXPECT_EQ(dat[13], ts() == 16 ? 0 : 1);
}

TEST_P(Editor, NewLibraryBringsItsObjects) {
    // Named "KADO.DFP", the library gives kado16 no objects; a project library chosen
    // through the menu makes kado16 read OBJECTS.TXT for it (kado32 had them from the start).
    Project p(ts());
    fs::copy_file(p / "KADO.DFP", p / "OBJ.DFP");
    WriteBytes(p / "OBJECTS.TXT", "art.xas\r\n");
    Script s;
    s.start().menu().button(0, 3).type("OBJ.DFP").enter().wait(3);
    s.key("F3").click(250, 3).click(60, 60).rclick(10, 150).menu();
    Dismiss(Save(s, "L", "")).wait(5);
    p.Run(s.str());
    EXPECT_EQ(ReadBytes(p / "L.dat"), (Bytes{1, 'A', 'R', 'T', '.', 'X', 'A', 'S', 0, 0, 0, 0, 0, 1, 60, 0, 60, 0, 1}));
}

INSTANTIATE_TEST_SUITE_P(Both, Editor, ::testing::Values(16, 32),
                         [](const auto& info) { return "kado" + std::to_string(info.param); });

}  // namespace
}  // namespace e2e
