// Script text of any kind: cleaning, splitting, parameters and every command, in both
// reporting forms. The first byte picks the form; the program's end is an outcome.
#include <cstddef>
#include <cstdint>
#include <string>

#include "torvane.h"

namespace {
int NoFile(trv::PFile&, const std::string&) { return 2; }
bool NoJoystick(uint16_t&, uint16_t&, uint8_t&) { return false; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    trv::ResetSystem();
    trv::ResetCore();
    trv::ResetScript();
    trv::ResetJoystick();
    trv::ResetResources();
    trv::ResetWorld();
    // Resources stay out of reach, so a run reads nothing but the text itself.
    trv::ResourceOpen = &NoFile;
    trv::JoySampleSource = &NoJoystick;
    trv::vga_echo = (data[0] & 1) != 0;
    trv::screen_echo = (data[0] & 2) != 0;
    trv::InComment = (data[0] & 4) != 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        trv::RunScriptText(text);
    } catch (const trv::ProgramEnd&) {
    }
    for (int i = 1; i <= 4; ++i) (void)trv::GetPARAMvalue(text, uint8_t(i));
    trv::_ShowEvents();
    trv::ResetResources();
    trv::ResetWorld();
    return 0;
}
