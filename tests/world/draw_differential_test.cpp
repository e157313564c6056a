// The engine's lights and picture copies against the plain reference routines, on random
// screens, colour maps, lights and pictures: the whole block behind the screen pointer
// (the spare bytes too) must come out the same, and so must every light's state.
#include <algorithm>
#include <functional>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "world/reference_draw.h"
#include "world/world_fixture.h"

using namespace worldtest;
using namespace trv;

namespace {

constexpr size_t kBlock = 64535;  // the screen and the spare bytes behind it

class Differential : public World {
protected:
    // A test may switch the wide paths off; the next one finds them on.
    void TearDown() override {
        UseWideBlits(true);
        UseWideLightLookups(true);
        World::TearDown();
    }

    std::mt19937 rng{12345};
    int Any(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool Chance(int percent) { return Any(0, 99) < percent; }

    void RandomScreen() {
        for (size_t i = 0; i < kBlock; ++i) Vpage_Ptr[i] = uint8_t(Any(0, 255));
    }
    std::vector<uint8_t> Screen() const { return {Vpage_Ptr, Vpage_Ptr + kBlock}; }
    void SetScreen(const std::vector<uint8_t>& s) { std::copy(s.begin(), s.end(), Vpage_Ptr); }

    // Tiles 0..kinds-1, now and then one without a picture, see-through or solid, some
    // showing another tile's picture (an animation's frame); with oddSizes, some
    // pictures are not a cell in size (larger ones make the order of a pass show).
    void RandomTiles(int kinds, bool oddSizes) {
        for (int t = 0; t < 256; ++t) {
            if (tiles[t].data) FreeImageBlock(tiles[t].data);
            tiles[t] = SpriteTyp{};
        }
        for (int t = 0; t < kinds; ++t) {
            if (t > 0 && Chance(10)) continue;  // a tile number without a picture
            int w = tilesize, h = tilesize;
            if (oddSizes && Chance(30)) {
                w = Any(1, 3 * tilesize);
                h = Any(1, 3 * tilesize);
            }
            const int holes = Chance(40) ? 0 : Any(0, 60);
            SetTile(t, Img(w, h, [&](int, int) { return uint8_t(Chance(holes) ? 0 : Any(1, 255)); }));
            if (Chance(20)) tiles[t].c_frame = uint8_t(Any(0, kinds));  // an animation's frame
        }
    }

    // A map (narrower and shorter than the screen too) of random cells or, with blocks,
    // of rectangles of one cell each (long runs of one tile in a row).
    void RandomMap(int kinds, bool blocks) {
        MapWidth = uint16_t(Chance(20) ? Any(0, 25) : Any(20, 90));
        MapHeight = uint16_t(Chance(20) ? Any(0, 15) : Any(12, 60));
        NewMap();
        ASSERT_NE(Map, nullptr);
        const uint8_t flags[] = {0, 0, 1, 2, 3, 3, 4, 127, 128, 255};
        auto tile = [&] { return uint8_t(Chance(5) ? Any(0, 255) : Any(0, kinds)); };
        for (int y = 0; y <= MapHeight; ++y)
            for (int x = 0; x <= MapWidth; ++x) {
                SetMapPos(int16_t(x), int16_t(y), mapF_Frame, tile());
                SetMapPos(int16_t(x), int16_t(y), mapBitFlag, flags[Any(0, 9)]);
            }
        if (!blocks) return;
        for (int n = Any(1, 12); n > 0; --n) {
            const int x0 = Any(0, MapWidth), y0 = Any(0, MapHeight);
            const int x1 = x0 + Any(0, 30), y1 = y0 + Any(0, 8);
            const uint8_t t = tile(), f = flags[Any(0, 9)];
            for (int y = y0; y <= y1 && y <= MapHeight; ++y)
                for (int x = x0; x <= x1 && x <= MapWidth; ++x) {
                    SetMapPos(int16_t(x), int16_t(y), mapF_Frame, t);
                    SetMapPos(int16_t(x), int16_t(y), mapBitFlag, f);
                }
        }
    }

    // Layer picture n, w x h of random bytes, in place of the one there.
    void LayerPicture(int n, int w, int h) {
        if (layertile[n]) FreeImageBlock(layertile[n]);
        Bytes img = Img(w, h, [&](int, int) { return uint8_t(Any(0, 255)); });
        GetMem(layertile[n], uint32_t(img.size()));
        std::copy(img.begin(), img.end(), layertile[n]);
    }

    // The lights on the screen as it is now against the reference's: the same bytes.
    void ExpectLightsLikeReference(const std::vector<TLight>& lights, const std::string& what);

    // A random view of the map (clipped at every edge now and then), with or without
    // the sky, then each cell pass against drawing every cell in its turn.
    void ExpectCellPassesLikeReference(int trial);

    // Layer pictures (mostly 64 x 64, now and then another size or none) and random
    // sky and layer settings.
    void RandomBackdrop() {
        for (int n = 0; n < 6; ++n) {
            if (layertile[n]) FreeImageBlock(layertile[n]);
            layertile[n] = nullptr;
            if (Chance(8)) continue;
            const int w = Chance(80) ? 64 : Any(1, 80), h = Chance(80) ? 64 : Any(1, 80);
            LayerPicture(n, w, h);
        }
        UseCopper = Chance(80);
        UseLayer = Chance(80);
        FullLayer = Chance(70);
        MultipleSpeeds = Chance(50);
        CopperRevers = Chance(30);
        CopperTop = uint8_t(Any(0, 200));
        CopperBottom = uint8_t(CopperTop + Any(0, 50));
        LayerNR = uint8_t(Any(0, 7));
    }
};

std::vector<TLight> LightList() {
    std::vector<TLight> v;
    for (PLIGHT l = firstLight; l; l = l->next) v.push_back(*l);
    return v;
}

void SetLights(const std::vector<TLight>& v) {
    EraseLightALL();
    for (const TLight& s : v) {
        ASSERT_TRUE(AddLight(s.x1, s.y1, s.x2, s.y2, s.startBright, s.SubMap, s.lightFLAG));
        lastLight->curBright = s.curBright;
        lastLight->BrAdd = s.BrAdd;
    }
}

void ExpectSameLights(const std::vector<TLight>& a, const std::vector<TLight>& b, int trial) {
    ASSERT_EQ(a.size(), b.size()) << "trial " << trial;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].curBright, b[i].curBright) << "trial " << trial << " light " << i;
        EXPECT_EQ(a[i].BrAdd, b[i].BrAdd) << "trial " << trial << " light " << i;
        EXPECT_EQ(a[i].x1, b[i].x1) << "trial " << trial << " light " << i;
    }
}

