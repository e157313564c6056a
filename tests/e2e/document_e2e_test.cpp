// The map as placed is the document: what is saved, compared and autosaved, map names as
// designers type them, and the start-up's messages. Both editors, headless, on fresh
// copies of the demo projects.
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>

#include "editor_harness.h"
#include "formats/map.h"

namespace e2e {
namespace {

// A settings file: the five names, then the flags map, block, pal, para.
std::string Cfg(const std::string& map, const std::string& dfp) {
    std::string b;
    for (std::string n : {map, dfp, std::string("TILES.XAS"), std::string("PARALLAX.XAS"), std::string("PALETTE.COL")})
        b += char(n.size()) + n;
    return b + std::string("\0\0\0\1", 4);
}

fmt::MapData ReadMapFile(const fs::path& p) {
    fmt::MapData m;
    std::string err;
    Bytes b = ReadBytes(p);
    EXPECT_TRUE(fmt::ReadMap(b, m, err)) << p << ": " << err;
    return m;
}

bool SameLights(const fmt::MapData& a, const fmt::MapData& b) {
    if (a.lights.size() != b.lights.size()) return false;
    for (size_t i = 0; i < a.lights.size(); i++) {
        const fmt::MapLight &x = a.lights[i], &y = b.lights[i];
        if (x.x1 != y.x1 || x.y1 != y.y1 || x.x2 != y.x2 || x.y2 != y.y2 || x.type != y.type ||
            x.bright != y.bright || x.subMap != y.subMap)
            return false;
    }
    return true;
}

class Document : public ::testing::TestWithParam<int> {
protected:
    int ts() const { return GetParam(); }

