// The copper sky: bar heights, rows, colours and the transition lines.
#include "world/world_fixture.h"

using namespace worldtest;
using namespace trv;

namespace {

class Copper : public World {
protected:
    // The colour of every row, checked to be one colour across the row.
    std::vector<int> Rows() {
        std::vector<int> rows;
        for (int y = 0; y < 200; ++y) {
            for (int x = 1; x < 320; ++x)
                if (Px(x, y) != Px(0, y)) ADD_FAILURE() << "row " << y << " not one colour";
            rows.push_back(Px(0, y));
        }
        return rows;
    }
    static void Set(uint8_t top, uint8_t bottom, bool layer, bool rev, bool force = false, uint16_t h = 0) {
        UseCopper = true;
        UseLayer = layer;
        CopperTop = top;
        CopperBottom = bottom;
        CopperRevers = rev;
        ForceHight = force;
        CopperHight = h;
        InitCopper();
    }
};

// The editor's start colours: 17 bars of 11 rows, the rest colour 41, 16 lines.
TEST_F(Copper, EditorStartValues) {
    Set(25, 41, false, false);
    EXPECT_EQ(CopperHight, 11);
    EXPECT_EQ(BytesPerBar, 880);
    EXPECT_TRUE(LayerCopper);
    Fill(0);
    CopperSkyUp();
    std::vector<int> want(200);
    for (int y = 0; y < 200; ++y) want[y] = y < 187 ? 25 + y / 11 : 41;
    for (int k = 0; k < 16; ++k) want[(k + 1) * 11 - 3] = 26 + k;  // rows 8, 19, ..., 173
    EXPECT_EQ(Rows(), want);
}

TEST_F(Copper, ReversedRunsTheOtherWay) {
    Set(25, 41, false, true);
    Fill(0);
    CopperSkyDown();
    std::vector<int> want(200);
    for (int y = 0; y < 200; ++y) want[y] = y < 187 ? 41 - y / 11 : 25;
    for (int k = 0; k < 16; ++k) want[(k + 1) * 11 - 3] = 40 - k;
    EXPECT_EQ(Rows(), want);
}

TEST_F(Copper, WithLayerRowsBelowBarsUntouched) {
    Set(25, 41, true, false);
    EXPECT_EQ(CopperHight, 8);  // 152 div 18
    Fill(200);
    CopperSkyUp();
    std::vector<int> want(200, 200);
    for (int y = 0; y < 136; ++y) want[y] = 25 + y / 8;
    for (int row = 5, c = 26; row < 152; row += 8, c = c < 41 ? c + 1 : c) want[row] = c;
    EXPECT_EQ(Rows(), want);
}

TEST_F(Copper, OneColourOneBar) {
    Set(30, 30, false, false);
    EXPECT_EQ(CopperHight, 100);
    CopperSkyUp();
    std::vector<int> want(200, 30);
    want[97] = 31;  // first line not capped at the last colour
    EXPECT_EQ(Rows(), want);
}

TEST_F(Copper, ForcedHeightZeroFillsWithLastColour) {
    Set(25, 41, false, false, true, 0);
    EXPECT_EQ(BytesPerBar, 0);
    CopperSkyUp();
    EXPECT_EQ(Rows(), std::vector<int>(200, 41));
}

// Pairs the menu accepts but the sky cannot draw: nothing outside the screen is written
// (the sanitizer build watches the bytes behind it) and no division by zero happens.
TEST_F(Copper, BadSettingsStayInsideTheScreen) {
    struct Case {
        uint8_t top, bottom;
        bool force;
        uint16_t h;
    };
    const Case cases[] = {{41, 25, false, 0}, {27, 25, false, 0}, {26, 25, false, 0},
                          {0, 255, true, 50}, {10, 20, true, 400}, {5, 4, true, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.top) << ".." << int(c.bottom));
        Set(c.top, c.bottom, false, false, c.force, c.h);
        std::fill(Vpage_Ptr + 64000, Vpage_Ptr + 64535, 0xAB);
        CopperSkyUp();
        CopperSkyDown();
        for (int i = 64000; i < 64535; ++i) ASSERT_EQ(Vpage_Ptr[i], 0xAB) << i;
    }
    Set(27, 25, false, false);  // d = 0
    EXPECT_EQ(CopperHight, 0);
}

}  // namespace
