/*
 * Keeps the list of commands filled by the registrars, and splits a command's arguments into
 * positional ones and options. Registration happens during static initialisation, and the
 * dispatcher reads the list afterwards. The parser checks options as it walks the arguments but
 * counts the positional ones only at the end, so a bad option is reported before a wrong count.
 */
#include "tools/trvtool/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "formats/bytes.h"

namespace trvtool {

namespace {
// Function-local so that registrars in other files may run first.
std::vector<Command>& Table() {
    static std::vector<Command> table;
    return table;
}
}  // namespace

void Register(const Command& c) { Table().push_back(c); }
const std::vector<Command>& Commands() { return Table(); }

int Fail(const std::string& message) {
    std::fprintf(stderr, "trvtool: %s\n", message.c_str());
    return 1;
}

bool ParseArgs(const Args& args, const std::map<std::string, int>& options, size_t minPos, size_t maxPos,
               Parsed& out, std::string& err) {
    out = Parsed{};
    bool onlyPos = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!onlyPos && a == "--") {
            onlyPos = true;
            continue;
        }
        // "-" is standard output and "-5" a number, not options.
        bool number = a.size() > 1 && a[0] == '-' && a[1] >= '0' && a[1] <= '9';
        if (!onlyPos && a.size() > 1 && a[0] == '-' && !number) {
            auto it = options.find(a);
            if (it == options.end()) {
                err = "unknown option " + a;
                return false;
            }
            // Values occupy i + 1 to i + n, so i + n must be a valid index: a two-value option at
            // index 1 needs at least 4 arguments.
            if (it->second > 0 && i + size_t(it->second) >= args.size()) {
                err = "option " + a + " needs " + std::to_string(it->second) +
                      (it->second == 1 ? " value" : " values");
                return false;
            }
            std::vector<std::string>& vals = out.opt[a];
            // A repeated option replaces its earlier values. Values are taken as they stand, even
            // with a leading dash.
            vals.clear();
            for (int k = 0; k < it->second; ++k) vals.push_back(args[++i]);
            continue;
        }
        out.pos.push_back(a);
    }
    if (out.pos.size() < minPos) {
        err = "missing arguments";
        return false;
    }
    if (out.pos.size() > maxPos) {
        err = "too many arguments";
        return false;
    }
    return true;
}

bool ParseInt(const std::string& text, long long lo, long long hi, long long& value) {
    return fmt::ParseWholeNumber(text, lo, hi, value);
}

}  // namespace trvtool