    // A fresh demo project: the demo's sources, the built assets and the map makedemo
    // writes, as a designer gets them.
    void MakeDemo(Project& p) {
        fs::path src = fs::path(TRV_SRC_DIR) / "demo" / ("kado" + std::to_string(ts()));
        for (const auto& e : fs::directory_iterator(src))
            if (e.is_regular_file()) fs::copy_file(e.path(), p / e.path().filename().string());
        const std::string makedemo = TRV_BUILD_DIR "/makedemo" + std::to_string(ts()) + portable::kExe;
        ASSERT_EQ(portable::RunProgram(p.dir().string(), {makedemo}, "", ""), 0);
        ASSERT_TRUE(fs::exists(p / "GAME.map"));
    }
    // From the edit loop: SAVE MAP under a new name, an empty title, message closed.
    static Script& Save(Script& s, const std::string& name) { return s.saveAs(name, 12); }
    static Script& Paint(Script& s) {
        return s.mouse(40, 40).line("press left").wait(3).mouse(56, 40).wait(3).line("release left").wait(3);
    }
    static Script& Quit(Script& s) { return s.key("Esc").menu().button(1, 6).yes(); }
    static size_t CellAt(const Bytes& map, int x, int y) {
        int h = U16(map, 11);
        return 17 + 2 * (size_t(x) * (h + 1) + y);
    }
    // A question box of 14 characters ("AUTOSAVE FOUND"): from 108 to 212.
    static bool AutosaveBox(const fmt::IndexedImage& img) {
        return RowIs(img, 70, 108, 212, NearestGrey(img, 63)) && RowIs(img, 120, 108, 212, NearestGrey(img, 35)) &&
               !RowIs(img, 70, 107, 212, NearestGrey(img, 63));
    }
    // "MAP NOT SAVED" / "DISCARD CHANGES?": 16 characters, the box from 101 to 219.
    static bool DiscardBox(const fmt::IndexedImage& img) {
        return RowIs(img, 70, 101, 219, NearestGrey(img, 63)) && RowIs(img, 120, 101, 219, NearestGrey(img, 35));
    }
    // The event lines' corner of a snap.
    static std::vector<uint8_t> EventRows(const fmt::IndexedImage& img) {
        std::vector<uint8_t> v;
        for (int y = 7; y < 14; y++)
            for (int x = 5; x < 200; x++) v.push_back(Px(img, x, y));
        return v;
    }
    // A fresh demo project and a session on it that painted and did not quit: its edits
    // are in GAME.MAP.autosave.
    void CrashedSession(Project& p) {
        MakeDemo(p);
        Script s;
        s.start();
        Paint(s).wait(2 * 60 * 70 + 10);
        p.Run(s.str());
    }
    static void MakeOld(const fs::path& p) {
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
};

TEST_P(Document, FlashLightsAreSavedAndLoadBack) {
    Project p(ts(), true);
    MakeDemo(p);
    const fmt::MapData demo = ReadMapFile(p / "GAME.map");
    ASSERT_EQ(demo.lights.size(), 6u) << "one light of each type";
    Script s;
    s.start().wait(200);  // the flashes (types 4 and 5) have ended in the preview
    Save(s, "FLASH");
    Quit(s).wait(40);
    RunResult r = p.Run(s.str());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(SameLights(ReadMapFile(p / "FLASH.map"), demo)) << "six lights as placed, each at its start";

    // Started again on FLASH (kado.cfg says "FLASH"): loaded, run, saved again.
    Script t;
    t.start().wait(200);
    Save(t, "AGAIN");
    p.Run(t.str());
    EXPECT_TRUE(SameLights(ReadMapFile(p / "AGAIN.map"), demo));
    EXPECT_EQ(ReadBytes(p / "AGAIN.map"), ReadBytes(p / "FLASH.map"));
}

TEST_P(Document, QuittingAnUneditedDemoAsksOnce) {
    struct Case {
        const char* name;
        void (*quit)(Script&);
    };
    const Case cases[] = {
        {"quit button", [](Script& s) { Quit(s); }},
        {"window close", [](Script& s) { s.line("close").wait(5).yes(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p(ts(), true);
        MakeDemo(p);
        MakeOld(p / "kado.cfg");
        const auto before = fs::last_write_time(p / "kado.cfg");
        Script s;
        s.start().wait(20);
        c.quit(s);
        s.wait(40).snap("still.png");
        RunResult r = p.Run(s.str());
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_FALSE(fs::exists(p / "still.png")) << "one YES ended the editor";
        EXPECT_GT(fs::last_write_time(p / "kado.cfg"), before) << "through its own end, settings written";
    }
}

TEST_P(Document, ADesignersAutosaveMapIsNeverTouched) {
    Project p(ts(), true);
    MakeDemo(p);
    // The designer's own level called AUTOSAVE.
    fs::copy_file(p / "GAME.map", p / "AUTOSAVE.MAP");
    fs::copy_file(p / "GAME.dat", p / "AUTOSAVE.dat");
    const Bytes mine = ReadBytes(p / "AUTOSAVE.MAP"), mineDat = ReadBytes(p / "AUTOSAVE.dat");
    const int minutes2 = 2 * 60 * 70 + 10;

    // A long session that ends without a quit (as a crash would).
    Script s;
    s.start();
    Paint(s).wait(minutes2).mouse(100, 60).key("7").wait(minutes2);
    p.Run(s.str());
    EXPECT_EQ(ReadBytes(p / "AUTOSAVE.MAP"), mine);
    EXPECT_EQ(ReadBytes(p / "AUTOSAVE.dat"), mineDat);
    Bytes a = ReadBytes(p / "GAME.MAP.autosave");
    ASSERT_FALSE(a.empty()) << "the autosave has a name of its own";
    EXPECT_TRUE(fs::exists(p / "GAME.dat.autosave"));
    EXPECT_NE(a, ReadBytes(p / "GAME.map"));

    // Another long session, the autosave declined, ended by a clean quit.
    Script t;
    t.start().no().wait(3);
    Paint(t).wait(minutes2).wait(minutes2);
    Quit(t).wait(5).yes().wait(40);
    RunResult r = p.Run(t.str());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadBytes(p / "AUTOSAVE.MAP"), mine);
    EXPECT_EQ(ReadBytes(p / "AUTOSAVE.dat"), mineDat);
    EXPECT_FALSE(fs::exists(p / "GAME.MAP.autosave")) << "written by that run, removed at its quit";
    EXPECT_FALSE(fs::exists(p / "GAME.dat.autosave"));
}

TEST_P(Document, TheAutosaveIsOfferedWhenNotOlderThanItsMap) {
    // An autosave with a painted cell, left by a session that did not quit.
    auto prepared = [this](Project& p) {
        MakeDemo(p);
        Script s;
        s.start();
        Paint(s).wait(2 * 60 * 70 + 10);
        p.Run(s.str());
        ASSERT_TRUE(fs::exists(p / "GAME.MAP.autosave"));
    };
    struct Case {
        const char* name;
        void (*setup)(Project&);
        bool asks;
        bool yes;
    };
    const Case cases[] = {
        {"newer, YES", nullptr, true, true},
        {"newer, NO", nullptr, true, false},
        {"older than the map", [](Project& p) { MakeOld(p / "GAME.MAP.autosave"); }, false, false},
        {"map missing",
         [](Project& p) {
             fs::remove(p / "GAME.map");
             fs::remove(p / "GAME.dat");
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p(ts(), true);
        prepared(p);
        const Bytes autosave = ReadBytes(p / "GAME.MAP.autosave");
        const Bytes map = ReadBytes(p / "GAME.map");
        if (c.setup) c.setup(p);
        Script s;
        s.start().mouse(250, 180).wait(3).snap("start.png");
        if (c.asks) c.yes ? s.yes() : s.no();
        s.wait(3).snap("after.png");
        if (c.yes) {
            Quit(s).wait(5).mouse(250, 180).snap("ask.png").no().wait(3);
            Save(s, "NOW");
        } else {
            Save(s, "NOW");
            Quit(s).wait(5).mouse(250, 180).snap("ask.png");  // not reached: the quit ends it
        }
        RunResult r = p.Run(s.str());
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(AutosaveBox(p.Snap("start.png")), c.asks);
        EXPECT_FALSE(AutosaveBox(p.Snap("after.png")));
        // YES: the autosave's map, as unsaved edits of GAME.MAP (quitting asks).
        std::string err;
        fmt::MapData now, fromAutosave, fromMap;
        ASSERT_TRUE(fmt::ReadMap(ReadBytes(p / "NOW.map"), now, err)) << err;
        ASSERT_TRUE(fmt::ReadMap(autosave, fromAutosave, err)) << err;
        ASSERT_TRUE(fmt::ReadMap(map, fromMap, err)) << err;
        ASSERT_NE(fromAutosave.tile, fromMap.tile) << "the autosave holds the painted cells";
        EXPECT_EQ(now.tile, c.yes ? fromAutosave.tile : fromMap.tile);
        if (c.yes) {
            EXPECT_TRUE(DiscardBox(p.Snap("ask.png"))) << "restored edits are unsaved";
            EXPECT_FALSE(fs::exists(p / "GAME.MAP.autosave")) << "restored, then saved";
        } else {
            EXPECT_FALSE(fs::exists(p / "ask.png")) << "one question, the quit's";
            // Declined, it is kept under a name of its own; not offered, it stays as it is.
            EXPECT_EQ(ReadBytes(p / (c.asks ? "GAME.MAP.autosave.1" : "GAME.MAP.autosave")), autosave);
        }
    }
}

TEST_P(Document, LoadingAMapOffersItsAutosave) {
    Project p(ts(), true);
    // An autosave of GAME.MAP with a painted cell, left by a session that did not quit,
    // made into OTHER's: OTHER.map is the demo map, its autosave newer.
    CrashedSession(p);
    fs::copy_file(p / "GAME.map", p / "OTHER.map");
    fs::copy_file(p / "GAME.dat", p / "OTHER.dat");
    MakeOld(p / "OTHER.map");
    fs::rename(p / "GAME.MAP.autosave", p / "OTHER.MAP.autosave");
    fs::rename(p / "GAME.dat.autosave", p / "OTHER.dat.autosave");
    const fmt::MapData saved = ReadMapFile(p / "OTHER.MAP.autosave");

    Script t;
    t.start().mouse(250, 180).wait(3).snap("start.png").menu().button(0, 1);
    t.erase(12).type("OTHER.MAP").enter().no().wait(3).click(10, 10).wait(3);  // "MAP LOADED..."
    t.mouse(250, 180).wait(3).snap("offer.png").yes().wait(3);
    Save(t, "NOW");
    RunResult r = p.Run(t.str());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(AutosaveBox(p.Snap("start.png"))) << "GAME.MAP has none now";
    EXPECT_TRUE(AutosaveBox(p.Snap("offer.png")));
    const fmt::MapData now = ReadMapFile(p / "NOW.map");
    EXPECT_EQ(now.tile, saved.tile) << "the autosave's cells";
    EXPECT_NE(now.tile, ReadMapFile(p / "OTHER.map").tile);
}

// A save replaces any extension with ".map" ("JOB" and "JOB.V2" both write JOB.map) and
// kado.cfg keeps the name as typed. The next start, the load dialog and the start-up
// script's LOADMAP open JOB.map, where they used to open an empty map whose save (the name
// prefilled, FILE EXISTS, YES) replaced the level.
TEST_P(Document, AMapOpensAgainUnderTheNameItWasSavedAs) {
    const struct Case {
        const char* saved;   // typed in SAVE MAP
        const char* loaded;  // typed in LOAD MAP and given to LOADMAP
    } cases[] = {{"JOB", "JOB"}, {"JOB.V2", "JOB.V3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        Project p(ts(), true);
        MakeDemo(p);
        Script s;
        s.start();
        Paint(s);
        Save(s, c.saved);
        Quit(s).wait(40);
        p.Run(s.str());
        const Bytes job = ReadBytes(p / "JOB.map");
        ASSERT_FALSE(job.empty());
        EXPECT_TRUE(fs::exists(p / "JOB.dat"));
        if (std::string(c.saved) != "JOB") { EXPECT_FALSE(fs::exists(p / c.saved)); }
        Bytes cfg = ReadBytes(p / "kado.cfg");
        const std::string typed = std::string(1, char(std::strlen(c.saved))) + c.saved;
        EXPECT_EQ(std::string(cfg.begin(), cfg.begin() + long(typed.size())), typed)
            << "kado.cfg keeps the name as typed";

        // The next start opens JOB.map.
        Script t;
        t.start().wait(5);
        Save(t, "JOB2");
        p.Run(t.str());
        EXPECT_EQ(ReadBytes(p / "JOB2.map"), job);

        // The load dialog takes the name the same way.
        Script u;
        u.start().menu().button(0, 1);
        u.erase(12).type(c.loaded).enter().no().wait(3).click(10, 10).key("Esc");
        Save(u, "JOB3");
        p.Run(u.str());
        EXPECT_EQ(ReadBytes(p / "JOB3.map"), job);

        // And so does LOADMAP, which ends the program when it fails.
        WriteBytes(p / "autoexec.trv", std::string("LOADMAP(FALSE,\"") + c.loaded + "\")\n");
        Script v;
        v.start();
        Quit(v).wait(40);
        RunResult r = p.Run(v.str());
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out.find("Couldn't spawn map"), std::string::npos) << r.out;
    }
}

TEST_P(Document, AStartMapThatIsNotThereIsTold) {
    struct Case {
        const char* name;
        const char* cfg;  // nullptr: no kado.cfg
        const char* file;  // a file of that name (not a map), or nullptr
        const char* told;  // the event line, or nullptr for none
    };
    const Case cases[] = {
        {"no kado.cfg", nullptr, nullptr, nullptr},
        {"the default name", "GAME.MAP", nullptr, nullptr},
        {"a name of kado.cfg", "JOB", nullptr, "NEW MAP - JOB NOT FOUND"},
        {"not a map", "LEVEL.MAP", "LEVEL.MAP", "NEW MAP - LEVEL.MAP NOT LOADED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same line posted by the start-up script draws the expected picture.
        Project want(ts()), got(ts());
        WriteBytes(want / "autoexec.trv", c.told ? "ADDEVENT(\"" + std::string(c.told) + "\")\n" : "");
        WriteBytes(got / "autoexec.trv", "");
        if (c.cfg) WriteBytes(got / "kado.cfg", Cfg(c.cfg, "KADO.DFP"));
        if (c.file) WriteBytes(got / c.file, "not a map at all");
        Script s;
        s.start().mouse(250, 180).wait(3).snap("start.png");
        want.Run(s.str());
        got.Run(s.str());
        EXPECT_EQ(EventRows(got.Snap("start.png")), EventRows(want.Snap("start.png")));
    }
}

TEST_P(Document, ATileWithoutPictureShowsTheSky) {
    Project p(ts(), true);
    MakeDemo(p);
    // Tile 0 of the project's set gets a solid picture, so borrowing it would show.
    fmt::Xas xas;
    std::string err;
    ASSERT_TRUE(fmt::XasRead(ReadBytes(p / "TILES.XAS"), xas, err)) << err;
    ASSERT_LT(xas.frames.size(), 250u);
    std::fill(xas.frames[0].pixels.begin(), xas.frames[0].pixels.end(), 200);
    Bytes tb;
    ASSERT_TRUE(fmt::XasWrite(xas, tb, err)) << err;
    WriteBytes(p / "TILES.XAS", std::string(tb.begin(), tb.end()));

    // A sky cell in the upper middle of the start view (the demo's sky is on).
    fmt::MapData m = ReadMapFile(p / "GAME.map");
    ASSERT_TRUE(m.settings.useCopper);
    const int xt = ts() == 16 ? 20 : 10;
    int mapX = std::max(0, std::min<int>(m.playerX * ts() - 160, std::max(0, m.width - xt) * ts()));
    int mapY = m.playerY * ts() - 100;
    if (m.height * ts() - mapY < 200) mapY = m.height * ts() - 200;
    mapY = std::max(0, mapY);
    int cx = (mapX + 160) / ts(), cy = (mapY + 40) / ts();
    const size_t cell = size_t(cx) * (m.height + 1) + cy;
    ASSERT_EQ(m.tile[cell], 0) << "a sky cell";
    ASSERT_EQ(m.block[cell], 0);
    m.lights.clear();  // nothing recolours it
    Bytes sky = fmt::WriteMap(m);
    m.tile[cell] = 250;  // beyond the set
    Bytes missing = fmt::WriteMap(m);

    Script s;
    s.start().mouse(250, 180).wait(3).snap("view.png");
    WriteBytes(p / "GAME.map", std::string(sky.begin(), sky.end()));
    p.Run(s.str());
    fmt::IndexedImage a = p.Snap("view.png");
    WriteBytes(p / "GAME.map", std::string(missing.begin(), missing.end()));
    p.Run(s.str());
    fmt::IndexedImage b = p.Snap("view.png");
    int sx = cx * ts() - mapX, sy = cy * ts() - mapY;
    for (int y = sy; y < sy + ts(); y++)
        for (int x = sx; x < sx + ts(); x++) {
            ASSERT_EQ(Px(b, x, y), Px(a, x, y)) << x << "," << y;
            ASSERT_NE(Px(b, x, y), 200) << x << "," << y;
        }
}

TEST_P(Document, APendingHaltErrorIsReportedAtQuit) {
    struct Case {
        const char* script;
        bool report;
    };
    for (Case c : {Case{"HALT_ERROR(\"Bad setup\")\n", true}, Case{"ECHO(\"fine\")\n", false}}) {
        SCOPED_TRACE(c.script);
        Project p(ts());
        WriteBytes(p / "autoexec.trv", c.script);
        Script s;
        s.start();
        Quit(s).wait(40);
        RunResult r = p.Run(s.str());
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::exists(p / "kado.cfg")) << "a normal quit";
        EXPECT_EQ(r.out.find("Bad setup") != std::string::npos, c.report) << r.out;
    }
}

TEST_P(Document, TheDemoKeepsHaltAwayFromF10) {
    Project p(ts(), true);
    MakeDemo(p);
    Script s;
    s.start().key("F10").wait(10).snap("after-f10.png").key("#87").wait(10).snap("after-f11.png");
    s.key("#78").wait(20).snap("after-plus.png");
    RunResult r = p.Run(s.str());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(p / "after-f10.png")) << "F10 does not end the editor";
    EXPECT_TRUE(fs::exists(p / "after-f11.png"));
    EXPECT_FALSE(fs::exists(p / "after-plus.png")) << "the keypad's + is HALT";
    EXPECT_NE(r.out.find("User pressed HALT key"), std::string::npos) << r.out;
}

// A declined overwrite, a failed save and a failed load leave the open map's name, title,
// autosave name, kado.cfg entry and unsaved state as they were: the next autosave is the
// map's own, the prefilled SAVE MAP writes the map's own file, quitting asks about the
// edits. They used to take the typed name (the autosave then went to OTHER.map.autosave
// and was offered over that level; kado.cfg named a map that was never written).
TEST_P(Document, ANameChangesOnlyWhenTheSaveOrLoadUnderItSucceeds) {
    struct Case {
        const char* name;
        void (*fail)(Script&);
        const char* other;  // a file name the failure must not have given rise to
    };
    const Case cases[] = {
        {"declined overwrite",
         [](Script& s) {
             s.key("Esc").menu().button(1, 1).erase(12).type("OTHER").enter().erase(30).type("NEWT").enter();
             s.wait(3).no().wait(3).click(10, 10).key("Esc");
         },
         "OTHER"},
        {"failed save",
         [](Script& s) {
             s.key("Esc").menu().button(1, 1).erase(12).type("../NOPE/JOB").enter().erase(30).type("NEWT").enter();
             s.wait(5).click(10, 10).key("Esc");
         },
         "JOB"},
        {"failed load",
         [](Script& s) {
             s.key("Esc").menu().button(0, 1).erase(12).type("JOBB").enter().no().wait(3).yes().wait(5);
             s.click(10, 10).key("Esc");
         },
         "JOBB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p(ts(), true);
        MakeDemo(p);
        fs::copy_file(p / "GAME.map", p / "OTHER.map");
        fs::copy_file(p / "GAME.dat", p / "OTHER.dat");
        const Bytes other = ReadBytes(p / "OTHER.map");
        const std::string title = ReadMapFile(p / "GAME.map").settings.title;

        // Left running (no quit): the autosave of the edits is the map's own.
        Script s;
        s.start();
        Paint(s);
        c.fail(s);
        s.wait(2 * 60 * 70 + 10);
        p.Run(s.str());
        EXPECT_TRUE(fs::exists(p / "GAME.MAP.autosave"));
        EXPECT_TRUE(fs::exists(p / "GAME.dat.autosave"));
        for (const auto& e : fs::directory_iterator(p.dir())) {
            const std::string f = e.path().filename().string();
            EXPECT_FALSE(f.rfind(std::string(c.other) + ".", 0) == 0 && f.find("autosave") != std::string::npos) << f;
        }
        EXPECT_EQ(ReadBytes(p / "OTHER.map"), other);
        fs::remove(p / "GAME.MAP.autosave");
        fs::remove(p / "GAME.dat.autosave");

        // Quitting asks about the edits; the prefilled save writes the map's own file
        // under its title; kado.cfg names the map.
        Script t;
        t.start();
        Paint(t);
        c.fail(t);
        Quit(t).wait(5).mouse(250, 180).snap("ask.png").no().wait(3);
        t.key("Esc").menu().button(1, 1).enter().enter().wait(3).yes().wait(5).click(10, 10);
        Quit(t).wait(40);
        RunResult r = p.Run(t.str());
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(DiscardBox(p.Snap("ask.png"))) << "the edits are still unsaved";
        const fmt::MapData saved = ReadMapFile(p / "GAME.map");
        EXPECT_NE(saved.tile, ReadMapFile(p / "OTHER.map").tile) << "the painted cells went to GAME.map";
        EXPECT_EQ(saved.settings.title, title);
        EXPECT_EQ(ReadBytes(p / "OTHER.map"), other);
        if (std::string(c.other) != "OTHER") {
            EXPECT_FALSE(fs::exists(p / (std::string(c.other) + ".map")));
        }
        const Bytes cfg = ReadBytes(p / "kado.cfg");
        ASSERT_GE(cfg.size(), 9u);
        EXPECT_EQ(std::string(cfg.begin(), cfg.begin() + 9), "\x08GAME.MAP");
    }
}

// The failure's box stays, and an event line names the file: compared with the same line
// posted by the start-up script.
TEST_P(Document, AFailedSaveOrLoadNamesTheFileOnTheEventLine) {
    struct Case {
        const char* name;
        const char* told;
        void (*fail)(Script&);
    };
    const Case cases[] = {
        {"save", "NOT SAVED - ../NOPE/JOB.MAP",
         [](Script& s) { s.menu().button(1, 1).erase(12).type("../NOPE/JOB").enter().enter().wait(5); }},
        {"load", "NOT LOADED - JOBB.MAP",
         [](Script& s) { s.menu().button(0, 1).erase(12).type("JOBB").enter().no().wait(5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project want(ts()), got(ts());
        WriteBytes(want / "autoexec.trv", "ADDEVENT(\"" + std::string(c.told) + "\")\n");
        WriteBytes(got / "autoexec.trv", "");
        Script w;
        w.start().mouse(250, 180).wait(3).snap("told.png");
        want.Run(w.str());
        Script s;
        s.start();
        c.fail(s);
        s.snap("box.png").click(10, 10).key("Esc").mouse(250, 180).wait(3).snap("told.png");
        got.Run(s.str());
        fmt::IndexedImage box = got.Snap("box.png");
        // "ERROR SAVING MAP FILE..." (24 characters: 73 .. 247) or "ERROR LOADING MAP FILE..."
        // (25: 70 .. 250).
        if (std::string(c.name) == "save")
            EXPECT_TRUE(RowIs(box, 70, 73, 247, NearestGrey(box, 63)));
        else
            EXPECT_TRUE(RowIs(box, 70, 70, 250, NearestGrey(box, 63)));
        EXPECT_EQ(EventRows(got.Snap("told.png")), EventRows(want.Snap("told.png")));
    }
}

// An autosave the designer declines is kept under a name of its own and offered again at
// the next start, until it is restored; it used to be overwritten by the next autosave.
TEST_P(Document, ADeclinedAutosaveIsKeptAndOfferedAgain) {
    Project p(ts(), true);
    CrashedSession(p);
    const Bytes first = ReadBytes(p / "GAME.MAP.autosave"), firstDat = ReadBytes(p / "GAME.dat.autosave");
    ASSERT_FALSE(first.empty());

    // The next declines it and edits elsewhere for two minutes, and does not quit either.
    Script t;
    t.start().no().wait(3).mouse(250, 180).wait(3).snap("kept.png");
    t.mouse(100, 120).line("press left").wait(3).line("release left").wait(3).wait(2 * 60 * 70 + 10);
    p.Run(t.str());
    EXPECT_EQ(ReadBytes(p / "GAME.MAP.autosave.1"), first) << "the declined autosave, under a name of its own";
    EXPECT_EQ(ReadBytes(p / "GAME.dat.autosave.1"), firstDat);
    const Bytes second = ReadBytes(p / "GAME.MAP.autosave");
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    // The event line says where it went.
    {
        Project want(ts(), true);
        MakeDemo(want);
        WriteBytes(want / "autoexec.trv", "ADDEVENT(\"AUTOSAVE KEPT AS GAME.MAP.AUTOSAVE.1\")\n" +
                                              ReadText(p / "autoexec.trv"));
        Script w;
        w.start().mouse(250, 180).wait(3).snap("kept.png");
        want.Run(w.str());
        std::vector<uint8_t> a = EventRows(p.Snap("kept.png")), b = EventRows(want.Snap("kept.png"));
        EXPECT_EQ(a, b);
    }

    // The third is asked twice: the newest first (declined, kept too), then the first one,
    // restored.
    Script u;
    u.start().mouse(250, 180).wait(3).snap("ask1.png").no().wait(3).mouse(250, 180).wait(3).snap("ask2.png");
    u.yes().wait(3).mouse(250, 180).wait(3).snap("after.png");
    Save(u, "NOW");
    RunResult r = p.Run(u.str());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(AutosaveBox(p.Snap("ask1.png")));
    EXPECT_TRUE(AutosaveBox(p.Snap("ask2.png")));
    EXPECT_FALSE(AutosaveBox(p.Snap("after.png")));
    std::string err;
    fmt::MapData now, fromFirst;
    ASSERT_TRUE(fmt::ReadMap(ReadBytes(p / "NOW.map"), now, err)) << err;
    ASSERT_TRUE(fmt::ReadMap(first, fromFirst, err)) << err;
    EXPECT_EQ(now.tile, fromFirst.tile) << "the first session's edits";
    EXPECT_FALSE(fs::exists(p / "GAME.MAP.autosave.1")) << "restored and saved: done with";
    EXPECT_EQ(ReadBytes(p / "GAME.MAP.autosave.2"), second) << "declined again: kept";
}

// SIGTERM, SIGHUP and SIGINT end a headless run with unsaved edits at once, even with a
// dialog open: the edits go to the autosave, kado.cfg is written as at a quit, the exit
// report is printed, exit code 0. Without this the signal killed the editor and the edits.
TEST_P(Document, AStopSignalSavesTheEditsAsTheAutosaveAndEndsCleanly) {
#ifdef _WIN32
    SKIP_ON_WINDOWS("signals sent to a program from outside are POSIX");
#else
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        Project p(ts(), true);
        MakeDemo(p);
        MakeOld(p / "kado.cfg");
        const auto before = fs::last_write_time(p / "kado.cfg");
        // Edits, then SAVE MAP's name dialog, where the run waits (no autosave comes there).
        Script s;
        s.start();
        Paint(s).key("Esc").menu().button(1, 1).snap("ready.png").wait(20000000);
        WriteBytes(p / "input.txt", s.str());
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(p.dir().c_str()) != 0) _exit(120);
            std::freopen("out.txt", "w", stdout);
            std::freopen("err.txt", "w", stderr);
            execl(p.program(), p.program(), "--headless", "--input", "input.txt", static_cast<char*>(nullptr));
            _exit(121);
        }
        for (int i = 0; i < 600 && !fs::exists(p / "ready.png"); i++) usleep(50000);
        EXPECT_TRUE(fs::exists(p / "ready.png"));
        usleep(200000);
        kill(pid, sig);
        int st = 0;
        pid_t done = 0;
        for (int i = 0; i < 400 && done == 0; i++) {
            done = waitpid(pid, &st, WNOHANG);
            if (done == 0) usleep(50000);
        }
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            ADD_FAILURE() << "the editor did not end";
            continue;
        }
        ASSERT_TRUE(WIFEXITED(st)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(st), 0) << ReadText(p / "err.txt");
        const fmt::MapData autosave = ReadMapFile(p / "GAME.MAP.autosave");
        EXPECT_NE(autosave.tile, ReadMapFile(p / "GAME.map").tile) << "the painted cells";
        EXPECT_TRUE(fs::exists(p / "GAME.dat.autosave"));
        EXPECT_GT(fs::last_write_time(p / "kado.cfg"), before) << "kado.cfg written as at a quit";
        const Bytes cfg = ReadBytes(p / "kado.cfg");
        ASSERT_GE(cfg.size(), 9u);
        EXPECT_EQ(std::string(cfg.begin(), cfg.begin() + 9), "\x08GAME.MAP");
        EXPECT_NE(ReadText(p / "out.txt").find("Torvane"), std::string::npos) << "the exit report";

        // The next start offers the edits back, as after a crash.
        Script t;
        t.start().mouse(250, 180).wait(3).snap("start.png");
        p.Run(t.str());
        EXPECT_TRUE(AutosaveBox(p.Snap("start.png")));
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Both, Document, ::testing::Values(16, 32),
                         [](const auto& info) { return "kado" + std::to_string(info.param); });

}  // namespace
}  // namespace e2e
