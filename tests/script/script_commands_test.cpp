// The engine commands: their effects, their messages in both reporting forms, their
// failures, and the script runner around them.
#include "script_fixture.h"

using namespace trv;
using scripttest::ScriptRun;
using Lines = std::vector<std::string>;

namespace {

// Runs script text through the engine and compares what it leaves behind: console rows, event
// lines and globals such as the key table and the pending error. The tables of messages and
// failures go through both the console form and the event form, while the other tests check single
// rules. Run writes the text to a file in the test's own directory, hands it to _ParseFile and
// returns true when ProgramEnd was thrown. Globals are reset before a test but not between two
// runs inside it, which several tests rely on. EventMode has to come before the run it is meant
// for.
struct MessageCase {
    const char* name;
    std::string script;
    Lines console;        // console lines before the graphics mode
    Lines consoleEvents;  // event lines posted meanwhile (ADDEVENT posts in any mode)
    Lines events;         // event lines in the graphics phase
};

// Messages turn into capitals as event lines, but ADDEVENT text keeps its case. The wording can
// differ too: DETAIL(low) gives "Low graphic detail" on the console and "LOW DETAIL" as an event.
// A row with empty lists checks that the command stays silent.
const MessageCase kMessages[] = {
    {"Echo", "ECHO(\"Hello World\")", {"Hello World"}, {}, {"HELLO WORLD"}},
    {"BindLowerCase", "BIND(esc,\"halt\")", {"Binding key : Esc with HALT"}, {},
     {"BINDING KEY : ESC WITH HALT"}},
    {"BindShowsTheTableName", "BIND(alt,\"KEY_FIRE1\")",
     {"Binding key : AlT with KEY_FIRE1"}, {}, {"BINDING KEY : ALT WITH KEY_FIRE1"}},
    {"Unbind", "BIND(F5,\"DETAIL\")\nUNBIND(f5)",
     {"Binding key : F5 with DETAIL", "Unbinding key : F5"}, {},
     {"BINDING KEY : F5 WITH DETAIL", "UNBINDING KEY : F5"}},
    {"DetailLow", "DETAIL(low)", {"Low graphic detail"}, {}, {"LOW DETAIL"}},
    {"DetailHighSaysNothing", "DETAIL(HIGH)", {}, {}, {}},
    {"ForceKeyboard", "FORCE(keyboard)", {"Controls are forced to Keyboard"}, {},
     {"CONTROLS ARE FORCED TO KEYBOARD"}},
    {"LoadCfgNamesTheFileWithQuotes", "LOAD_CFG(\"setup.cfg\")",
     {"Config file loaded: \"setup.cfg\""}, {}, {"CONFIG FILE LOADED: \"SETUP.CFG\""}},
    {"AddEventKeepsCase", "ADDEVENT(\"Case Kept\")", {}, {"Case Kept"}, {"Case Kept"}},
    {"EchoOffSilencesTheConsole", "ECHO_OFF\nECHO(\"quiet\")", {}, {}, {"QUIET"}},
    {"TwoCommandsOnALine", "ECHO(\"a\");ECHO(\"b\")", {"a", "b"}, {}, {"A", "B"}},
    {"CommentsAcrossLines", "{* start\nECHO(\"inside\")\nend *} ECHO(\"y\")", {"y"}, {},
     {"Y"}},
    {"SlashComments", "\tECHO(\"one\")\t// first\n// note // ECHO(\"two\")", {"one", "two"},
     {}, {"ONE", "TWO"}},
    {"HaltErrorWaits", "HALT_ERROR(\"Bad setup\")\nECHO(\"go on\")", {"go on"}, {},
     {"GO ON"}},
    {"ElseDoesNotStartSkipping", "ECHO(\"x\")\nELSE\nECHO(\"y\")", {"x", "y"}, {},
     {"X", "Y"}},
};

class ScriptMessages : public ScriptRun, public ::testing::WithParamInterface<MessageCase> {};

// Uses the echo flags as SetUp leaves them. The events are compared as well, so a message sent to
// both places fails here.
TEST_P(ScriptMessages, ConsoleForm) {
    const MessageCase& c = GetParam();
    EXPECT_FALSE(Run(c.script));
    EXPECT_EQ(Console(), c.console);
    EXPECT_EQ(Events(), c.consoleEvents);
}

TEST_P(ScriptMessages, EventForm) {
    const MessageCase& c = GetParam();
    EventMode();
    EXPECT_FALSE(Run(c.script));
    EXPECT_EQ(Console(), Lines{});
    EXPECT_EQ(Events(), c.events);
}

// The row name becomes part of the test name, so it must be unique within its table and consist of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptMessages, ::testing::ValuesIn(kMessages),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    std::string script;
    std::string consoleError;  // the program ends with it
    // True for the rows with HALT, which ends the program in either mode. The other failures just
    // leave their text in Halt_Error, and the script continues.
    bool eventEnds;
    // This form leaves out the line number and the key name: "unable to bind key (LEFTSHIFT)"
    // becomes "UNABLE TO BIND KEY".
    std::string eventError;
};

