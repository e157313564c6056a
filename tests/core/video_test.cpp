/*
 * Checks the path of a picture from allocated memory to the display. GetMem supplies the virtual
 * screen for InitBitmap, drawing happens there, and ShowBitmap waits through Retrace before
 * copying 64000 bytes to video memory. Retrace has three behaviours, chosen by TimeDemo and
 * TimerInstalled, and the tests tell them apart by the platform ticks that pass. The last tests
 * cover the start-up: the exit handler, and the logo with its own palette.
 */
#include <cstring>

#include "core_fixture.h"

using namespace trv;
using coretest::CoreTest;

namespace {

class Video : public CoreTest {};

TEST_F(Video, GetMemTakesSizeDiv16PlusOneParagraphs) {
    uint32_t free0 = coretest::NarrowMemory();
    // The block sizes are measured as a drop in the largest free block, so that figure must lie
    // below 0xFFFF, where a 16-bit limit could hide a change.
    ASSERT_LT(free0, 0xFFFFu);
    struct Case { uint32_t size, paragraphs; };
    // A paragraph is 16 bytes, and one is added even when the size divides evenly: 16 / 16 + 1 =
    // 2, while 64004 / 16 is 4000 rounded down and gives 4001.
    for (Case c : {Case{16, 2}, Case{15, 1}, Case{0, 1}, Case{64004, 4001}, Case{64535, 4034}}) {
        uint8_t* p = nullptr;
        EXPECT_EQ(GetMem(p, c.size), 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(free0 - plat::dosLargestFree(), c.paragraphs) << c.size;
        EXPECT_EQ(FreeMem(p), 0);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(plat::dosLargestFree(), free0);
    }
}

TEST_F(Video, GetMemFailureGivesNilAndTheCode) {
    // Starts as a non-null value that is never followed, so the check proves that a failed GetMem
    // overwrites the pointer.
    uint8_t* p = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(GetMem(p, 0xFFFFFFF0u), 8);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(FreeMem(p), 0);  // nil: nothing happens
}

TEST_F(Video, InitBitmapGivesABlackScreen) {
    InitBitmap();
    ASSERT_NE(Vpage_Ptr, nullptr);
    EXPECT_EQ(Vpage_seg, Vpage_Ptr);
    EXPECT_EQ(Vpage_Ofs, 0);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(Vpage_Ptr[i], 0) << i;
    Vpage_Ptr[64000] = 0x5A;
    std::memset(Vpage_Ptr, 9, 64000);
    ClearScreen();
    EXPECT_EQ(Vpage_Ptr[63999], 0);
    EXPECT_EQ(Vpage_Ptr[64000], 0x5A);  // the spare behind the screen is not written
}

TEST_F(Video, InitBitmapWithoutMemoryEndsTheProgram) {
    uint16_t err;
    uint32_t left = coretest::NarrowMemory();
    // 100 paragraphs of 16 bytes are left, far below the 64000 bytes of a screen.
    ASSERT_NE(plat::dosAlloc(left - 100, err), nullptr);  // 1600 bytes remain
    try {
        InitBitmap();
        FAIL() << "InitBitmap went on without memory";
    } catch (const ProgramEnd& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(Halt_Proc, "InitBitmap");
    EXPECT_EQ(Halt_Error, "Couldn't allocate memory for virtual screen.");
    EXPECT_EQ(Vpage_Ptr, nullptr);
}

TEST_F(Video, ShowBitmapCopiesAfterOneFrame) {
    InitBitmap();
    plat::setVideoMode(plat::VideoMode::Mode13h);
    // Neighbouring pixels differ in this pattern, so a copy shifted by a byte would not compare
    // equal.
    for (int i = 0; i < 64000; ++i) Vpage_Ptr[i] = uint8_t(i * 7);
    uint64_t t0 = plat::ticks();
    ShowBitmap();
    EXPECT_EQ(plat::ticks() - t0, 1u);
    EXPECT_EQ(std::memcmp(plat::vram(), Vpage_Ptr, 64000), 0);
    EXPECT_EQ(Vpage_Ptr[320 * 10 + 3], uint8_t((320 * 10 + 3) * 7));  // left as it was
    ClearVisible();
    for (int i = 0; i < 64000; i += 997) EXPECT_EQ(plat::vram()[i], 0);
}

TEST_F(Video, RetraceWithTimeDemoDoesNotWait) {
    TimeDemo = true;
    uint64_t t0 = plat::ticks();
    Retrace();
    InitBitmap();
    ShowBitmap();
    EXPECT_EQ(plat::ticks(), t0);
}

TEST_F(Video, RetraceWithTheTimerWaitsForOneTick) {
    SetTimerInterrupt();
    for (int i = 0; i < 3; ++i) {
        uint16_t before = total_retraces;
        uint64_t t0 = plat::ticks();
        Retrace();
        // The counter is 16 bits wide. The cast brings the difference back to that width, so it is
        // 1 even when the count wraps from 65535 to 0.
        EXPECT_EQ(uint16_t(total_retraces - before), 1);
        EXPECT_EQ(plat::ticks() - t0, 1u);
    }
}

TEST_F(Video, RetraceWithoutTheTimerWaitsForTheDisplay) {
    ASSERT_FALSE(TimerInstalled);
    uint64_t t0 = plat::ticks();
    Retrace();
    Retrace();
    EXPECT_EQ(plat::ticks() - t0, 2u);
    // Waiting on the display does not count retraces; total_retraces moves only through the
    // timer's handler.
    EXPECT_EQ(total_retraces, 0);
}

TEST_F(Video, InitVGAmodeMakesNewExitTheHandler) {
    // The plus sign turns the lambda into a plain function pointer. Had InitVGAmode saved the
    // current ExitProc, oldexit would hold NewExit1 afterwards instead of this value.
    ExitProcType before = +[] {};
    oldexit = before;
    ExitProc = &NewExit1;
    InitVGAmode();
    EXPECT_EQ(ExitProc, &NewExit);
    EXPECT_EQ(oldexit, before);  // the start-up's handler is replaced, not chained
    EXPECT_TRUE(ShowInfo);
    EXPECT_TRUE(vga_echo);
    EXPECT_EQ(plat::videoMode(), plat::VideoMode::Mode13h);
    uint8_t r, g, b;
    plat::dacRead(200, r, g, b);
    EXPECT_EQ(r + g + b, 0);
    if constexpr (Kado16) {
        // The logo faded out and video memory is clear again.
        for (int y = 121; y < 199; y += 7) EXPECT_EQ(plat::vram()[y * 320 + 30], 0);
    }
}

TEST_F(Video, LogoLayout) {
    ASSERT_EQ(LogoPTR, LOGO.data());
    // The first byte is the width less one, so rows are 67 pixels wide, and the second is the
    // height of 78. Pixels start at offset 2 and the palette at 2 + 67 * 78 = 5228.
    EXPECT_EQ(LOGO[0], 66);
    EXPECT_EQ(LOGO[1], 78);
    int colours[16] = {};
    for (int i = 2; i < 2 + 67 * 78; ++i) {
        // Has to come before the count, since the pixel value is used as an index into an array of
        // 16.
        ASSERT_LT(LOGO[i], 16) << i;
        ++colours[LOGO[i]];
    }
    int used = 0;
    for (int c : colours) used += c > 0;
    EXPECT_GE(used, 12);  // a gradient, not a flat picture
    for (int i = 2 + 67 * 78; i < int(LogoSize); ++i) EXPECT_LE(LOGO[i], 63) << i;
}

TEST_F(Video, ShowLogoFillsTheLowerLeftCorner) {
    if constexpr (!Kado16) GTEST_SKIP() << "kado16 only";
    plat::setVideoMode(plat::VideoMode::Mode13h);
    SetTimerInterrupt();
    // The picture is in video memory while it fades in: look at it after the first step.
    static int frame;
    // Static so that the lambda can reach them without captures, as with frame above; both are set
    // again below because statics keep their values between runs.
    static bool same;
    frame = 0;
    same = true;
    timerproc = [] {
        if (++frame != 1) return;
        for (int r = 0; r < 78; ++r)
            for (int x = 0; x < 67; ++x)
                if (plat::vram()[(121 + r) * 320 + x] != LOGO[2 + r * 67 + x]) same = false;
        if (plat::vram()[120 * 320] != 0 || plat::vram()[121 * 320 + 67] != 0) same = false;
    };
    ShowLogo();
    EXPECT_TRUE(same);
    // 64 frames of fading in, 15 of standing still and 64 of fading out.
    EXPECT_EQ(frame, 64 + 15 + 64);
    const uint8_t* pal = LOGO.data() + 2 + 67 * 78;
    // A palette entry takes three bytes, so the red level of colour 15 is at 15 * 3 = 45.
    EXPECT_EQ(Pal[15].RedLevel, pal[45]);
    EXPECT_EQ(plat::vram()[150 * 320 + 20], 0);  // cleared at the end
}

}  // namespace
