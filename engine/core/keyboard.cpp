// Keyboard state and key binding: the engine's own keyboard handler fills key[], and
// DoKeys turns held keys into control flags and bound engine functions once per frame.

#include "core/core_parts.h"
#include "core/core.h"
#include "resources/resources.h"
#include "world/events.h"
#include "platform/platform.h"

// Scan bytes reach NewInt09, which records them as held flags; DoKeys later polls those flags, so
// a key pressed and let go between two of its calls leaves no trace there. _BIND sorts each
// command word into an engine function slot, a control's scan code or the program's own _USERBIND
// hook. DoKeys reads back through the same tables and passes keys without an engine function to
// _USERDOKEYS. KeysWait spaces out these function keys, but not the control flags.
TRV_BEGIN

volatile bool key[128] = {};
volatile bool anypressed = false;
uint8_t Functionkeys[84] = {};
void (*OldInt09)(uint8_t) = nullptr;
uint8_t Up = 72, Down = 80, Left = 75, Right = 77;
// Scan codes 29 and 56 are Ctrl and Alt; 0 means unbound, since KeyHeld never reports it as held.
uint8_t fire1 = 29, fire2 = 56, fire3 = 0, fire4 = 0;
uint8_t CTRL = 29, ALT = 56;
uint8_t ControlType = KeyboardValue;
bool ControlForced = false;
uint8_t KeysWait = 4;
bool JoystickLeft = false, JoystickRight = false, JoystickUp = false, JoystickDown = false;
bool JoystickA = false, JoystickB = false, JoystickC = false, JoystickD = false;
void (*_USERBIND)(uint8_t scancode, const std::string& command) = nullptr;
void (*_USERDOKEYS)(uint8_t scancode) = nullptr;

// The names are stored as the engine always had them ("Right Shif", "AlT", the second
// "5"): scripts address keys by these names.
const char* const KeyName[84] = {
    "",
    "Esc", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "_", "=", "BckSpace", "Tab",
    "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "Return", "Ctrl",
    "A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "\"", "`", "Left Shift", "\\",
    "Z", "X", "C", "V", "B", "N", "M", ",", ".", "/", "Right Shif", "*", "AlT", "Space",
    "Caps Lock", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
    "Num Lock", "Scroll Loc", "Home", "Up", "Pg Up", "-", "Left", "5", "Right", "+",
    "End", "Down", "Pg Down", "Ins", "Del",
};

// Bit 7 marks a release and the low seven bits are the scan code: 1Dh presses key 29, 9Dh releases
// it.
void NewInt09(uint8_t scanByte) {
    uint8_t code = scanByte & 0x7F;
    bool pressed = (scanByte & 0x80) == 0;
    // Bytes 00h and 80h have no key; key[0] stays false so a control bound to 0
    // never reads as held.
    if (code != 0) key[code] = pressed;
    // Follows the last byte alone, so releasing one key clears it even while another is still
    // held.
    anypressed = pressed;
}

void InitInt09() {
    OldInt09 = nullptr;  // the platform had no handler of its own to keep
    plat::setKeyboardHandler(&NewInt09);
    for (int i = 1; i <= 127; ++i) key[i] = false;
}

void RestoreInt09() { plat::setKeyboardHandler(OldInt09); }

// Words match exactly, case included. Several keys may share one engine function, but a control
// keeps only the last key bound to it.
void _BIND(uint8_t num, const std::string& command) {
    bool done = false;
    auto fn = [&](const char* word, uint8_t value) {
        if (command == word) {
            if (num < 84) Functionkeys[num] = value;  // Mend: codes above 83 have no entry
            done = true;
        }
    };
    auto ctl = [&](const char* word, uint8_t& var) {
        if (command == word) {
            var = num;
            done = true;
        }
    };
    fn("HALT", 1);
    fn("SCREENSHOT", 2);
    fn("DETAIL", 3);
    // In other builds this word is not recognised here and goes on to _USERBIND.
    if constexpr (Kado32) fn("REGISTERS", 4);
    ctl("KEY_UP", Up);
    ctl("KEY_DOWN", Down);
    ctl("KEY_LEFT", Left);
    ctl("KEY_RIGHT", Right);
    ctl("KEY_FIRE1", fire1);
    ctl("KEY_FIRE2", fire2);
    ctl("KEY_FIRE3", fire3);
    ctl("KEY_FIRE4", fire4);
    if (!done && _USERBIND != nullptr) _USERBIND(num, command);
}

void DoKeys() {
    // In joystick mode the flags are left as they are, because SAMPLE fills them.
    if (ControlType == KeyboardValue) {
        JoystickLeft = KeyHeld(Left);
        JoystickRight = KeyHeld(Right);
        JoystickUp = KeyHeld(Up);
        JoystickDown = KeyHeld(Down);
        JoystickA = KeyHeld(fire1);
        JoystickB = KeyHeld(fire2);
        JoystickC = KeyHeld(fire3);
        JoystickD = KeyHeld(fire4);
    }
    // After a key acts, ten calls only count down, so a held key acts again on the eleventh.
    if (KeysWait > 0) {
        --KeysWait;
        return;
    }
    uint8_t code = 0;
    // The lowest held code wins, one per pass; the scan ends at 83, the last entry of
    // Functionkeys.
    for (uint8_t c = 1; c <= 83; ++c) {
        if (key[c]) {
            code = c;
            break;
        }
    }
    if (code == 0) return;
    KeysWait = 10;
    uint8_t f = Functionkeys[code];
    switch (f) {
        case 1:
            Halt_Proc = "Halt request";
            Halt_Error = "User pressed HALT key";
            // No break follows: this case relies on Halt not returning.
            Halt(0);
        case 2:
            SCREENSHOT("screen");
            break;
        case 3:
            LowDetail = !LowDetail;
            _AddEvent(LowDetail ? "LOW DETAIL" : "HIGH DETAIL");
            break;
        case 4:
            if constexpr (Kado32) _RUNTIMEShowVars = !_RUNTIMEShowVars;
            break;
        default:
            break;
    }
    bool consumed = f >= 1 && f <= 4;
    if (!consumed && _USERDOKEYS != nullptr) _USERDOKEYS(code);
}

// For "5" this gives 6, never the keypad's 76. An empty name gives 0, as the unused entry 0 is not
// searched.
uint8_t FindKeyName(const std::string& name) {
    std::string n = UpCase(name);
    for (uint8_t code = 1; code <= 83; ++code)
        if (UpCase(KeyName[code]) == n) return code;
    return 0;
}

// Repeats the initial values above, so change both together. The handler registered with the
// platform is not touched.
void ResetKeyboard() {
    for (auto& k : key) k = false;
    anypressed = false;
    for (auto& f : Functionkeys) f = 0;
    OldInt09 = nullptr;
    Up = 72; Down = 80; Left = 75; Right = 77;
    fire1 = 29; fire2 = 56; fire3 = 0; fire4 = 0;
    CTRL = 29; ALT = 56;
    ControlType = KeyboardValue;
    ControlForced = false;
    KeysWait = 4;
    JoystickLeft = JoystickRight = JoystickUp = JoystickDown = false;
    JoystickA = JoystickB = JoystickC = JoystickD = false;
    _USERBIND = nullptr;
    _USERDOKEYS = nullptr;
}

TRV_END
