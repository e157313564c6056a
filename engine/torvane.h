// The Torvane engine: all shared engine types, globals and operations.
#pragma once

#include "trv_vars.h"
#include "core/system.h"
#include "core/shortstring.h"
#include "core/pfile.h"
#include "core/core.h"
#include "core/joystick.h"
#include "resources/resources.h"
#include "world/world.h"
#include "world/events.h"
#include "script/script.h"
