// The event lines (short messages over the top of the frame, aged once a frame) and
// kado32's registers display. The renderer draws both; scripts, bound keys and the
// screenshot post event lines.
#pragma once

#include <cstdint>
#include <string>

#include "core/shortstring.h"
#include "trv_vars.h"

TRV_BEGIN

constexpr int MaxEvent = 4;
extern ShortString<80> eventtext[MaxEvent + 1];  // 1..4, 1 = oldest
extern uint8_t eventtime[MaxEvent + 1];          // frames each line is still shown
extern uint8_t eventnext;                        // lines in use

extern bool _RUNTIMEShowVars;  // kado32: the registers display is on

void _AddEvent(const std::string& text);
void _ShowEvents();     // once per frame: draws and ages the event lines
void _TRV_REGISTERS();  // kado32: the registers display

// Clears the event lines and turns the registers display off (for tests).
void ResetEvents();

TRV_END
