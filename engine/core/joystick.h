// Joystick on the game port (owned by the script/joystick work).
//
// The axis values are counts that grow with the stick position; calibration relates
// them to positions. A sample that gets no answer reads 65535 on both axes.
#pragma once

#include <cstdint>

#include "trv_vars.h"

TRV_BEGIN

extern uint16_t X, Y;  // axis counts of the last sample; 65535 when it timed out
extern uint16_t Cal_L, Cal_T, Cal_R, Cal_B;  // calibrated bounds
// Mapping bytes for games; the first five come from the controls file.
extern uint8_t JoyLeft, JoyRight, JoyDown, JoyUp, JoyFire, JoyFire2, JoyFire3, JoyFire4;
// JOYinstalled and the button flags JoystickA..D are the core's (core.h).

// Where SAMPLE gets its measurement: the platform's game port, or a test's stub.
// Same contract as plat::joystickSample: false on time-out.
using JoySampleFn = bool (*)(uint16_t& x, uint16_t& y, uint8_t& buttons);
extern JoySampleFn JoySampleSource;

void SAMPLE();           // one measurement into X, Y and JoystickA..D
bool JoyTimedOut();      // the last sample got no answer
void CenterCalibrate();  // bounds from the resting position (script INITJOY)
void SwirlCalibrate();   // bounds from a full circle of the stick (kado16)
void InitJoy();          // kado16: the calibration screen, in joystick mode only

// Puts the joystick globals back to their initial values (for tests).
void ResetJoystick();

TRV_END