// Screen positions of the first difference, for a readable failure.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "offset " + std::to_string(i) + " (x " + std::to_string(i % 320) + ", y " +
                   std::to_string(i / 320) + "): reference " + std::to_string(a[i]) + ", engine " +
                   std::to_string(b[i]);
    return "";
}

void Differential::ExpectLightsLikeReference(const std::vector<TLight>& lights, const std::string& what) {
    const std::vector<uint8_t> before = Screen();
    SetLights(lights);
    reference::DoLights();
    const std::vector<uint8_t> want = Screen();
    SetScreen(before);
    SetLights(lights);
    DoLights();
    ASSERT_TRUE(want == Screen()) << what << ": " << FirstDifference(want, Screen());
}

void Differential::ExpectCellPassesLikeReference(int trial) {
    UseCopper = Chance(50);
    UseLayer = false;
    InitCopper();
    MapX = int16_t(Any(-40, MapWidth * tilesize + 40));
    MapY = int16_t(Any(-40, MapHeight * tilesize + 40));
    map_calculate();
    for (bool foreground : {false, true}) {
        RandomScreen();
        const std::vector<uint8_t> before = Screen();
        reference::DrawCells(foreground);
        const std::vector<uint8_t> want = Screen();
        SetScreen(before);
        (foreground ? DrawForegroundCells : DrawBackgroundCells)();
        ASSERT_TRUE(want == Screen()) << "trial " << trial << (foreground ? " foreground" : " background") << ", map "
                                      << MapWidth << "x" << MapHeight << " at " << MapX << "," << MapY << ": "
                                      << FirstDifference(want, Screen());
    }
}

