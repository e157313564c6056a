// Resources: library, XAS sprite files, PCX pictures and screenshots, charset and text.
#pragma once
#include "core/core.h"
