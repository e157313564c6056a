// Stop requests: the signals that end a program from outside (a logout, a shutdown,
// `kill`, Ctrl+C in the terminal). The handler only notes the signal; the program acts on
// it at its next tick, where it may save and end through its own exit path.
#include <csignal>
#include <functional>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "platform/internal.h"

namespace plat {

namespace {

volatile std::sig_atomic_t caught = 0;
bool handedOn = false;
bool catching = false;
std::function<void(int)> stopHandler;

#if defined(_WIN32)
constexpr int kSignals[] = {SIGTERM, SIGINT};
#else
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction before[3];  // what each had, to put back
bool taken[3] = {};
#endif

extern "C" void noteSignal(int sig) {
    if (caught == 0) caught = sig;
}

#if defined(_WIN32)
// Windows sends no signals from outside: Ctrl+C and Ctrl+Break come as SIGINT, closing the
// console window, a logoff and a shutdown as SIGTERM. The handler runs on a thread of its
// own; for the last three the system ends the process as soon as it returns, so it waits
// there (the system gives it a few seconds) while the program saves and exits.
BOOL WINAPI noteConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            noteSignal(SIGINT);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            noteSignal(SIGTERM);
            Sleep(10000);
            return TRUE;
        default:
            return FALSE;
    }
}
#endif

}  // namespace

namespace detail {

void catchStopSignals() {
#if defined(_WIN32)
    for (int sig : kSignals) std::signal(sig, noteSignal);  // raise() inside the program
    SetConsoleCtrlHandler(noteConsoleEvent, TRUE);
#else
    for (int i = 0; i < 3; ++i) {
        taken[i] = false;
        if (sigaction(kSignals[i], nullptr, &before[i]) != 0) continue;
        // A signal ignored by whoever started us (nohup, a background job) stays ignored.
        if (before[i].sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = noteSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;  // reads and writes under way go on undisturbed
        taken[i] = sigaction(kSignals[i], &sa, nullptr) == 0;
    }
#endif
    catching = true;
}

void releaseStopSignals() {
    if (catching) {
#if defined(_WIN32)
        for (int sig : kSignals) std::signal(sig, SIG_DFL);
        SetConsoleCtrlHandler(noteConsoleEvent, FALSE);
#else
        for (int i = 0; i < 3; ++i)
            if (taken[i]) sigaction(kSignals[i], &before[i], nullptr);
#endif
    }
    catching = false;
    caught = 0;
    handedOn = false;
    stopHandler = nullptr;
}

void handStopOn() {
    if (caught == 0 || handedOn) return;
    handedOn = true;
    if (stopHandler) {
        std::function<void(int)> h = stopHandler;
        h(int(caught));
    } else {
        callHalt(0);
    }
}

}  // namespace detail

void setStopHandler(std::function<void(int signal)> handler) { stopHandler = std::move(handler); }
int stopSignal() { return int(caught); }

}  // namespace plat
