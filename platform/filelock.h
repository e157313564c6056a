// The few operating-system primitives that let several programs write in one folder:
// an advisory lock on a lock file, names unique to the writing process, and the test
// whether the writer of a file is still there, over the host layer (platform/host.h).
#pragma once

#include <string>

namespace plat {

// "PID-RANDOM": part of every temporary name this process makes, so two programs never
// write under one name. A child made by fork gets a token of its own.
const std::string& writerToken();
// False only when the process that made `token` is certainly gone (no such process on
// this machine). A token of this very process counts as gone: it holds no temporary file
// outside a save, and a save never recovers its own.
bool writerMayBeAlive(const std::string& token);

// An exclusive lock on a lock file (made when missing, removed when released). Taken
// again by the process that holds it, it only counts up.
class FileLock {
public:
    enum Result { Taken, Busy, Failed };
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }
    // Waits up to waitMs for another holder to let go. Busy: still held by another
    // program; Failed: err says why (a directory or FIFO at the name, no permission).
    Result take(const std::string& lockPath, int waitMs, std::string& err);
    void release();
    bool held() const { return !path_.empty(); }

private:
    std::string path_;
};

// Locks an open file for as long as the descriptor (or a duplicate of it) stays open.
bool lockOpenFile(int fd);
// True when another open file holds a lock on the regular file at path; false when it
// is free or is no regular file.
bool fileLockedByOther(const std::string& path);

}  // namespace plat
