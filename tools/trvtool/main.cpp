// trvtool: builds and inspects everything around the maps. The commands live in their
// own files and register themselves (commands.h); this file only dispatches.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "platform/host.h"
#include "tools/trvtool/commands.h"

#ifndef KADO_VERSION
// Used only when the build does not define the version itself.
#define KADO_VERSION "2.0"
#endif

namespace {

std::string Words(const trvtool::Command& c) { return c.name.empty() ? c.group : c.group + " " + c.name; }

// Registration order across source files is not fixed by the language, so listings are sorted by
// the command's words. The pointers refer to elements of the command table and stay valid only
// while nothing more is registered.
std::vector<const trvtool::Command*> Sorted() {
    std::vector<const trvtool::Command*> v;
    for (const auto& c : trvtool::Commands()) v.push_back(&c);
    std::stable_sort(v.begin(), v.end(), [](auto* a, auto* b) { return Words(*a) < Words(*b); });
    return v;
}

void Usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: trvtool COMMAND [ARGS...]\n"
                 "       trvtool COMMAND --help     help on one command\n"
                 "       trvtool --version\n\n"
                 "Builds and inspects the files of Torvane projects: resource libraries (.DFP),\n"
                 "sprite and tile sets (.XAS), PCX pictures, charsets, palettes, colour maps and maps.\n\n"
                 "commands:\n");
    for (auto* c : Sorted()) {
        std::string w = Words(*c) + " " + c->usage;
        // The width is a minimum, not a limit: a longer usage text is printed whole and pushes its
        // summary to the right.
        std::fprintf(out, "  %-44s %s\n", w.c_str(), c->summary.c_str());
    }
}

void Help(const trvtool::Command& c) {
    std::printf("usage: trvtool %s %s\n\n%s\n", Words(c).c_str(), c.usage.c_str(), c.summary.c_str());
    if (!c.help.empty()) std::printf("\n%s", c.help.c_str());
    // Help texts normally end in a newline of their own; one is added only for a text that lacks
    // it.
    if (!c.help.empty() && c.help.back() != '\n') std::printf("\n");
}

bool IsHelp(const std::string& a) { return a == "--help" || a == "-h"; }

}  // namespace

int main(int argc, char** argv) {
    // Comes before any output, because commands can send a file's bytes to standard output.
    plat::host::binaryStdio();
    const std::vector<std::string> all = plat::host::arguments(argc, argv);
    // Drops the program name. The test for an empty list keeps the start from passing the end.
    trvtool::Args args(all.begin() + (all.empty() ? 0 : 1), all.end());
    if (args.empty()) {
        Usage(stderr);
        return 1;
    }
    if (IsHelp(args[0]) || args[0] == "help") {
        // Turns "help dfp list" into "dfp list --help", so both spellings share the lookup below.
        // A bare "help" prints the general usage instead.
        if (args[0] == "help" && args.size() > 1) {
            args.erase(args.begin());
            args.push_back("--help");
        } else {
            Usage(stdout);
            return 0;
        }
    }
    if (args[0] == "--version") {
        std::printf("trvtool %s (Kado %s)\n", KADO_VERSION, KADO_VERSION);
        return 0;
    }

    const std::string& group = args[0];
    bool known = false;
    // An unknown group is told apart from a known group with a wrong second word: the first prints
    // the full usage, the second only that group's commands.
    for (const auto& c : trvtool::Commands()) known = known || c.group == group;
    if (!known) {
        std::fprintf(stderr, "trvtool: unknown command \"%s\"\n\n", group.c_str());
        Usage(stderr);
        return 1;
    }

    // Two-word commands first ("dfp list"), then the group's one-word command ("pal").
    const trvtool::Command* cmd = nullptr;
    // The number of leading words that belong to the command, 1 or 2; everything after them is
    // passed to it.
    size_t used = 1;
    if (args.size() > 1)
        for (const auto& c : trvtool::Commands())
            if (c.group == group && !c.name.empty() && c.name == args[1]) {
                cmd = &c;
                used = 2;
            }
    if (!cmd)
        for (const auto& c : trvtool::Commands())
            if (c.group == group && c.name.empty()) cmd = &c;

    // The group exists but has no such command and no one-word form. Asking for help, as in "dfp
    // --help", prints the list to standard output and succeeds; otherwise the same list follows an
    // error on standard error.
    if (!cmd) {
        bool help = args.size() > 1 && IsHelp(args[1]);
        std::FILE* out = help ? stdout : stderr;
        if (!help)
            std::fprintf(stderr, "trvtool: %s\n\n",
                         args.size() > 1 ? ("unknown command \"" + group + " " + args[1] + "\"").c_str()
                                         : ("\"" + group + "\" needs a command").c_str());
        std::fprintf(out, "%s commands:\n", group.c_str());
        for (auto* c : Sorted())
            if (c->group == group) {
                std::string w = Words(*c) + " " + c->usage;
                std::fprintf(out, "  trvtool %-40s %s\n", w.c_str(), c->summary.c_str());
            }
        return help ? 0 : 1;
    }

    trvtool::Args rest(args.begin() + long(used), args.end());
    // Help is recognised anywhere among the arguments, before the command checks them, so it works
    // with other arguments missing or wrong. After "--" the words are plain arguments, which
    // allows a file called "-h".
    for (const auto& a : rest) {
        if (a == "--") break;
        if (IsHelp(a)) {
            Help(*cmd);
            return 0;
        }
    }
    try {
        return cmd->run(rest);
    } catch (const std::bad_alloc&) {
        // A file that needs more memory than there is fails like any bad input.
        std::fprintf(stderr, "trvtool: out of memory\n");
        return 1;
    }
}
