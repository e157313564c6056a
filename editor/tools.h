// Moved to editor/ui/tools.h; this path stays for callers outside the editor.
#pragma once
#include "editor/ui/tools.h"