TEST_F(Differential, LightsDrawLikeOneLookupPerLightInTurn) {
    // Half the trials with the processor's wide lookups where it has them, half without.
    for (int trial = 0; trial < 400; ++trial) {
        UseWideLightLookups(trial % 2 == 0);
        for (int c = 0; c < 256; ++c)
            for (int b = 0; b < 32; ++b) ColorMap[c][b] = uint8_t(Any(0, 255));
        LowDetail = Chance(40);
        MapX = int16_t(Any(-50, 400));
        MapY = int16_t(Any(-50, 300));
        std::vector<TLight> lights;
        const int n = Chance(5) ? 0 : Any(1, trial % 10 == 0 ? 40 : 10);
        for (int i = 0; i < n; ++i) {
            TLight l;
            if (Chance(25)) {
                // Screen-sized and stacked: the case the combined tables are for.
                l.x1 = int16_t(Any(-3, 1));
                l.y1 = int16_t(Any(-3, 1));
                l.x2 = int16_t(Any(319, 324));
                l.y2 = int16_t(Any(199, 204));
            } else {
                l.x1 = int16_t(Any(-80, 420));
                l.y1 = int16_t(Any(-80, 300));
                l.x2 = int16_t(l.x1 + Any(-60, 200));
                l.y2 = int16_t(l.y1 + Any(-60, 150));
                if (l.x2 == l.x1) ++l.x2;
                if (l.y2 == l.y1) ++l.y2;
            }
            l.SubMap = Chance(40);
            l.lightFLAG = uint8_t(Any(0, 6));
            l.startBright = uint16_t(Chance(10) ? Any(32, 0xFFFF) : Any(0, 31));
            l.curBright = uint16_t(Chance(10) ? Any(32, 0xFFFF) : Any(0, 31));
            l.BrAdd = int8_t(Any(-1, 1));
            // Flickering lights pick a new value through the random numbers every fourth
            // frame; here they count down, so both runs see the same values.
            if (l.lightFLAG == 1) l.BrAdd = int8_t(Any(1, 3));
            lights.push_back(l);
        }
        RandomScreen();
        const std::vector<uint8_t> before = Screen();

        SetLights(lights);
        reference::DoLights();
        const std::vector<uint8_t> want = Screen();
        const std::vector<TLight> wantLights = LightList();
        const std::string wantProc = Halt_Proc.str();

        SetScreen(before);
        SetLights(lights);
        DoLights();
        const std::vector<uint8_t> got = Screen();
        ASSERT_TRUE(want == got) << "trial " << trial << " (" << n << " lights, low detail " << LowDetail
                                 << "): " << FirstDifference(want, got);
        ExpectSameLights(wantLights, LightList(), trial);
        EXPECT_EQ(Halt_Proc.str(), wantProc) << "trial " << trial;
        // A second frame on from there: the stepped lights draw alike too (flickering
        // ones held in their countdown again).
        std::vector<TLight> next = wantLights;
        for (TLight& l : next)
            if (l.lightFLAG == 1 && l.BrAdd < 1) l.BrAdd = 1;
        SetLights(next);
        reference::DoLights();
        const std::vector<uint8_t> want2 = Screen();
        SetScreen(got);
        SetLights(next);
        DoLights();
        ASSERT_TRUE(want2 == Screen()) << "trial " << trial << ", second frame";
    }
}

// Steady lights keep their cut of the screen and combined tables from frame to frame;
// whatever a frame changes under them (a colour-map byte, the detail, a brightness, a
// rectangle) must show in that very frame.
TEST_F(Differential, SteadyLightsFollowEveryChange) {
    for (int c = 0; c < 256; ++c)
        for (int b = 0; b < 32; ++b) ColorMap[c][b] = uint8_t(Any(0, 255));
    std::vector<TLight> lights;
    for (int i = 0; i < 8; ++i) {
        TLight l;
        l.x1 = int16_t(i % 2 ? 0 : Any(0, 100));
        l.y1 = int16_t(i % 3 ? 0 : Any(0, 80));
        l.x2 = int16_t(i % 2 ? 320 : Any(150, 320));
        l.y2 = int16_t(i % 3 ? 200 : Any(120, 200));
        l.startBright = l.curBright = uint16_t(4 + 3 * i);
        lights.push_back(l);  // type 0: never steps
    }
    const std::function<void()> changes[] = {
        [] {},
        [] {},
        [] { ColorMap[17][10] ^= 0x5A; },
        [] { ColorMap[200][7] ^= 1; },
        [] { LowDetail = true; },
        [] {},
        [] { LowDetail = false; },
        [&] { lights[3].curBright = 30; },
        [&] { lights[5].x1 = 33; },
        [] {},
    };
    int frame = 0;
    for (const auto& change : changes) {
        change();
        RandomScreen();
        ExpectLightsLikeReference(lights, "frame " + std::to_string(frame));
        if (HasFatalFailure()) return;
        ++frame;
    }
}

// Screens of runs of colours from the table's lower half (0-127), its upper half, or
// both mixed, each run 1 to 130 bytes: a span's 64-byte blocks lie in one half, in the
// other, or across both, a row's last part too; in both details, wide lookups on and off.
TEST_F(Differential, LightsOverColoursOfOneHalfOfTheTable) {
    for (int trial = 0; trial < 200; ++trial) {
        UseWideLightLookups(trial % 2 == 0);
        for (int c = 0; c < 256; ++c)
            for (int b = 0; b < 32; ++b) ColorMap[c][b] = uint8_t(Any(0, 255));
        LowDetail = Chance(30);
        std::vector<TLight> lights;
        for (int i = Any(1, 6); i > 0; --i) {
            TLight l;
            l.x1 = int16_t(Any(-10, 300));
            l.y1 = int16_t(Any(-10, 190));
            l.x2 = int16_t(l.x1 + Any(1, 200));
            l.y2 = int16_t(l.y1 + Any(1, 120));
            l.startBright = l.curBright = uint16_t(Any(0, 31));
            lights.push_back(l);
        }
        for (size_t i = 0; i < kBlock;) {
            const int kind = Any(0, 2), lo = kind == 1 ? 128 : 0, hi = kind == 0 ? 127 : 255;
            for (size_t e = std::min(kBlock, i + size_t(Any(1, 130))); i < e; ++i) Vpage_Ptr[i] = uint8_t(Any(lo, hi));
        }
        ExpectLightsLikeReference(lights, "trial " + std::to_string(trial) + " (low detail " +
                                              std::to_string(LowDetail) + ")");
        if (HasFatalFailure()) return;
    }
}

