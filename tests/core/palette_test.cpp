/*
 * Checks the way of a colour from a palette file through Pal to the display's DAC. Loadpal fills
 * Pal without needing the display, SetPal and BlackPal write the DAC in one go, and FadeIn and
 * FadeOut move it there over 64 frames. The fade tests hang RecordStep on the timer hook, so the
 * timer must be installed first and the recorded list emptied before each fade.
 */
#include <array>
#include <vector>

#include "core_fixture.h"

using namespace trv;
using coretest::CoreTest;

namespace {

class Palette : public CoreTest {
protected:
    static std::array<uint8_t, 3> Dac(uint8_t i) {
        uint8_t r, g, b;
        plat::dacRead(i, r, g, b);
        return {r, g, b};
    }
};

// Builds 256 red, green, blue triples in which the three levels change at different rates, so that
// swapped channels or shifted entries would show. With a scale up to 4 the largest level is 63 * 4
// = 252, which still fits a byte.
std::string PaletteBytes(int scale) {
    std::string s;
    for (int i = 0; i < 256; ++i) {
        s += char((i % 64) * scale);
        s += char(((i / 4) % 64) * scale);
        s += char(((255 - i) % 64) * scale);
    }
    return s;
}

TEST_F(Palette, SixAndEightBitFilesLoadAlike) {
    // Entries whose red level is 0 can't be told apart from 6-bit ones; give each
    // 8-bit entry a red level above 63.
    std::string six, eight;
    for (int i = 0; i < 256; ++i) {
        // Red runs from 16 to 63, so times 4 it is at least 64 and the entry counts as 8-bit. The
        // + 3 and + 1 below are remainders that the division by 4 has to drop: (63 * 4 + 3) / 4 is
        // 63 again.
        uint8_t r = uint8_t(16 + i % 48), g = uint8_t(i % 64), b = uint8_t(63 - i % 64);
        six += char(r); six += char(g); six += char(b);
        eight += char(r * 4); eight += char(g * 4 + 3); eight += char(b * 4 + 1);
    }
    Write("six.col", six);
    Write("eight.col", eight);
    ASSERT_TRUE(Loadpal(false, "six.col"));
    PalEntry first[256];
    // The second load overwrites Pal, so the first result has to be copied out before it.
    std::copy(std::begin(Pal), std::end(Pal), first);
    ResetCore();
    ASSERT_TRUE(Loadpal(false, "EIGHT.COL"));  // names are found ignoring case
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(Pal[i].RedLevel, first[i].RedLevel) << i;
        EXPECT_EQ(Pal[i].GreenLevel, first[i].GreenLevel) << i;
        EXPECT_EQ(Pal[i].BlueLevel, first[i].BlueLevel) << i;
    }
    EXPECT_FALSE(LIB_FILE.IsOpen());
}

TEST_F(Palette, OnlyTheRedLevelChoosesTheConversion) {
    std::string s(768, '\0');
    // The choice is made anew for each entry, not once per file. Entry 0 keeps 200 as it stands,
    // while entry 1 becomes 64 / 4 = 16, 200 / 4 = 50 and 255 / 4 = 63, rounded down.
    s[0] = 10; s[1] = char(200); s[2] = char(100);   // red <= 63: taken as it is
    s[3] = 64; s[4] = char(200); s[5] = char(255);   // red > 63: all three / 4
    Write("mix.col", s);
    ASSERT_TRUE(Loadpal(false, "mix.col"));
    EXPECT_EQ(Pal[0].RedLevel, 10);
    EXPECT_EQ(Pal[0].GreenLevel, 200);
    EXPECT_EQ(Pal[0].BlueLevel, 100);
    EXPECT_EQ(Pal[1].RedLevel, 16);
    EXPECT_EQ(Pal[1].GreenLevel, 50);
    EXPECT_EQ(Pal[1].BlueLevel, 63);
}

TEST_F(Palette, MissingFileLeavesPalUntouched) {
    Pal[5] = {1, 2, 3};
    EXPECT_FALSE(Loadpal(false, "none.col"));
    EXPECT_EQ(Pal[5].RedLevel, 1);
    EXPECT_EQ(Pal[5].BlueLevel, 3);
}

TEST_F(Palette, ShortFileIsAReadError) {
    // A full palette is 256 * 3 = 768 bytes, so only the blue level of entry 255 is lacking.
    // Unlike a file that is not there, this ends the program instead of returning false.
    Write("short.col", PaletteBytes(1).substr(0, 767));
    try {
        Loadpal(false, "short.col");
        FAIL() << "a 767-byte palette loaded";
    } catch (const ProgramEnd& e) {
        EXPECT_EQ(e.code, 100);
    }
    // Entries before the short one were stored.
    EXPECT_EQ(Pal[254].RedLevel, 254 % 64);
}

