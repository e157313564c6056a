// Saves that a crash, a kill or a power cut cannot leave half done, and reads that never
// block on something that is not a file.
//
// A file is written under a temporary name beside its target, fsync'd, renamed over the
// target, and the directory fsync'd so the rename itself is on the disk. Files that belong
// together (a map and its .dat, their backups) are one commit: every temporary file is
// complete and on the disk before a journal naming them is written and fsync'd; from then
// on the commit is decided and the renames are finished, now or at the next start.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host.h"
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
    host::Info st;
    if (host::stat(path, st, false) && st.kind != host::Kind::Directory) host::remove(path);
    fd = host::createNew(path);
    return fd < 0 ? errno : 0;
}

int doWrite(int fd, const std::string& path, const std::string& bytes) {
    if (int e = injected(SaveStep::Write, path)) return e;
    size_t done = 0;
    while (done < bytes.size()) {
        long n = host::writeSome(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += size_t(n);
    }
    return 0;
}

int doSync(int fd, const std::string& path) {
    if (int e = injected(SaveStep::Sync, path)) return e;
    return host::sync(fd);
}

int doClose(int fd, const std::string& path) {
    int e = injected(SaveStep::Close, path);
    // The descriptor goes in any case: a failed close still releases it.
    if (int c = host::closeFd(fd); c && e == 0) e = c;
    return e;
}

int doRename(const std::string& from, const std::string& to) {
    if (int e = injected(SaveStep::Rename, to)) return e;
    return host::replace(from, to);
}

int doSyncDir(const std::string& dir) {
    if (int e = injected(SaveStep::SyncDir, dir)) return e;
    return host::syncDir(dir);
}

int doRemove(const std::string& path) {
    if (int e = injected(SaveStep::Remove, path)) return e;
    int e = host::remove(path);
    return e == ENOENT ? 0 : e;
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
    if (!like.empty()) host::copyMode(fd, like);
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
    host::remove(path);
    return failed(err, path, what, e);
}

// A target is replaceable when it is absent or a regular file we may write (a rename over
// a directory fails, one over a FIFO or device would take away something that is no
// saved file).
bool replaceable(const std::string& path, std::string& err) {
    host::Info st;
    if (!host::stat(path, st)) {
        if (errno == ENOENT) return true;
        return failed(err, path, "cannot be replaced", errno);
    }
    if (st.kind != host::Kind::File) {
        err = path + ": cannot be replaced: " + (st.kind == host::Kind::Directory ? "it is a directory" : "it is not a regular file");
        return false;
    }
    // Mend: a file made read-only is not replaced behind its owner's back: writing it in
    // place was refused, and a rename in a writable directory would not be.
    if (int e = host::writable(path); e == EACCES || e == EROFS || e == EPERM)
        return failed(err, path, "cannot be replaced", e);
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
        long n = host::readSome(fd, buf, sizeof buf);
        if (n < 0) {
            host::closeFd(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    host::closeFd(fd);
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

}  // namespace

void setSaveFault(SaveFault f) { fault = std::move(f); }

int openForReading(const std::string& path) {
    host::Info st;
    if (!host::stat(path, st)) return -1;
    // Only regular files are opened: a FIFO or a device would block or have effects, so
    // it counts as missing; a directory is refused as such.
    if (st.kind != host::Kind::File) {
        errno = st.kind == host::Kind::Directory ? EISDIR : ENOENT;
        return -1;
    }
    int fd = host::openRead(path);
    if (fd < 0) return -1;
    // The name may have changed between the two looks.
    if (!host::stat(fd, st) || st.kind != host::Kind::File) {
        int e = st.kind == host::Kind::Directory ? EISDIR : ENOENT;
        host::closeFd(fd);
        errno = e;
        return -1;
    }
    return fd;
}

std::string fileKind(const std::string& path) {
    host::Info st;
    if (!host::stat(path, st)) return "";
    switch (st.kind) {
        case host::Kind::File: return "file";
        case host::Kind::Directory: return "directory";
        case host::Kind::Fifo: return "FIFO";
        case host::Kind::Device: return "device";
        case host::Kind::Socket: return "socket";
        default: return "special file";
    }
}

std::string saveTempName(const std::string& path) { return path + kTmp; }
std::string saveJournalName(const std::string& path) { return path + kJournal; }

bool saveFile(const std::string& path, const std::string& bytes, std::string& err) {
    if (path.empty()) return failed(err, "(no name)", "cannot create", ENOENT);
    if (!replaceable(path, err)) return false;
    const std::string tmp = saveTempName(path);
    if (!writeComplete(tmp, bytes, err, path)) return false;
    if (int e = doRename(tmp, path)) {
        host::remove(tmp);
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
        for (const std::string& t : written) host::remove(t);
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
        host::remove(journal);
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
    std::vector<std::string> journals, temps, names;
    if (!host::list(dir, names)) return 0;
    for (const std::string& n : names)
        if (endsWith(n, kJournal) && n.size() > std::strlen(kJournal)) journals.push_back(n);
    std::sort(journals.begin(), journals.end());
    int done = 0;
    for (const std::string& j : journals)
        if (finishSave(inDir(dir, j))) done++;
    // What is left under a temporary name belongs to no commit any more.
    if (!host::list(dir, names)) return done;
    for (const std::string& n : names)
        if (endsWith(n, kTmp) && n.size() > std::strlen(kTmp)) temps.push_back(n);
    std::sort(temps.begin(), temps.end());
    bool removed = false;
    for (const std::string& t : temps) {
        const std::string p = inDir(dir, t);
        host::Info st;
        if (!host::stat(p, st, false) || st.kind == host::Kind::Directory) continue;
        if (doRemove(p) == 0) {
            removed = true;
            done++;
        }
    }
    if (removed) doSyncDir(dir);
    return done;
}

}  // namespace plat
