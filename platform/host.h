// The host system's files and process, as the rest of the platform layer uses them. One
// form per system (host_posix.cpp, host_windows.cpp), chosen at build time. Names are
// UTF-8 with "/" separators on every system; a descriptor is the C library's, so read()
// and friends are never called directly on it outside these files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace plat::host {

enum class Kind { None, File, Directory, Fifo, Device, Socket, Link, Other };

struct Info {
    Kind kind = Kind::None;
    uint64_t size = 0;
    unsigned mode = 0666;  // permission bits (Windows: 0444 for a read-only file)
};

// Every call answers false / -1 with errno set, or an errno value where it says so.
// `follow` false looks at a symbolic link itself.
bool stat(const std::string& path, Info& out, bool follow = true);
bool stat(int fd, Info& out);
// Opened so that the file can still be renamed over or removed while it is open.
int openRead(const std::string& path);
int createNew(const std::string& path);  // fails when anything has the name
std::FILE* createFile(const std::string& path);  // "wb": made or emptied
long readSome(int fd, void* buf, size_t n);
long readAt(int fd, void* buf, size_t n, uint64_t offset);  // the file position stays
long writeSome(int fd, const void* buf, size_t n);
int sync(int fd);                                     // 0 or errno
int closeFd(int fd);                                  // 0 or errno; the descriptor goes
int duplicate(int fd);                                // a second descriptor of the same open file
int replace(const std::string& from, const std::string& to);  // 0 or errno
int syncDir(const std::string& dir);                  // 0 or errno
int remove(const std::string& path);                  // 0 or errno (ENOENT when absent)
int writable(const std::string& path);                // 0 or errno
void copyMode(int fd, const std::string& like);
bool list(const std::string& dir, std::vector<std::string>& names);
// Changes whenever the file is replaced or written: device, file number, size, times.
std::string stamp(int fd);
bool modified(const std::string& path, std::time_t& t);
bool localTime(std::time_t t, std::tm& out);
// True with the name it holds when `path` is a symbolic link. Windows: false, a link there
// is the file it leads to (the calls open the target).
bool readLink(const std::string& path, std::string& to);
// The name a directory keeps for the last part of `path`, where names that differ only in
// case are the same file (Windows): false when it is what was written.
bool storedName(const std::string& path, std::string& name);
// The length of the root at the start of a name: 1 for "/"; on Windows also "C:/",
// "C:" and "//server/share/". 0 for a relative name.
size_t rootLength(const std::string& name);

// A UTF-8 name as a std::filesystem path and back (the C++ library's own conversion of
// narrow names is not UTF-8 on Windows).
std::filesystem::path pathOf(const std::string& name);
std::string nameOf(const std::filesystem::path& path);

// ---- locks (platform/filelock.cpp) ----
// Opens a file to lock: read and write, made when missing if `create`; a link at the name
// is not followed and a FIFO does not block the open.
int openLockFile(const std::string& path, bool create);
// An exclusive lock that belongs to the open file, so it goes when the last descriptor of
// it closes (and with a killed program): 0, EWOULDBLOCK when another open file holds it,
// or errno. It never keeps another program from reading or writing the file.
int lockFd(int fd, bool wait);
// Whether `path` still names the file open as fd.
bool sameFile(int fd, const std::string& path);

// ---- the process ----
long processId();
// False only when no process `pid` runs on this machine.
bool processMayBeAlive(long pid);
std::vector<std::string> arguments(int argc, char** argv);  // UTF-8
void binaryStdio();            // no newline translation on standard output and error
bool stdoutIsTerminal();
// With the window open: a console made only for this program (Windows, started by a
// double-click) is closed; one it shares with a shell stays.
void releaseConsole();
uintptr_t imageBase(const void* code);  // where the program image holding `code` starts
// Whether a graphics card draws what this process renders: 1 yes, 0 no, -1 cannot tell.
int graphicsCard();

}  // namespace plat::host
