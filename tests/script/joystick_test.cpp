// Joystick sampling and calibration arithmetic, with a stub game port.
#include <gtest/gtest.h>

#include <vector>

#include "torvane.h"

using namespace trv;

namespace {

struct Sample {
    bool answers;
    uint16_t x, y;
    uint8_t buttons;
};

// The stub port plays its samples in order and then keeps repeating the last one.
std::vector<Sample> port;
size_t portNext = 0;
// Counts the repeated reads too, which portNext does not, as it stops at port.size().
size_t portReads = 0;

// With two samples the reads use index 0, 1, 1 and so on. The port must not be empty, or
// port.size() - 1 wraps. The values are handed out even when answers is false.
bool StubPort(uint16_t& x, uint16_t& y, uint8_t& buttons) {
    ++portReads;
    const Sample& s = port[portNext < port.size() ? portNext++ : port.size() - 1];
    x = s.x;
    y = s.y;
    buttons = s.buttons;
    return s.answers;
}

// Starts a test with reset bounds, no samples and both counters at zero, so a test has to fill
// port before anything samples it.
class Joystick : public ::testing::Test {
protected:
    void SetUp() override {
        ResetCore();
        ResetJoystick();
        port.clear();
        portNext = portReads = 0;
        JoySampleSource = &StubPort;
    }
    void TearDown() override { ResetJoystick(); }
};

TEST_F(Joystick, InitialBounds) {
    ResetJoystick();
    EXPECT_EQ(Cal_L, 65535);
    EXPECT_EQ(Cal_T, 65535);
    EXPECT_EQ(Cal_R, 0);
    EXPECT_EQ(Cal_B, 0);
    EXPECT_EQ(JoyLeft, 1);
    EXPECT_EQ(JoyFire4, 8);
}

TEST_F(Joystick, SampleTakesAxesAndButtons) {
    const struct {
        uint8_t buttons;
        bool a, b, c, d;
    } cases[] = {{0, false, false, false, false}, {1, true, false, false, false},
                 {0b1010, false, true, false, true}, {0b1111, true, true, true, true}};
    for (const auto& c : cases) {
        port = {{true, 512, 480, c.buttons}};
        portNext = 0;
        SAMPLE();
        EXPECT_EQ(X, 512);
        EXPECT_EQ(Y, 480);
        EXPECT_EQ(JoystickA, c.a);
        EXPECT_EQ(JoystickB, c.b);
        EXPECT_EQ(JoystickC, c.c);
        EXPECT_EQ(JoystickD, c.d);
        EXPECT_FALSE(JoyTimedOut());
    }
}

// The stub still delivers 7, 7 and four pressed buttons; none of that may get through, and the
// buttons set beforehand must be cleared.
TEST_F(Joystick, NoAnswerReadsAsTimeOut) {
    JoystickA = JoystickC = true;
    port = {{false, 7, 7, 0b1111}};
    SAMPLE();
    EXPECT_EQ(X, 65535);
    EXPECT_EQ(Y, 65535);
    EXPECT_FALSE(JoystickA || JoystickB || JoystickC || JoystickD);
    EXPECT_TRUE(JoyTimedOut());
}

// The bounds are the centre minus and plus half of it, rounded down: 201 gives 201 - 100 = 101 and
// 201 + 100 = 301. Without an answer 65535 + 32767 wraps to 32766.
TEST_F(Joystick, CenterCalibrate) {
    const struct {
        Sample s;
        uint16_t l, r, t, b;
    } cases[] = {
        {{true, 200, 180, 0}, 100, 300, 90, 270},
        {{true, 201, 1, 0}, 101, 301, 1, 1},
        {{false, 0, 0, 0}, 32768, 32766, 32768, 32766},  // no joystick: the 16-bit wrap
    };
    for (const auto& c : cases) {
        port = {c.s};
        portNext = 0;
        CenterCalibrate();
        EXPECT_EQ(Cal_L, c.l);
        EXPECT_EQ(Cal_R, c.r);
        EXPECT_EQ(Cal_T, c.t);
        EXPECT_EQ(Cal_B, c.b);
    }
}

// The extremes are 40 to 400 and 30 to 330. The left bound becomes (3 * 40 + 400) / 4 = 130, and
// the right one already uses that result: (3 * 400 + 130) / 4 = 332.
TEST_F(Joystick, SwirlPullsTheBoundsIn) {
    port = {{true, 200, 180, 0}, {true, 40, 180, 0},  {true, 400, 200, 0},
            {true, 220, 30, 0},  {true, 210, 330, 0}, {true, 200, 180, 1}};
    SwirlCalibrate();
    EXPECT_EQ(Cal_L, 130);
    EXPECT_EQ(Cal_R, 332);
    EXPECT_EQ(Cal_T, 105);
    EXPECT_EQ(Cal_B, 273);
    EXPECT_EQ(portNext, port.size());
}

TEST_F(Joystick, SwirlStartsOnlyAfterTheButtonIsReleased) {
    // Samples with the button still held do not count; the press that ends it does.
    port = {{true, 5, 5, 1},   {true, 1000, 900, 2}, {true, 200, 200, 0},
            {true, 40, 30, 0}, {true, 400, 330, 0},  {true, 200, 200, 4}};
    SwirlCalibrate();
    EXPECT_EQ(Cal_L, 130);
    EXPECT_EQ(Cal_R, 332);
    EXPECT_EQ(Cal_T, 105);
    EXPECT_EQ(Cal_B, 273);
}

// Only the sample with the button press reaches 500; without it the right extreme would be 300.
TEST_F(Joystick, SwirlEndingSampleCounts) {
    port = {{true, 300, 300, 0}, {true, 100, 100, 0}, {true, 500, 500, 8}};
    SwirlCalibrate();
    EXPECT_EQ(Cal_L, 200);  // (300 + 500) / 4
    EXPECT_EQ(Cal_R, 425);  // (1500 + 200) / 4
}

// The stick stays within the earlier bounds, so these serve as the extremes: 1030 / 4 = 257 on the
// left, then 3257 / 4 = 814 on the right.
TEST_F(Joystick, SwirlStartsFromEarlierBounds) {
    Cal_L = 10, Cal_R = 1000, Cal_T = 20, Cal_B = 900;
    port = {{true, 500, 500, 1 << 2}};
    // A released sample has to come first: the stub would repeat a lone pressed one forever, and
    // the wait for the release would not end.
    port.insert(port.begin(), Sample{true, 500, 500, 0});
    SwirlCalibrate();
    EXPECT_EQ(Cal_L, (3 * 10 + 1000) / 4);
    EXPECT_EQ(Cal_R, (3 * 1000 + (3 * 10 + 1000) / 4) / 4);
}

TEST_F(Joystick, SwirlArithmeticIs16Bit) {
    port = {{true, 30000, 60000, 0}, {true, 30000, 60000, 1}};
    SwirlCalibrate();
    // 3 * 30000 wraps: (90000 - 65536 + 30000) / 4 = 13616.
    EXPECT_EQ(Cal_L, 13616);
    EXPECT_EQ(Cal_T, uint16_t(uint16_t(3 * 60000 + 60000) / 4));
}

// No button press can ever arrive here, so the time-out itself must end the loops, within two
// reads.
TEST_F(Joystick, SwirlWithoutAJoystickReturns) {
    port = {{false, 0, 0, 0}};
    SwirlCalibrate();
    EXPECT_LE(portReads, 2u);
    EXPECT_EQ(X, 65535);
}

TEST_F(Joystick, InitJoyOnlyInJoystickMode) {
    port = {{true, 1, 1, 1}};
    ControlType = KeyboardValue;
    InitJoy();
    EXPECT_EQ(portReads, 0u);
    EXPECT_EQ(Cal_L, 65535);
}

}  // namespace
