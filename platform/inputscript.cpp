/*
 * Turns the text of an input script into a flat list of timed input commands, and translates
 * between key names and scan codes. parse takes one line at a time, picks the command by its first
 * word in any case, checks the arguments and appends commands that carry their line number. The
 * words type, key and click are broken down here into press, wait and release, so whoever runs the
 * list sees only simple steps. Key names in scripts, typed characters and keyNameFor all rest on
 * one lookup, keyCode, over a constant table. Parsing stops at the first bad line.
 */
#include "platform/inputscript.h"

#include <cctype>
#include <cstdlib>

namespace plat::script {

// The index is the scan code, so the order must not change. Scripts have to spell the names as
// they stand here, "Right Shif" and "Scroll Loc" included; only case is free. "5" is there twice,
// as 6 and as 76.
const char* const kKeyNames[84] = {
    "",
    "Esc", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "_", "=", "BckSpace",
    "Tab", "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "Return",
    "Ctrl", "A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "\"", "`", "Left Shift",
    "\\", "Z", "X", "C", "V", "B", "N", "M", ",", ".", "/", "Right Shif", "*", "AlT",
    "Space", "Caps Lock", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
    "Num Lock", "Scroll Loc", "Home", "Up", "Pg Up", "-", "Left", "5", "Right", "+",
    "End", "Down", "Pg Down", "Ins", "Del",
};

namespace {

std::string upper(std::string s) {
    // toupper is undefined for a negative char, hence the cast; the isspace and isdigit calls need
    // it too.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// A '#' starts a comment at the start of a line or after a blank, unless a digit follows
// it (then it is a scan code such as #41).
std::string stripComment(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '#') continue;
        bool atWordStart = i == 0 || std::isspace(static_cast<unsigned char>(s[i - 1]));
        bool codeFollows = i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]));
        // "key #41 # tick" keeps "key #41 ": a digit follows the first '#', a blank the second.
        // For the same reason a line such as "#1 note" is no comment and ends as an unknown
        // command.
        if (atWordStart && !codeFollows) return s.substr(0, i);
    }
    return s;
}

bool parseInt(const std::string& s, long lo, long hi, long& v) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    // Ten digits at most, leading zeros included. Where long has 32 bits a larger value is clamped
    // by strtol, which is still above the limits used here, so it fails the range check.
    if (s.size() > 10) return false;
    v = std::strtol(s.c_str(), nullptr, 10);
    return v >= lo && v <= hi;
}

bool parseButton(const std::string& s, int& b) {
    std::string u = upper(s);
    if (u == "LEFT") b = 0;
    else if (u == "RIGHT") b = 1;
    else if (u == "MIDDLE") b = 2;
    else return false;
    return true;
}

}  // namespace

int keyCode(const std::string& name) {
    if (name.size() >= 2 && name[0] == '#') {
        long v;
        // Stops at 127 because bit 7 marks a release. Codes above 83, which have no name, can be
        // given this way.
        if (!parseInt(name.substr(1), 0, 127, v)) return -1;
        return int(v);
    }
    std::string u = upper(name);
    if (u == "SHIFT") return 42;  // the table names it "Left Shift"
    // The lowest code wins, so "5" gives 6 and the second one is reached only as "#76".
    for (int code = 1; code <= 83; ++code)
        if (upper(kKeyNames[code]) == u) return code;
    return -1;
}

std::string keyNameFor(int code) {
    // A name is used only if keyCode leads back to the same code: 76 is named "5", which gives 6,
    // so the answer is "#76".
    if (code >= 1 && code <= 83 && keyCode(kKeyNames[code]) == code) return kKeyNames[code];
    return "#" + std::to_string(code);
}

int keyForChar(char c) {
    if (c == ' ') return 57;
    if (c == '#') return -1;  // a one-character name, but "#" alone is no key
    // No shift is added, so 'a' and 'A' both give 30. '-' gives 74, the only key with that name.
    return keyCode(std::string(1, c));
}

