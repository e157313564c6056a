// Joystick on the game port (owned by the script/joystick work).
#pragma once
#include "trv_vars.h"
