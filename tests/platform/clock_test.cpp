// The virtual clock and when input-script events reach the program.
#include "fixture.h"
#include "platform/internal.h"

namespace plattest {
namespace {

struct Seen {
    uint64_t tick;
    int byte;
};
std::vector<Seen> keyLog;
void logKey(uint8_t b) { keyLog.push_back({plat::ticks(), b}); }

int timerCalls = 0;
uint64_t keysAtTimer = 0;  // how many bytes the timer handler had seen at its last call
void countTimer() {
    ++timerCalls;
    keysAtTimer = keyLog.size();
}

class Clock : public Fresh {
protected:
    void SetUp() override {
        Fresh::SetUp();
        keyLog.clear();
        timerCalls = 0;
        keysAtTimer = 0;
    }
    // Starts headless with the script and the test's halt hook and handlers.
    void play(const std::string& script, std::vector<std::string> more = {}) {
        dir.write("in.txt", script);
        std::vector<std::string> args = {"--headless", "--input", "in.txt"};
        args.insert(args.end(), more.begin(), more.end());
        int rc = -1;
        ASSERT_TRUE(start(args, rc)) << rc;
        plat::setHaltHook(&throwingHalt);
        plat::setKeyboardHandler(&logKey);
        plat::setTimerHandler(&countTimer);
    }
    // Idles until the halt hook is called; returns its code and the tick it came at.
    int runToHalt(uint64_t& atTick, uint64_t limit = 1000) {
        for (uint64_t i = 0; i < limit; ++i) {
            try {
                plat::idle();
            } catch (const Halted& h) {
                atTick = plat::ticks();
                return h.code;
            }
        }
        return -1;
    }
    TempDir dir;
};

TEST_F(Clock, WithoutStartupTheClockIsVirtualAndTicksOnEveryIdle) {
    plat::setTimerHandler(&countTimer);
    EXPECT_EQ(plat::ticks(), 0u);
    uint32_t bios0 = plat::biosTicks();
    EXPECT_EQ(bios0, 786520u);  // noon
    for (int i = 0; i < 350; ++i) plat::idle();
    EXPECT_EQ(plat::ticks(), 350u);
    EXPECT_EQ(timerCalls, 350);
    EXPECT_EQ(plat::biosTicks() - bios0, 91u);  // 18.2 per second
    plat::waitVRetrace();
    EXPECT_EQ(plat::ticks(), 351u);
    plat::delayMs(1000);
    EXPECT_EQ(plat::ticks(), 421u);
    plat::delayMs(1);  // a delay lasts at least a tick
    EXPECT_EQ(plat::ticks(), 422u);
    plat::setTimerHandler(nullptr);
    plat::idle();
    EXPECT_EQ(timerCalls, 422);
}

TEST_F(Clock, EventsArriveWhenTheClockReachesThem) {
    play("wait 5\nkeydown A\nwait 3\nkeyup A\nbyte E0\nwait 2\nkey Up\n");
    uint64_t at = 0;
    EXPECT_EQ(runToHalt(at), 0);
    ASSERT_EQ(keyLog.size(), 5u);
    EXPECT_EQ(keyLog[0].tick, 5u);
    EXPECT_EQ(keyLog[0].byte, 0x1E);
    EXPECT_EQ(keyLog[1].tick, 8u);
    EXPECT_EQ(keyLog[1].byte, 0x9E);
    EXPECT_EQ(keyLog[2].tick, 8u);
    EXPECT_EQ(keyLog[2].byte, 0xE0);
    EXPECT_EQ(keyLog[3].tick, 10u);
    EXPECT_EQ(keyLog[3].byte, 0x48);
    EXPECT_EQ(keyLog[4].tick, 11u);
    EXPECT_EQ(keyLog[4].byte, 0xC8);
    // "key" ends with a wait of 1; then the script is used up.
    EXPECT_EQ(at, 12u);
}

TEST_F(Clock, EventsComeBeforeTheTimerHandlerOfTheirTick) {
    play("wait 3\nkeydown Esc\nwait 1\n");
    for (int i = 0; i < 3; ++i) plat::idle();
    EXPECT_EQ(keyLog.size(), 1u);
    EXPECT_EQ(keysAtTimer, 1u);
}

TEST_F(Clock, FramesCountShownFrames) {
    play("frames 3\nkeydown B\nwait 1\n");
    for (int f = 0; f < 3; ++f) {
        plat::idle();
        plat::idle();
        EXPECT_TRUE(keyLog.empty()) << f;
        plat::frameShown();
    }
    plat::idle();
    ASSERT_EQ(keyLog.size(), 1u);
    EXPECT_EQ(keyLog[0].byte, 0x30);
    EXPECT_EQ(keyLog[0].tick, 7u);
}

TEST_F(Clock, MouseAndButtons) {
    play("mouse 10 20\nwait 2\nclick left\npress right\nmouse 319 199\nwait 1\n");
    uint16_t x, y, b;
    plat::idle();  // tick 1: the first commands come at once
    plat::mouseState(x, y, b);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(b, 0);
    plat::idle();  // tick 2: the left button goes down
    plat::mouseState(x, y, b);
    EXPECT_EQ(b, 1);
    plat::idle();  // tick 3: released
    plat::mouseState(x, y, b);
    EXPECT_EQ(b, 0);
    plat::idle();  // tick 4: the right button held, the pointer moved
    plat::mouseState(x, y, b);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(x, 319);
    EXPECT_EQ(y, 199);
    uint16_t buttons = 0;
    EXPECT_TRUE(plat::mouseReset(buttons));
    EXPECT_EQ(buttons, 2);
}

TEST_F(Clock, MiddleButtonAndWheel) {
    play("wait 1\npress middle\nwheel 2\nwait 1\nwheel -3\nrelease middle\nwait 1\nwheel 1\nwheel 1\nwait 5\n");
    uint16_t x, y, b;
    plat::idle();  // tick 1: middle down, two notches away from the user
    plat::mouseState(x, y, b);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(plat::mouseWheel(), 2);
    EXPECT_EQ(plat::mouseWheel(), 0);  // read once
    plat::idle();  // tick 2
    plat::mouseState(x, y, b);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(plat::mouseWheel(), -3);
    plat::idle();  // tick 3: notches of one tick add up
    EXPECT_EQ(plat::mouseWheel(), 2);
}

// A press and its release within one tick: the program sees the button held at that
// tick and let go at the next, whether the two came from the window or from a script.
TEST_F(Clock, APressThatEndsWithinATickIsSeenForOneTick) {
    struct Case {
        const char* name;
        bool fromWindow;
    };
    for (Case c : {Case{"script", false}, Case{"window", true}}) {
        SCOPED_TRACE(c.name);
        plat::reset();
        keyLog.clear();
        if (c.fromWindow) {
            // Window input counts only while no script plays.
            int rc = -1;
            ASSERT_TRUE(start({"--headless"}, rc));
            plat::setHaltHook(&throwingHalt);
            plat::setKeyboardHandler(&logKey);
            using plat::detail::EventKind;
            for (plat::detail::InputEvent e :
                 {plat::detail::InputEvent{EventKind::Mouse, 30, 40}, {EventKind::Press, 0, 0},
                  {EventKind::Release, 0, 0}, {EventKind::Mouse, 50, 60}, {EventKind::Byte, 0x1E, 0},
                  {EventKind::Byte, 0x9E, 0}, {EventKind::Byte, 0xE0, 0}, {EventKind::Byte, 0x48, 0},
                  {EventKind::Byte, 0xE0, 0}, {EventKind::Byte, 0xC8, 0}})
                plat::detail::queueUserEvent(e);
        } else {
            play("mouse 30 40\npress left\nrelease left\nmouse 50 60\nkeydown A\nkeyup A\n"
                 "byte E0\nkeydown Up\nbyte E0\nkeyup Up\nwait 20\n");
        }
        uint16_t x, y, b;
        auto bytesAt = [](uint64_t tick) {
            std::vector<int> bytes;
            for (const Seen& s : keyLog)
                if (s.tick == tick) bytes.push_back(s.byte);
            return bytes;
        };
        plat::idle();
        plat::mouseState(x, y, b);
        EXPECT_EQ(b, 1);
        EXPECT_EQ(x, 30);  // what came after the release waits with it, in order
        EXPECT_TRUE(keyLog.empty());
        plat::idle();
        plat::mouseState(x, y, b);
        EXPECT_EQ(b, 0);
        EXPECT_EQ(x, 50);
        EXPECT_EQ(bytesAt(2), (std::vector<int>{0x1E}));
        plat::idle();
        EXPECT_EQ(bytesAt(3), (std::vector<int>{0x9E, 0xE0, 0x48}));
        plat::idle();
        EXPECT_EQ(bytesAt(4), (std::vector<int>{0xE0, 0xC8}));  // the prefix stays with its byte
        plat::idle();
        EXPECT_EQ(keyLog.size(), 6u);
    }
}

TEST_F(Clock, HeldKeysAndPauseAreNotHeldOver) {
    // A key held since an earlier tick is let go at once, its repeats notwithstanding;
    // Pause, made and broken in one go, reaches the program in one tick.
    play("wait 1\nkeydown B\nwait 1\nkeydown B\nkeyup B\nwait 1\nbyte E1\nbyte 1D\nbyte 45\nbyte E1\nbyte 9D\nbyte C5\n"
         "wait 5\n");
    plat::idle();
    plat::idle();
    ASSERT_EQ(keyLog.size(), 3u);
    EXPECT_EQ(keyLog[2].byte, 0xB0);
    EXPECT_EQ(keyLog[2].tick, 2u);
    plat::idle();
    ASSERT_EQ(keyLog.size(), 9u);
    EXPECT_EQ(keyLog[8].byte, 0xC5);
    EXPECT_EQ(keyLog[8].tick, 3u);
}

TEST_F(Clock, CloseGoesToTheCloseHandlerOrHalts) {
    play("wait 2\nclose\nwait 5\nclose\nwait 1\n");
    int asked = 0;
    plat::setCloseHandler([&] {
        ++asked;
        plat::setCloseHandler(nullptr);  // the second request ends the program
    });
    uint64_t at = 0;
    EXPECT_EQ(runToHalt(at), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(at, 7u);
}

TEST_F(Clock, AHeadlessRunWithoutInputStopsWithCodeThree) {
    int rc = -1;
    ASSERT_TRUE(start({"--headless"}, rc));
    plat::setHaltHook(&throwingHalt);
    ::testing::internal::CaptureStderr();
    uint64_t at = 0;
    int code = runToHalt(at, 200000);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 3);
    EXPECT_EQ(at, 100000u);
    EXPECT_NE(err.find("100000 ticks"), std::string::npos) << err;
}

TEST_F(Clock, AScriptWaitingForFramesThatNeverComeStops) {
    play("wait 50\nframes 1\n");
    ::testing::internal::CaptureStderr();
    uint64_t at = 0;
    int code = runToHalt(at, 200000);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 3);
    EXPECT_EQ(at, 100050u);
}

TEST_F(Clock, LongFrameWaitsOfADrawingProgramAreNoStall) {
    // Frames keep coming for 150000 ticks, then stop: the stall is counted from the last.
    play("frames 200000\n");
    ::testing::internal::CaptureStderr();
    int code = -1;
    uint64_t at = 0;
    try {
        for (int i = 0; i < 150000; ++i) {
            plat::idle();
            plat::frameShown();
        }
        code = runToHalt(at, 200000);
    } catch (const Halted&) {
        code = -2;  // stopped while frames still came
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 3);
    EXPECT_EQ(at, 250001u);  // the last frame (tick 150000) is seen at the next tick
}

TEST_F(Clock, LongWaitsAreNoStall) {
    play("wait 150000\nkeydown A\n");
    uint64_t at = 0;
    EXPECT_EQ(runToHalt(at, 200000), 0);
    EXPECT_EQ(at, 150000u);
}

TEST_F(Clock, ScriptErrorsStopBeforeTheProgramRuns) {
    dir.write("bad.txt", "wait 1\nkeydown Nokey\n");
    int rc = -1;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(start({"--headless", "--input", "bad.txt"}, rc));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 2);
    EXPECT_NE(err.find("bad.txt:2: unknown key 'Nokey'"), std::string::npos) << err;

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(start({"--headless", "--input", "none.txt"}, rc));
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 2);
    EXPECT_NE(err.find("none.txt"), std::string::npos) << err;
}

TEST_F(Clock, TheRandomSequenceStartsAlikeEveryRun) {
    std::vector<uint32_t> first;
    for (int i = 0; i < 20; ++i) first.push_back(plat::random(100));
    EXPECT_EQ(first[0], 0u);  // seed 0 gives 1 first, and 1 * 100 / 2^32 is 0
    for (uint32_t v : first) EXPECT_LT(v, 100u);
    plat::reset();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(plat::random(100), first[size_t(i)]) << i;
    EXPECT_EQ(plat::random(0), 0u);
}

TEST_F(Clock, NoJoystickHeadless) {
    uint16_t x = 0, y = 0;
    uint8_t b = 1;
    EXPECT_FALSE(plat::joystickSample(x, y, b));
    EXPECT_EQ(x, 65535);
    EXPECT_EQ(y, 65535);
    EXPECT_EQ(b, 0);
}

}  // namespace
}  // namespace plattest
