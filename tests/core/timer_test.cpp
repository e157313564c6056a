/*
 * Checks the timer that paces the engine, and the frame counter built on it. SetTimerInterrupt
 * turns TIMEOUT and TIMESLACK into a reload value, and TimerHandler then counts interrupts until
 * TIMEOUT of them make one frame tick, which raises the retrace counts and calls timerproc. Tests
 * that need single interrupts call TimerHandler directly, while those about real pacing let
 * plat::idle advance the platform's clock. The pacing values must be set before the install,
 * because the reload is worked out there.
 */
#include <cstring>

#include "core_fixture.h"

using namespace trv;
using coretest::CoreTest;

namespace {

class Timer : public CoreTest {};

TEST_F(Timer, TimeSetFromThePacingValues) {
    struct Case { uint16_t timeout; int16_t slack; uint16_t timeSet; };
    // The reload is a frame's 17045 clocks divided by the timeout, rounded down, plus the slack:
    // 17045 / 14 gives 1217, less 10 is 1207, and 17045 / 5 gives 3409, less 20 is 3389.
    for (Case c : {Case{1, -150, 16895}, Case{14, -10, 1207}, Case{5, -20, 3389}}) {
        coretest::ResetEngine();
        TIMEOUT = c.timeout;
        TIMESLACK = c.slack;
        // Set to true so that the check below proves that installing the timer switches it off.
        TimeDemo = true;
        SetTimerInterrupt();
        EXPECT_EQ(TimeSet, c.timeSet) << c.timeout;
        EXPECT_EQ(TimerReload, c.timeSet);
        EXPECT_TRUE(TimerInstalled);
        EXPECT_FALSE(TimeDemo);
        EXPECT_EQ(Halt_Proc, "SetTimerInterrupt");
    }
}

TEST_F(Timer, MeasuredFrameWhenTimeoutIsZero) {
    TIMEOUT = 0;
    // 17045 * 0.95 is 16192.75, and the fraction is dropped.
    SetTimerInterrupt();
    // 95 % of one frame of 17045 timer clocks.
    EXPECT_EQ(TimeSet, 16192);
}

TEST_F(Timer, OnlyEveryTimeoutThInterruptIsAFrameTick) {
    TIMEOUT = 14;
    TIMESLACK = -10;
    SetTimerInterrupt();
    for (int i = 1; i <= 13; ++i) TimerHandler();
    EXPECT_EQ(total_retraces, 0);
    // TimerCount runs from 0 to TIMEOUT - 1: the 14th interrupt makes the tick and puts it back to
    // 0.
    EXPECT_EQ(TimerCount, 13);
    TimerHandler();
    EXPECT_EQ(total_retraces, 1);
    EXPECT_EQ(retraces, 1);
    EXPECT_EQ(TimerCount, 0);
}

TEST_F(Timer, OnePlatformTickIsOneFrameTickWhateverTheTimeout) {
    for (uint16_t t : {1, 5, 14}) {
        coretest::ResetEngine();
        TIMEOUT = t;
        SetTimerInterrupt();
        // One platform tick has to stand for TIMEOUT interrupts, or game speed would depend on the
        // timeout chosen.
        for (int i = 0; i < 10; ++i) plat::idle();
        EXPECT_EQ(total_retraces, 10) << t;
    }
}

int previousCalls = 0;
int hookCalls = 0;

TEST_F(Timer, PreviousHandlerRunsOncePer65536Counts) {
    TIMEOUT = 1;
    TIMESLACK = -150;
    SetTimerInterrupt();
    previousCalls = 0;
    Int08Save = [] { ++previousCalls; };
    for (int i = 0; i < 100; ++i) TimerHandler();
    // Crossings of 32768 + 65536k by 100 * 16895 accumulated counts.
    EXPECT_EQ(previousCalls, 26);

    coretest::ResetEngine();
    TIMEOUT = 1;
    TIMESLACK = -150;
    SetTimerInterrupt();
    EXECBIOSTIMER = false;
    previousCalls = 0;
    Int08Save = [] { ++previousCalls; };
    for (int i = 0; i < 100; ++i) TimerHandler();
    EXPECT_EQ(previousCalls, 0);
    EXPECT_EQ(bioscount, 0);
}

TEST_F(Timer, HookRunsAtEveryFrameTick) {
    TIMEOUT = 2;
    SetTimerInterrupt();
    hookCalls = 0;
    timerproc = [] { ++hookCalls; };
    for (int i = 0; i < 6; ++i) TimerHandler();
    EXPECT_EQ(hookCalls, 3);
}

TEST_F(Timer, RestoreIsHarmlessTwiceOrWithoutInstall) {
    RestoreTimerInterrupt();
    EXPECT_FALSE(TimerInstalled);
    EXPECT_EQ(TimerReload, 0);
    SetTimerInterrupt();
    RestoreTimerInterrupt();
    EXPECT_FALSE(TimerInstalled);
    EXPECT_EQ(TimerReload, 0);  // back to the default rate
    uint16_t t = total_retraces;
    plat::idle();
    EXPECT_EQ(total_retraces, t);  // the handler is gone
    RestoreTimerInterrupt();
    EXPECT_FALSE(TimerInstalled);
}

TEST_F(Timer, TimeIsTheBiosTickCount) {
    int32_t t0 = trv::time();
    // 700 ticks at 70 a second are ten seconds, and the BIOS clock runs at about 18.2 ticks a
    // second, hence 182. The tolerance covers a start in the middle of a BIOS tick.
    for (int i = 0; i < 700; ++i) plat::idle();
    EXPECT_NEAR(double(trv::time() - t0), 182.0, 1.0);
}

// Glyphs of one colour for every character, so that WText output can be seen.
void SolidCharset(uint8_t colour) {
    for (int c = FirstChar; c <= LastChar; ++c) {
        GetMem(Charset[1][c], 7 * 6);
        std::memset(Charset[1][c], colour, 7 * 6);
    }
    CharsetLoaded = true;
}

// The graphics phase of kado32 as the frame counter meets it.
void FrameCounterScene() {
    InitBitmap();
    // Vpage_seg is only valid once InitBitmap has run, so the text output can't be pointed at the
    // virtual screen earlier.
    SetTextSegment(Vpage_seg);
    plat::setVideoMode(plat::VideoMode::Mode13h);
    SolidCharset(5);
    TIMEOUT = 1;
    FramePerSecond = 70;
}

// Tells whether a rectangle holds a pixel other than 0. Rows are 320 bytes apart and nothing is
// clipped, so the caller must keep the rectangle inside the picture.
bool AnyPixel(const uint8_t* pic, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (pic[y * 320 + x] != 0) return true;
    return false;
}

TEST_F(Timer, NextFrameKeeps70UntilTheClockMoves) {
    if constexpr (!Kado32) GTEST_SKIP() << "kado32 only";
    FrameCounterScene();
    _NextFrame();
    // No time has passed, so there is no rate to work out yet and the preset 70 has to stay; a
    // drop here would bring up "SLOW!" in the first frame.
    EXPECT_EQ(FramePerSecond, 70);
    EXPECT_EQ(FrameCount, 1);
    EXPECT_FALSE(AnyPixel(plat::vram(), 270, 0, 50, 12));  // no "SLOW!"
    EXPECT_TRUE(AnyPixel(Vpage_Ptr, 270, 190, 49, 6));     // "FPS 70"
}

TEST_F(Timer, NextFrameAtTenFramesASecondIsSlow) {
    if constexpr (!Kado32) GTEST_SKIP() << "kado32 only";
    FrameCounterScene();
    for (int i = 0; i < 7; ++i) plat::idle();  // a clock that has already run
    maxSprites = 12;
    for (int frame = 0; frame < 140; ++frame) {
        _NextFrame();
        // Seven ticks between frames at 70 ticks a second make ten frames a second. The 140 frames
        // span about 14 seconds, enough for the measured rate to settle.
        for (int i = 0; i < 7; ++i) plat::idle();
    }
    EXPECT_NEAR(FramePerSecond, 10, 1);
    EXPECT_EQ(totalMaxSprites, 12);
    EXPECT_EQ(maxSprites, 0);
    EXPECT_TRUE(AnyPixel(plat::vram(), 280, 4, 35, 6));      // "SLOW!" on the display
    EXPECT_FALSE(AnyPixel(Vpage_Ptr, 280, 4, 35, 6));        // not in the picture
    // "SLOW!" goes straight to video memory, so the text target is switched for it and must be put
    // back, or later text would miss the virtual screen.
    EXPECT_EQ(TEXTSEG, Vpage_seg);                           // text output back
}

}  // namespace
