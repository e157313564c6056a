// Resets of the core's source files, called together by ResetCore.
#pragma once

#include "trv_vars.h"

TRV_BEGIN
void ResetStartup();
void ResetVideo();
void ResetPalette();
void ResetTimer();
void ResetKeyboard();
void ResetMapStore();
TRV_END
