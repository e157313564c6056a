// Moved to editor/model/history.h; this path stays for callers outside the editor.
#pragma once
#include "editor/model/history.h"
