// The input-script language: parsing into timed commands, and the key names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::script {

enum class Op { Wait, Frames, Mouse, Press, Release, Byte, Snap, Close, Wheel };

struct Command {
    Op op = Op::Wait;
    int a = 0, b = 0;  // ticks / frames / x, y / button (0 left, 1 right, 2 middle) / byte / notches
    std::string file;  // snap
    int line = 0;      // where it came from, for messages
};

// Parses a whole script; key, click and type are expanded into their steps. On the first
// bad line returns false with err = "LINE: message".
bool parse(const std::string& text, std::vector<Command>& out, std::string& err);

// The engine's key-name table (scan codes 1..83), kept here for parsing since the
// platform cannot see the engine.
extern const char* const kKeyNames[84];
// Scan code for a key name (case-insensitive, first match in code order), "Shift" for
// the left Shift key, or "#N" (N 0..127); -1 when there is none.
int keyCode(const std::string& name);
// The name that finds `code` again (the table's name, or "#N" when that would find another
// code or holds a blank).
std::string keyNameFor(int code);
// The key that types character c in a `type` command, or -1.
int keyForChar(char c);

}  // namespace plat::script
