// Script lines, parameters, interpreter and configuration.
#pragma once
#include "core/core.h"
