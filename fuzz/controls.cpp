// The controls file named by LOAD_CFG: any bytes, any length. The codes it leaves bound
// then drive the engine's controls and the editor's scrolling with every key held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "editor/ui/kado.h"
#include "torvane.h"

using namespace trv;

static int Bound(uint8_t code) { return code >= 1 && code <= 127 ? 1 : 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetCore();
    ResetJoystick();
    ControlForced = size > 0 && (data[0] & 0x80) != 0;
    PFile f;
    f.ResetMemory(std::vector<uint8_t>(data, data + size));
    try {
        ReadCFG(f);
    } catch (const ProgramEnd&) {
    }

    for (int c = 1; c < 128; ++c) key[c] = true;
    DoKeys();
    if (ControlType == KeyboardValue &&
        (JoystickLeft != bool(Bound(Left)) || JoystickRight != bool(Bound(Right)) ||
         JoystickUp != bool(Bound(Up)) || JoystickDown != bool(Bound(Down)) || JoystickA != bool(Bound(fire1))))
        std::abort();

    MapX = 1000;
    MapY = 1000;
    ScrollKeys();
    if (MapX != 1000 + 4 * (Bound(Right) - Bound(Left)) || MapY != 1000 + 4 * (Bound(Down) - Bound(Up)))
        std::abort();
    return 0;
}