// Lights whose rows end in a part of 64 of every kind: none, exactly half (a plain
// 32-byte access), a byte below or above half, and short ones; alone, side by side (the
// demo's two lights) and overlapping; from 64-byte boundaries and off them; both details,
// wide lookups on and off, over colours of one half of the table and of both.
TEST_F(Differential, LightsWhoseRowsEndInAnyPartOf64) {
    struct Rect {
        int16_t x1, y1, x2, y2;
    };
    const std::vector<std::vector<Rect>> cases = {
        {{96, 0, 224, 164}, {224, 0, 320, 164}},  // the demo's
        {{224, 0, 320, 200}},
        {{0, 0, 32, 200}},
        {{0, 10, 96, 50}},
        {{288, 0, 320, 200}},
        {{1, 0, 33, 200}},
        {{5, 3, 102, 190}},
        {{100, 0, 131, 200}},
        {{100, 0, 133, 200}},
        {{0, 0, 320, 200}, {64, 20, 160, 180}},
        {{10, 0, 42, 1}, {10, 1, 42, 2}, {200, 199, 232, 200}},
        {{0, 0, 288, 100}, {31, 50, 95, 150}, {32, 60, 96, 160}},
    };
    int trial = 0;
    for (const auto& rects : cases)
        for (bool low : {false, true})
            for (bool wide : {true, false})
                for (int colours : {0, 1, 2}) {
                    UseWideLightLookups(wide);
                    for (int c = 0; c < 256; ++c)
                        for (int b = 0; b < 32; ++b) ColorMap[c][b] = uint8_t(Any(0, 255));
                    LowDetail = low;
                    std::vector<TLight> lights;
                    for (const Rect& r : rects) {
                        TLight l;
                        l.x1 = r.x1;
                        l.y1 = r.y1;
                        l.x2 = r.x2;
                        l.y2 = r.y2;
                        l.startBright = l.curBright = uint16_t(Any(0, 31));
                        lights.push_back(l);
                    }
                    const int lo = colours == 1 ? 128 : 0, hi = colours == 0 ? 127 : 255;
                    for (size_t i = 0; i < kBlock; ++i) Vpage_Ptr[i] = uint8_t(Any(lo, hi));
                    ExpectLightsLikeReference(lights, "case " + std::to_string(trial / 12) + " (low detail " +
                                                          std::to_string(low) + ", wide " + std::to_string(wide) +
                                                          ", colours " + std::to_string(colours) + ")");
                    if (HasFatalFailure()) return;
                    ++trial;
                }
}

TEST_F(Differential, PictureCopiesMatchThePlainLoop) {
    using Fn = void (*)(int16_t, int16_t, const uint8_t*);
    struct Pair {
        const char* name;
        Fn engine, ref;
    };
    const Pair fns[] = {
        {"Sprite", Sprite, reference::Sprite},
        {"XFlipSprite", XFlipSprite, reference::XFlipSprite},
        {"SpriteNoMask", SpriteNoMask, reference::SpriteNoMask},
        {"SpriteBLINK", SpriteBLINK, reference::SpriteBLINK},
        {"XFlipSpriteBLINK", XFlipSpriteBLINK, reference::XFlipSpriteBLINK},
    };
    // Half the trials with the processor's wide copies where it has them, half without.
    const int widths[] = {16, 32, 16, 32, 0, 1, 2, 8, 15, 17, 31, 33, 63, 64, 65, 128, 255};
    for (int trial = 0; trial < 6000; ++trial) {
        UseWideBlits(trial / 5 % 2 == 0);
        const Pair& f = fns[size_t(trial) % 5];
        const int w = Chance(70) ? widths[Any(0, 16)] : Any(0, 255);
        const int h = Chance(60) ? (Chance(50) ? 16 : 32) : Any(0, 255);
        const int holes = Any(0, 100);
        Bytes img = Img(w, h, [&](int, int) { return uint8_t(Chance(holes) ? 0 : Any(1, 255)); });
        // Near every edge and corner, across it, and well past it.
        auto pos = [&](int size, int screen) {
            switch (Any(0, 4)) {
                case 0: return Any(-size - 2, 2);
                case 1: return Any(screen - size - 2, screen + 2);
                case 2: return Any(0, screen - 1);
                case 3: return Any(-400, 700);
                default: return Any(-32768, 32767);
            }
        };
        const int16_t x = int16_t(pos(w, 320)), y = int16_t(pos(h, 200));
        RandomScreen();
        const std::vector<uint8_t> before = Screen();
        f.ref(x, y, img.data());
        const std::vector<uint8_t> want = Screen();
        SetScreen(before);
        f.engine(x, y, img.data());
        ASSERT_TRUE(want == Screen()) << f.name << " " << w << "x" << h << " at " << x << "," << y << ": "
                                      << FirstDifference(want, Screen());
    }
}