TEST_F(Palette, SetPalAndBlackPal) {
    for (int i = 0; i < 256; ++i) Pal[i] = {uint8_t(i % 64), 7, uint8_t(63 - i % 64)};
    SetPal();
    EXPECT_EQ(Dac(200), (std::array<uint8_t, 3>{200 % 64, 7, 63 - 200 % 64}));
    BlackPal();
    EXPECT_EQ(Dac(255), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(Dac(1), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(Dac(0), (std::array<uint8_t, 3>{0, 7, 63}));  // entry 0 is not written
}

// Records DAC entry 0 at every frame tick: the state after each fade step.
std::vector<std::array<uint8_t, 3>> steps;
// Runs from the timer hook, after the fade has written its step and while it waits for the frame,
// so steps[n] holds the colour after n + 1 steps.
void RecordStep() {
    uint8_t r, g, b;
    plat::dacRead(0, r, g, b);
    steps.push_back({r, g, b});
}

TEST_F(Palette, FadeOutStepByStep) {
    SetTimerInterrupt();
    timerproc = &RecordStep;
    steps.clear();
    plat::dacWrite(0, 63, 1, 0);
    FadeOut(0, 255);
    ASSERT_EQ(steps.size(), 64u);  // always 64 frames
    // Each step takes 2 off a level and stops at 0, so 63 becomes 61 and 1 becomes 0 instead of
    // wrapping round. After 31 steps 63 - 62 = 1 is left, and step 32 reaches black; the remaining
    // frames are only waited for.
    EXPECT_EQ(steps[0], (std::array<uint8_t, 3>{61, 0, 0}));
    EXPECT_EQ(steps[30], (std::array<uint8_t, 3>{1, 0, 0}));
    for (size_t i = 31; i < 64; ++i) EXPECT_EQ(steps[i], (std::array<uint8_t, 3>{0, 0, 0})) << i;
}

TEST_F(Palette, FadeInStepByStep) {
    SetTimerInterrupt();
    timerproc = &RecordStep;
    steps.clear();
    plat::dacWrite(0, 0, 0, 0);
    Pal[0] = {63, 1, 0};
    FadeIn(0, 255);
    ASSERT_EQ(steps.size(), 64u);
    // Levels rise by 2 but are held at the target in Pal: green stops at 1 at once, and red goes
    // from 62 after 31 steps to 63, not 64.
    EXPECT_EQ(steps[0], (std::array<uint8_t, 3>{2, 1, 0}));
    EXPECT_EQ(steps[30], (std::array<uint8_t, 3>{62, 1, 0}));
    EXPECT_EQ(steps[31], (std::array<uint8_t, 3>{63, 1, 0}));
    EXPECT_EQ(steps[63], (std::array<uint8_t, 3>{63, 1, 0}));
}

TEST_F(Palette, FadeInToADarkerColourIsImmediate) {
    SetTimerInterrupt();
    timerproc = &RecordStep;
    steps.clear();
    plat::dacWrite(0, 50, 40, 30);
    Pal[0] = {10, 39, 0};
    FadeIn(0, 0);
    // The limit at the target also works downwards: 50 + 2 is above 10, so the first step already
    // lands on the final colour.
    EXPECT_EQ(steps[0], (std::array<uint8_t, 3>{10, 39, 0}));
}

TEST_F(Palette, EmptyRangeStillTakes64Frames) {
    plat::dacWrite(7, 20, 20, 20);
    uint64_t t0 = plat::ticks();
    // The first entry lies above the last, so no colour changes, yet callers can rely on a fade
    // taking the same time whatever its range.
    FadeOut(10, 5);
    EXPECT_EQ(plat::ticks() - t0, 64u);
    EXPECT_EQ(Dac(7), (std::array<uint8_t, 3>{20, 20, 20}));
    // Only the given range is touched.
    FadeOut(8, 255);
    EXPECT_EQ(Dac(7), (std::array<uint8_t, 3>{20, 20, 20}));
}

}  // namespace

namespace {

TEST_F(Palette, ADirectoryIsNoPaletteFile) {
    std::filesystem::create_directory("dir.col");
    PFile f;
    // Reset reports the directory through its return code and leaves the file closed, so Loadpal
    // can return false as it does for a missing file.
    EXPECT_EQ(f.Reset("dir.col"), 5);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(Loadpal(false, "dir.col"));
}

}  // namespace
