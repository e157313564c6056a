// The host layer on Linux and other POSIX systems.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host.h"

namespace plat::host {

namespace {

// None is never returned, so it stays the mark of a failed query. Link comes up only for a mode
// read by lstat, since stat reports the file a link leads to.
Kind kindOf(mode_t m) {
    if (S_ISREG(m)) return Kind::File;
    if (S_ISDIR(m)) return Kind::Directory;
    if (S_ISFIFO(m)) return Kind::Fifo;
    if (S_ISCHR(m) || S_ISBLK(m)) return Kind::Device;
    if (S_ISSOCK(m)) return Kind::Socket;
    if (S_ISLNK(m)) return Kind::Link;
    return Kind::Other;
}

void fill(const struct stat& st, Info& out) {
    out.kind = kindOf(st.st_mode);
    out.size = uint64_t(st.st_size);
    // The mask keeps the set-user-ID, set-group-ID and sticky bits besides the nine permission
    // bits and drops the file type: 0100644 becomes 0644.
    out.mode = unsigned(st.st_mode & 07777);
}

}  // namespace

bool stat(const std::string& path, Info& out, bool follow) {
    struct stat st;
    // Reset before the call, so a failure leaves Kind::None and size 0, not the answer of an
    // earlier query.
    out = Info{};
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return false;
    fill(st, out);
    return true;
}

bool stat(int fd, Info& out) {
    struct stat st;
    out = Info{};
    if (::fstat(fd, &st) != 0) return false;
    fill(st, out);
    return true;
}

int openRead(const std::string& path) {
    // Non-blocking for the open itself: a FIFO put there since the caller looked must not
    // hang it; the flag is dropped again for the reads.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    // F_SETFL sets the status flags as a group, so they are read first and only O_NONBLOCK is
    // taken out.
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

int createNew(const std::string& path) {
    // O_EXCL joins the check and the creation in one step, so of two programs trying the same name
    // one gets EEXIST. A link at the name counts as taken, even a dangling one.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
}

std::FILE* createFile(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

long readSome(int fd, void* buf, size_t n) {
    for (;;) {
        ssize_t r = ::read(fd, buf, n);
        // A signal that came before any byte was read is no failure, so the read starts again.
        // Short counts go back as they are.
        if (r < 0 && errno == EINTR) continue;
        return long(r);
    }
}

long readAt(int fd, void* buf, size_t n, uint64_t offset) {
    for (;;) {
        ssize_t r = ::pread(fd, buf, n, off_t(offset));
        if (r < 0 && errno == EINTR) continue;
        return long(r);
    }
}

// May write less than n, so the caller goes on from the count returned; only an interrupted call
// is repeated here.
long writeSome(int fd, const void* buf, size_t n) {
    for (;;) {
        ssize_t r = ::write(fd, buf, n);
        if (r < 0 && errno == EINTR) continue;
        return long(r);
    }
}

int sync(int fd) { return ::fsync(fd) != 0 ? errno : 0; }

// Not repeated on EINTR, unlike the reads: Linux has freed the number by then, and a second close
// could hit a file another thread has just opened.
int closeFd(int fd) { return ::close(fd) != 0 ? errno : 0; }

// Plain dup would leave close-on-exec off. The copy shares the file position and a lockFd lock, so
// closing one of the two does not let go of the lock.
int duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

int replace(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) != 0 ? errno : 0;
}

// A rename reaches the disk with its directory, not with the file, so this comes after replace()
// where the new name has to outlast a crash.
int syncDir(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int e = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    // A file system that cannot sync a directory says so; there is nothing more to do.
    if (e == EINVAL || e == ENOTSUP || e == EOPNOTSUPP) e = 0;
    return e;
}

int remove(const std::string& path) { return ::unlink(path.c_str()) != 0 ? errno : 0; }

int writable(const std::string& path) { return ::access(path.c_str(), W_OK) != 0 ? errno : 0; }

void copyMode(int fd, const std::string& like) {
    struct stat old;
    // fchmod is not cut by the umask, so a file made 0644 can take 0660 from `like`. When `like`
    // is missing or not a regular file, the mode stays as it was made.
    if (::stat(like.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
}

bool list(const std::string& dir, std::vector<std::string>& names) {
    names.clear();
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return false;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    return true;
}

std::string stamp(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return "";
    // Device and inode tell a replaced file, size and mtime a written one. ctime is there because
    // a program can set mtime back, but not ctime.
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
           std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

bool modified(const std::string& path, std::time_t& t) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    t = st.st_mtime;
    return true;
}

bool localTime(std::time_t t, std::tm& out) { return ::localtime_r(&t, &out) != nullptr; }

bool readLink(const std::string& path, std::string& to) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    char buf[4096];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    // readlink puts no end mark in buf, so the length comes from n. If the link went between the
    // two calls, `to` is empty and the answer is still true.
    to.assign(buf, n > 0 ? size_t(n) : 0);
    if (n <= 0 && errno == 0) errno = EINVAL;
    return true;
}

bool storedName(const std::string&, std::string&) { return false; }  // names are as written

std::filesystem::path pathOf(const std::string& name) { return std::filesystem::path(name); }
std::string nameOf(const std::filesystem::path& path) { return path.string(); }

size_t rootLength(const std::string& name) { return !name.empty() && name[0] == '/' ? 1 : 0; }

// flock needs no write access, so without `create` a read-only open is enough, and a missing file
// is an error.
int openLockFile(const std::string& path, bool create) {
    // O_NONBLOCK: a FIFO planted at the name must not hang the open.
    return create ? ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666)
                  : ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// flock(2) locks belong to the open file, so a killed program lets go of everything it held.
int lockFd(int fd, bool wait) {
    for (;;) {
        if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return 0;
        if (errno != EINTR) return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
        // With `wait` an interrupted call starts again; without it the lock is reported as held,
        // and the caller decides whether to try once more.
        if (!wait) return EWOULDBLOCK;
    }
}

bool sameFile(int fd, const std::string& path) {
    struct stat a, b;
    // An inode number is unique only within its device, so both are compared. After a wait in
    // lockFd this tells whether the locked file was removed or replaced meanwhile.
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

long processId() { return long(::getpid()); }

// Signal 0 sends nothing and only checks; EPERM means the process exists but may not be signalled.
// kill takes 0 and negative values as process groups, so pid must be positive.
bool processMayBeAlive(long pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(argv[i] != nullptr ? argv[i] : "");
    return args;
}

void binaryStdio() {}

bool stdoutIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

void releaseConsole() {}

uintptr_t imageBase(const void* code) {
    Dl_info info;
    // dladdr finds the loaded object that holds the address; an address less this base is an
    // offset that does not depend on where the system loaded it.
    if (code != nullptr && dladdr(code, &info) != 0 && info.dli_fbase != nullptr)
        return reinterpret_cast<uintptr_t>(info.dli_fbase);
    return 0;
}

int graphicsCard() {
#if defined(__linux__)
    // OpenGL on a graphics card needs a DRM render node; without one Mesa draws on the
    // processor.
    for (int n = 128; n < 136; ++n) {
        std::string node = "/dev/dri/renderD" + std::to_string(n);
        // Tries renderD128 to renderD135; a node this user cannot both read and write does not
        // count.
        if (::access(node.c_str(), R_OK | W_OK) == 0) return 1;
    }
    return 0;
#else
    return -1;
#endif
}

}  // namespace plat::host