// The cell passes against drawing every cell in its turn, column by column: random
// maps (narrower and shorter than the screen too), views, see-through and solid tiles,
// tiles without pictures, animated ones, and now and then a picture that is not a whole
// cell (which makes the order matter), with the wide copies on and off.
TEST_F(Differential, CellPassesDrawLikeEveryCellInTurn) {
    for (int trial = 0; trial < 600; ++trial) {
        UseWideBlits(trial % 2 == 0);
        const bool oddSizes = trial % 7 == 3;
        const int kinds = Any(1, 12);
        RandomTiles(kinds, oddSizes);
        RandomMap(kinds, trial % 3 == 1);
        if (HasFatalFailure()) return;
        ExpectCellPassesLikeReference(trial);
        if (HasFatalFailure()) return;
    }
}

// Runs of one cell value of every length from 1 to 9, each next to one that differs in
// the tile alone or in the block type alone (a run ends at either byte), on maps whose
// store ends inside the view: the scan must find each run's end exactly.
TEST_F(Differential, CellRunsEndWhereTheTileOrBlockTypeChanges) {
    for (int trial = 0; trial < 300; ++trial) {
        UseWideBlits(trial % 2 == 0);
        RandomTiles(4, false);
        for (int t = 1; t < 4; ++t)
            if (!tiles[t].data) SetTile(t, Img(tilesize, tilesize, [&](int, int) { return uint8_t(Any(0, 255)); }));
        MapWidth = uint16_t(Any(3, 60));
        MapHeight = uint16_t(Any(0, 20));
        NewMap();
        ASSERT_NE(Map, nullptr);
        uint8_t tile = 1, flag = uint8_t(Any(0, 1) * 3);
        int left = 0;  // cells left in the current run
        for (int y = 0; y <= MapHeight; ++y)
            for (int x = 0; x <= MapWidth; ++x) {
                if (left-- == 0) {
                    left = Any(0, 8);
                    if (Chance(50))
                        tile = uint8_t(1 + tile % 3);
                    else
                        flag = flag == 0 ? 3 : 0;
                }
                SetMapPos(int16_t(x), int16_t(y), mapF_Frame, tile);
                SetMapPos(int16_t(x), int16_t(y), mapBitFlag, flag);
            }
        ExpectCellPassesLikeReference(trial);
        if (HasFatalFailure()) return;
    }
}

// The sky and the parallax layer against drawing the sky and then every layer picture:
// the sky is left out where the full layer covers the screen, so pictures smaller than
// 64 x 64 and missing ones must bring it back.
TEST_F(Differential, BackdropDrawsLikeSkyThenLayer) {
    for (int trial = 0; trial < 400; ++trial) {
        UseWideBlits(trial % 2 == 0);
        RandomBackdrop();
        InitCopper();
        MapX = int16_t(Any(-32768, 32767));
        const uint8_t nr = LayerNR;
        RandomScreen();
        const std::vector<uint8_t> before = Screen();
        reference::DrawBackdrop();
        const std::vector<uint8_t> want = Screen();
        const uint8_t wantNr = LayerNR;
        SetScreen(before);
        LayerNR = nr;
        DrawBackdrop();
        ASSERT_TRUE(want == Screen()) << "trial " << trial << " (full " << FullLayer << ", sky " << UseCopper
                                      << "): " << FirstDifference(want, Screen());
        EXPECT_EQ(LayerNR, wantNr) << "trial " << trial;
    }
}

