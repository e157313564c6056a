// Lights: adding, removing, brightness histories, clipping, low detail, the colour map.
#include <cstring>
#include <functional>

#include "world/world_fixture.h"

using namespace worldtest;
using namespace trv;

namespace {

class Lights : public World {
protected:
    // Because of the + 1, even brightness 0 changes a pixel: on a page filled with 0, brightness b
    // leaves b + 1, so a 0 read back means that no light touched it.
    void SetUp() override {
        World::SetUp();
        // Colour c under brightness b becomes c + b + 1 (mod 256): every lookup shows.
        for (int c = 0; c < 256; ++c)
            for (int b = 0; b < 32; ++b) ColorMap[c][b] = uint8_t(c + b + 1);
    }
    // Follows the next links only; the prev links need checks of their own.
    static int Count() {
        int n = 0;
        for (PLIGHT l = firstLight; l; l = l->next) ++n;
        return n;
    }
};

// Corners are sorted on each axis separately, so x1 <= x2 and y1 <= y2 hold in the stored light.
TEST_F(Lights, AddNormalisesCorners) {
    EXPECT_TRUE(AddLight(50, 60, 10, 20, 5, true, 0));
    ASSERT_NE(firstLight, nullptr);
    EXPECT_EQ(firstLight->x1, 10);
    EXPECT_EQ(firstLight->y1, 20);
    EXPECT_EQ(firstLight->x2, 50);
    EXPECT_EQ(firstLight->y2, 60);
    EXPECT_EQ(firstLight->curBright, 5);
    EXPECT_EQ(Halt_Proc, "AddLight");
    // A rectangle with no width or no height is accepted with true but adds nothing, so the count
    // stays at 1.
    EXPECT_TRUE(AddLight(10, 10, 10, 50, 5, true, 0));
    EXPECT_TRUE(AddLight(10, 10, 50, 10, 5, true, 0));
    EXPECT_EQ(Count(), 1);
}

// The three lights differ in x2 (1, 2, 3), which tells them apart once the links have changed.
TEST_F(Lights, EraseUnlinksAnywhere) {
    AddLight(0, 0, 1, 1, 0, false, 0);
    AddLight(0, 0, 2, 2, 0, false, 0);
    AddLight(0, 0, 3, 3, 0, false, 0);
    PLIGHT mid = firstLight->next;
    EXPECT_TRUE(EraseLight(mid));
    EXPECT_EQ(firstLight->x2, 1);
    EXPECT_EQ(firstLight->next, lastLight);
    EXPECT_EQ(lastLight->prev, firstLight);
    EXPECT_TRUE(EraseLight(lastLight));
    EXPECT_EQ(lastLight, firstLight);
    EXPECT_EQ(firstLight->next, nullptr);
    EXPECT_FALSE(EraseLight(nullptr));
    EXPECT_EQ(Halt_Error, "unable to deallocate light-source");
    // Cleared so that the check at the end proves neither EraseLightALL call reported an error,
    // the one on an empty list included.
    Halt_Error = "";
    LSourceA = 7;
    EXPECT_TRUE(EraseLightALL());
    EXPECT_EQ(firstLight, nullptr);
    EXPECT_EQ(lastLight, nullptr);
    EXPECT_EQ(LSourceA, 7);  // the callers keep the count
    EXPECT_TRUE(EraseLightALL());
    EXPECT_EQ(Halt_Error, "");
}

// Brightness per frame from the first DoLights after AddLight.
TEST_F(Lights, BrightnessHistories) {
    // Both ends are included, and the run goes downwards when from > to: seq(30, 10) gives 30, 29,
    // ... 10.
    auto seq = [](int from, int to) {
        std::vector<int> v;
        for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1) v.push_back(i);
        return v;
    };
    auto cat = [](std::vector<std::vector<int>> parts) {
        std::vector<int> v;
        for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    struct Case {
        uint8_t type;
        uint16_t start;
        std::vector<int> want;  // -1: removed on that frame
    };
    // Type 2 swings between its start and 31, type 3 between its start and 0. Types 4 and 5 set
    // off up and down respectively, turn at 31 or 0, and are removed on the frame whose step would
    // reach 16: from 10, type 4 shows 11 to 15 and is gone on the sixth frame. Types 0 and 9 hold
    // their start.
    const Case cases[] = {
        {2, 10, cat({seq(11, 31), seq(30, 10), seq(11, 13)})},
        {3, 10, cat({seq(9, 0), seq(1, 10), seq(9, 7)})},
        {4, 20, cat({seq(21, 31), seq(30, 17), {-1}})},
        {4, 10, cat({seq(11, 15), {-1}})},
        {5, 20, {19, 18, 17, -1}},
        {5, 5, cat({seq(4, 0), seq(1, 15), {-1}})},
        {0, 12, {12, 12, 12}},
        {9, 12, {12, 12, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " start " << c.start);
        EraseLightALL();
        AddLight(0, 0, 4, 4, c.start, false, c.type);
        std::vector<int> got;
        for (size_t f = 0; f < c.want.size(); ++f) {
            // DoLights recolours what is already on the page, so without this reset the pixel
            // would pile up the brightness of earlier frames.
            Px(0, 0) = 0;
            DoLights();
            got.push_back(firstLight ? firstLight->curBright : -1);
            // Drawn with this frame's brightness, or not at all once removed.
            EXPECT_EQ(Px(0, 0), firstLight ? BrightColumn(firstLight->curBright) + 1 : 0);
        }
        EXPECT_EQ(got, c.want);
    }
}

// BrAdd serves this type as a countdown. It is 0 after AddLight, so frame 0 sets it to 3, frames 1
// to 3 bring it back to 0, and frame 4 sets it again.
TEST_F(Lights, FlickerPicksEveryFourthFrame) {
    AddLight(0, 0, 4, 4, 20, false, 1);
    // AddLight already picks a brightness below the start, before any DoLights.
    ASSERT_LT(firstLight->curBright, 20);
    int changesAllowedAt = 0;
    for (int f = 0; f < 40; ++f) {
        const int before = firstLight->BrAdd;
        DoLights();
        EXPECT_LT(firstLight->curBright, 20);
        if (before > 0) {
            EXPECT_EQ(firstLight->BrAdd, before - 1);
        } else {
            EXPECT_EQ(firstLight->BrAdd, 3);
            EXPECT_EQ(f % 4, changesAllowedAt);
        }
    }
    EraseLightALL();
    AddLight(0, 0, 4, 4, 0, false, 1);  // start 0 picks 0
    DoLights();
    EXPECT_EQ(firstLight->curBright, 0);
}

// Brightness outside the table: held at its edges.
TEST_F(Lights, BrightnessOutsideTableHeldAtEdges) {
    EXPECT_EQ(BrightColumn(0), 0);
    EXPECT_EQ(BrightColumn(31), 31);
    EXPECT_EQ(BrightColumn(32), 31);
    EXPECT_EQ(BrightColumn(500), 31);
    EXPECT_EQ(BrightColumn(65535), 0);
    AddLight(0, 0, 2, 2, 0, false, 3);  // steps to 65535 (below 0)
    DoLights();
    // The light keeps the wrapped value; only the column used for the lookup is held at 0.
    EXPECT_EQ(firstLight->curBright, 65535);
    EXPECT_EQ(Px(0, 0), ColorMap[0][0]);
}

// Rectangles are half-open: the x2 column and the y2 row are not lit, so a light ending at 0 draws
// nothing.
TEST_F(Lights, ClippingAtEveryEdge) {
    struct Case {
        int16_t x1, y1, x2, y2;
        // When set, MapX and MapY are subtracted from the corners: x 100 to 110 with MapX 100
        // lands on 0 to 10. Otherwise the corners are already screen positions.
        bool sub;
        int16_t mx, my;
        int L, T, R, B;  // expected rectangle; R <= L: nothing
    };
    const Case cases[] = {
        {-10, -10, 5, 5, false, 0, 0, 0, 0, 5, 5},
        {320, 0, 400, 10, false, 0, 0, 0, 0, 0, 0},
        {300, 190, 400, 300, false, 0, 0, 300, 190, 320, 200},
        {-50, 0, 0, 10, false, 0, 0, 0, 0, 0, 0},
        {0, -20, 10, 0, false, 0, 0, 0, 0, 0, 0},
        {100, 0, 110, 10, true, 100, 0, 0, 0, 10, 10},
        {100, 0, 110, 10, false, 100, 0, 100, 0, 110, 10},
        {-32000, -32000, 32000, 32000, true, 300, 300, 0, 0, 320, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        EraseLightALL();
        Fill(0);
        // Marks the bytes just past the 320 * 200 = 64000 visible ones, so that a write running
        // over the end shows up.
        std::fill(Vpage_Ptr + 64000, Vpage_Ptr + 64535, 0xAB);
        MapX = c.mx;
        MapY = c.my;
        AddLight(c.x1, c.y1, c.x2, c.y2, 4, c.sub, 0);
        DoLights();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool in = x >= c.L && x < c.R && y >= c.T && y < c.B;
                ASSERT_EQ(Px(x, y), in ? 5 : 0) << x << "," << y;
            }
        for (int i = 64000; i < 64535; ++i) ASSERT_EQ(Vpage_Ptr[i], 0xAB);
    }
}

TEST_F(Lights, LowDetailWorksInPairs) {
    LowDetail = true;
    for (int x = 0; x < 320; ++x) Px(x, 10) = uint8_t(x);
    AddLight(10, 10, 15, 11, 0, false, 0);  // width 5: three pairs, 6 columns
    DoLights();
    // Both pixels of a pair take the lit colour of the left one: 10 and 11 become 10 + 0 + 1 = 11,
    // 12 and 13 become 13. Columns 9 and 16 lie outside and keep their colours.
    const int want[] = {9, 11, 11, 13, 13, 15, 15, 16};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Px(9 + i, 10), want[i]) << 9 + i;
}

// The lights keep what they made from the colour map while no writable row of it was
// asked for: every way to write the table must count, and a read-only look must not
// (or a frame would compare the table for nothing).
TEST_F(Lights, EveryWritableRowOfTheColourMapCounts) {
    // Indexing through a const reference selects the read-only access; the same index on ColorMap
    // itself asks for a writable row.
    const ColorMapTable& read = ColorMap;
    struct Case {
        const char* what;
        std::function<void()> access;
        bool counts;
    };
    // The order matters: the two reads expect the values from SetUp, and the cases after them
    // overwrite the table.
    const Case cases[] = {
        {"read-only row", [&] { EXPECT_EQ(read[3][5], 3 + 5 + 1); }, false},
        {"the table's bytes", [&] { EXPECT_EQ(read.Bytes()[3 * 32 + 5], 3 + 5 + 1); }, false},
        {"a byte written", [] { ColorMap[3][5] = 7; }, true},
        {"a byte changed in place", [] { ColorMap[3][5] ^= 1; }, true},
        {"a row copied into", [] { std::memset(ColorMap[4], 2, 32); }, true},
        {"a file loaded", [] { ASSERT_TRUE(LoadColorMap(false, "COLOR.MAP")); }, true},
    };
    Bytes file(8192);
    for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 3);
    // Has to exist before the loop, as the last case loads it.
    File("COLOR.MAP", file);
    for (const Case& c : cases) {
        const uint64_t before = ColorMapTable::Changes();
        c.access();
        EXPECT_EQ(ColorMapTable::Changes() != before, c.counts) << c.what;
    }
}

