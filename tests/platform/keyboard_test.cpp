// SDL scancodes to PC scan code set 1 bytes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/inputscript.h"
#include "platform/keyboard.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One key going down or up, with the full byte sequence expected for it. An empty sequence means
// that the event sends nothing.
struct KeyCase {
    SDL_Scancode sdl;
    bool release;
    Bytes expected;
};

// A release sets bit 7 of the key's code and leaves the E0 prefix as it is: Up goes from E0 48 to
// E0 C8. Pause sends its press and release bytes together when it goes down, so letting it go adds
// nothing.
TEST(Keyboard, ScancodesBecomeSetOneBytes) {
    const KeyCase cases[] = {
        {SDL_SCANCODE_A, false, {0x1E}},
        {SDL_SCANCODE_A, true, {0x9E}},
        {SDL_SCANCODE_ESCAPE, false, {0x01}},
        {SDL_SCANCODE_GRAVE, false, {0x29}},
        {SDL_SCANCODE_MINUS, false, {0x0C}},
        {SDL_SCANCODE_RETURN, true, {0x9C}},
        {SDL_SCANCODE_LCTRL, false, {0x1D}},
        {SDL_SCANCODE_LALT, true, {0xB8}},
        {SDL_SCANCODE_F10, false, {0x44}},
        {SDL_SCANCODE_F12, false, {0x58}},
        {SDL_SCANCODE_KP_8, false, {0x48}},
        {SDL_SCANCODE_KP_PERIOD, true, {0xD3}},
        // The cursor block and the other extended keys: E0, then the key they duplicate.
        {SDL_SCANCODE_UP, false, {0xE0, 0x48}},
        {SDL_SCANCODE_UP, true, {0xE0, 0xC8}},
        {SDL_SCANCODE_RIGHT, false, {0xE0, 0x4D}},
        {SDL_SCANCODE_RIGHT, true, {0xE0, 0xCD}},
        {SDL_SCANCODE_INSERT, false, {0xE0, 0x52}},
        {SDL_SCANCODE_DELETE, true, {0xE0, 0xD3}},
        {SDL_SCANCODE_HOME, false, {0xE0, 0x47}},
        {SDL_SCANCODE_END, false, {0xE0, 0x4F}},
        {SDL_SCANCODE_PAGEUP, false, {0xE0, 0x49}},
        {SDL_SCANCODE_PAGEDOWN, true, {0xE0, 0xD1}},
        {SDL_SCANCODE_RCTRL, false, {0xE0, 0x1D}},
        {SDL_SCANCODE_RALT, true, {0xE0, 0xB8}},
        {SDL_SCANCODE_KP_ENTER, false, {0xE0, 0x1C}},
        {SDL_SCANCODE_KP_DIVIDE, false, {0xE0, 0x35}},
        {SDL_SCANCODE_PRINTSCREEN, false, {0xE0, 0x2A, 0xE0, 0x37}},
        {SDL_SCANCODE_PAUSE, false, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
        {SDL_SCANCODE_PAUSE, true, {}},
        {SDL_SCANCODE_AUDIONEXT, false, {}},  // no such key on a PC keyboard
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(plat::keyboard::pcBytes(c.sdl, c.release), c.expected)
            << SDL_GetScancodeName(c.sdl) << (c.release ? " up" : " down");
}

// Every key of the engine's key-name table can be pressed on its own (without E0).
TEST(Keyboard, EveryNamedKeyHasAPlainScancode) {
    std::set<int> reached;
    // The loop runs over the whole range of SDL numbers, so pcBytes() must also accept those that
    // no key uses.
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        Bytes b = plat::keyboard::pcBytes(sc, false);
        // Only single-byte results count. Keypad 8 sends 48 alone and reaches code 0x48, whereas
        // Up sends E0 48 and is passed over.
        if (b.size() == 1) reached.insert(b[0]);
    }
    // Code 83 is 0x53, the keypad's period; the name table is indexed by the same codes.
    for (int code = 1; code <= 83; ++code)
        EXPECT_TRUE(reached.count(code)) << "no key sends " << code << " ("
                                         << plat::script::kKeyNames[code] << ")";
}

}  // namespace
