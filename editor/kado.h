// The editor program, one source built as kado16 and kado32.
#pragma once

#include "torvane.h"

TRV_BEGIN
// The main program: runs after StartTorvane and ends through Halt.
void KadoMain();
TRV_END
