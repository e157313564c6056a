// The start every command shares (its arguments, then its input file): each failure is
// one line on standard error, exactly as written here, status 1 and nothing on standard
// output.
#include "tool_run.h"

namespace {

using namespace tooltest;

class TrvtoolPreamble : public ToolTest {};

TEST_F(TrvtoolPreamble, FailuresReadToTheByte) {
    Write("bad.xas", {'X', 'A', 'S', 'v', '4', 1, 0});
    Write("bad.map", {'T', 'O', 'R', 'V', 'A', 'N', 'E', 'v', '0', 0, 0, 0, 0});
    Write("bad.chr", {'C', 'H', 'X', 0, 0});
    const struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        // the arguments, with the command's usage
        {{"xas", "info"}, "missing arguments (usage: trvtool xas info FILE.xas)"},
        {{"map", "info", "a", "b"}, "too many arguments (usage: trvtool map info MAP)"},
        {{"pal", "x", "y", "--bogus"}, "unknown option --bogus (usage: trvtool pal IN OUT, each .col, .gpl or .png)"},
        {{"check", "a", "--tilesize"},
         "option --tilesize needs 1 value (usage: trvtool check DIR [--json] [--tilesize 16|32])"},
        // forms with a usage of their own, checked after parsing
        {{"dfp", "extract", "L"}, "missing arguments (usage: trvtool dfp extract LIB NAME [OUT])"},
        {{"dfp", "extract", "L", "--all", "a", "b"}, "too many arguments (usage: trvtool dfp extract LIB --all [DIR])"},
        {{"map", "render", "a", "b", "c"},
         "too many arguments (usage: trvtool map render MAP OUT.png [--view X Y] [--tilesize 16|32] [--fast])"},
        // the input: a file that is not there names it; one that does not decode too
        {{"xas", "topng", "none.xas", "o.png"}, "none.xas: No such file or directory"},
        {{"xas", "info", "bad.xas"}, "bad.xas: truncated: the header is incomplete"},
        {{"map", "info", "bad.map"}, "bad.map: map is from an older Torvane version"},
        {{"map", "render", "bad.map", "o.png"}, "bad.map: map is from an older Torvane version"},
        {{"pcx", "topng", "none.pcx", "o.png"}, "none.pcx: No such file or directory"},
        {{"chr", "topng", "bad.chr", "o.png"}, "bad.chr: not a charset (no \"CHR\" at the start)"},
        // the options are judged before the input is read
        {{"chr", "topng", "bad.chr", "o.png", "--glyph", "0", "1"}, "--glyph takes a width and a height, 1..255"},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& a : c.args) what += " " + a;
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, "trvtool: " + c.err + "\n") << what;
        EXPECT_EQ(r.out, "") << what;
    }
    EXPECT_FALSE(std::filesystem::exists(P("o.png")));
}

}  // namespace