bool parse(const std::string& text, std::vector<Command>& out, std::string& err) {
    out.clear();
    size_t pos = 0;
    int lineNo = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string raw = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        // One past the end finishes the loop after the last line. A text that ends in a newline
        // yields one more, empty line, which adds nothing.
        pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();

        std::string line = trim(raw);
        size_t sp = 0;
        while (sp < line.size() && !std::isspace(static_cast<unsigned char>(line[sp]))) ++sp;
        std::string cmd = upper(line.substr(0, sp));
        // Still holds any comment, because a '#' between the quotes of a type command must not be
        // cut off before the quotes are found.
        std::string rest = line.substr(sp);
        auto fail = [&](const std::string& msg) {
            // Commands of the earlier lines, and those already added for this one, stay in `out`;
            // it is a whole script only when parse returns true.
            err = std::to_string(lineNo) + ": " + msg;
            return false;
        };
        auto add = [&](Op op, int a = 0, int b = 0, std::string file = std::string()) {
            Command c;
            c.op = op;
            c.a = a;
            c.b = b;
            c.file = std::move(file);
            c.line = lineNo;
            out.push_back(std::move(c));
        };

        if (cmd == "TYPE") {
            // The quoted text is taken as it stands; a comment may follow it.
            size_t q1 = rest.find('"');
            // The last quote on the line ends the text, so type "A"B" types A"B. A quote in a
            // comment after it would therefore count as the end of the text.
            size_t q2 = q1 == std::string::npos ? q1 : rest.find_last_of('"');
            if (q1 == std::string::npos || q2 == q1) return fail("type needs a quoted text: type \"TEXT\"");
            if (!trim(stripComment(rest.substr(q2 + 1))).empty())
                return fail("unexpected text after the quoted text");
            if (!trim(rest.substr(0, q1)).empty()) return fail("type needs a quoted text: type \"TEXT\"");
            std::string t = rest.substr(q1 + 1, q2 - q1 - 1);
            for (char ch : t) {
                int code = keyForChar(ch);
                if (code < 0) return fail(std::string("no key types the character '") + ch + "'");
                // 'A' becomes byte 30, wait 1, byte 158 (30 with bit 7 set), wait 1. The second
                // wait keeps the release apart from the next press.
                add(Op::Byte, code);
                add(Op::Wait, 1);
                add(Op::Byte, code | 0x80);
                add(Op::Wait, 1);
            }
            continue;
        }

        // sp stays valid: a comment begins at the start of the line or after a blank, so the first
        // word is kept whole or the line becomes empty.
        line = trim(stripComment(line));
        if (line.empty()) continue;
        rest = trim(stripComment(rest));
        std::string arg1 = rest, arg2;
        size_t sp2 = rest.find_first_of(" \t");
        if (sp2 != std::string::npos) {
            arg1 = rest.substr(0, sp2);
            // All that follows the first word lands here, so commands with one argument refuse a
            // line when this is not empty.
            arg2 = trim(rest.substr(sp2));
        }
        long v, w;
        int button;
        if (cmd == "WAIT" || cmd == "FRAMES") {
            if (!arg2.empty() || !parseInt(arg1, 0, 1000000000, v))
                return fail(cmd == "WAIT" ? "wait needs a number of ticks: wait N"
                                          : "frames needs a number of frames: frames N");
            add(cmd == "WAIT" ? Op::Wait : Op::Frames, int(v));
        } else if (cmd == "MOUSE") {
            std::string ys = arg2;
            // A blank inside the second part means a third word, which is refused.
            if (ys.find_first_of(" \t") != std::string::npos || !parseInt(arg1, 0, 319, v) ||
                !parseInt(ys, 0, 199, w))
                return fail("mouse needs a position in the 320x200 picture: mouse X Y (0..319, 0..199)");
            add(Op::Mouse, int(v), int(w));
        } else if (cmd == "PRESS" || cmd == "RELEASE" || cmd == "CLICK") {
            if (!arg2.empty() || !parseButton(arg1, button))
                return fail(cmd == "PRESS" ? "press needs left, right or middle"
                            : cmd == "RELEASE" ? "release needs left, right or middle"
                                               : "click needs left, right or middle");
            if (cmd == "PRESS") add(Op::Press, button);
            else if (cmd == "RELEASE") add(Op::Release, button);
            else {
                add(Op::Press, button);
                add(Op::Wait, 1);
                add(Op::Release, button);
                add(Op::Wait, 1);
            }
        } else if (cmd == "WHEEL") {
            std::string n = arg1;
            // True for either sign. One sign is cut off, so "+-3" fails in parseInt; the direction
            // is read from arg1 again below.
            bool neg = !n.empty() && (n[0] == '-' || n[0] == '+');
            if (neg) n = n.substr(1);
            if (!arg2.empty() || !parseInt(n, 0, 1000, v) || v == 0)
                return fail("wheel needs a number of notches: wheel N (positive away from the user, 1..1000 or -1..-1000)");
            add(Op::Wheel, arg1[0] == '-' ? -int(v) : int(v));
        } else if (cmd == "KEYDOWN" || cmd == "KEYUP" || cmd == "KEY") {
            if (rest.empty()) return fail("missing key name");
            // The whole rest is the name, since names such as "Left Shift" and "Pg Up" hold a
            // blank.
            int code = keyCode(rest);
            if (code < 0) return fail("unknown key '" + rest + "' (use a key name such as Esc, F1, A, Up, or #N)");
            if (cmd == "KEYDOWN") add(Op::Byte, code);
            else if (cmd == "KEYUP") add(Op::Byte, code | 0x80);
            else {
                add(Op::Byte, code);
                add(Op::Wait, 1);
                add(Op::Byte, code | 0x80);
                add(Op::Wait, 1);
            }
        } else if (cmd == "BYTE") {
            // One or two digits, passed on without the key table: "9E" is 158, the release of A.
            bool ok = !arg1.empty() && arg1.size() <= 2 && arg2.empty();
            for (char c : arg1) ok = ok && std::isxdigit(static_cast<unsigned char>(c));
            if (!ok) return fail("byte needs a hexadecimal value 00..FF: byte HH");
            add(Op::Byte, int(std::strtol(arg1.c_str(), nullptr, 16)));
        } else if (cmd == "SNAP") {
            if (rest.empty()) return fail("snap needs a file name: snap FILE.png");
            // The name may hold blanks, but a '#' after a blank begins a comment unless a digit
            // follows.
            add(Op::Snap, 0, 0, rest);
        } else if (cmd == "CLOSE") {
            if (!rest.empty()) return fail("close takes no argument");
            add(Op::Close);
        } else {
            return fail("unknown command '" + line.substr(0, sp) + "'");
        }
    }
    return true;
}

}  // namespace plat::script
