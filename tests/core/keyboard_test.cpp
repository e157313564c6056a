/*
 * Checks how scan-code bytes become key states, control flags and bound actions. A byte passed to
 * NewInt09 updates key[] and anypressed, and DoKeys then reads that table to set the Joystick
 * flags and carry out at most one key's action per call. _BIND fills the tables DoKeys looks in,
 * and words or keys the engine does not use go on to the _USERBIND and _USERDOKEYS hooks. All of
 * this is shared global state, so tests call InitInt09 before feeding bytes and set KeysWait to 0
 * when the first DoKeys call must act.
 */
#include <vector>

#include "core_fixture.h"

using namespace trv;
using coretest::CoreTest;

namespace {

class Keyboard : public CoreTest {};

TEST_F(Keyboard, NamesAreTheEnginesOwn) {
    struct Case { uint8_t code; const char* name; };
    const Case cases[] = {
        {1, "Esc"}, {12, "_"}, {14, "BckSpace"}, {28, "Return"}, {29, "Ctrl"},
        {40, "\""}, {41, "`"}, {42, "Left Shift"}, {43, "\\"}, {54, "Right Shif"},
        {56, "AlT"}, {57, "Space"}, {68, "F10"}, {70, "Scroll Loc"}, {73, "Pg Up"},
        {76, "5"}, {81, "Pg Down"}, {82, "Ins"}, {83, "Del"},
    };
    for (const auto& c : cases) EXPECT_STREQ(KeyName[c.code], c.name) << int(c.code);
    // Codes 1 to 83 must all have a name of at most ten characters, which is why "Right Shif" and
    // "Scroll Loc" stop where they do. Keypad code 76 is left out of the reverse lookup because
    // "5" is also the name of code 6, and the lower code is found first.
    for (int code = 1; code <= 83; ++code) {
        std::string n = KeyName[code];
        EXPECT_FALSE(n.empty()) << code;
        EXPECT_LE(n.size(), 10u) << code;
        // Every name finds its own key, except the keypad's second "5".
        if (code != 76) { EXPECT_EQ(FindKeyName(n), code) << n; }
    }
}

TEST_F(Keyboard, FindKeyNameIgnoresCaseAndTakesTheFirst) {
    struct Case { const char* name; uint8_t code; };
    // A result of 0 means that no key has the name. "right shift" fails because the whole name
    // must match the stored ten characters, and "Enter" fails because code 28 is called "Return".
    const Case cases[] = {
        {"ctrl", 29}, {"CTRL", 29}, {"alt", 56}, {"ALT", 56}, {"AlT", 56}, {"5", 6},
        {"f1", 59}, {"pg down", 81}, {"right shif", 54}, {"right shift", 0}, {"", 0},
        {"Enter", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(FindKeyName(c.name), c.code) << c.name;
}

TEST_F(Keyboard, MakeAndBreakBytes) {
    InitInt09();
    NewInt09(0x1E);  // A down
    EXPECT_TRUE(key[30]);
    EXPECT_TRUE(anypressed);
    // Bit 7 marks a release and the low seven bits select the entry: 0x9E is 0x80 + 0x1E, so it
    // clears key[30], which 0x1E had set.
    NewInt09(0x9E);
    EXPECT_FALSE(key[30]);
    EXPECT_FALSE(anypressed);

    // Left held, Right pressed and released: Left stays, anypressed follows the last byte.
    NewInt09(0x4B);
    // 0x4D and 0xCD are press and release of code 77. The release sets anypressed to false
    // although key[75] is still true, so anypressed can't be used to tell whether some key is
    // held.
    NewInt09(0x4D);
    NewInt09(0xCD);
    EXPECT_TRUE(key[75]);
    EXPECT_FALSE(key[77]);
    EXPECT_FALSE(anypressed);
}

TEST_F(Keyboard, ExtendedPrefixReadsAsBreakOf96) {
    InitInt09();
    // 0xE0 is 0x80 + 96, so the prefix only clears an entry that is already false. It also drops
    // anypressed for a moment, until 0x4D sets it again, and the extended key shares entry 77 with
    // the plain one.
    for (uint8_t b : {0xE0, 0x4D}) NewInt09(b);
    EXPECT_TRUE(key[77]);
    EXPECT_FALSE(key[96]);
    EXPECT_TRUE(anypressed);
    for (uint8_t b : {0xE0, 0xCD}) NewInt09(b);
    EXPECT_FALSE(key[77]);
    EXPECT_FALSE(key[96]);
    NewInt09(0xE1);
    EXPECT_FALSE(key[97]);
}

TEST_F(Keyboard, BytesWithoutAKeyChangeNoEntry) {
    InitInt09();
    NewInt09(0x00);
    NewInt09(0x80);
    for (int i = 0; i < 128; ++i) EXPECT_FALSE(key[i]) << i;
    // A control bound to 0 never reads as held.
    fire3 = 0;
    // With fire3 at 0, DoKeys looks at key[0]. Were this byte to set that entry, an unbound
    // control would read as held.
    NewInt09(0x00);
    DoKeys();
    EXPECT_FALSE(JoystickC);
}

TEST_F(Keyboard, InitInt09ClearsTheTableButNotAnypressed) {
    key[30] = true;
    key[127] = true;
    anypressed = true;
    InitInt09();
    EXPECT_FALSE(key[30]);
    EXPECT_FALSE(key[127]);
    EXPECT_TRUE(anypressed);
    RestoreInt09();
}

TEST_F(Keyboard, PlatformBytesReachTheTableOnlyWhileInstalled) {
    Write("in.txt", "keydown A\nwait 2\nkeyup A\nwait 2\nkeydown B\nwait 2\n");
    // The closing nullptr follows the convention for argv and is not counted, hence the 4 passed
    // to startup.
    std::vector<char*> argv = {const_cast<char*>("kado16"), const_cast<char*>("--headless"),
                               const_cast<char*>("--input"), const_cast<char*>("in.txt"),
                               nullptr};
    int rc = 0;
    ASSERT_TRUE(plat::startup(4, argv.data(), "kado16", "", rc));
    InitInt09();
    // Each idle call moves the script on by one tick: the first delivers the press of A, and the
    // next two use up "wait 2" and deliver its release.
    plat::idle();
    EXPECT_TRUE(key[30]);
    EXPECT_TRUE(anypressed);
    plat::idle();
    plat::idle();
    EXPECT_FALSE(key[30]);
    RestoreInt09();
    plat::idle();
    // The script has reached "keydown B" by now, so key[48] can stay false only because
    // RestoreInt09 has cut the path from the platform to the table.
    plat::idle();
    EXPECT_FALSE(key[48]);  // B came while the handler was away
}

TEST_F(Keyboard, BindTable) {
    struct Case { const char* word; uint8_t fn; uint8_t* control; };
    const Case cases[] = {
        {"HALT", 1, nullptr}, {"SCREENSHOT", 2, nullptr}, {"DETAIL", 3, nullptr},
        {"KEY_UP", 0, &Up}, {"KEY_DOWN", 0, &Down}, {"KEY_LEFT", 0, &Left},
        {"KEY_RIGHT", 0, &Right}, {"KEY_FIRE1", 0, &fire1}, {"KEY_FIRE2", 0, &fire2},
        {"KEY_FIRE3", 0, &fire3}, {"KEY_FIRE4", 0, &fire4},
    };
    for (const auto& c : cases) {
        // All rows bind code 30, so without a reset a function number left by one row would show
        // up in the check of the next.
        coretest::ResetEngine();
        _BIND(30, c.word);
        EXPECT_EQ(Functionkeys[30], c.fn) << c.word;
        if (c.control != nullptr) { EXPECT_EQ(*c.control, 30) << c.word; }
    }
    coretest::ResetEngine();
    _BIND(30, "REGISTERS");
    // REGISTERS is function 4 in Kado32 alone; otherwise the entry stays 0, as for an unknown
    // word.
    EXPECT_EQ(Functionkeys[30], Kado32 ? 4 : 0);
}

// The hook is a lambda without captures, so the list it fills needs static storage. It outlives a
// test and is therefore cleared before use.
std::vector<std::pair<uint8_t, std::string>> userBinds;

TEST_F(Keyboard, UnknownWordsGoToTheGameHook) {
    userBinds.clear();
    _BIND(20, "jump");  // not upper case: not an engine word
    EXPECT_TRUE(userBinds.empty());  // no hook yet: nothing happens
    _USERBIND = [](uint8_t code, const std::string& cmd) { userBinds.push_back({code, cmd}); };
    _BIND(20, "JUMP");
    _BIND(21, "KEY_UP");  // known words do not reach the hook
    ASSERT_EQ(userBinds.size(), 1u);
    EXPECT_EQ(userBinds[0].first, 20);
    EXPECT_EQ(userBinds[0].second, "JUMP");
    EXPECT_EQ(Up, 21);
    // Binding a control keeps an engine function on the same key.
    _BIND(22, "SCREENSHOT");
    _BIND(22, "KEY_FIRE1");
    EXPECT_EQ(Functionkeys[22], 2);
    EXPECT_EQ(fire1, 22);
}

TEST_F(Keyboard, ControlFlagsFollowTheKeysInKeyboardMode) {
    InitInt09();
    NewInt09(72);  // up
    NewInt09(29);  // ctrl (fire1)
    DoKeys();
    EXPECT_TRUE(JoystickUp);
    EXPECT_TRUE(JoystickA);
    EXPECT_FALSE(JoystickDown);
    EXPECT_FALSE(JoystickC);  // fire3 and fire4 unbound
    EXPECT_FALSE(JoystickD);

    ControlType = JoystickValue;
    // The keys are still down in key[], so clearing the flags by hand shows whether DoKeys writes
    // them: in keyboard mode they would turn true again.
    JoystickUp = false;
    JoystickA = false;
    DoKeys();
    EXPECT_FALSE(JoystickUp);  // joystick mode leaves the flags alone
    EXPECT_FALSE(JoystickA);
}

std::vector<uint8_t> userKeys;

TEST_F(Keyboard, FirstFourCallsSkipThenEveryEleventhFrame) {
    userKeys.clear();
    _USERDOKEYS = [](uint8_t code) { userKeys.push_back(code); };
    InitInt09();
    NewInt09(30);  // A held, unbound
    std::vector<int> frames;
    for (int frame = 1; frame <= 30; ++frame) {
        size_t before = userKeys.size();
        DoKeys();
        if (userKeys.size() != before) frames.push_back(frame);
    }
    // Four calls are skipped at the start, so the held key first acts in call 5. Ten more are
    // skipped after each action, which gives 5 + 11 = 16 and 16 + 11 = 27.
    EXPECT_EQ(frames, (std::vector<int>{5, 16, 27}));
    EXPECT_EQ(userKeys, (std::vector<uint8_t>{30, 30, 30}));
}

TEST_F(Keyboard, NoKeyLeavesTheWaitAtZero) {
    KeysWait = 0;
    DoKeys();
    // The wait must not run below zero or restart while nothing is held, so that the next key
    // pressed acts at once.
    EXPECT_EQ(KeysWait, 0);
}

TEST_F(Keyboard, LowestHeldKeyWins) {
    userKeys.clear();
    _USERDOKEYS = [](uint8_t code) { userKeys.push_back(code); };
    _BIND(30, "DETAIL");
    InitInt09();
    NewInt09(2);
    NewInt09(30);
    KeysWait = 0;
    DoKeys();
    EXPECT_FALSE(LowDetail);  // scan code 30's binding is not carried out
    // Code 2 has no engine function and goes to the hook, which ends the search for this call.
    // Code 30 is not looked at, although it is held and bound.
    EXPECT_EQ(userKeys, (std::vector<uint8_t>{2}));
}

TEST_F(Keyboard, DetailKeyAlternatesTheEventLines) {
    ResetScript();
    _BIND(63, "DETAIL");  // F5
    InitInt09();
    KeysWait = 0;
    NewInt09(63);
    std::vector<int> toggles;
    bool last = LowDetail;
    for (int frame = 1; frame <= 25; ++frame) {
        DoKeys();
        if (LowDetail != last) toggles.push_back(frame);
        last = LowDetail;
    }
    // KeysWait starts at 0 here, so the first toggle comes in call 1 and the repeats follow eleven
    // calls apart.
    EXPECT_EQ(toggles, (std::vector<int>{1, 12, 23}));
    // Event lines count from 1 and eventnext is the index of the last one written, so three
    // toggles leave it at 3.
    ASSERT_EQ(eventnext, 3);
    EXPECT_EQ(eventtext[1], "LOW DETAIL");
    EXPECT_EQ(eventtext[2], "HIGH DETAIL");
    EXPECT_EQ(eventtext[3], "LOW DETAIL");
}

TEST_F(Keyboard, ConsumedFunctionsDoNotReachTheGameHook) {
    userKeys.clear();
    _USERDOKEYS = [](uint8_t code) { userKeys.push_back(code); };
    _BIND(63, "DETAIL");
    InitInt09();
    KeysWait = 0;
    NewInt09(63);
    DoKeys();
    EXPECT_TRUE(userKeys.empty());
}

TEST_F(Keyboard, RegistersKeyTogglesTheDisplayInKado32) {
    if constexpr (!Kado32) GTEST_SKIP() << "kado32 only";
    _BIND(59, "REGISTERS");
    InitInt09();
    KeysWait = 0;
    NewInt09(59);
    bool before = _RUNTIMEShowVars;
    DoKeys();
    EXPECT_NE(_RUNTIMEShowVars, before);
}

TEST_F(Keyboard, HaltKeyEndsTheProgramWithItsTexts) {
    _BIND(1, "HALT");
    InitInt09();
    KeysWait = 0;
    NewInt09(1);
    try {
        // HALT leaves DoKeys by throwing ProgramEnd, so reaching the next line is itself the
        // failure. Both Halt texts must be set before the throw.
        DoKeys();
        FAIL() << "HALT did not end the program";
    } catch (const ProgramEnd& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(Halt_Proc, "Halt request");
    EXPECT_EQ(Halt_Error, "User pressed HALT key");
}

}  // namespace
