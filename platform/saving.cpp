// Saves that a crash, a kill or a power cut cannot leave half done, and reads that never
// block on something that is not a file.
//
// A file is written under a temporary name beside its target, fsync'd, renamed over the
// target, and the directory fsync'd so the rename itself is on the disk. Files that belong
// together (a map and its .dat, their backups) are one commit: every temporary file is
// complete and on the disk before a journal naming them is written and fsync'd; from then
// on the commit is decided and the renames are finished, now or at the next start.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace plat {

namespace {

SaveFault fault;

constexpr const char* kTmp = ".kado-tmp";
constexpr const char* kJournal = ".kado-journal";
constexpr const char* kJournalHead = "kado-journal 1";

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string dirOf(const std::string& path) {
    size_t s = path.rfind('/');
    if (s == std::string::npos) return ".";
    return s == 0 ? "/" : path.substr(0, s);
}

std::string nameOf(const std::string& path) {
    size_t s = path.rfind('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

std::string inDir(const std::string& dir, const std::string& name) {
    if (dir == ".") return name;
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// The seam: 0 lets the step run, an errno makes it fail with that error, kSaveStop ends
// the save right there as a kill would (nothing after it runs, nothing is cleaned up).
int injected(SaveStep step, const std::string& path) {
    if (!fault) return 0;
    int r = fault(step, path);
    if (r == kSaveStop) throw SaveStopped{};
    return r;
}

// Each step answers 0 or the errno it failed with.
int doCreate(const std::string& path, int& fd) {
    fd = -1;
    if (int e = injected(SaveStep::Create, path)) return e;
    // Whatever an earlier run or someone else left under the temporary name goes first, and
    // the file is made new: a FIFO there would block the save, a hard link or a symbolic
    // link would be written through into another file. A directory stays and fails the save.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    return fd < 0 ? errno : 0;
}

int doWrite(int fd, const std::string& path, const std::string& bytes) {
    if (int e = injected(SaveStep::Write, path)) return e;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += size_t(n);
    }
    return 0;
}

int doSync(int fd, const std::string& path) {
    if (int e = injected(SaveStep::Sync, path)) return e;
    return ::fsync(fd) != 0 ? errno : 0;
}

int doClose(int fd, const std::string& path) {
    int e = injected(SaveStep::Close, path);
    // The descriptor goes in any case: a failed close still releases it.
    if (::close(fd) != 0 && e == 0) e = errno;
    return e;
}

int doRename(const std::string& from, const std::string& to) {
    if (int e = injected(SaveStep::Rename, to)) return e;
    return ::rename(from.c_str(), to.c_str()) != 0 ? errno : 0;
}

int doSyncDir(const std::string& dir) {
    if (int e = injected(SaveStep::SyncDir, dir)) return e;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int e = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    // A file system that cannot sync a directory says so; there is nothing more to do.
    if (e == EINVAL || e == ENOTSUP || e == EOPNOTSUPP) e = 0;
    return e;
}

int doRemove(const std::string& path) {
    if (int e = injected(SaveStep::Remove, path)) return e;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
}

bool failed(std::string& err, const std::string& path, const std::string& what, int e) {
    err = path + ": " + what + " (" + std::strerror(e) + ")";
    return false;
}

// Writes a complete file under `path` and puts it on the disk; on failure nothing of it
// is left. `like` names the file it will replace, whose permissions it takes.
bool writeComplete(const std::string& path, const std::string& bytes, std::string& err,
                   const std::string& like = "") {
    int fd;
    if (int e = doCreate(path, fd)) return failed(err, path, "cannot create", e);
    struct stat old;
    if (!like.empty() && ::stat(like.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
    int e = doWrite(fd, path, bytes);
    const char* what = "write failed";
    if (!e) {
        e = doSync(fd, path);
        what = "cannot put it on the disk";
    }
    if (int c = doClose(fd, path); !e && c) {
        e = c;
        what = "write failed";
    }
    if (!e) return true;
    ::unlink(path.c_str());
    return failed(err, path, what, e);
}

// A target is replaceable when it is absent or a regular file we may write (a rename over
// a directory fails, one over a FIFO or device would take away something that is no
// saved file).
bool replaceable(const std::string& path, std::string& err) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        return failed(err, path, "cannot be replaced", errno);
    }
    if (!S_ISREG(st.st_mode)) {
        err = path + ": cannot be replaced: " + (S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file");
        return false;
    }
    // Mend: a file made read-only is not replaced behind its owner's back: writing it in
    // place was refused, and a rename in a writable directory would not be.
    if (::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        return failed(err, path, "cannot be replaced", errno);
    return true;
}

uint64_t fnv1a(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string hex(uint64_t v) {
    static const char* d = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) s[size_t(i)] = d[v & 15];
    return s;
}

bool readAll(const std::string& path, std::string& out) {
    out.clear();
    int fd = openForReading(path);
    if (fd < 0) return false;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return true;
}

// One journal line: "put SIZE HASH NAME" or "remove 0 0 NAME"; names are of the journal's
// directory.
struct Entry {
    bool remove = false;
    uint64_t size = 0;
    std::string hash;
    std::string name;
};

// A journal is complete when it ends with "end"; an incomplete one was cut off before the
// commit, so its temporary files are removed and the old files stay.
bool parseJournal(const std::string& text, std::vector<Entry>& entries) {
    entries.clear();
    size_t pos = 0;
    bool head = false;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) return false;  // a line cut off
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (!head) {
            if (line != kJournalHead) return false;
            head = true;
            continue;
        }
        if (line == "end") return pos == text.size();
        Entry e;
        size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1),
               c = b == std::string::npos ? b : line.find(' ', b + 1);
        if (c == std::string::npos) return false;
        std::string kind = line.substr(0, a);
        if (kind != "put" && kind != "remove") return false;
        e.remove = kind == "remove";
        e.size = std::strtoull(line.substr(a + 1, b - a - 1).c_str(), nullptr, 10);
        e.hash = line.substr(b + 1, c - b - 1);
        e.name = line.substr(c + 1);
        if (e.name.empty() || e.name.find('/') != std::string::npos) return false;
        entries.push_back(e);
    }
    return false;
}

// The names in dir that end in suffix (and are longer than it), sorted; false when the
// directory cannot be read.
bool namesEndingIn(const std::string& dir, const char* suffix, std::vector<std::string>& names) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return false;
    while (dirent* ent = ::readdir(d)) {
        std::string n = ent->d_name;
        if (endsWith(n, suffix) && n.size() > std::strlen(suffix)) names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return true;
}

}  // namespace

void setSaveFault(SaveFault f) { fault = std::move(f); }

int openForReading(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    // Only regular files are opened: a FIFO or a device would block or have effects, so
    // it counts as missing; a directory is refused as such.
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENOENT;
        return -1;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    // The name may have changed between the two looks.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = S_ISDIR(st.st_mode) ? EISDIR : ENOENT;
        ::close(fd);
        errno = e;
        return -1;
    }
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

std::string fileKind(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "";
    if (S_ISREG(st.st_mode)) return "file";
    if (S_ISDIR(st.st_mode)) return "directory";
    if (S_ISFIFO(st.st_mode)) return "FIFO";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "device";
    if (S_ISSOCK(st.st_mode)) return "socket";
    return "special file";
}

std::string saveTempName(const std::string& path) { return path + kTmp; }
std::string saveJournalName(const std::string& path) { return path + kJournal; }

bool saveFile(const std::string& path, const std::string& bytes, std::string& err) {
    if (path.empty()) return failed(err, "(no name)", "cannot create", ENOENT);
    if (!replaceable(path, err)) return false;
    const std::string tmp = saveTempName(path);
    if (!writeComplete(tmp, bytes, err, path)) return false;
    if (int e = doRename(tmp, path)) {
        ::unlink(tmp.c_str());
        return failed(err, path, "cannot replace", e);
    }
    if (int e = doSyncDir(dirOf(path))) return failed(err, path, "cannot put the new name on the disk", e);
    return true;
}

bool finishSave(const std::string& journal) {
    std::string text;
    if (!readAll(journal, text)) {
        if (fileKind(journal).empty()) return true;  // nothing to finish
        return false;
    }
    const std::string dir = dirOf(journal);
    std::vector<Entry> entries;
    if (!parseJournal(text, entries)) {
        // Cut off while it was written: the commit never happened.
        for (const Entry& e : entries)
            if (!e.remove && doRemove(inDir(dir, e.name) + kTmp)) return false;
    } else {
        for (const Entry& e : entries) {
            const std::string target = inDir(dir, e.name), tmp = target + kTmp;
            if (e.remove) {
                if (fileKind(target) == "file" && doRemove(target)) return false;
                continue;
            }
            if (fileKind(tmp).empty()) continue;  // renamed before the interruption
            std::string bytes;
            bool whole = readAll(tmp, bytes) && bytes.size() == e.size && hex(fnv1a(bytes)) == e.hash;
            if (!whole) {
                // Not what was journalled (changed by hand since): never put in place.
                if (doRemove(tmp)) return false;
                continue;
            }
            if (doRename(tmp, target)) return false;
        }
    }
    if (doSyncDir(dir)) return false;
    if (doRemove(journal)) return false;
    return doSyncDir(dir) == 0;
}

bool saveTogether(const std::string& journal, const std::vector<SaveChange>& changes, std::string& err,
                  const std::function<bool()>& beforeCommit) {
    const std::string dir = dirOf(journal);
    for (const SaveChange& c : changes) {
        if (c.path.empty() || dirOf(c.path) != dir) return failed(err, c.path, "not beside " + journal, EINVAL);
        if (nameOf(c.path).find('\n') != std::string::npos) return failed(err, c.path, "cannot be journalled", EINVAL);
    }
    // A save an earlier run left unfinished is finished before this one starts.
    if (!fileKind(journal).empty() && !finishSave(journal))
        return failed(err, journal, "an earlier save cannot be finished", EIO);

    // Both targets must be replaceable before either is touched.
    for (const SaveChange& c : changes)
        if (!replaceable(c.path, err)) return false;

    std::vector<std::string> written;
    auto undo = [&written] {
        for (const std::string& t : written) ::unlink(t.c_str());
    };
    std::string text = std::string(kJournalHead) + "\n";
    for (const SaveChange& c : changes) {
        if (c.remove) {
            text += "remove 0 0 " + nameOf(c.path) + "\n";
            continue;
        }
        const std::string tmp = saveTempName(c.path);
        if (!writeComplete(tmp, c.bytes, err, c.path)) {
            undo();
            return false;
        }
        written.push_back(tmp);
        text += "put " + std::to_string(c.bytes.size()) + " " + hex(fnv1a(c.bytes)) + " " + nameOf(c.path) + "\n";
    }
    text += "end\n";
    if (beforeCommit && !beforeCommit()) {
        undo();
        err = journal + ": save refused";
        return false;
    }
    // The commit: once the journal is on the disk, the renames are finished come what may.
    if (!writeComplete(journal, text, err)) {
        undo();
        return false;
    }
    if (int e = doSyncDir(dir)) {
        ::unlink(journal.c_str());
        undo();
        return failed(err, journal, "cannot put it on the disk", e);
    }

    int e = 0;
    std::string at;
    for (const SaveChange& c : changes) {
        at = c.path;
        e = c.remove ? (fileKind(c.path) == "file" ? doRemove(c.path) : 0) : doRename(saveTempName(c.path), c.path);
        if (e) break;
    }
    if (!e && (e = doSyncDir(dir))) at = dir;
    if (!e && (e = doRemove(journal))) at = journal;
    if (!e && (e = doSyncDir(dir))) at = dir;
    if (!e) return true;
    // Past the commit a failed step is tried once more through the journal, as the next
    // start would; the save has failed only when that cannot finish it either.
    if (finishSave(journal)) return true;
    return failed(err, at, "save not finished (it is finished at the next start)", e);
}

int recoverSaves(const std::string& dirPath) {
    const std::string dir = dirPath.empty() ? "." : dirPath;
    std::vector<std::string> journals, temps;
    if (!namesEndingIn(dir, kJournal, journals)) return 0;
    int done = 0;
    for (const std::string& j : journals)
        if (finishSave(inDir(dir, j))) done++;
    // What is left under a temporary name belongs to no commit any more.
    if (!namesEndingIn(dir, kTmp, temps)) return done;
    bool removed = false;
    for (const std::string& t : temps) {
        const std::string p = inDir(dir, t);
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (doRemove(p) == 0) {
            removed = true;
            done++;
        }
    }
    if (removed) doSyncDir(dir);
    return done;
}

}  // namespace plat
