// The input-script parser over arbitrary text: it ends, refuses with "LINE: message",
// and every command it gives is one the player can carry out.
#include <cstddef>
#include <cstdint>

#include "platform/inputscript.h"

using plat::script::Op;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<plat::script::Command> cmds;
    std::string err;
    if (!plat::script::parse(text, cmds, err)) {
        if (err.empty() || err[0] < '0' || err[0] > '9') __builtin_trap();
        return 0;
    }
    for (const auto& c : cmds) {
        if (c.line < 1) __builtin_trap();
        switch (c.op) {
        case Op::Press:
        case Op::Release:
            if (c.a < 0 || c.a > 2) __builtin_trap();
            break;
        case Op::Byte:
            if (c.a < 0 || c.a > 255) __builtin_trap();
            break;
        case Op::Snap:
            if (c.file.empty()) __builtin_trap();
            break;
        case Op::Wait:
        case Op::Frames:
            if (c.a < 0) __builtin_trap();
            break;
        default:
            break;
        }
    }
    for (int code = 1; code < 84; ++code)
        if (plat::script::keyCode(plat::script::keyNameFor(code)) != code) __builtin_trap();
    return 0;
}
