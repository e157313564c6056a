/*
 * Checks how a program run ends and what it leaves on the text screen, together with the start-up
 * screen and the small formatting helpers of the report. A typical test hands a body to
 * RunAsProgram, which takes it through the exit chain and returns the exit code; the screen, the
 * exit pointer and the timer flag are read afterwards. The body first enters the graphics phase
 * through GraphicsPhase or the text phase through StartTorvane, and the two report the same error
 * differently. Engine state is global, so the tests rely on the fixture's reset before and after
 * each one.
 */
#include <utime.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "core_fixture.h"

using namespace trv;
using coretest::CoreTest;

namespace {

// The helpers are static so that the bodies, lambdas without captures, can call them.
class ExitReport : public CoreTest {
protected:
    // The graphics phase as the editor has it once InitVGAmode has run.
    static void GraphicsPhase() {
        InitBitmap();
        InitInt09();
        // The last of the three engine calls here, and the name NormalEndShowsTheBanner expects as
        // the last procedure, so the order matters to that row.
        SetTimerInterrupt();
        // The previous procedure has to be saved before NewExit takes its place, or the chain
        // would have nothing to hand on to.
        oldexit = ExitProc;
        ExitProc = &NewExit;
        ShowInfo = true;
        plat::setVideoMode(plat::VideoMode::Mode13h);
    }
    static bool ScreenHas(const std::string& text) {
        return plat::textScreenUtf8().find(text) != std::string::npos;
    }
};

TEST_F(ExitReport, Helpers) {
    struct Z { uint16_t w; const char* s; };
    for (Z z : {Z{0, "00"}, Z{5, "05"}, Z{9, "09"}, Z{10, "10"}, Z{1997, "1997"}})
        EXPECT_EQ(LeadingZero(z.w), z.s);
    EXPECT_EQ(word2hex(0), "0000");
    EXPECT_EQ(word2hex(0xB800), "B800");
    EXPECT_EQ(word2hex(0x0abc), "0ABC");
    // Outside the program image: the low 32 bits, high word first.
    EXPECT_EQ(Ptr2hex(reinterpret_cast<void*>(uintptr_t(0x00012345))), "0001:2345");
    // Inside it: the offset from the image's start, the same in every run.
    std::string code = Ptr2hex(reinterpret_cast<void*>(&NewExit));
    // Four digits, a colon and four digits. The assertion stops the test here if the length is
    // wrong, since the indexing and substr below depend on it.
    ASSERT_EQ(code.size(), 9u);
    EXPECT_EQ(code[4], ':');
    // Without its colon the text is one hexadecimal number, as 0001:2345 would be 12345h, and it
    // must equal the offset itself.
    EXPECT_EQ(ImageOffset(reinterpret_cast<void*>(&NewExit)),
              std::stoul(code.substr(0, 4) + code.substr(5), nullptr, 16));
    EXPECT_LT(ImageOffset(reinterpret_cast<void*>(&NewExit)), 0x10000000u);
}

TEST_F(ExitReport, PlayTime) {
    struct Case { double seconds; const char* text; };
    for (Case c : {Case{3725, "01:02:05"}, Case{0, "00:00:00"}, Case{59, "00:00:59"},
                   Case{3600 * 12 + 61, "12:01:01"}}) {
        // The argument is in ticks, 18.2 to the second. Rounding matters: 59 seconds are 1073.8
        // ticks, and a truncated 1073 would be 58.96 seconds, short of the expected 59.
        EXPECT_EQ(PlayTime(int32_t(std::lround(c.seconds * 18.2))), c.text) << c.seconds;
    }
}

TEST_F(ExitReport, RunErrorTable) {
    struct Case { int code; const char* text; };
    // The last two codes, 4 and 106, stand for those without a text: they give an empty string,
    // not a general message.
    const Case cases[] = {
        {2, "(2) File Not Found"}, {3, "(3) Path Not Found"}, {100, "(100) Disk Read Error"},
        {101, "(101) Disk Write Error"}, {103, "(103) File Not Open (programmers fault)"},
        {200, "(200) Division by Zero"}, {201, "(201) Range Check Error (programmers fault)"},
        {202, "(202) Stack overflow Error (programmers fault)"},
        {203, "(203) Heap Overflow error (programmers fault)"},
        {204, "(204) Invalid pointer operation (programmers fault)"},
        {216, "(216) General Protection fault"}, {4, ""}, {106, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(RunErrorText(c.code), c.text) << c.code;
}

TEST_F(ExitReport, ShortReadInTheGraphicsPhase) {
    int code = RunAsProgram([] {
        GraphicsPhase();
        PFile f;
        // Two bytes are there and three are asked for, so the read itself raises error 100; the
        // body never calls RunError or Halt.
        f.ResetMemory({1, 2});
        uint8_t buf[3];
        f.BlockRead(buf, 3);
    });
    EXPECT_EQ(code, 100);
    EXPECT_EQ(plat::videoMode(), plat::VideoMode::Text);
    if constexpr (Kado16) {
        EXPECT_EQ(Row(1), " RunTime Error occured, Shutting Torvane Engine");
        EXPECT_EQ(AttrAt(80, 1), 0x1F);  // padded to 80, white on blue
        EXPECT_EQ(Row(2), "╔══════════════════════════════════════════════════════════════════════════════╗");
        EXPECT_EQ(At(16, 3, 13), "RunTime Error");
        EXPECT_EQ(At(16, 4, 28), "(100) Disk Read Error  (ADR=");
        EXPECT_EQ(Row(5), "╚══════════════════════════════════════════════════════════════════════════════╝");
    } else {
        // The debug summary covers the error box; its strings reappear in rows 8 and 9.
        EXPECT_EQ(Row(1), " Torvane Debug Information");
        EXPECT_EQ(Row(8), "║Last Proc   : RunTime Error                                                   ║");
        EXPECT_EQ(Row(9), "║Error MSG   : (100) Disk Read Error                                           ║");
    }
    EXPECT_FALSE(ScreenHas("Runtime error"));  // the run time printed nothing of its own
    EXPECT_FALSE(ScreenHas("Torvane (pentium only)"));  // no banner after a report
    // The exit chain has run to its end: the virtual page is released, the timer is off and no
    // exit procedure is left.
    EXPECT_EQ(Vpage_Ptr, nullptr);
    EXPECT_FALSE(TimerInstalled);
    EXPECT_EQ(ExitProc, nullptr);
}

TEST_F(ExitReport, DivisionByZeroShowsItsAddressInKado16) {
    int code = RunAsProgram([] {
        GraphicsPhase();
        RunError(200);
    });
    EXPECT_EQ(code, 200);
    std::string expected = "(200) Division by Zero";
    if constexpr (Kado16) {
        // The text takes 22 characters and "  (ADR=" 7, so the address fills 29 to 37 with its
        // colon at 33, and the bracket closes at 38. The digits are left unchecked, as they depend
        // on the build.
        std::string msg = At(16, 4, 43);
        EXPECT_EQ(msg.substr(0, 29), expected + "  (ADR=");
        EXPECT_EQ(msg[33], ':');
        EXPECT_EQ(msg[38], ')');
    } else {
        // The blank after the text shows that no address follows it in this build.
        EXPECT_EQ(At(16, 9, 23), expected + " ");
    }
    EXPECT_FALSE(ScreenHas("Runtime error"));
}

TEST_F(ExitReport, UnknownCodeWithoutText) {
    int code = RunAsProgram([] {
        GraphicsPhase();
        // Code 106 has no entry in the RunErrorText table, so the exit code is the only thing that
        // tells which error it was.
        RunError(106);
    });
    EXPECT_EQ(code, 106);
    if constexpr (Kado16) {
        EXPECT_EQ(At(16, 3, 13), "RunTime Error");
        // The message is empty, so the address part begins right at the column where the text
        // would.
        EXPECT_EQ(At(16, 4, 7), "  (ADR=");
    } else {
        // No error box: the summary alone, with the last procedure.
        EXPECT_FALSE(ScreenHas("RunTime Error occured"));
        EXPECT_EQ(At(16, 8, 13), "RunTime Error");
        EXPECT_EQ(Row(9), "║Error MSG   :                                                                 ║");
    }
}

TEST_F(ExitReport, UnknownCodeKeepsAPendingText) {
    RunAsProgram([] {
        GraphicsPhase();
        // A text set before the error must survive when the code has none of its own to put in its
        // place.
        Halt_Error = "Resource not found (x)";
        RunError(106);
    });
    // The same message stands in row 4 of the error box or in row 9 of the debug summary,
    // depending on the build.
    int row = Kado16 ? 4 : 9;
    EXPECT_EQ(At(16, row, 22), "Resource not found (x)");
}

TEST_F(ExitReport, HaltKeyReportWithoutBanner) {
    int code = RunAsProgram([] {
        GraphicsPhase();
        // Goes the whole way of a key press: the key is bound, the keyboard handler is given its
        // code, and DoKeys carries out the binding.
        _BIND(1, "HALT");
        KeysWait = 0;
        NewInt09(1);
        DoKeys();
    });
    // The halt key ends with code 0, so the report comes from the pending text and not from the
    // exit code.
    EXPECT_EQ(code, 0);
    int procRow = Kado16 ? 3 : 8;
    EXPECT_EQ(At(16, procRow, 12), "Halt request");
    EXPECT_EQ(At(16, procRow + 1, 21), "User pressed HALT key");
    EXPECT_FALSE(ScreenHas("Torvane (pentium only)"));
}

TEST_F(ExitReport, NormalEndShowsTheBanner) {
    int code = RunAsProgram([] {
        GraphicsPhase();
        Animated = true;
        LowDetail = true;
        FrameCount = 1234;
        FramePerSecond = 69;
        totalMaxSprites = 17;
        StartTimer = 100;
        // 3725 seconds are 67795 ticks, so EndTimer is 67895 and the difference from StartTimer
        // shows as 01:02:05.
        EndTimer = 100 + int32_t(std::lround(3725 * 18.2));
        SetTXTmode();
        Halt(0);
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(ScreenHas("RunTime Error occured"));
    // Where the debug summary is shown it takes the top of the screen, and the banner starts ten
    // rows lower.
    int top = Kado16 ? 1 : 11;
    EXPECT_EQ(Row(top), "");
    // rfind from position 0 tests for a prefix only, so whatever follows the version in the row is
    // left open.
    EXPECT_EQ(Row(top + 1).rfind("Torvane (pentium only) version 1.9", 0), 0u) << Row(top + 1);
    std::string rule;
    for (int i = 0; i < 80; ++i) rule += "─";
    EXPECT_TRUE(ScreenHas(rule));
    if constexpr (Kado32) {
        EXPECT_EQ(Row(1), " Torvane Debug Information");
        EXPECT_EQ(Row(3), "║Play Time   : 01:02:05     │ Max Sprites  : 17 (on screen at once)            ║");
        EXPECT_EQ(Row(4), "║Frames      : 1234         │ Tiles Anim   : Enabled                           ║");
        EXPECT_EQ(Row(5), "║Frame/Second: 69fps        │                                                  ║");
        EXPECT_EQ(Row(6), "║Screen draw : Low Detail   │                                                  ║");
        // The summary is drawn before the shutdown names itself.
        EXPECT_EQ(Row(8), "║Last Proc   : SetTimerInterrupt                                               ║");
    }
}

TEST_F(ExitReport, HandlerRunsOnceAndHandsOnToThePreviousOne) {
    // Static because ExitProc takes a plain function, and a lambda that captured a local could not
    // be one. It is set to 0 separately so that a repeated run starts afresh.
    static int previous;
    previous = 0;
    // Installed before the program starts, so StartTorvane and InitVGAmode have to keep it while
    // putting their own procedures in front.
    ExitProc = [] { ++previous; };
    int code = RunAsProgram([] {
        StartTorvane();
        InitVGAmode();
        Halt_Error = "boom";
        Halt(0);
    });
    EXPECT_EQ(code, 0);
    // Exactly one call: 0 would mean a broken chain, 2 a handler that ran again.
    EXPECT_EQ(previous, 1);
    int row = Kado16 ? 4 : 9;
    EXPECT_EQ(At(16, row, 4), "boom");
}

TEST_F(ExitReport, DebugLogInKado16) {
    if constexpr (!Kado16) GTEST_SKIP() << "kado16 only";
    RunAsProgram([] {
        ASSERT_EQ(DebugFile.Rewrite("debug.txt"), 0);
        // Switched on before GraphicsPhase, as the first line expected in the log comes from
        // setting up the bitmap.
        DEBUG = true;
        GraphicsPhase();
        Halt_Proc = "LoadMap";
        Halt_Error = "Couldn't spawn map x";
        Halt(0);
    });
    // Closed before the file is read back, so that everything written is in it. The binary read
    // keeps the \r\n line ends for the comparison.
    DebugFile.Close();
    std::ifstream f("debug.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text,
              "Initialising Bitmap :ok\r\n"
              "*** ERROR, PROGRAM HALTED\r\n"
              "Last procedure: LoadMap\r\n"
              "Error message : Couldn't spawn map x\r\n");
}

// Takes over the helpers unchanged; the separate name only groups the tests that begin with
// StartTorvane or the information box.
class StartUp : public ExitReport {};

TEST_F(StartUp, BannerAndInformationBox) {
    int code = RunAsProgram([] {
        // The checks sit inside the body because the exit chain runs before RunAsProgram returns.
        StartTorvane();
        // Look at the screen before the end changes it.
        EXPECT_EQ(Row(1).rfind("Powered by Torvane Engine v1.9          ", 0), 0u) << Row(1);
        EXPECT_EQ(AttrAt(1, 1), 0x1F);
        EXPECT_EQ(At(16, 4, 4), "Ok  ");
        EXPECT_EQ(At(16, 5, 4), "Ok  ");
        EXPECT_EQ(At(16, 6, 9), "Not found");
        EXPECT_EQ(At(46, 5, 4), "Ok  ");
        EXPECT_EQ(At(46, 6, 4), "Ok  ");
        EXPECT_EQ(At(70, 3, 5), "DOS  ");
        EXPECT_EQ(At(70, 4, 7), "Enabled");
        EXPECT_EQ(At(16, 8, 9), "Real mode");
        EXPECT_EQ(At(31, 8, 14), "GCode linking:");
        // The amount of memory is not fixed, so only its unit is looked for.
        EXPECT_NE(At(16, 3, 9).find(" kb"), std::string::npos);
        EXPECT_EQ(Row(9), "╚═══════════════════════════╧══════════════════════════════════════════════════╝");
        if constexpr (Kado32) {
            EXPECT_EQ(At(2, 2, 16), "[  DEBUG MODE  ]");
            EXPECT_EQ(At(20, 2, 13), "[ DEVELOPER ]");
            EXPECT_EQ(FramePerSecond, 70);
        } else {
            EXPECT_EQ(Row(2), "╔═══════════════════════════╤═══════════════════════════════╤══════════════════╗");
        }
        EXPECT_EQ(TIMEOUT, 1);
        EXPECT_EQ(TIMESLACK, -150);
        EXPECT_EQ(TimeSet, 16895);
        EXPECT_EQ(OPsystem, 0);
        EXPECT_FALSE(JOYinstalled);
        EXPECT_TRUE(TimerInstalled);
        EXPECT_EQ(XtilesAmount, Kado16 ? 20 : 10);
        EXPECT_EQ(YtilesAmount, Kado16 ? 13 : 7);
        EXPECT_EQ(TEXTSEG, Vpage_seg);
        // The text phase has an exit procedure of its own; NewExit belongs to the graphics phase.
        EXPECT_EQ(ExitProc, &NewExit1);
        EXPECT_TRUE(Halt_Error.empty());
    });
    EXPECT_EQ(code, 0);
    // A normal end in the text phase: no report, no banner, everything released.
    EXPECT_EQ(Row(10).find("Last Proc"), std::string::npos);
    EXPECT_FALSE(ScreenHas("Torvane (pentium only)"));
    EXPECT_EQ(Vpage_Ptr, nullptr);
    EXPECT_FALSE(TimerInstalled);
}

TEST_F(StartUp, ProgramFileDate) {
    Write("kado16", "x");
    std::tm tm{};
    tm.tm_year = 1997 - 1900;
    // Months count from 0, so 2 is March, and the box shows the day first: 05-03-1997. Noon in
    // local time keeps the date well away from midnight.
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    utimbuf times{std::mktime(&tm), std::mktime(&tm)};
    ASSERT_EQ(utime("kado16", &times), 0);
    std::string self = (dir_ / "kado16").string();
    // The list ends in a null pointer that the count of 2 leaves out. The first entry points into
    // self, which must outlive the call.
    std::vector<char*> argv = {self.data(), const_cast<char*>("--headless"), nullptr};
    int exitCode = 0;
    ASSERT_TRUE(plat::startup(2, argv.data(), "kado16", "", exitCode));
    GetExecInfo();
    EXPECT_EQ(At(46, 3, 6), "kado16");
    EXPECT_EQ(At(69, 5, 10), "05-03-1997");
}

TEST_F(StartUp, ErrorInTheTextPhaseGrowsTheBox) {
    int code = RunAsProgram([] {
        StartTorvane();
        Halt_Proc = "LoadCFG";
        Halt_Error = "unable to open controls file";
        Halt(0);
    });
    EXPECT_EQ(code, 0);
    // The bottom border that BannerAndInformationBox finds in row 9 has become a divider, and the
    // report is added below it as rows 10 to 12.
    EXPECT_EQ(Row(9), "╟───────────────────────────┴──────────────────────────────────────────────────╢");
    EXPECT_EQ(Row(10), "║Last Proc   : LoadCFG                                                         ║");
    EXPECT_EQ(Row(11), "║Error MSG   : unable to open controls file                                    ║");
    EXPECT_EQ(Row(12), "╚══════════════════════════════════════════════════════════════════════════════╝");
    EXPECT_FALSE(ScreenHas("Torvane (pentium only)"));
    EXPECT_FALSE(TimerInstalled);
}

TEST_F(StartUp, NoMemoryForTheVirtualScreenIsReported) {
    uint16_t err;
    uint32_t left = coretest::NarrowMemory();
    // Allocations count in paragraphs of 16 bytes, so the 1000 left over are too few for the
    // virtual screen. NarrowMemory comes first to make the largest free block exact.
    ASSERT_NE(plat::dosAlloc(left - 1000, err), nullptr);  // 16000 bytes remain
    int code = RunAsProgram([] { StartTorvane(); });
    // The failure is reported as a text with exit code 0, not as a run-time error.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Row(10), "║Last Proc   : InitBitmap                                                      ║");
    EXPECT_EQ(At(16, 11, 44), "Couldn't allocate memory for virtual screen.");
}

TEST_F(ExitReport, UnexpectedFailureEndsThroughTheReport) {
    int code = RunAsProgram([] {
        GraphicsPhase();
        // An exception that leaves the body ends up as code 216 and still passes through the exit
        // chain, so the timer is taken off as well.
        throw std::out_of_range("x");
    });
    EXPECT_EQ(code, 216);
    int row = Kado16 ? 4 : 9;
    EXPECT_EQ(At(16, row, 30), "(216) General Protection fault");
    EXPECT_FALSE(TimerInstalled);
}

TEST_F(StartUp, RunTimeErrorInTheTextPhaseIsReportedByTheRunTime) {
    int code = RunAsProgram([] {
        StartTorvane();
        RunError(100);
    });
    EXPECT_EQ(code, 100);
    // The opposite of the graphics phase, where the run time must print nothing of its own.
    EXPECT_TRUE(ScreenHas("Runtime error 100 at "));
}

TEST_F(StartUp, StartUpScriptRuns) {
    // Has to be in the current directory, the fixture's temporary one, before StartTorvane looks
    // for it.
    Write("autoexec.trv", "BIND(F4,\"SCREENSHOT\")\n");
    RunAsProgram([] {
        StartTorvane();
        // The binding of F4 shows in entry 62, which proves that the script was carried out during
        // start-up.
        EXPECT_EQ(Functionkeys[62], 2);
    });
}

}  // namespace
