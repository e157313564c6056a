// The object list, the block-type overlay, the placed objects and the panels.
#include "editor_fixture.h"
#include "formats/dfp.h"
#include "formats/xas.h"
#include "world/reference_draw.h"

#include <random>

namespace edtest {
namespace {

using namespace trv;

class Panels : public EditorTest {
protected:
    // A picture block of w x h pixels of colour c, owned by the engine allocator.
    static uint8_t* Block(int w, int h, uint8_t c) {
        uint8_t* p = nullptr;
        GetMem(p, ImageBlockSize(uint8_t(w), uint8_t(h)));
        p[0] = uint8_t(w);
        p[1] = uint8_t(h);
        std::fill(p + 2, p + 2 + w * h, c);
        return p;
    }
    // A library PROJ.DFP holding XAS sets and one resource that is not one.
    static void Library() {
        fmt::Xas x;
        fmt::XasFrame f;
        f.width = 3;
        f.height = 2;
        f.pixels = {1, 2, 3, 4, 5, 6};
        x.frames = {f, f};
        fmt::Bytes xb, lib;
        std::string err;
        ASSERT_TRUE(fmt::XasWrite(x, xb, err));
        std::vector<fmt::DfpInput> in = {{"GUN.XAS", xb}, {"TREE.XAS", xb}, {"NOTXAS.BIN", fmt::Bytes(20, 7)}};
        for (int k = 0; k < 55; k++) in.push_back({"O" + std::to_string(k) + ".XAS", xb});
        ASSERT_TRUE(fmt::DfpBuild(in, lib, err)) << err;
        Write("PROJ.DFP", std::string(lib.begin(), lib.end()));
        ASSERT_TRUE(USEFILE("PROJ.DFP"));
    }
};

TEST_F(Panels, ObjectListTakesOnlyNamesOfXasResources) {
    Library();
    Write("OBJECTS.TXT", "; weapons\r\n GUN.XAS\r\n\r\ngun.xas\r\nNOTXAS.BIN\r\nMISSING.XAS\r\nA_NAME_OF_13C\r\n");
    Init_Aliens();
    EXPECT_TRUE(OBJActive);
    ASSERT_EQ(nrAlien, 1);
    EXPECT_EQ(Names[1], "GUN.XAS");
    ASSERT_NE(alienS[1], nullptr);
    const uint8_t want[] = {3, 2, 1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(std::equal(std::begin(want), std::end(want), alienS[1]));
}

TEST_F(Panels, ObjectListHoldsFiftyTypes) {
    Library();
    std::string text;
    for (int k = 0; k < 55; k++) text += "o" + std::to_string(k) + ".xas\n";
    Write("OBJECTS.TXT", text);
    Init_Aliens();
    EXPECT_EQ(nrAlien, 50);
    EXPECT_EQ(Names[50], "O49.XAS");
    Init_Aliens();  // again: starts from an empty list
    EXPECT_EQ(nrAlien, 50);
}

TEST_F(Panels, NoObjectListMeansNoObjects) {
    Library();
    Init_Aliens();
    EXPECT_FALSE(OBJActive);
    EXPECT_EQ(nrAlien, 0);
}

TEST_F(Panels, Kado16OffersNoObjectsFromItsOwnLibrary) {
    Library();
    std::filesystem::copy_file("PROJ.DFP", "KADO.DFP");
    Write("OBJECTS.TXT", "GUN.XAS\n");
    ASSERT_TRUE(USEFILE("KADO.DFP"));
    Init_Aliens();
    EXPECT_TRUE(OBJActive);
    EXPECT_EQ(nrAlien, Kado16 ? 0 : 1);
    ASSERT_TRUE(USEFILE("kado.dfp"));  // the same file under another spelling
    Init_Aliens();
    EXPECT_EQ(nrAlien, 1);
}

class Overlay : public Panels {
protected:
    void SetUp() override {
        Panels::SetUp();
        // Digits 1..9 at Art[28..36] in colours 101..109, the zero at Art[48] in 100 and
        // the new-library pointer picture at Art[27] in 99.
        for (int d = 1; d <= 9; d++) Art[27 + d].data = Block(8, 8, uint8_t(100 + d));
        Art[27].data = Block(8, 8, 99);
        Art[48].data = Block(8, 8, 100);
        ArtA = 49;
        MapX = 0;
        MapY = 0;
        map_calculate();
    }
};

TEST_F(Overlay, BlockTypesShowAsDigits) {
    SetMapPos(1, 1, mapBitFlag, 7);
    SetMapPos(3, 2, mapBitFlag, 12);
    SetMapPos(5, 5, mapBitFlag, 255);
    ClearScreen();
    ShowBlockTypes();
    const int t = tilesize;
    EXPECT_EQ(Px(t, t), 107);
    EXPECT_EQ(Px(t + 8, t), 0) << "one digit for 7";
    EXPECT_EQ(Px(3 * t, 2 * t), 100) << "012: the zero from Art[48]";
    EXPECT_EQ(Px(3 * t + 8, 2 * t), 101);
    EXPECT_EQ(Px(3 * t + 16, 2 * t), 102);
    EXPECT_EQ(Px(5 * t, 5 * t), 102);
    EXPECT_EQ(Px(5 * t + 8, 5 * t), 105);
    EXPECT_EQ(Px(5 * t + 16, 5 * t + 7), 105);
    EXPECT_EQ(CountColour(99), 0) << "the button picture is never a digit";
    // kado16's view is wider than the 15-cell map: the wrapped cells right of it show the
    // next row's cells, digits too: 7 at (17, 0), the first two glyphs of 012 at (19, 1).
    const int wrapped = Kado16 ? 3 : 0;
    if (Kado16) {
        EXPECT_EQ(Px(17 * t, 0), 107);
        EXPECT_EQ(Px(19 * t, t), 100);
    }
    EXPECT_EQ(CountColour(0), 64000 - (7 + wrapped) * 64);
}

TEST_F(Overlay, WithoutArt48TheZeroComesFromArt27) {
    ArtA = 48;
    SetMapPos(0, 0, mapBitFlag, 10);
    ClearScreen();
    ShowBlockTypes();
    EXPECT_EQ(Px(0, 0), 99);
    EXPECT_EQ(Px(8, 0), 101);
    EXPECT_EQ(Px(16, 0), 99);
}

// The overlay against drawing every digit in its turn with the plain picture loop, cell by
// cell as the renderer shows them: the art's 7 x 7 digits, other sizes the quick rows take
// (4 to 8 wide), sizes they leave to the clipped copy (narrower, wider, taller than a
// cell, none), views across all four edges and maps narrower than the screen.
TEST_F(Overlay, DigitsDrawLikeEachPictureInTurn) {
    std::mt19937 rng(2204);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    struct Restore {
        ~Restore() { UseWideBlits(true); }
    } restore;
    const std::pair<int, int> sizes[] = {{7, 7}, {7, 7}, {8, 8}, {4, 3}, {5, 16}, {3, 3}, {9, 7}, {7, 20}, {8, 1}};
    for (int trial = 0; trial < 300; ++trial) {
        UseWideBlits(trial % 2 == 0);
        const auto [w, h] = sizes[size_t(trial) % std::size(sizes)];
        for (int i = ArtDigitOne - 1; i <= ArtDigitZero; ++i) {
            if (i > ArtDigitOne + 8 && i < ArtDigitZero) continue;
            FreeImageBlock(Art[i].data);
            // Now and then one digit of another size, or none at all.
            const int dw = any(0, 9) == 0 ? any(1, 12) : w, dh = any(0, 9) == 0 ? any(1, 20) : h;
            Art[i].data = any(0, 19) == 0 ? nullptr : Block(dw, dh, 0);
            if (Art[i].data)
                for (int k = 0; k < dw * dh; ++k) Art[i].data[2 + k] = uint8_t(any(0, 255));
        }
        ArtA = any(0, 3) == 0 ? 48 : 49;
        MapWidth = uint16_t(any(0, 3) == 0 ? any(0, 20) : any(20, 60));
        MapHeight = uint16_t(any(0, 3) == 0 ? any(0, 12) : any(12, 40));
        NewMap();
        ASSERT_NE(Map, nullptr);
        const int zeros = any(0, 95);
        for (int y = 0; y <= MapHeight; ++y)
            for (int x = 0; x <= MapWidth; ++x)
                SetMapPos(int16_t(x), int16_t(y), mapBitFlag, uint8_t(any(0, 99) < zeros ? 0 : any(1, 255)));
        MapX = int16_t(any(-3 * tilesize, MapWidth * tilesize + 2 * tilesize));
        MapY = int16_t(any(-3 * tilesize, MapHeight * tilesize + 2 * tilesize));
        map_calculate();
        std::vector<uint8_t> before(64000);
        for (uint8_t& b : before) b = uint8_t(any(0, 255));
        std::copy(before.begin(), before.end(), Vpage_Ptr);
        // The plain overlay: MapPos's read of every shown cell, its digits in turn.
        const uint32_t limit = MapReadLimit();
        auto digit = [](int d) -> const uint8_t* {
            if (d == 0 && ArtA > ArtDigitZero && Art[ArtDigitZero].data) return Art[ArtDigitZero].data;
            const int i = ArtDigitOne - 1 + d;
            return i < ArtA ? Art[i].data : nullptr;
        };
        auto put = [&](int d, int x, int y) {
            if (const uint8_t* p = digit(d)) reference::SpriteNoMask(int16_t(x), int16_t(y), p);
        };
        for (int cy = TopY; cy <= BotY; cy++)
            for (int cx = LeftX; cx <= RightX; cx++) {
                const uint32_t i = MapIndex(cx, cy, mapBitFlag);
                const int v = i < limit ? Map[i] : 0;
                const int sx = cx * tilesize - MapX, sy = cy * tilesize - MapY;
                if (v == 0) continue;
                if (v < 10) {
                    put(v, sx, sy);
                } else {
                    put(v / 100, sx, sy);
                    put(v / 10 % 10, sx + 8, sy);
                    put(v % 10, sx + 16, sy);
                }
            }
        const std::vector<uint8_t> want(Vpage_Ptr, Vpage_Ptr + 64000);
        std::copy(before.begin(), before.end(), Vpage_Ptr);
        ShowBlockTypes();
        for (int i = 0; i < 64000; ++i)
            ASSERT_EQ(Vpage_Ptr[i], want[i]) << "trial " << trial << " (digits " << w << "x" << h << ", map "
                                             << MapWidth << "x" << MapHeight << " at " << MapX << "," << MapY
                                             << "): first difference at x " << i % 320 << ", y " << i / 320;
    }
}

TEST_F(Overlay, ObjectsUnderThePointerAreFramedAndTheFirstDeleted) {
    alienS[1] = Block(10, 10, 50);
    alienS[2] = Block(20, 5, 51);
    nrAlien = 2;
    AlienAmount = 4;
    MapAlien[1] = {100, 100, 1};
    MapAlien[2] = {95, 98, 2};
    MapAlien[3] = {200, 50, 2};
    MapAlien[4] = {104, 100, 1};
    ColorWhite = 246;
    mousex = 105;
    mousey = 101;
    ClearScreen();
    CheckAlienList();
    EXPECT_EQ(Px(100, 100), 246) << "frame of the first";
    EXPECT_EQ(Px(95, 98), 246) << "frame of the second";
    EXPECT_EQ(Px(104, 110), 246) << "frame of the fourth";
    EXPECT_EQ(Px(200, 50), 0) << "not under the pointer";

    DelAlien = true;
    putalien = true;
    CheckAlienList();
    ASSERT_EQ(AlienAmount, 3);
    EXPECT_EQ(MapAlien[1].X, 95) << "the later ones move down, in order";
    EXPECT_EQ(MapAlien[2].X, 200);
    EXPECT_EQ(MapAlien[3].X, 104);
    EXPECT_EQ(MapAlien[3].number, 1);
    EXPECT_FALSE(DelAlien);
    EXPECT_FALSE(putalien);
}

TEST_F(Overlay, PointerOnAnEdgeIsNotOverTheObject) {
    alienS[1] = Block(10, 10, 50);
    nrAlien = 1;
    AlienAmount = 1;
    MapAlien[1] = {100, 100, 1};
    DelAlien = true;
    for (auto [x, y] : {std::pair{100, 105}, std::pair{105, 100}, std::pair{110, 105}, std::pair{105, 110}}) {
        mousex = uint16_t(x);
        mousey = uint16_t(y);
        CheckAlienList();
        EXPECT_EQ(AlienAmount, 1) << x << "," << y;
    }
}

TEST_F(Overlay, TheLargestPictureIsHitToItsLastInnerPixel) {
    alienS[1] = Block(255, 255, 50);
    nrAlien = 1;
    ColorWhite = 246;
    // Inside up to X + 254 and Y + 254 (the frame's own lines are not inside).
    for (auto [x, y, inside] : {std::tuple{154, 0, true}, std::tuple{155, 0, false}, std::tuple{0, 194, true},
                                std::tuple{0, 195, false}, std::tuple{154, 194, true}}) {
        AlienAmount = 1;
        MapAlien[1] = {-100, -60, 1};
        mousex = uint16_t(x);
        mousey = uint16_t(y);
        DelAlien = true;
        CheckAlienList();
        EXPECT_EQ(AlienAmount, inside ? 0 : 1) << x << "," << y;
    }
}

TEST_F(Overlay, ObjectsWithoutAPictureAreNeitherDrawnNorTouched) {
    AlienAmount = 2;
    MapAlien[1] = {10, 10, 0};
    MapAlien[2] = {10, 10, 77};
    DelAlien = true;
    mousex = 12;
    mousey = 12;
    ClearScreen();
    GoThruAlienList();
    CheckAlienList();
    EXPECT_EQ(AlienAmount, 2);
    EXPECT_EQ(FirstActive, nullptr);
}

// The choice frame's lines are drawn with HLine "from 288 (or the panel's edge) to 319",
// which stops before 319: the last column keeps the panel's fill.
TEST_F(Panels, ChoiceFramesEndAtColumn318) {
    ColorWhite = 11;
    ColorDark = 13;
    ClearScreen();
    TilesInFile = 20;
    TopTexture = 0;
    CurTexture = 2;
    ShowTextures();
    for (int y : {2 * tilesize, 3 * tilesize}) {
        SCOPED_TRACE(y);
        for (int x = 288; x <= 318; x++) ASSERT_EQ(Px(x, y), 11) << x;
        EXPECT_EQ(Px(319, y), 13);
    }
    nrAlien = 3;
    MaxAlien = 3;
    OBJActive = true;
    TopAlien = 1;
    CurAlien = 2;
    ClearScreen();
    ShowAliens();
    const int pitch = CharsetHeight[1] + 1;
    for (int y : {pitch - 1, 2 * pitch - 1}) {
        SCOPED_TRACE(y);
        for (int x = LeftScrn; x <= 318; x++) ASSERT_EQ(Px(x, y), 11) << x;
        EXPECT_EQ(Px(319, y), 13);
    }
}

class TilePanel : public Panels {
protected:
    // Holds the left button at (x, y) of the screen.
    void HoldLeftAt(int x, int y) {
        Play("wait 1\nmouse " + std::to_string(x) + " " + std::to_string(y) + "\npress left");
        for (int i = 0; i < 3; i++) plat::idle();
        mousex = uint16_t(x);
        mousey = uint16_t(y);
    }
};

TEST_F(TilePanel, DownButtonStopsAtTheLastTile) {
    HoldLeftAt(310, 196);
    for (int tilesInFile : {40, 5}) {
        SCOPED_TRACE(tilesInFile);
        TilesInFile = uint8_t(tilesInFile);
        TopTexture = 0;
        for (int i = 0; i < 60; i++) ShowTextures();
        EXPECT_EQ(TopTexture, std::max(0, tilesInFile - int(MaxTexture)));
        EXPECT_TRUE(LeftRelease);
    }
}

TEST_F(TilePanel, UpButtonStopsAtZero) {
    HoldLeftAt(296, 196);
    TopTexture = 3;
    for (int i = 0; i < 10; i++) ShowTextures();
    EXPECT_EQ(TopTexture, 0);
}

TEST_F(TilePanel, APressOnABoundaryRowChoosesNoTile) {
    struct Case {
        int x, y, want;
    };
    for (Case c : {Case{300, 2 * 16, 1}, Case{288, 40, 1}, Case{300, 40, 40 / tilesize}, Case{300, 70, 70 / tilesize}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        HoldLeftAt(c.x, c.y);
        CurTexture = 1;
        ShowTextures();
        EXPECT_EQ(CurTexture, c.want);
    }
}

}  // namespace
}  // namespace edtest
