// A save in a child process, for tests of two programs in one folder: with `pause` it
// stops just before its journal is written (its temporary files complete) until Go().
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"

#ifdef _WIN32
// Windows has no fork: the tests of two programs at once skip there before they make one
// (SKIP_ON_WINDOWS), so this form only lets them build.
class PausedSave {
public:
    PausedSave(std::function<bool()>, bool = true) {}
    bool started() const { return false; }
    bool paused() { return false; }
    void go() {}
    int finish() { return -1; }
};
#else
#include <sys/wait.h>
#include <unistd.h>

class PausedSave {
public:
    // Forks; the child runs save() and exits 0 when it returned true.
    PausedSave(std::function<bool()> save, bool pause = true) {
        if (pause && (::pipe(paused_) != 0 || ::pipe(go_) != 0)) return;
        pid_ = ::fork();
        if (pid_ != 0) return;
        bool waited = !pause;
        plat::setSaveFault([&](plat::SaveStep step, const std::string& path) {
            if (!waited && step == plat::SaveStep::Create && path.find(".kado-journal") != std::string::npos) {
                waited = true;
                char c = 1;
                if (::write(paused_[1], &c, 1) != 1 || ::read(go_[0], &c, 1) != 1) ::_exit(3);
            }
            return 0;
        });
        ::_exit(save() ? 0 : 1);
    }
    bool started() const { return pid_ > 0; }
    // Waits until the child stands before its journal.
    bool paused() {
        char c;
        return pid_ > 0 && ::read(paused_[0], &c, 1) == 1;
    }
    void go() {
        char c = 1;
        if (::write(go_[1], &c, 1) != 1) return;
    }
    // The child's exit code (-1: it did not exit normally).
    int finish() {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

private:
    int paused_[2] = {-1, -1}, go_[2] = {-1, -1};
    pid_t pid_ = -1;
};
#endif
