// SDL scancodes to the bytes a PC keyboard sends (scan code set 1).
#pragma once

#include <cstdint>
#include <vector>

namespace plat::keyboard {

// The bytes for pressing (release false) or releasing a key given by its SDL scancode:
// the make code, or the break code (bit 7 set); keys of the cursor block, right Ctrl and
// Alt, keypad Enter and / and the Windows keys are preceded by E0. Print Screen and Pause
// send their longer sequences (Pause only when pressed). Empty for keys a PC keyboard
// does not have.
std::vector<uint8_t> pcBytes(int sdlScancode, bool release);

}  // namespace plat::keyboard
