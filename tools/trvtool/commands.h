// trvtool's command table. Each command file registers its commands with a static
// Registrar, so a new file adds commands without touching main.cpp:
//
//   static trvtool::Registrar reg({"map", "info", "MAP", "show a map's settings",
//                                  "Long help text...\n", &MapInfo});
//
// A command gets the arguments after its words ("trvtool map info x.map" -> {"x.map"});
// `--help` is handled before it runs. It returns the exit status: 0, or 1 after
// printing a message with Fail().
#pragma once

#include <map>
#include <string>
#include <vector>

namespace trvtool {

using Args = std::vector<std::string>;

struct Command {
    std::string group;    // first word: "dfp", "xas", "pal", "map", ...
    std::string name;     // second word ("list"), or empty for one-word commands ("pal")
    std::string usage;    // arguments, e.g. "LIB NAME [OUT]"
    std::string summary;  // one line for the command list
    std::string help;     // full help: what it does, options, an example
    int (*run)(const Args& args) = nullptr;
};

void Register(const Command& c);
const std::vector<Command>& Commands();

struct Registrar {
    explicit Registrar(const Command& c) { Register(c); }
};

// Prints "trvtool: MESSAGE" on standard error and returns 1.
int Fail(const std::string& message);

// Splits arguments into positional ones and options. `options` names each accepted option
// with the number of values it takes ("--palette" 1, "--view" 2, "--force" 0). An unknown
// option, a missing value or a positional count outside [minPos, maxPos] is an error.
struct Parsed {
    std::vector<std::string> pos;
    std::map<std::string, std::vector<std::string>> opt;
    bool Has(const std::string& o) const { return opt.count(o) != 0; }
    std::string Get(const std::string& o, const std::string& def = "") const {
        auto it = opt.find(o);
        return it == opt.end() || it->second.empty() ? def : it->second[0];
    }
};
bool ParseArgs(const Args& args, const std::map<std::string, int>& options, size_t minPos, size_t maxPos,
               Parsed& out, std::string& err);

// Whole numbers from the command line: false unless the text is a whole number in range.
bool ParseInt(const std::string& text, long long lo, long long hi, long long& value);

}  // namespace trvtool
