// Cleaning, splitting, parameters and command lookup of script lines.
#include <gtest/gtest.h>

#include <string>

#include "torvane.h"

using namespace trv;

namespace {

// Checks the steps a script line goes through, each on its own and without a file. StripLine
// cleans ConsoleCode in place and keeps InComment up to date, then SplitLine cuts the result into
// Command, variable and rest. GetPARAMstring and GetPARAMvalue pick single parameters out of such
// a list, and GetCommandCode turns Command into CommCode or offers it to the game's hook. The line
// steps hand their results on through globals, so they have to run in this order and the fixtures
// reset them first.
struct LineCase {
    const char* name;
    bool commentBefore;  // InComment when the line starts
    std::string line;
    // ConsoleCode after StripLine. The character right after *} is lost with the comment, so "end
    // *}ECHO("y")" leaves "CHO("y")"; scripts put a space there.
    std::string cleaned;
    // The parts after SplitLine. The variable is the raw text between the brackets, quotes
    // included. One character after the closing bracket is taken as a separator whatever it is:
    // "ECHO("a");ECHO("b")" leaves "ECHO("b") ", but without the semicolon the second E is lost.
    std::string command, variable, rest;
    bool commentAfter;
};

// Spaces after "(" vanish, so the text after ")" keeps the appended separator only when
// the line ends there: rest then carries it and the next round's cleaning drops it.
const LineCase kLines[] = {
    {"SpacesAroundParameters", false, "  LOADTILES( TRUE , \"my tiles.xas\" )",
     "LOADTILES(TRUE,\"my tiles.xas\")", "LOADTILES", "TRUE,\"my tiles.xas\"", "", false},
    {"TabsVanish", false, "\tBIND(Esc,\"HALT\")\t// quit", "BIND(Esc,\"HALT\")", "BIND",
     "Esc,\"HALT\"", "", false},
    {"SecondSlashesKeepTheRest", false, "// note // ECHO(\"x\")", "ECHO(\"x\")", "ECHO",
     "\"x\"", "", false},
    {"SlashCommentCutsTheLine", false, "ECHO(\"a\") // only a note", "ECHO(\"a\")", "ECHO",
     "\"a\"", "", false},
    {"TextBeforeFirstSlashesDropped", false, "ECHO(\"a\") // c // ECHO(\"b\")",
     "ECHO(\"b\")", "ECHO", "\"b\"", "", false},
    {"BlockCommentInsideLine", false, "ECHO(\"a\") {* x *} ECHO(\"b\")", "ECHO(\"b\")",
     "ECHO", "\"b\"", "", false},
    {"UnclosedBlockCommentEmptiesLine", false, "ECHO(\"a\") {* x", "", "", "", "", true},
    {"InsideBlockComment", true, "ECHO(\"inside\")", "", "", "", "", true},
    {"BlockCommentEndsWithSpace", true, "end *} ECHO(\"y\")", "ECHO(\"y\")", "ECHO",
     "\"y\"", "", false},
    {"CharacterAfterCommentEndLost", true, "end *}ECHO(\"y\")", "CHO(\"y\")", "CHO",
     "\"y\"", "", false},
    {"SemicolonSeparatesCommands", false, "ECHO(\"a\");ECHO(\"b\")",
     "ECHO(\"a\");ECHO(\"b\")", "ECHO", "\"a\"", "ECHO(\"b\") ", false},
    {"SpaceAfterParenthesisRemoved", false, "ECHO(\"a\") ECHO(\"b\")",
     "ECHO(\"a\")ECHO(\"b\")", "ECHO", "\"a\"", "CHO(\"b\") ", false},
    {"SpaceBeforeParenthesis", false, "WINDOW (1 ,12 , 80 , 25)", "WINDOW (1,12,80,25)",
     "WINDOW", "1,12,80,25", "", false},
    {"DoubleSpacesInQuotesStay", false, "SET_PROJECTNAME  (\"My  Game\")",
     "SET_PROJECTNAME (\"My  Game\")", "SET_PROJECTNAME", "\"My  Game\"", "", false},
    {"ParenthesisInsideQuotes", false, "ECHO(\"a)b\")", "ECHO(\"a)b\")", "ECHO", "\"a)b\"",
     "", false},
    {"NoParameters", false, "CLEARSCREEN;", "CLEARSCREEN;", "CLEARSCREEN;", "", "", false},
    {"FirstWordOnly", false, "HALT now please", "HALT now please", "HALT", "", "", false},
    {"BlankRunsShrink", false, "ECHO    (\"x\")", "ECHO (\"x\")", "ECHO", "\"x\"", "",
     false},
    {"EmptyLine", false, "", "", "", "", "", false},
    {"OnlyControlCharacters", false, "\t\r\x01", "", "", "", "", false},
    {"UnclosedParenthesis", false, "ECHO(\"abc\"", "ECHO(\"abc\"", "ECHO", "", "", false},
    {"UnclosedQuote", false, "ECHO(\"a b)", "ECHO(\"a b)", "ECHO", "\"a b", "", false},
};

class ScriptLine : public ::testing::TestWithParam<LineCase> {
protected:
    void SetUp() override {
        ResetCore();
        ResetScript();
    }
};

TEST_P(ScriptLine, CleansAndSplits) {
    const LineCase& c = GetParam();
    // Has to be set before the cleaning, which reads it to decide whether the line starts inside a
    // comment.
    InComment = c.commentBefore;
    ConsoleCode = c.line;
    StripLine();
    EXPECT_EQ(ConsoleCode.str(), c.cleaned);
    EXPECT_EQ(InComment, c.commentAfter);
    SplitLine();
    EXPECT_EQ(Command.str(), c.command);
    EXPECT_EQ(variable.str(), c.variable);
    EXPECT_EQ(rest.str(), c.rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptLine, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

// Feeds lines at and beyond the limit of 255 characters, and lines of nothing but brackets, quotes
// or comment marks. No exact result is expected, only that the parts come from the line itself.
TEST(ScriptLineLimits, LongAndBrokenLinesStayInsideTheirStrings) {
    ResetScript();
    const std::string cases[] = {
        std::string(300, 'x'),
        "ECHO(\"" + std::string(260, 'a') + "\")",
        std::string(255, '('),
        std::string(255, '"'),
        std::string(254, ' ') + "//",
        "*}" + std::string(253, '*') + "}",
        "((((\"\"\"))))\"\")(",
        "//",
        "{*}",
        "*}",
    };
    for (const std::string& line : cases) {
        // Each line is tried outside and inside a comment, as the two starts take different paths
        // through the cleaning.
        for (bool comment : {false, true}) {
            InComment = comment;
            ConsoleCode = line;
            StripLine();
            EXPECT_LE(ConsoleCode.size(), 255u);
            // Taken before the split, with a blank added because the rest may carry the separator
            // that SplitLine appends.
            const std::string cleaned = ConsoleCode.str() + " ";
            SplitLine();
            // Every part is a piece of the cleaned line.
            EXPECT_NE(cleaned.find(Command.str()), std::string::npos);
            // An empty part also passes, since an empty string is found at position 0.
            EXPECT_NE(cleaned.find(variable.str()), std::string::npos);
            EXPECT_NE(cleaned.find(rest.str()), std::string::npos);
        }
    }
}

TEST(ScriptLineLimits, FullLineStillSplits) {
    ResetScript();
    // 255 characters without a space: the split's separator must not be lost.
    std::string line = "ECHO(\"" + std::string(247, 'a') + "\")";
    // 6 characters before the text, 247 of it and 2 after make 255. A shorter line would leave
    // room for the separator and test nothing.
    ASSERT_EQ(line.size(), 255u);
    ConsoleCode = line;
    StripLine();
    SplitLine();
    EXPECT_EQ(Command.str(), "ECHO");
    EXPECT_EQ(variable.str(), "\"" + std::string(247, 'a') + "\"");
}

struct ParamCase {
    std::string list;
    // Counted from 1. Number 0 gives an empty text, and a number past the end gives the last
    // parameter: 5 in "1,2,3" yields "3".
    int num;
    std::string text;
    // The number as one byte, or 0 when the text is not a number.
    int value;
};

// Commas inside closed quotes do not separate; after an unclosed quote they do. Values keep their
// low byte, so 300 gives 300 - 256 = 44 and -1 gives 255. A dollar sign marks hexadecimal: $1F is
// 31. Trailing letters, quotes or a number as long as 99999999999 give 0.
const ParamCase kParams[] = {
    {"\"a,b\",5", 1, "\"a,b\"", 0},
    {"\"a,b\",5", 2, "5", 5},
    {"1,2,3", 5, "3", 3},
    {"1,2,3", 2, "2", 2},
    {"TRUE,\"my tiles.xas\"", 2, "\"my tiles.xas\"", 0},
    {"", 1, "", 0},
    {"a,b", 0, "", 0},
    {"a,,b", 2, "", 0},
    {"\"unclosed,x", 1, "\"unclosed", 0},
    {"\"unclosed,x", 2, "x", 0},
    {"x\"y,z\"", 1, "x\"y,z\"", 0},
    {"\"a,b\",\"c,d\",e", 2, "\"c,d\"", 0},
    {"\"a,b\",\"c,d\",e", 3, "e", 0},
    {"$1F", 1, "$1F", 31},
    {"$ff", 1, "$ff", 255},
    {"300", 1, "300", 44},
    {"256", 1, "256", 0},
    {"-1", 1, "-1", 255},
    {"+5", 1, "+5", 5},
    {" 7", 1, " 7", 7},
    {"\"7\"", 1, "\"7\"", 0},
    {"12a", 1, "12a", 0},
    {"$", 1, "$", 0},
    {"-", 1, "-", 0},
    {"$1G", 1, "$1G", 0},
    {"99999999999", 1, "99999999999", 0},
    {"$FFFFFFFF", 1, "$FFFFFFFF", 255},
    {"1,12,80,25", 4, "25", 25},
};

TEST(ScriptParams, TakesParametersAsWritten) {
    for (const ParamCase& c : kParams) {
        SCOPED_TRACE(c.list + " #" + std::to_string(c.num));
        EXPECT_EQ(GetPARAMstring(c.list, uint8_t(c.num)), c.text);
        EXPECT_EQ(GetPARAMvalue(c.list, uint8_t(c.num)), c.value);
    }
}

// The hook's arguments are recorded in static strings, which a hook without captures can reach.
// They outlive a single test, so SetUp clears them.
class ScriptLookup : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSystem();
        ResetCore();
        ResetScript();
        hookName.clear();
        hookParams.clear();
    }
    // Puts the script state back, because later tests in the same program share these globals.
    void TearDown() override { ResetScript(); }
    static inline std::string hookName, hookParams;
};

// One trailing semicolon is ignored, and a name with its opening bracket still attached is found
// too.
TEST_F(ScriptLookup, NamesAreCaseInsensitiveWithOptionalSemicolon) {
    const std::pair<const char*, int> cases[] = {
        {"END", 1}, {"end;", 1}, {"ELSE", 2}, {"Echo_Off", 14}, {"ECHO_ON;", 15},
        {"clearscreen;", 22}, {"IF_FILE(", 19},
    };
    for (auto [name, code] : cases) {
        SCOPED_TRACE(name);
        Command = name;
        variable = "";
        EXPECT_TRUE(GetCommandCode());
        EXPECT_EQ(CommCode, code);
    }
    // Halt_Proc is set on success as well, so it names the last procedure entered and is no sign
    // of an error.
    EXPECT_EQ(Halt_Proc.str(), "GetCommandCode");
}

TEST_F(ScriptLookup, UnknownNameWithoutHookIsNotRecognised) {
    Command = "LOADSOUND";
    EXPECT_FALSE(GetCommandCode());
    // The code is set to -1 and does not keep the number of an earlier command.
    EXPECT_EQ(CommCode, -1);
}

// The hook is asked about names the table lacks. It gets the name in capitals without its
// semicolon, and the parameters as written. Its answer decides: true makes the command known,
// false leaves it unknown with code -1.
TEST_F(ScriptLookup, UnknownNameGoesToTheGameHook) {
    _USERFUNCTIONS = [](const std::string& n, const std::string& p) {
        hookName = n;
        hookParams = p;
        return n == "PLAYMUSIC";
    };
    Command = "playmusic;";
    variable = "\"song.mod\",3";
    EXPECT_TRUE(GetCommandCode());
    EXPECT_EQ(hookName, "PLAYMUSIC");
    EXPECT_EQ(hookParams, "\"song.mod\",3");
    Command = "OTHER";
    EXPECT_FALSE(GetCommandCode());
    EXPECT_EQ(CommCode, -1);
}

// Only a to z are changed. The byte 0xe4 lies outside ASCII and must come through as it is.
TEST(ScriptUcase, OnlyLettersChange) {
    std::string s = "abz AZ 09 _;{}\xe4";
    _UCASE(s);
    EXPECT_EQ(s, "ABZ AZ 09 _;{}\xe4");
}

}  // namespace