const FailureCase kFailures[] = {
    {"UnknownCommand", "ECHO(\"x\")\n\nFOO(1)", "unidentified command (FOO) on line:3", false,
     "UNKNOWN COMMAND (FOO)"},
    {"UnknownCommandInSkippedBlock",
     "IF_PARAM(NEVERGIVEN)\nECHO(\"a\")\n\n\n\n\nnosuch\nEND",
     "unidentified command (NOSUCH) on line:7", false, "UNKNOWN COMMAND (NOSUCH)"},
    {"KeyNameWithSpace", "BIND(Left Shift,\"KEY_FIRE1\")", "unable to bind key (LEFTSHIFT)",
     false, "UNABLE TO BIND KEY"},
    {"KeyNameInQuotes", "BIND(\"Esc\",\"HALT\")", "unable to bind key (\"ESC\")", false,
     "UNABLE TO BIND KEY"},
    {"UnbindUnknownKey", "UNBIND(Caps Lock)", "unable to unbind key (CAPSLOCK)", false,
     "UNABLE TO UNBIND KEY"},
    {"JoystickRequired", "FORCE(JOYSTICK)", "Joystick required", false, "JOYSTICK REQUIRED"},
    {"HaltAfterHaltError", "HALT_ERROR(\"Bad setup\")\nHALT", "Bad setup", true, "Bad setup"},
    {"QuietHalt", "HALT", "", true, ""},
};

class ScriptFailures : public ScriptRun, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ScriptFailures, ConsoleModeEndsTheProgram) {
    const FailureCase& c = GetParam();
    EXPECT_TRUE(Run(c.script + "\nECHO(\"after\")"));
    // A failure ends the program with code 0 as well, so the error text is what tells it from a
    // quiet HALT.
    EXPECT_EQ(endCode_, 0);
    EXPECT_EQ(Halt_Error.str(), c.consoleError);
    // Searches for the one line instead of comparing the whole console, because a row may print
    // something before it fails, as the "x" of the first row.
    for (const std::string& line : Console()) EXPECT_NE(line, "after");
}

