// The input-script language: what each command turns into, and the errors.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/inputscript.h"

namespace {

using plat::script::Command;
using plat::script::Op;

// A compact form of parsed commands for comparing: "W5 B1E M10,20 P0 R1 S:a.png C F3 H-2".
std::string brief(const std::vector<Command>& cmds) {
    std::ostringstream o;
    for (const Command& c : cmds) {
        // Nothing has been written before the first command, so the separator goes only between
        // commands.
        if (o.tellp() > 0) o << ' ';
        switch (c.op) {
            case Op::Wait: o << 'W' << c.a; break;
            case Op::Frames: o << 'F' << c.a; break;
            case Op::Mouse: o << 'M' << c.a << ',' << c.b; break;
            case Op::Press: o << 'P' << c.a; break;
            case Op::Release: o << 'R' << c.a; break;
            // The stream stays in hex until told otherwise; without std::dec a later wait of 10
            // would print as WA.
            case Op::Byte: o << 'B' << std::hex << std::uppercase << c.a << std::dec; break;
            case Op::Snap: o << "S:" << c.file; break;
            case Op::Close: o << 'C'; break;
            case Op::Wheel: o << 'H' << c.a; break;
        }
    }
    return o.str();
}

struct Good {
    const char* text;
    const char* expected;
};

// Each text is parsed on its own and compared in the short form of brief(). A click or key becomes
// down, wait 1, up, wait 1, so the press lasts before the release follows. A release is the key's
// code plus 0x80: esc is 1 and then 81, and "#41" is 0x29, released as A9. A "#" directly before a
// number names a key by its decimal code, while a later one starts a comment, as "key #76 # keypad
// 5" shows. A bare digit names the key with that digit, so "keydown 7" gives code 8.
TEST(InputScript, CommandsParse) {
    const Good cases[] = {
        {"wait 5", "W5"},
        {"  WAIT   0  ", "W0"},
        {"frames 3", "F3"},
        {"mouse 319 199", "M319,199"},
        {"mouse 0 0", "M0,0"},
        {"press left\nrelease right", "P0 R1"},
        {"click Right", "P1 W1 R1 W1"},
        {"keydown F1\nkeyup f1", "B3B BBB"},
        {"key esc", "B1 W1 B81 W1"},
        {"keydown Return", "B1C"},
        {"keydown BCKSPACE", "BE"},
        {"keydown Del", "B53"},
        {"keydown Up", "B48"},
        {"keydown 7", "B8"},
        {"keydown 5", "B6"},  // the main 5, never the keypad's
        {"keydown alt", "B38"},
        {"keydown Left Shift", "B2A"},
        {"keyup #41", "BA9"},
        {"key #76 # keypad 5", "B4C W1 BCC W1"},
        {"byte E0\nbyte c8\nbyte 0", "BE0 BC8 B0"},
        {"type \"a1 \"", "B1E W1 B9E W1 B2 W1 B82 W1 B39 W1 BB9 W1"},
        {"type \"`;\" # a comment after the text", "B29 W1 BA9 W1 B27 W1 BA7 W1"},
        {"snap out/frame 1.png", "S:out/frame 1.png"},
        {"close", "C"},
        {"wheel 3", "H3"},
        {"WHEEL -2 # towards the user", "H-2"},
        {"wheel +1", "H1"},
        {"press middle\nrelease Middle", "P2 R2"},
        {"click middle", "P2 W1 R2 W1"},
        {"keydown Shift\nkeyup shift", "B2A BAA"},
        {"keydown Ctrl", "B1D"},
        {"# only a comment\n\n   \nwait 1 # and one after\r\nclose\r\n", "W1 C"},
    };
    for (const Good& c : cases) {
        std::vector<Command> cmds;
        std::string err;
        ASSERT_TRUE(plat::script::parse(c.text, cmds, err)) << c.text << ": " << err;
        EXPECT_EQ(brief(cmds), c.expected) << c.text;
    }
}

TEST(InputScript, TypeUsesTheTextAsWritten) {
    // '#' is a one-character name but no key; a type of it is refused below.
    std::vector<Command> cmds;
    std::string err;
    // An empty quoted text is valid and yields no commands, unlike a missing text, which is an
    // error.
    ASSERT_TRUE(plat::script::parse("type \"\"", cmds, err)) << err;
    EXPECT_TRUE(cmds.empty());
}

struct Bad {
    const char* text;
    const char* error;  // the start of the message, line number first
};

TEST(InputScript, BadLinesNameTheLine) {
    const Bad cases[] = {
        {"jump 3", "1: unknown command 'jump'"},
        {"wait 1\n\nwait", "3: wait needs"},
        {"wait -1", "1: wait needs"},
        {"wait 1x", "1: wait needs"},
        {"frames", "1: frames needs"},
        {"mouse 320 0", "1: mouse needs"},
        {"mouse 1", "1: mouse needs"},
        {"mouse 1 2 3", "1: mouse needs"},
        {"press up", "1: press needs left, right or middle"},
        {"release", "1: release needs"},
        {"wheel", "1: wheel needs"},
        {"wheel 0", "1: wheel needs"},
        {"wheel 1 2", "1: wheel needs"},
        {"wheel -", "1: wheel needs"},
        {"wheel 1001", "1: wheel needs"},
        {"wheel down", "1: wheel needs"},
        {"click", "1: click needs"},
        {"keydown Escape", "1: unknown key 'Escape'"},
        {"key #128", "1: unknown key '#128'"},
        {"keyup", "1: missing key name"},
        {"byte 100", "1: byte needs"},
        {"byte G1", "1: byte needs"},
        {"type abc", "1: type needs a quoted text"},
        {"type \"a:b\"", "1: no key types the character ':'"},
        {"type \"#\"", "1: no key types the character '#'"},
        {"snap", "1: snap needs"},
        {"close now", "1: close takes no argument"},
    };
    for (const Bad& c : cases) {
        std::vector<Command> cmds;
        std::string err;
        EXPECT_FALSE(plat::script::parse(c.text, cmds, err)) << c.text;
        // Searching backwards from position 0 can match only at the start, so this checks a prefix
        // and leaves the rest of the message free to change.
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << c.text << " gave: " << err;
    }
}

TEST(InputScript, KeyNamesFindTheirCodesAgain) {
    // A name shared by two codes would fail for one of them, so codes without a name of their own
    // need the "#" form.
    for (int code = 1; code <= 127; ++code)
        EXPECT_EQ(plat::script::keyCode(plat::script::keyNameFor(code)), code) << code;
    // Code 76 is the keypad's 5; the plain name "5" already means code 6 of the main row.
    EXPECT_EQ(plat::script::keyNameFor(76), "#76");
    EXPECT_EQ(plat::script::keyNameFor(30), "A");
}

}  // namespace