// A row of six layer pictures against putting each down in turn: pictures 64 wide (and
// others) of every height, at rows across the top and bottom and beyond, every phase of
// the first picture, into the screen and into a buffer on no particular byte, with the
// wide copies on and off.
TEST_F(Differential, LayerRowDrawsLikeSixPicturesInTurn) {
    std::vector<uint8_t> buffer(64000 + 64 + 64);
    for (int trial = 0; trial < 1500; ++trial) {
        UseWideBlits(trial % 2 == 0);
        const int w = Chance(80) ? 64 : Any(1, 130), h = Chance(30) ? 64 : Any(0, 210);
        Bytes img = Img(w, h, [&](int, int) { return uint8_t(Any(0, 255)); });
        const int xs = Chance(90) ? -Any(0, 63) : Any(-200, 330);
        const int y = Chance(70) ? Any(-h - 2, 202) : Any(-400, 600);
        RandomScreen();
        const std::vector<uint8_t> before = Screen();
        for (int k = 0; k <= 5; ++k) reference::SpriteNoMask(int16_t(xs + 64 * k), int16_t(y), img.data());
        const std::vector<uint8_t> want = Screen();
        SetScreen(before);
        DrawLayerRow(Vpage_Ptr, xs, y, img.data());
        ASSERT_TRUE(want == Screen()) << "trial " << trial << ": " << w << "x" << h << " from " << xs << "," << y
                                      << ": " << FirstDifference(want, Screen());
        // The same row into a buffer at another byte of a line: it matches the screen's, and
        // nothing outside its 64000 bytes is written.
        const size_t at = size_t(Any(0, 63));
        for (uint8_t& b : buffer) b = uint8_t(Any(0, 255));
        std::copy(before.begin(), before.begin() + 64000, buffer.begin() + ptrdiff_t(at));
        const std::vector<uint8_t> around = buffer;
        DrawLayerRow(buffer.data() + at, xs, y, img.data());
        ASSERT_TRUE(std::equal(want.begin(), want.begin() + 64000, buffer.begin() + ptrdiff_t(at))) << "trial " << trial;
        ASSERT_TRUE(std::equal(around.begin(), around.begin() + ptrdiff_t(at), buffer.begin()) &&
                    std::equal(around.begin() + ptrdiff_t(at) + 64000, around.end(), buffer.begin() + ptrdiff_t(at) + 64000))
            << "trial " << trial;
    }
}

// A whole frame of the map against the backdrop, then every background cell in its
// turn, then every foreground cell: the frame scans the cells once for both passes and
// leaves out the sky and layer under opaque cells. Random maps (with long runs of one
// tile too), views clipped at every edge, sky and layer settings (bars that do not end
// on a row among them), low detail, with the wide copies on and off.
TEST_F(Differential, FramesDrawLikeBackdropThenEveryCellInTurn) {
    for (int trial = 0; trial < 800; ++trial) {
        UseWideBlits(trial % 2 == 0);
        const int kinds = Any(1, 12);
        RandomTiles(kinds, trial % 9 == 4);
        RandomMap(kinds, Chance(60));
        if (HasFatalFailure()) return;
        if (kinds >= 3 && Chance(25)) {
            // Busy: every cell another tile than its neighbours, all with pictures, the
            // passes in a checkerboard (frames of such maps may take the column walk).
            for (int t = 1; t < kinds; ++t)
                if (!tiles[t].data) SetTile(t, Img(tilesize, tilesize, [&](int, int) { return uint8_t(Any(1, 255)); }));
            for (int y = 0; y <= MapHeight; ++y)
                for (int x = 0; x <= MapWidth; ++x) {
                    SetMapPos(int16_t(x), int16_t(y), mapF_Frame, uint8_t(1 + (x + 2 * y) % (kinds - 1)));
                    SetMapPos(int16_t(x), int16_t(y), mapBitFlag, uint8_t((x + y) % 2 ? 3 : 0));
                }
        }
        RandomBackdrop();
        // Mostly opaque cells now and then, so that wide parts of the backdrop are covered.
        if (Chance(30))
            for (int t = 0; t < 256; ++t)
                if (tiles[t].data && Chance(80)) tiles[t].BitFlags |= bfSolid;
        ForceHight = Chance(15);
        if (ForceHight) CopperHight = uint16_t(Any(0, 255));
        InitCopper();
        Animated = false;
        LowDetail = Chance(25);
        lightbyte = uint8_t(Any(0, 1));
        MapX = int16_t(Any(-40, MapWidth * tilesize + 40));
        MapY = int16_t(Any(-40, MapHeight * tilesize + 40));
        map_calculate();
        // Two frames: the second may draw another way, having seen the map in the first.
        for (int frame = 0; frame < 2; ++frame) {
            RandomScreen();
            const std::vector<uint8_t> before = Screen();
            const uint8_t nr = LayerNR, lb = lightbyte;

            if (!LowDetail || lb == 0) {  // the frames that redraw the background
                reference::DrawBackdrop();
                reference::DrawCells(false);
            }
            reference::DrawCells(true);
            const std::vector<uint8_t> want = Screen();
            const uint8_t wantNr = LayerNR;

            SetScreen(before);
            LayerNR = nr;
            lightbyte = lb;
            UpdateMap();
            ASSERT_TRUE(want == Screen()) << "trial " << trial << " frame " << frame << ", map " << MapWidth << "x"
                                          << MapHeight << " at " << MapX << "," << MapY << " (sky " << UseCopper
                                          << ", layer " << UseLayer << ", full " << FullLayer << ", low detail "
                                          << LowDetail << "): " << FirstDifference(want, Screen());
            EXPECT_EQ(LayerNR, wantNr) << "trial " << trial;
        }
    }
}

