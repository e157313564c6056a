// Map and world: map files, renderer, copper sky, lights, sprites, image queue, effects.
#pragma once
#include "core/core.h"
#include "resources/resources.h"
