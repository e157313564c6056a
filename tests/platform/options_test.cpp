// The platform options, program parameters and exit codes.
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <regex>

#include "fixture.h"
#include "portable.h"

namespace plattest {
namespace {

class Options : public Fresh {
protected:
    // The directory is made before SetUp() and removed after TearDown(). It is the current
    // directory in between, so the tests can use bare file names.
    TempDir dir;
};

// A value may follow "=" or be the next argument. Words with a single dash or a slash are
// parameters, in their given order. The "--" ends the options and is dropped itself, so the
// "--fullscreen" after it becomes a parameter and the option stays off.
TEST_F(Options, PlatformOptionsAreTakenAndTheRestAreParameters) {
    dir.write("in.txt", "wait 1\n");
    int rc = -1;
    ASSERT_TRUE(start({"--headless", "map1", "-x", "--input=in.txt", "--scale", "3", "/y", "--",
                       "--fullscreen"},
                      rc));
    EXPECT_TRUE(plat::options().headless);
    EXPECT_EQ(plat::options().inputScript, "in.txt");
    EXPECT_EQ(plat::options().scale, 3);
    EXPECT_FALSE(plat::options().fullscreen);
    EXPECT_EQ(plat::params(), (std::vector<std::string>{"map1", "-x", "/y", "--fullscreen"}));
    EXPECT_EQ(plat::programPath(), "kado16");
}

// The arguments exclude the program name, which start() adds; the message may stand anywhere in
// the error output.
struct BadOptions {
    std::vector<std::string> args;
    const char* message;
};

TEST_F(Options, UnusableOptionsEndWithCodeTwo) {
    // A missing value and an unusable one get different messages: "--scale" at the end needs "a
    // number", while 0 or x needs "a whole number".
    const BadOptions cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--headless", "--scale", "0"}, "--scale needs a whole number"},
        {{"--headless", "--scale=x"}, "--scale needs a whole number"},
        {{"--headless", "--scale"}, "--scale needs a number"},
        {{"--headless", "--input"}, "--input needs a file name"},
        {{"--headless", "--record", "r.txt"}, "cannot be used with --headless"},
        {{"--headless=yes"}, "--headless takes no value"},
    };
    for (const BadOptions& c : cases) {
        // Starting from -1 shows that startup() itself set the exit code.
        int rc = -1;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(start(c.args, rc));
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 2) << c.message;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find("kado16"), std::string::npos) << err;
    }
}

TEST_F(Options, HelpAndVersionEndWithCodeZero) {
    int rc = -1;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(start({"--help"}, rc));
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    // The name comes from start(), whose usage text has a %s in its place.
    EXPECT_EQ(out.rfind("Usage: kado16 [options]", 0), 0u) << out;
    for (const char* word : {"--headless", "--input", "--record", "--scale", "--no-aspect",
                             "--fullscreen", "--version", "wait N", "frames N", "mouse X Y",
                             "press", "click", "keydown", "key K", "byte HH", "type", "snap",
                             "close", "Exit codes"})
        EXPECT_NE(out.find(word), std::string::npos) << word;

    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(start({"--version", "--bogus-is-not-reached"}, rc));
    out = ::testing::internal::GetCapturedStdout();
    // An unknown option is reported before --version is acted on.
    EXPECT_EQ(rc, 2);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(start({"--version"}, rc));
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    // The whole output has to match, so nothing may be printed besides this one line.
    EXPECT_TRUE(std::regex_match(out, std::regex("kado16 [0-9][0-9.]*\n"))) << out;
}

// The programs themselves: what a user sees on the command line.
int runProgram(const std::string& cmd, std::string& out) {
    // The command is split at blanks with no quoting, so no argument may contain one.
    std::vector<std::string> argv;
    std::istringstream words(cmd);
    for (std::string w; words >> w;) argv.push_back(w);
    // The output goes to the current directory, so a TempDir must be alive. Usage and error
    // messages are both looked for in this one file.
    int status = portable::RunProgram("", argv, "out.txt", "out.txt");
    out = readFile("out.txt");
    return status;
}

TEST_F(Options, TheProgramsExitWithTheDocumentedCodes) {
    std::string out;
    for (const char* bin : {KADO16_BIN, KADO32_BIN}) {
        std::string b = bin;
        EXPECT_EQ(runProgram(b + " --help", out), 0) << out;
        EXPECT_NE(out.find("--input FILE"), std::string::npos) << out;
        EXPECT_EQ(runProgram(b + " --version", out), 0);
        // Without a slash rfind() gives npos, and adding 1 wraps to 0, which keeps the whole name.
        // The next line cuts the platform's program suffix.
        std::string name = b.substr(b.rfind('/') + 1);
        name = name.substr(0, name.size() - std::strlen(portable::kExe));
        EXPECT_EQ(out.rfind(name + " ", 0), 0u) << out;
        EXPECT_EQ(runProgram(b + " --frobnicate", out), 2);
        EXPECT_NE(out.find("unknown option --frobnicate"), std::string::npos) << out;
        dir.write("bad.txt", "wait 1\nfly away\n");
        EXPECT_EQ(runProgram(b + " --headless --input bad.txt", out), 2);
        // The file name is put before the parser's own message, which begins with the line number.
        EXPECT_NE(out.find("bad.txt:2: unknown command 'fly'"), std::string::npos) << out;
    }
}

TEST_F(Options, WithoutADisplayTheWindowIsRefusedClearly) {
    SKIP_ON_WINDOWS("Windows always has its desktop");
    std::string out;
    // Removing SDL_VIDEODRIVER too keeps an inherited setting from choosing a driver that needs no
    // display.
    int code = runProgram(std::string("/usr/bin/env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ") +
                              KADO16_BIN,
                          out);
    // A window that cannot open ends with code 1, apart from the 2 for unusable options or
    // scripts.
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("--headless"), std::string::npos) << out;
}

}  // namespace
}  // namespace plattest
