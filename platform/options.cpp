// Program start and end: the platform options, the window, the final text screen.
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/host.h"
#include "platform/internal.h"

#ifndef KADO_VERSION
// Used when the build passes no version of its own; --version prints it.
#define KADO_VERSION "dev"
#endif

namespace plat {

namespace detail {
// Set as the last step of a successful startup(), so shutdown() prints the final text screen only
// for a program that really got going.
bool started = false;
bool windowed = false;
// reset() leaves this name alone, so error messages printed around a reset still carry it.
std::string programName = "kado";
}  // namespace detail

using namespace detail;

namespace {

Options opts;
std::vector<std::string> programParams;
std::string argv0;
// Makes a second shutdown() return at once; only reset() clears it.
bool shutDown = false;

// The stall limit of 100000 ticks is written out here as text, so it has to change together with
// kStallTicks.
const char* const kOptionsHelp =
    "Options:\n"
    "  --headless       no window and no sound; the clock is virtual (one tick per wait)\n"
    "  --input FILE     play an input script (headless or in the window)\n"
    "  --record FILE    record what you do in the window as an input script\n"
    "  --scale N        window size: N times the 320x240 picture\n"
    "  --no-aspect      square pixels (320x200) instead of the 4:3 shape of a VGA monitor\n"
    "  --fullscreen     start in full screen (F11 or Alt+Enter switch at any time)\n"
    "  --help           show this text and exit\n"
    "  --version        show the version and exit\n"
    "  --               everything after it is a program parameter\n"
    "Every other argument is a program parameter.\n"
    "\n"
    "Input scripts: one command a line, # starts a comment; time is counted in ticks\n"
    "(70 per second).\n"
    "  wait N                 let N ticks pass\n"
    "  frames N               let time pass until N more frames have been shown\n"
    "  mouse X Y              pointer to pixel (X, Y) of the 320x200 picture\n"
    "  press|release|click left|right|middle  mouse buttons (click: press, wait 1, release, wait 1)\n"
    "  wheel N                N notches of the mouse wheel, positive away from the user\n"
    "  keydown K, keyup K     make or break code of key K (a key name such as Esc, F1, Return,\n"
    "                         BckSpace, A, 7, Up, Shift, Ctrl, or #N for scan code N)\n"
    "  key K                  keydown, wait 1, keyup, wait 1\n"
    "  byte HH                one raw keyboard byte in hexadecimal (byte E0)\n"
    "  type \"TEXT\"            key for each character (letters, digits, space, one-character keys)\n"
    "  snap FILE.png          write the picture shown now as an indexed PNG\n"
    "  close                  the window's close request\n"
    "When the script is used up the program ends (exit code 0).\n"
    "\n"
    "Exit codes: 0 normal end, 1 no window could be opened, 2 unusable options or input\n"
    "script, 3 a headless run that waited 100000 ticks for nothing, other codes are\n"
    "run-time errors (100 disk read error, ...).\n";

void printUsage(const char* usageText) {
    // A null usage text counts as an empty one and gets the generic line below.
    std::string u = usageText != nullptr ? usageText : "";
    // The usage text may name the program with %s.
    for (size_t at = u.find("%s"); at != std::string::npos; at = u.find("%s", at + programName.size())) {
        u.replace(at, 2, programName);
    }
    if (u.empty()) u = "Usage: " + programName + " [options] [parameters]\n";
    // back() needs a non-empty string, which the fallback line before it guarantees.
    if (u.back() != '\n') u += '\n';
    std::fputs(u.c_str(), stdout);
    std::fputs("\n", stdout);
    std::fputs(kOptionsHelp, stdout);
}

// Returns false every time, so that startup() can report, set the exit code and leave in one
// return statement.
bool usageError(const std::string& msg, int& exitCode) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", programName.c_str(), msg.c_str(),
                 programName.c_str());
    exitCode = 2;
    return false;
}

}  // namespace

