// Moved to editor/ui/kado.h; this path stays for callers outside the editor.
#pragma once
#include "editor/ui/kado.h"
