// The analogue joystick: one sample at a time, and the two calibrations.
#include "core/joystick.h"

#include "core/core.h"
#include "platform/platform.h"
#include "resources/resources.h"
#include "world/world.h"

TRV_BEGIN

uint16_t X = 0, Y = 0;
uint16_t Cal_L = 65535, Cal_T = 65535, Cal_R = 0, Cal_B = 0;
uint8_t JoyLeft = 1, JoyRight = 2, JoyDown = 3, JoyUp = 4, JoyFire = 5, JoyFire2 = 6,
        JoyFire3 = 7, JoyFire4 = 8;
JoySampleFn JoySampleSource = &plat::joystickSample;

namespace {
bool timedOut = false;

bool AnyButton() { return JoystickA || JoystickB || JoystickC || JoystickD; }

// The pull-in of a bound towards the other one, in 16-bit arithmetic as on DOS.
uint16_t Pull(uint16_t a, uint16_t b) {
    return uint16_t(uint16_t(uint16_t(3 * a) + b) / 4);
}
}  // namespace

void SAMPLE() {
    uint16_t x = 0, y = 0;
    uint8_t buttons = 0;
    bool ok = JoySampleSource != nullptr && JoySampleSource(x, y, buttons);
    timedOut = !ok;
    if (ok) {
        JoystickA = (buttons & 1) != 0;
        JoystickB = (buttons & 2) != 0;
        JoystickC = (buttons & 4) != 0;
        JoystickD = (buttons & 8) != 0;
        X = x;
        Y = y;
    } else {
        X = Y = 65535;
        JoystickA = JoystickB = JoystickC = JoystickD = false;
    }
}

bool JoyTimedOut() { return timedOut; }

void CenterCalibrate() {
    SAMPLE();
    uint16_t x2 = X / 2, y2 = Y / 2;
    Cal_L = uint16_t(X - x2);
    Cal_R = uint16_t(X + x2);
    Cal_T = uint16_t(Y - y2);
    Cal_B = uint16_t(Y + y2);
}

void SwirlCalibrate() {
    // Mend: both waits end when the joystick stops answering; on DOS they waited forever.
    for (;;) {
        SAMPLE();
        if (timedOut || !AnyButton()) break;
        plat::idle();
    }
    if (!timedOut) {
        for (;;) {
            SAMPLE();
            if (timedOut) break;
            if (X < Cal_L) Cal_L = X;
            if (X > Cal_R) Cal_R = X;
            if (Y < Cal_T) Cal_T = Y;
            if (Y > Cal_B) Cal_B = Y;
            if (AnyButton()) break;
            plat::idle();
        }
    }
    Cal_L = Pull(Cal_L, Cal_R);
    Cal_R = Pull(Cal_R, Cal_L);
    Cal_T = Pull(Cal_T, Cal_B);
    Cal_B = Pull(Cal_B, Cal_T);
}

void InitJoy() {
    if (ControlType != JoystickValue) return;
    GetXAS(true, "joystick.xas", JoyPic);
    SetPal();
    // A library without the pictures still calibrates, just without them.
    auto show = [](const SpriteTyp& pic) {
        if (pic.data != nullptr) SpriteNoMask(127, 67, pic.data);
        ShowBitmap();
    };
    show(JoyPic[0]);
    for (;;) {
        SAMPLE();
        if (timedOut || AnyButton()) break;  // Mend: no endless wait without a joystick
        plat::idle();
    }
    show(JoyPic[1]);
    SwirlCalibrate();
    DeAllocXAS(JoyPic);
}

void ResetJoystick() {
    X = Y = 0;
    Cal_L = Cal_T = 65535;
    Cal_R = Cal_B = 0;
    JoyLeft = 1, JoyRight = 2, JoyDown = 3, JoyUp = 4, JoyFire = 5, JoyFire2 = 6,
    JoyFire3 = 7, JoyFire4 = 8;
    JoySampleSource = &plat::joystickSample;
    timedOut = false;
}

TRV_END
