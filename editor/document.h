// Moved to editor/model/document.h; this path stays for callers outside the editor.
#pragma once
#include "editor/model/document.h"
