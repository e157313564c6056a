// The map as placed is the document: what is saved, compared and autosaved, map names as
// designers type them, and the start-up's messages. Both editors, headless, on fresh
// copies of the demo projects.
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
            EXPECT_EQ(ReadBytes(p / "GAME.MAP.autosave"), autosave) << "NO leaves it on disk";
        }
    }
}

TEST_P(Document, LoadingAMapOffersItsAutosave) {
    Project p(ts(), true);
    MakeDemo(p);
    // An autosave of GAME.MAP with a painted cell, left by a session that did not quit,
    // made into OTHER's: OTHER.map is the demo map, its autosave newer.
    Script s;
    s.start();
    Paint(s).wait(2 * 60 * 70 + 10);
    p.Run(s.str());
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

INSTANTIATE_TEST_SUITE_P(Both, Document, ::testing::Values(16, 32),
                         [](const auto& info) { return "kado" + std::to_string(info.param); });

}  // namespace
}  // namespace e2e