// Frame after frame on one map, with one thing of the sky or the layer changed before
// each (or nothing): what a frame keeps from the last (the sky's runs, the scan's choice)
// must follow every change. Each frame against the backdrop, then every cell in its turn.
TEST_F(Differential, SkyFollowsEveryChangeFromFrameToFrame) {
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"colours", [] { ++CopperTop, ++CopperBottom; }},
        {"more bars", [] { CopperBottom = uint8_t(CopperBottom + 3); }},
        {"reversed", [] { CopperRevers = !CopperRevers; }},
        {"bar height", [&] { ForceHight = true, CopperHight = uint16_t(Any(6, 40)); }},
        {"bars fitted", [] { ForceHight = false; }},
        {"layer row", [&] { LayerNR = uint8_t(Any(0, 5)); }},
        {"full layer", [] { FullLayer = !FullLayer; }},
        {"speeds", [] { MultipleSpeeds = !MultipleSpeeds; }},
        {"layer picture", [&] { LayerPicture(Any(0, 5), Any(40, 80), Any(1, 80)); }},
        {"layer", [] { UseLayer = !UseLayer; }},
        {"sky", [&] { UseCopper = Chance(80); }},
        {"view", [&] { MapY = int16_t(MapY + Any(-20, 20)), MapX = int16_t(MapX + Any(-20, 20)); }},
    };
    for (int trial = 0; trial < 16; ++trial) {
        UseWideBlits(trial % 2 == 0);
        RandomTiles(6, false);
        RandomMap(6, true);
        if (HasFatalFailure()) return;
        for (int t = 0; t < 256; ++t)
            if (tiles[t].data && Chance(60)) tiles[t].BitFlags |= bfSolid;
        RandomBackdrop();
        for (int n = 0; n < 6; ++n) LayerPicture(n, 64, Any(16, 64));
        UseCopper = UseLayer = true;
        ForceHight = false;
        Animated = LowDetail = false;
        MapX = int16_t(Any(0, MapWidth * tilesize));
        MapY = int16_t(Any(0, MapHeight * tilesize));
        for (int frame = 0; frame < 40; ++frame) {
            const auto& change = changes[size_t(Any(0, int(changes.size()) - 1))];
            change.second();
            InitCopper();
            map_calculate();
            RandomScreen();
            const std::vector<uint8_t> before = Screen();
            const uint8_t nr = LayerNR;
            reference::DrawBackdrop();
            reference::DrawCells(false);
            reference::DrawCells(true);
            const std::vector<uint8_t> want = Screen();
            SetScreen(before);
            LayerNR = nr;
            UpdateMap();
            ASSERT_TRUE(want == Screen()) << "trial " << trial << " frame " << frame << " after a change of "
                                          << change.first << ": " << FirstDifference(want, Screen());
        }
    }
}