// Frames with nothing asked of the colour map between them keep its columns; a byte
// written between two frames shows in the second.
TEST_F(Lights, AColourMapByteWrittenBetweenFramesShows) {
    AddLight(0, 0, 8, 8, 4, false, 0);
    Fill(10);
    DoLights();
    EXPECT_EQ(Px(1, 1), 10 + 4 + 1);
    // Refilled because the light changed the page itself; a second pass over 15 would give 20.
    Fill(10);
    DoLights();
    EXPECT_EQ(Px(1, 1), 10 + 4 + 1) << "the same frame again";
    // Row 10, column 4 is exactly the entry this light uses on a page of colour 10.
    ColorMap[10][4] = 99;
    Fill(10);
    DoLights();
    EXPECT_EQ(Px(1, 1), 99);
    Fill(11);
    DoLights();
    EXPECT_EQ(Px(1, 1), 11 + 4 + 1) << "the other colours as they were";
}

TEST_F(Lights, OverlappingLightsCompound) {
    Fill(10);
    AddLight(0, 0, 10, 10, 2, false, 0);
    AddLight(5, 5, 20, 20, 3, false, 0);
    DoLights();
    EXPECT_EQ(Px(2, 2), 13);
    // Both lights cover this pixel, and the second reads what the first wrote. With this map the
    // sum is the same in either order.
    EXPECT_EQ(Px(7, 7), 17);  // 10 -> 13 -> 17
    EXPECT_EQ(Px(15, 15), 14);
}

