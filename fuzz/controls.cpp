// The controls file named by LOAD_CFG: any bytes, any length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "torvane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    trv::ResetCore();
    trv::ResetJoystick();
    trv::ControlForced = size > 0 && (data[0] & 0x80) != 0;
    trv::PFile f;
    f.ResetMemory(std::vector<uint8_t>(data, data + size));
    try {
        trv::ReadCFG(f);
    } catch (const trv::ProgramEnd&) {
    }
    return 0;
}
