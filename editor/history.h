// Moved to editor/model/history.h; this path stays for callers outside the editor
// (with the interface's undo and redo).
#pragma once
#include "editor/model/history.h"
#include "editor/ui/kado.h"
