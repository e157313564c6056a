// Moved to editor/model/autosave.h; this path stays for callers outside the editor.
#pragma once
#include "editor/model/autosave.h"