TEST_P(ScriptFailures, EventModeNotesAndGoesOn) {
    const FailureCase& c = GetParam();
    EventMode();
    EXPECT_EQ(Run(c.script + "\nECHO(\"after\")"), c.eventEnds);
    EXPECT_EQ(Halt_Error.str(), c.eventError);
    // When the script survives, the appended ECHO must be the last event. The assertion comes
    // first because back() on an empty vector is undefined.
    if (!c.eventEnds) {
        ASSERT_FALSE(Events().empty());
        EXPECT_EQ(Events().back(), "AFTER");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptFailures, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// EventMode leaves vga_echo on, yet "loud" appears on the console alone: ECHO_ON diverts the
// messages and does not double them. After ECHO_OFF they are event lines again.
TEST_F(ScriptRun, EchoOnSendsMessagesToTheConsoleEvenAfterTheGraphicsMode) {
    EventMode();
    EXPECT_FALSE(Run("ECHO_ON\nECHO(\"loud\")\nECHO_OFF\nECHO(\"soft\")"));
    EXPECT_EQ(Console(), (Lines{"loud"}));
    EXPECT_EQ(Events(), (Lines{"SOFT"}));
}

// Without a space or a bracket to end it, the semicolon stays part of the command word, and the
// report shows it.
TEST_F(ScriptRun, UnknownCommandReportNamesGetCommandCode) {
    EXPECT_TRUE(Run("bogus;"));
    EXPECT_EQ(Halt_Proc.str(), "GetCommandCode");
    EXPECT_EQ(Halt_Error.str(), "unidentified command (BOGUS;) on line:1");
}

// Functionkeys is indexed by key code and holds the function's number: 1 for HALT, 2 for
// SCREENSHOT, 3 for DETAIL. The KEY_ names work the other way round and store the key's code in a
// control variable, so W puts 17 into Up. Both kinds of name are accepted in either case.
TEST_F(ScriptRun, BindingsReachTheKeyTable) {
    EXPECT_FALSE(Run("BIND(esc,\"halt\")\nBIND(5,\"DETAIL\")\nBIND(F9,\"SCREENSHOT\")\n"
                     "BIND(W,\"KEY_UP\")\nBIND(S,\"key_down\")\nBIND(Return,\"KEY_FIRE2\")"));
    EXPECT_EQ(Functionkeys[1], 1);
    EXPECT_EQ(Functionkeys[6], 3);  // "5" is the main keyboard's 5, never the keypad's
    EXPECT_EQ(Functionkeys[76], 0);
    EXPECT_EQ(Functionkeys[67], 2);
    EXPECT_EQ(Up, 17);
    EXPECT_EQ(Down, 31);
    EXPECT_EQ(fire2, 28);
}

// One key can carry a control and a function at once. Q has code 16, so Left becomes 16 and
// Functionkeys[16] is set; UNBIND clears the second and leaves the first.
TEST_F(ScriptRun, UnbindKeepsTheControls) {
    EXPECT_FALSE(Run("BIND(Q,\"KEY_LEFT\")\nBIND(Q,\"HALT\")\nUNBIND(Q)"));
    EXPECT_EQ(Functionkeys[16], 0);
    EXPECT_EQ(Left, 16);
}

TEST_F(ScriptRun, ForceSetsTheDevice) {
    // Needed before the run, since FORCE(JOYSTICK) fails with "Joystick required" when no joystick
    // is installed.
    JOYinstalled = true;
    EXPECT_FALSE(Run("FORCE(joystick)"));
    EXPECT_EQ(ControlType, JoystickValue);
    EXPECT_TRUE(ControlForced);
}

// MOUSE selects no device, so the type stays keyboard, but the forced flag is set all the same.
// The file's device byte 2 is then ignored while its keys are still taken: byte 6 gives Left the
// value 0x1e.
TEST_F(ScriptRun, ForceOfAnyWordBlocksTheControlsFileDevice) {
    // The length 7 is given because the zero bytes would otherwise end the string after the first
    // byte.
    Write("setup.cfg", std::string("\x02\0\0\0\0\0\x1e", 7));
    EXPECT_FALSE(Run("FORCE(MOUSE)\nLOAD_CFG(\"setup.cfg\")"));
    EXPECT_TRUE(ControlForced);
    EXPECT_EQ(ControlType, KeyboardValue);
    EXPECT_EQ(Left, 0x1e);
}

// The failure is noted before anything is changed, so a later controls file may still choose the
// device.
TEST_F(ScriptRun, JoystickRequiredInEventModeLeavesForcedAlone) {
    EventMode();
    EXPECT_FALSE(Run("FORCE(JOYSTICK)"));
    EXPECT_FALSE(ControlForced);
    EXPECT_EQ(ControlType, KeyboardValue);
}

TEST_F(ScriptRun, DetailOnlyEverLowers) {
    EXPECT_FALSE(Run("DETAIL(HIGH)"));
    EXPECT_FALSE(LowDetail);
    // LowDetail is still false from the first run; here LOW sets it and the HIGH that follows does
    // not clear it.
    EXPECT_FALSE(Run("DETAIL(LOW)\nDETAIL(HIGH)"));
    EXPECT_TRUE(LowDetail);
}

// ELSE ends a skip but never starts one. Without a.map the first branch is skipped and "no" is
// printed; with it, both branches run.
TEST_F(ScriptRun, IfFileWithElse) {
    const std::string script = "IF_FILE(\"a.map\")\nECHO(\"yes\")\nELSE\nECHO(\"no\")\nEND";
    EXPECT_FALSE(Run(script));
    EXPECT_EQ(Console(), (Lines{"no"}));
    // The console still holds the first run's "no", which would otherwise stand above the second
    // result.
    plat::clrScr();
    Write("a.map", "x");
    EXPECT_FALSE(Run(script));
    EXPECT_EQ(Console(), (Lines{"yes", "no"}));
}

TEST_F(ScriptRun, IfFileMatchesNamesIgnoringCase) {
    Write("LEVEL1.MAP", "x");
    EXPECT_FALSE(Run("IF_FILE(\"level1.map\")\nECHO(\"found\")\nEND"));
    EXPECT_EQ(Console(), (Lines{"found"}));
}

// The first END ends the skip, whichever IF it was written for, so "b" is printed although the
// outer condition failed. The second END has nothing left to end.
TEST_F(ScriptRun, BlocksDoNotNest) {
    EXPECT_FALSE(Run("IF_FILE(\"none1\")\nIF_FILE(\"none2\")\nECHO(\"a\")\nEND\n"
                     "ECHO(\"b\")\nEND\nECHO(\"c\")"));
    EXPECT_EQ(Console(), (Lines{"b", "c"}));
}

TEST_F(ScriptRun, EachScriptStartsUnskipped) {
    EXPECT_FALSE(Run("IF_FILE(\"none\")"));
    // With no END the flag is still set when the script is over, so the next run has to start by
    // ignoring it.
    EXPECT_TRUE(searchend);
    EXPECT_FALSE(Run("ECHO(\"runs\")"));
    EXPECT_EQ(Console(), (Lines{"runs"}));
}

// Unlike a skip, an open comment is carried from one file to the next. The "hidden" line is
// swallowed, and the *} in second.trv closes what test.trv opened.
TEST_F(ScriptRun, CommentStaysOpenIntoTheNextScript) {
    EXPECT_FALSE(Run("{* opened here"));
    EXPECT_FALSE(Run("ECHO(\"hidden\")\n*} ECHO(\"shown\")", "second.trv"));
    EXPECT_EQ(Console(), (Lines{"shown"}));
}

// A window asked for from row 1 would cover the information box. Text starts on row 11 instead, so
// the box rows above stay out of reach.
TEST_F(ScriptRun, WindowKeepsTheBoxFree) {
    EXPECT_FALSE(Run("WINDOW(1,1,80,25)\nCLEARSCREEN\nECHO(\"w\")"));
    EXPECT_EQ(Row(10), "");
    EXPECT_EQ(Row(11), "w");
}

// Bottom 15 lies above top 20, and the window becomes row 20 alone. The rows written beforehand on
// both sides show whether clearing or scrolling goes beyond it.
TEST_F(ScriptRun, WindowBottomNotAboveTop) {
    TWRITE(1, 19, "above", 7, 0);
    TWRITE(1, 20, "inside", 7, 0);
    TWRITE(1, 21, "below", 7, 0);
    EXPECT_FALSE(Run("WINDOW(1,20,80,15)\nCLEARSCREEN"));
    EXPECT_EQ(Row(19), "above");
    EXPECT_EQ(Row(20), "");  // the one-row window
    EXPECT_EQ(Row(21), "below");
    // The window outlives its script. Two lines in a window of one row force it to move on, which
    // must not disturb rows 19 and 21.
    EXPECT_FALSE(Run("ECHO(\"a\")\nECHO(\"b\")"));
    EXPECT_EQ(Row(19), "above");
    EXPECT_EQ(Row(21), "below");
    for (int y = 10; y <= 18; ++y) EXPECT_EQ(Row(y), "");
}

// Column 90 is beyond the 80 of the screen, and the whole request is dropped. Had part of it been
// applied, "same" would not start at the first column of row 10.
TEST_F(ScriptRun, WindowOutsideTheScreenIsIgnored) {
    EXPECT_FALSE(Run("WINDOW(5,12,90,20)\nECHO(\"same\")"));
    EXPECT_EQ(Console(), (Lines{"same"}));
}

TEST_F(ScriptRun, ClearScreenEmptiesTheWindowOnly) {
    TWRITE(1, 2, "box", 7, 0);
    EXPECT_FALSE(Run("ECHO(\"one\")\nCLEARSCREEN\nECHO(\"two\")"));
    EXPECT_EQ(Console(), (Lines{"two"}));
    EXPECT_EQ(Row(2), "box");
}

TEST_F(ScriptRun, ScriptNameInTheStartupBox) {
    TWRITE(46, 8, "previous-name-is-long", 7, 0);
    EXPECT_FALSE(Run("", "autoexec.trv"));
    // The name is padded to 18 columns: "autoexec.trv" has 12 characters and six blanks follow.
    // The old text had 21, so its last three, "ong", remain.
    EXPECT_EQ(Row(8).substr(45), "autoexec.trv      ong");
}

TEST_F(ScriptRun, MissingScriptIsReportedWhateverTheEchoFlags) {
    EventMode();
    // Called directly, because Run would first create the file and expects true. A missing script
    // returns false and does not end the program.
    EXPECT_FALSE(_ParseFile("nothere.trv"));
    EXPECT_EQ(Console(), (Lines{"nothere.trv not found"}));
    EXPECT_TRUE(Halt_Error.empty());
}

TEST_F(ScriptRun, LineEndsOfEveryKind) {
    // A CR LF pair counts as one line end, and the byte 0x1a ends the script, so "e" is never run
    // and LineCount is 4. The literal is split there because the E and C of ECHO would be read as
    // more hex digits.
    EXPECT_FALSE(Run("ECHO(\"a\")\r\nECHO(\"b\")\rECHO(\"c\")\nECHO(\"d\")\x1a" "ECHO(\"e\")"));
    EXPECT_EQ(Console(), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(LineCount, 4);
}

// The cut at 255 characters takes away the closing quote and bracket. ECHO then has no parameter
// and prints an empty line, and the part cut off is not run as a line of its own.
TEST_F(ScriptRun, OverlongLineIsCutAndTheScriptGoesOn) {
    EXPECT_FALSE(Run("ECHO(\"" + std::string(300, 'x') + "\")\nECHO(\"next\")"));
    EXPECT_EQ(Console(), (Lines{"", "next"}));
}

// ECHO drops the first and last character without looking whether they are quotes: "abcd" gives
// "bc", and "x" has nothing left.
TEST_F(ScriptRun, UnquotedTextLosesItsEnds) {
    EXPECT_FALSE(Run("ECHO(x)\nECHO(abcd)"));
    EXPECT_EQ(Console(), (Lines{"", "bc"}));
}

TEST_F(ScriptRun, RestThatOpensACommentEndsTheLine) {
    // The scan skips what stood before the second "//", so the comment mark survives
    // into the rest; cleaned, that rest is empty and the line is done.
    EXPECT_FALSE(Run(std::string(20, 'X') + "// //ECHO(\"a\");{* x\n*} ECHO(\"b\")"));
    EXPECT_EQ(Console(), (Lines{"a", "b"}));
    // The rest opened this comment, and the *} at the start of the second line closed it.
    EXPECT_FALSE(InComment);
}

// The stick reads a constant 200 by 180, and the limits are set at half and one and a half times
// that: 100 and 300 across, 90 and 270 down.
TEST_F(ScriptRun, InitJoyCalibratesFromTheRestingStick) {
    JoySampleSource = [](uint16_t& x, uint16_t& y, uint8_t& b) {
        x = 200, y = 180, b = 0;
        return true;
    };
    EXPECT_FALSE(Run("INITJOY"));
    EXPECT_EQ(Cal_L, 100);
    EXPECT_EQ(Cal_R, 300);
    EXPECT_EQ(Cal_T, 90);
    EXPECT_EQ(Cal_B, 270);
}

// Known commands are passed over without effect, HALT included: had it run, Run would return true.
TEST_F(ScriptRun, CommandsInsideASkippedBlockDoNothing) {
    EXPECT_FALSE(Run("IF_FILE(\"none\")\nBIND(Esc,\"HALT\")\nDETAIL(LOW)\nHALT\n"
                     "HALT_ERROR(\"x\")\nADDEVENT(\"e\")\nEND"));
    EXPECT_EQ(Functionkeys[1], 0);
    EXPECT_FALSE(LowDetail);
    EXPECT_TRUE(Halt_Error.empty());
    EXPECT_EQ(Events(), Lines{});
}

// ---- controls file ----------------------------------------------------------------

struct CfgCase {
    const char* name;
    int length;  // bytes of the 20-byte pattern written
    // Whether ControlForced is set before the load, in which case the file's device byte must not
    // count.
    bool forced;
};

TEST_F(ScriptRun, ControlsFileFieldsAsFarAsTheFileGoes) {
    const CfgCase cases[] = {
        {"Empty", 0, false}, {"TenBytes", 10, false}, {"Full", 16, false},
        {"Longer", 20, false}, {"ForcedDevice", 16, true},
    };
    // Device 2, five ignored sound bytes, then keys and joystick bytes 40..49.
    std::string pattern("\x02\x09\x09\x09\x09\x09", 6);
    // Makes 20 bytes in all. The fields end at offset 15, so the last four only serve to show that
    // a longer file is accepted.
    for (int i = 0; i < 14; ++i) pattern += char(40 + i);
    for (const CfgCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh defaults for each row; otherwise a short file would show the keys of the row
        // before.
        ResetCore();
        ResetJoystick();
        ControlForced = c.forced;
        Write("setup.cfg", pattern.substr(0, size_t(c.length)));
        // Even an empty file counts as loaded. False is kept for a file that is missing.
        EXPECT_TRUE(LoadCFG("setup.cfg"));
        EXPECT_EQ(Halt_Proc.str(), "LoadCFG");
        // The expected byte where the file reaches that offset, else the default. With ten bytes,
        // offset 9 gives Up the value 43, while offset 10 is missing and fire1 stays 29.
        auto field = [&](int off, uint8_t initial) {
            return off < c.length ? uint8_t(pattern[size_t(off)]) : initial;
        };
        EXPECT_EQ(ControlType, c.forced ? 1 : field(0, 1));
        EXPECT_EQ(Left, field(6, 75));
        EXPECT_EQ(Right, field(7, 77));
        EXPECT_EQ(Down, field(8, 80));
        EXPECT_EQ(Up, field(9, 72));
        EXPECT_EQ(fire1, field(10, 29));
        EXPECT_EQ(JoyLeft, field(11, 1));
        EXPECT_EQ(JoyRight, field(12, 2));
        EXPECT_EQ(JoyDown, field(13, 3));
        EXPECT_EQ(JoyUp, field(14, 4));
        EXPECT_EQ(JoyFire, field(15, 5));
        // The second fire key and button have no byte in the file, so even the longest one leaves
        // them at their defaults.
        EXPECT_EQ(fire2, 56);
        EXPECT_EQ(JoyFire2, 6);
    }
}

TEST_F(ScriptRun, MissingControlsFileChangesNothing) {
    EXPECT_FALSE(LoadCFG("none.cfg"));
    EXPECT_EQ(Left, 75);
    EXPECT_EQ(ControlType, 1);
    // The command does not pass the failure on: its message is the same as for a file that was
    // read, and the script continues.
    EXPECT_FALSE(Run("LOAD_CFG(\"none.cfg\")"));
    EXPECT_EQ(Console(), (Lines{"Config file loaded: \"none.cfg\""}));
}

// ---- event lines --------------------------------------------------------------------

TEST_F(ScriptRun, FiveEventsKeepTheLastFourOldestFirst) {
    // There are four slots, numbered from 1. The fifth text pushes out "one" and the others move
    // up.
    for (const char* t : {"one", "two", "three", "four", "five"}) _AddEvent(t);
    EXPECT_EQ(Events(), (Lines{"two", "three", "four", "five"}));
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(eventtime[i], 255);
}

TEST_F(ScriptRun, EventLinesLive255Frames) {
    _AddEvent("first");
    for (int f = 0; f < 100; ++f) _ShowEvents();
    _AddEvent("second");
    for (int f = 0; f < 155; ++f) _ShowEvents();
    // "first" has counted down from 255 to 0 after 100 + 155 frames and is still listed. The next
    // frame removes it, moves "second" to slot 1 and takes that from 100 to 99.
    EXPECT_EQ(Events(), (Lines{"first", "second"}));  // shown on its 255th frame
    EXPECT_EQ(eventtime[1], 0);
    _ShowEvents();
    EXPECT_EQ(Events(), (Lines{"second"}));
    EXPECT_EQ(eventtime[1], 99);
    for (int f = 0; f < 100; ++f) _ShowEvents();
    EXPECT_EQ(Events(), Lines{});
}

TEST_F(ScriptRun, EventTextIsCutTo80) {
    _AddEvent(std::string(100, 'e'));
    EXPECT_EQ(eventtext[1].str(), std::string(80, 'e'));
}

}  // namespace

namespace {

TEST_F(ScriptRun, DemoStartupScriptRunsCleanly) {
    // The library only has to open; the script does not look inside it.
    Write("KADO.DFP", "DFPv2");
    // The folder depends on the tile size of the build. Run then copies the text into the
    // temporary directory, where the library stub is waiting.
    std::ifstream in(std::string(TRV_SRC_DIR) + "/demo/kado" + std::to_string(tilesize) +
                     "/autoexec.trv", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(Run(text, "autoexec.trv")) << Halt_Error.str();
    EXPECT_EQ(Functionkeys[78], 1);  // the keypad's + halts
    EXPECT_EQ(Functionkeys[68], 0);  // not F10, beside F11 (full screen)
    EXPECT_EQ(Functionkeys[67], 2);  // F9 screenshots
    EXPECT_EQ(Functionkeys[63], 3);  // F5 detail
    EXPECT_EQ(Functionkeys[64], Kado32 ? 4 : 0);
    for (uint8_t k : {59, 60, 61, 83, 19, 1, 41, 72, 75, 77, 80})  // the editor's own keys
        EXPECT_EQ(Functionkeys[k], 0) << int(k);
    ASSERT_FALSE(Console().empty());
    EXPECT_EQ(Console().back().substr(0, 5), "Keys:");
    EXPECT_FALSE(LowDetail);
    // A comment left open here would swallow the start of the next script.
    EXPECT_FALSE(InComment);
}

}  // namespace

namespace {

class ScriptProgramParams : public ScriptRun {
protected:
    // The program started with these parameters (the platform keeps its -- options).
    void StartWith(std::vector<std::string> args) {
        // Inserted before the pointers are taken, since growing the vector can move the strings
        // that argv points into.
        args.insert(args.begin(), {"kado", "--headless"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        int code = 0;
        ASSERT_TRUE(plat::startup(int(argv.size()), argv.data(), "kado", nullptr, code));
        // Brings the console back to the state SetUp gives it, so each start compares against an
        // empty window.
        plat::textWindow(1, 1, 80, 25);
        plat::clrScr();
        plat::textWindow(1, 10, 79, 24);
        plat::clrScr();
    }
    void TearDown() override {
        // Starts once more without parameters, so that tests running later in this process do not
        // see those of the last case.
        StartWith({});
        ScriptRun::TearDown();
    }
};

// A parameter matches as a whole word in any case, at any position, with at most one leading slash
// or dash. So "-edit2" and "//edit" fail, while "/eDiT" matches in second place.
TEST_F(ScriptProgramParams, IfParamTestsTheProgramParameters) {
    const struct {
        std::vector<std::string> params;
        bool runs;
    } cases[] = {
        {{"/edit"}, true},  {{"-EDIT"}, true},          {{"Edit"}, true},
        {{}, false},        {{"-edit2"}, false},        {{"x", "/eDiT"}, true},
        {{"//edit"}, false}, {{"--headless"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.empty() ? std::string("none") : c.params.back());
        StartWith(c.params);
        EXPECT_FALSE(Run("IF_PARAM(edit)\nECHO(\"edit\")\nEND\nECHO(\"always\")"));
        EXPECT_EQ(Console(), (c.runs ? Lines{"edit", "always"} : Lines{"always"}));
    }
}

}  // namespace