// The image queue against drawing each queued picture in its turn with the plain loop:
// plain, mirrored and blinking pictures of every size, near and across all four edges,
// more than the pool's first block holds, frame after frame (the records come back), with
// the wide copies on and off, queued one by one or in blocks. The queue holds the records
// in order, and is empty after each frame.
TEST_F(Differential, ImageQueueDrawsLikeEachPictureInTurn) {
    std::vector<Bytes> pics;
    const int widths[] = {16, 32, 7, 1, 15, 17, 33, 64, 65, 200};
    for (int k = 0; k < 24; ++k) {
        const int w = k < 10 ? widths[k] : Any(1, 255), h = Chance(50) ? tilesize : Any(1, 80);
        const int holes = Any(0, 90);
        pics.push_back(Img(w, h, [&](int, int) { return uint8_t(Chance(holes) ? 0 : Any(1, 255)); }));
    }
    pics.push_back(Img(0, 5, [](int, int) { return 1; }));
    for (int trial = 0; trial < 120; ++trial) {
        UseWideBlits(trial % 2 == 0);
        struct Queued {
            int16_t x, y;
            const Bytes* pic;
            bool flipped, blink;
        };
        // Every other pair of trials queues the plain pictures in blocks (then mostly plain
        // ones, for long blocks), the others one by one.
        const bool blocks = trial % 4 >= 2;
        // Trial 2 queues more than any other, so the pool grows inside a block.
        std::vector<Queued> q(size_t(trial == 2 ? 1500 : trial % 10 == 0 ? Any(257, 700) : Any(0, 60)));
        for (Queued& e : q) {
            e.pic = &pics[size_t(Any(0, int(pics.size()) - 1))];
            const int w = (*e.pic)[0], h = (*e.pic)[1];
            auto pos = [&](int size, int screen) {
                switch (Any(0, 3)) {
                    case 0: return Any(-size - 2, 2);
                    case 1: return Any(screen - size - 2, screen + 2);
                    case 2: return Any(0, screen - size);
                    default: return Any(-400, 700);
                }
            };
            e.x = int16_t(pos(w, 320));
            e.y = int16_t(pos(h, 200));
            e.flipped = Chance(blocks ? 2 : 30);
            e.blink = Chance(blocks ? 2 : 20);
        }
        RandomScreen();
        const std::vector<uint8_t> before = Screen();
        for (const Queued& e : q) {
            const uint8_t* p = e.pic->data();
            if (e.flipped)
                (e.blink ? reference::XFlipSpriteBLINK : reference::XFlipSprite)(e.x, e.y, p);
            else
                (e.blink ? reference::SpriteBLINK : reference::Sprite)(e.x, e.y, p);
        }
        const std::vector<uint8_t> want = Screen();
        SetScreen(before);
        std::vector<QueuedPicture> block;
        const int32_t sprites = maxSprites;
        for (const Queued& e : q) {
            if (blocks && !e.flipped && !e.blink) {
                block.push_back({e.x, e.y, e.pic->data()});
                continue;
            }
            AddIMAGEs(block.data(), block.size());
            block.clear();
            ASSERT_TRUE(AddIMAGE(e.x, e.y, e.pic->data(), e.flipped, e.blink));
        }
        AddIMAGEs(block.data(), block.size());
        if constexpr (Kado32) {
            EXPECT_EQ(maxSprites - sprites, int32_t(q.size())) << "trial " << trial;
        }
        size_t queued = 0;
        for (PActiveSprite e = FirstActive, prev = nullptr; e; prev = e, e = e->next, ++queued) {
            ASSERT_LT(queued, q.size()) << "trial " << trial;
            const Queued& w = q[queued];
            ASSERT_TRUE(e->prev == prev && e->IMG == w.pic->data() && e->Xpos == w.x && e->Ypos == w.y &&
                        e->Flipped == w.flipped && e->Blink == w.blink)
                << "trial " << trial << " record " << queued;
            if (!e->next) {
                EXPECT_EQ(e, LastActive) << "trial " << trial;
            }
        }
        ASSERT_EQ(queued, q.size()) << "trial " << trial;
        doImages();
        ASSERT_TRUE(want == Screen()) << "trial " << trial << " (" << q.size() << " pictures, wide " << (trial % 2 == 0)
                                      << "): " << FirstDifference(want, Screen());
        EXPECT_EQ(FirstActive, nullptr);
        EXPECT_EQ(LastActive, nullptr);
    }
}

// Square pictures of 16 and 32 (the objects of both programs) have rows of their own in
// the queue: each kind, with holes or none, plain, blinking or mirrored, wholly on the
// screen at its last column and row and one pixel past them, overlapping each other in
// order, against the plain loop, with the wide copies on and off; the records come back
// to the pool frame after frame.
TEST_F(Differential, ImageQueueDrawsSquarePicturesLikeEachInTurn) {
    struct Kind {
        int w, h, holes;
    };
    const Kind kinds[] = {{16, 16, 0}, {16, 16, 40}, {16, 16, 100}, {32, 32, 0}, {32, 32, 40},
                          {16, 32, 30}, {32, 16, 30}, {16, 15, 30}, {32, 33, 30}};
    for (const Kind& k : kinds) {
        const Bytes pic = Img(k.w, k.h, [&](int, int) { return uint8_t(Chance(k.holes) ? 0 : Any(1, 255)); });
        struct Place {
            int x, y;
            bool flipped, blink;
        };
        std::vector<Place> places = {{0, 0, false, false},
                                     {320 - k.w, 200 - k.h, false, false},
                                     {321 - k.w, 10, false, false},
                                     {10, 201 - k.h, false, false},
                                     {-1, 20, false, false},
                                     {30, 40, false, true},
                                     {50, 60, true, false}};
        for (int n = 0; n < 300; ++n) places.push_back({Any(0, 320 - k.w), Any(0, 200 - k.h), Chance(5), Chance(5)});
        for (int frame = 0; frame < 4; ++frame) {
            UseWideBlits(frame % 2 == 0);
            RandomScreen();
            const std::vector<uint8_t> before = Screen();
            for (const Place& e : places) {
                if (e.flipped)
                    (e.blink ? reference::XFlipSpriteBLINK : reference::XFlipSprite)(int16_t(e.x), int16_t(e.y), pic.data());
                else
                    (e.blink ? reference::SpriteBLINK : reference::Sprite)(int16_t(e.x), int16_t(e.y), pic.data());
            }
            const std::vector<uint8_t> want = Screen();
            SetScreen(before);
            for (const Place& e : places)
                ASSERT_TRUE(AddIMAGE(int16_t(e.x), int16_t(e.y), pic.data(), e.flipped, e.blink));
            doImages();
            ASSERT_TRUE(want == Screen()) << k.w << " x " << k.h << ", holes " << k.holes << ", frame " << frame
                                          << ": " << FirstDifference(want, Screen());
            EXPECT_EQ(FirstActive, nullptr);
        }
    }
}

}  // namespace