TEST_F(Lights, ColorMapFile) {
    // Eight bytes more than the 256 * 32 = 8192 of the table; the surplus does not make the load
    // fail.
    Bytes file(8200);
    for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 7);
    File("COLOR.MAP", file);
    ASSERT_TRUE(LoadColorMap(false, "COLOR.MAP"));
    EXPECT_EQ(ColorMap[0][0], 0);
    // The file holds the table row by row, 32 bytes to a colour: entry [3][5] is byte 101, and 707
    // mod 256 is 195.
    EXPECT_EQ(ColorMap[3][5], uint8_t((3 * 32 + 5) * 7));
    EXPECT_EQ(ColorMap[255][31], uint8_t(8191 * 7));

    const uint8_t kept = ColorMap[3][5];
    // A marker: a load that finds no file sets Halt_Error but leaves Halt_Proc alone.
    Halt_Proc = "x";
    EXPECT_FALSE(LoadColorMap(false, "NONE.MAP"));
    EXPECT_EQ(Halt_Error, "File not found (NONE.MAP)");
    EXPECT_FALSE(LoadColorMap(true, "NONE.MAP"));
    EXPECT_EQ(Halt_Error, "Resource not found (NONE.MAP)");
    EXPECT_EQ(Halt_Proc, "x");

    // One byte short of a full table. This ends the program with code 100 instead of returning
    // false, and the old table stays whole, with none of the file's 1s in it.
    File("SHORT.MAP", Bytes(8191, 1));
    EXPECT_EQ(EndCode([] { LoadColorMap(false, "SHORT.MAP"); }), 100);
    LIB_FILE.CloseQuiet();
    EXPECT_EQ(ColorMap[3][5], kept);

    File("L.DFP", restest::Library({{"COLOR.MAP", Bytes(8192, 4)}}));
    ASSERT_TRUE(USEFILE("L.DFP"));
    // With true the map comes from the library opened by USEFILE, and the name matches regardless
    // of case. The 4 can only be the library's, since the plain COLOR.MAP has 195 there.
    ASSERT_TRUE(LoadColorMap(true, "color.map"));
    EXPECT_EQ(ColorMap[3][5], 4);
}

}  // namespace