bool startup(int argc, char** argv, const char* name, const char* usageText, int& exitCode) {
    // Comes first because it wipes the options and parameters of an earlier start and closes a
    // window still open; anything parsed before it would be lost.
    reset();
    exitCode = 0;
    host::binaryStdio();
    const std::vector<std::string> args = host::arguments(argc, argv);  // UTF-8 on every system
    // The loop below indexes args, so the count must be that of the converted list, not the one
    // passed in.
    argc = int(args.size());
    programName = name != nullptr && *name ? name : "kado";
    argv0 = argc > 0 ? args[0] : programName;

    bool help = false, version = false, onlyParams = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = args[i];
        // A single dash does not make an option: "-x" and "-" are program parameters, as is an
        // empty argument.
        if (onlyParams || a.size() < 2 || a.compare(0, 2, "--") != 0) {
            programParams.push_back(a);
            continue;
        }
        if (a == "--") {
            onlyParams = true;
            continue;
        }
        std::string key = a, value;
        bool hasValue = false;
        // Only the first = splits: "--input=a=b" gives the key --input and the value "a=b".
        size_t eq = a.find('=');
        if (eq != std::string::npos) {
            key = a.substr(0, eq);
            value = a.substr(eq + 1);
            hasValue = true;
        }
        // Takes the value after =, even an empty one, or else the next argument whatever it looks
        // like. Advancing i keeps that argument from being parsed again as an option or parameter.
        auto takeValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= argc) return false;
            value = args[++i];
            return true;
        };
        if (key == "--headless" || key == "--no-aspect" || key == "--fullscreen" ||
            key == "--help" || key == "--version") {
            if (hasValue) return usageError(key + " takes no value", exitCode);
            if (key == "--headless") opts.headless = true;
            else if (key == "--no-aspect") opts.noAspect = true;
            else if (key == "--fullscreen") opts.fullscreen = true;
            else if (key == "--help") help = true;
            else version = true;
        } else if (key == "--input" || key == "--record") {
            if (!takeValue() || value.empty()) return usageError(key + " needs a file name", exitCode);
            (key == "--input" ? opts.inputScript : opts.recordScript) = value;
        } else if (key == "--scale") {
            if (!takeValue()) return usageError("--scale needs a number", exitCode);
            char* end = nullptr;
            long n = std::strtol(value.c_str(), &end, 10);
            // strtol leaves end at the first character it did not use, so "2x" stops at the x and
            // is refused. A number too big for long comes back as the largest or smallest long and
            // fails the range check.
            if (value.empty() || *end != '\0' || n < 1 || n > 16)
                return usageError("--scale needs a whole number from 1 to 16, not '" + value + "'", exitCode);
            opts.scale = int(n);
        } else {
            return usageError("unknown option " + key, exitCode);
        }
    }
    // Acted on only after the whole command line has been parsed, so a bad option beside --help
    // still ends with code 2. --help goes before --version.
    if (help) {
        printUsage(usageText);
        return false;
    }
    if (version) {
        std::printf("%s %s\n", programName.c_str(), KADO_VERSION);
        return false;
    }
    // Conflicts are checked after the loop, so the order of the options does not matter.
    if (!opts.recordScript.empty() && opts.headless)
        return usageError("--record records what you do in the window; it cannot be used with --headless", exitCode);
    if (!opts.recordScript.empty() && !opts.inputScript.empty())
        return usageError("--record and --input cannot be used together", exitCode);

    std::string err;
    // Read before the window is opened, so a bad script ends the program without one appearing.
    if (!opts.inputScript.empty() && !loadInputScript(opts.inputScript, err)) {
        std::fprintf(stderr, "%s: %s\n", programName.c_str(), err.c_str());
        exitCode = 2;
        return false;
    }
    if (!opts.headless) {
        if (!sdl::open(programName, opts, err)) {
            std::fprintf(stderr, "%s: cannot open a window: %s\n%s: use --headless to run without one\n",
                         programName.c_str(), err.c_str(), programName.c_str());
            reset();
            exitCode = 1;
            return false;
        }
        windowed = true;
        host::releaseConsole();
    }
    if (!opts.recordScript.empty() && !openRecording(opts.recordScript, err)) {
        std::fprintf(stderr, "%s: --record: %s\n", programName.c_str(), err.c_str());
        // The window is already open here; windowed being true makes reset() close it.
        reset();
        exitCode = 2;
        return false;
    }
    catchStopSignals();
    started = true;
    return true;
}

// The window goes before the final screen is printed, and windowed is cleared so that a later
// reset() does not close it again.
void shutdown() {
    if (shutDown) return;
    shutDown = true;
    closeRecording();
    noSound();
    if (windowed) {
        sdl::close();
        windowed = false;
    }
    if (started) {
        const char* term = std::getenv("TERM");
        // An unset TERM still allows colours; only the value "dumb" turns them off on a terminal.
        bool colours = host::stdoutIsTerminal() && !(term != nullptr && std::strcmp(term, "dumb") == 0);
        std::fflush(stdout);
        printFinalScreen(stdout, colours);
    }
    started = false;
}

// The reference stays valid for the whole run, but reset() puts the defaults back into the same
// object.
const Options& options() { return opts; }
const std::vector<std::string>& params() { return programParams; }
std::string programPath() { return argv0.empty() ? programName : argv0; }

// Unlike shutdown(), prints no final screen. It also makes shutdown() work again for the next
// start.
void reset() {
    if (windowed) sdl::close();
    windowed = false;
    started = false;
    shutDown = false;
    opts = Options{};
    programParams.clear();
    argv0.clear();
    resetClock();
    releaseStopSignals();
    resetVideo();
    resetConsole();
    // Frees every block still held, so pointers from dosAlloc must not be used after a reset.
    resetMemory();
    setSaveFault(nullptr);
    setSaveLockWait(-1);
}

}  // namespace plat
