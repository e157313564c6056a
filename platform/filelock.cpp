// POSIX form of the lock and writer primitives: flock(2) locks, which belong to the open
// file, so a killed program lets go of everything it held.
#include "platform/filelock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <thread>

namespace plat {

namespace {

struct Held {
    int fd;
    int count;
};
std::map<std::string, Held>& heldLocks() {
    static std::map<std::string, Held> held;
    return held;
}

}  // namespace

const std::string& writerToken() {
    static pid_t owner = 0;
    static std::string token;
    if (owner != ::getpid()) {
        owner = ::getpid();
        std::random_device rd;
        char buf[40];
        std::snprintf(buf, sizeof buf, "%ld-%08x", long(owner), unsigned(rd()));
        token = buf;
    }
    return token;
}

bool writerMayBeAlive(const std::string& token) {
    size_t dash = token.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 9) return false;
    long pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (token[i] < '0' || token[i] > '9') return false;
        pid = pid * 10 + (token[i] - '0');
    }
    if (pid <= 0 || pid == long(::getpid())) return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

FileLock::Result FileLock::take(const std::string& lockPath, int waitMs, std::string& err) {
    release();
    auto& held = heldLocks();
    if (auto it = held.find(lockPath); it != held.end()) {
        it->second.count++;
        path_ = lockPath;
        return Taken;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // O_NONBLOCK: a FIFO planted at the name must not hang the open.
        int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            err = lockPath + ": cannot lock (" + std::strerror(errno) + ")";
            return Failed;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            err = lockPath + ": cannot lock: it is not a regular file";
            return Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The holder before us may have removed the name as it let go: a lock on a
            // file that is no longer there locks nothing.
            struct stat now;
            if (::stat(lockPath.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
                held[lockPath] = {fd, 1};
                path_ = lockPath;
                return Taken;
            }
            ::close(fd);
            continue;
        }
        int e = errno;
        ::close(fd);
        if (e != EWOULDBLOCK && e != EINTR) {
            err = lockPath + ": cannot lock (" + std::strerror(e) + ")";
            return Failed;
        }
        if (std::chrono::steady_clock::now() >= deadline) return Busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void FileLock::release() {
    if (path_.empty()) return;
    auto& held = heldLocks();
    auto it = held.find(path_);
    if (it != held.end() && --it->second.count == 0) {
        // Removed while still locked, so that no one locks the name we are leaving.
        ::unlink(path_.c_str());
        ::close(it->second.fd);
        held.erase(it);
    }
    path_.clear();
}

bool lockOpenFile(int fd) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

bool fileLockedByOther(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool locked = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

}  // namespace plat
