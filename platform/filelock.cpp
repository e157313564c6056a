// The lock and writer primitives over the host layer's locks, which belong to the open
// file, so a killed program lets go of everything it held.
#include "platform/filelock.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "platform/host.h"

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
// The table is the process's: a save on another thread takes and lets go of locks too.
std::mutex& heldMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

const std::string& writerToken() {
    static long owner = 0;
    static std::string token;
    if (owner != host::processId()) {
        owner = host::processId();
        std::random_device rd;
        char buf[40];
        std::snprintf(buf, sizeof buf, "%ld-%08x", owner, unsigned(rd()));
        token = buf;
    }
    return token;
}

bool writerMayBeAlive(const std::string& token) {
    size_t dash = token.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 10) return false;
    long pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (token[i] < '0' || token[i] > '9') return false;
        pid = pid * 10 + (token[i] - '0');
    }
    if (pid <= 0 || pid == host::processId()) return false;
    return host::processMayBeAlive(pid);
}

FileLock::Result FileLock::take(const std::string& lockPath, int waitMs, std::string& err) {
    release();
    auto& held = heldLocks();
    {
        std::lock_guard<std::mutex> l(heldMutex());
        if (auto it = held.find(lockPath); it != held.end()) {
            it->second.count++;
            path_ = lockPath;
            return Taken;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int fd = host::openLockFile(lockPath, true);
        if (fd < 0) {
            err = lockPath + ": cannot lock (" + std::strerror(errno) + ")";
            return Failed;
        }
        host::Info st;
        if (!host::stat(fd, st) || st.kind != host::Kind::File) {
            host::closeFd(fd);
            err = lockPath + ": cannot lock: it is not a regular file";
            return Failed;
        }
        int e = host::lockFd(fd, false);
        if (e == 0) {
            // The holder before us may have removed the name as it let go: a lock on a
            // file that is no longer there locks nothing.
            if (host::sameFile(fd, lockPath)) {
                std::lock_guard<std::mutex> l(heldMutex());
                held[lockPath] = {fd, 1};
                path_ = lockPath;
                return Taken;
            }
            host::closeFd(fd);
            continue;
        }
        host::closeFd(fd);
        if (e != EWOULDBLOCK) {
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
    std::lock_guard<std::mutex> l(heldMutex());
    auto it = held.find(path_);
    if (it != held.end() && --it->second.count == 0) {
        // Removed while still locked, so that no one locks the name we are leaving.
        host::remove(path_);
        host::closeFd(it->second.fd);
        held.erase(it);
    }
    path_.clear();
}

bool lockOpenFile(int fd) { return host::lockFd(fd, true) == 0; }

bool fileLockedByOther(const std::string& path) {
    int fd = host::openLockFile(path, false);
    if (fd < 0) return false;
    host::Info st;
    bool locked = host::stat(fd, st) && st.kind == host::Kind::File && host::lockFd(fd, false) == EWOULDBLOCK;
    host::closeFd(fd);
    return locked;
}

}  // namespace plat
