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
#include <cctype>
#include <cstring>

#include "platform/filelock.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace plat {

namespace {

SaveFault fault;

constexpr const char* kTmp = ".kado-tmp";
constexpr const char* kJournal = ".kado-journal";
constexpr const char* kLock = ".kado-lock";
constexpr const char* kJournalHead = "kado-journal 2";
constexpr const char* kJournalHeadV1 = "kado-journal 1";  // temporary names without a writer
constexpr int kLockWaitMs = 3000;
int lockWaitMs = kLockWaitMs;
// Each thread's own: the editor saves on a thread of its own while the frame loop's may
// write another file.
thread_local SaveTrouble trouble;

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Windows takes a backslash as well as "/" between the parts of a name it is given.
#ifdef _WIN32
constexpr const char* kSeparators = "/\\";
#else
constexpr const char* kSeparators = "/";
#endif

std::string dirOf(const std::string& path) {
    size_t s = path.find_last_of(kSeparators);
    if (s == std::string::npos) return ".";
    return s == 0 ? "/" : path.substr(0, s);
}

std::string nameOf(const std::string& path) {
    size_t s = path.find_last_of(kSeparators);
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
    int e = 0;
    try {
        e = injected(SaveStep::Close, path);
    } catch (const SaveStopped&) {
        host::closeFd(fd);  // a kill closes it too
        throw;
    }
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

// Descriptors that keep the temporary files of a running save locked.
struct Holds {
    std::vector<int> fds;
    Holds() = default;
    Holds(const Holds&) = delete;
    ~Holds() {
        for (int fd : fds) host::closeFd(fd);
    }
};

bool failed(std::string& err, const std::string& path, const std::string& what, int e) {
    err = path + ": " + what + " (" + std::strerror(e) + ")";
    return false;
}

// Writes a complete file under `path` and puts it on the disk; on failure nothing of it
// is left. `like` names the file it will replace, whose permissions it takes.
// While `hold` keeps a duplicate of the descriptor, the file stays locked: recovery in
// another program sees that its writer is still at work.
bool writeComplete(const std::string& path, const std::string& bytes, std::string& err,
                   const std::string& like = "", Holds* hold = nullptr) {
    int fd;
    if (int e = doCreate(path, fd)) return failed(err, path, "cannot create", e);
    if (hold) {
        int keep = lockOpenFile(fd) ? host::duplicate(fd) : -1;
        if (keep >= 0) hold->fds.push_back(keep);
    }
    if (!like.empty()) host::copyMode(fd, like);
    int e = 0;
    const char* what = "write failed";
    try {
        e = doWrite(fd, path, bytes);
        if (!e) {
            e = doSync(fd, path);
            what = "cannot put it on the disk";
        }
    } catch (const SaveStopped&) {
        host::closeFd(fd);  // as a kill would: the file stays, its descriptor and lock go
        throw;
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

// The temporary name of a file for the writer `token`; "" for journals written before
// temporary names carried their writer.
std::string tempFor(const std::string& path, const std::string& token) {
    return token.empty() ? path + kTmp : path + "." + token + kTmp;
}

bool validToken(const std::string& t) {
    size_t dash = t.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 10 || t.size() != dash + 9) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        bool ok = i < dash ? (c >= '0' && c <= '9') : i == dash || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!ok) return false;
    }
    return true;
}

// The writer of a temporary file by its name ("" for a name without one).
std::string tokenOfTemp(const std::string& name) {
    std::string rest = name.substr(0, name.size() - std::strlen(kTmp));
    size_t dot = rest.rfind('.');
    if (dot == std::string::npos || !validToken(rest.substr(dot + 1))) return "";
    return rest.substr(dot + 1);
}

std::string mainOf(const std::string& journal) {
    return endsWith(journal, kJournal) ? journal.substr(0, journal.size() - std::strlen(kJournal)) : journal;
}

// The files a journal may name are those of its own pair: names that begin with its main
// file's name up to the first dot ("GAME" for GAME.map: GAME.dat, GAME.map.bak,
// GAME-tiles.tsx; GAME.dat.autosave for GAME.MAP.autosave), in any case, and never a journal, lock or temporary file. A journal
// planted with other names cannot make a recovery touch the rest of the folder.
bool ofThePair(const std::string& mainName, const std::string& name) {
    size_t dot = mainName.find('.', 1);
    const std::string stem = dot == std::string::npos ? mainName : mainName.substr(0, dot);
    if (name.size() < stem.size() || name.find('/') != std::string::npos || name.find('\n') != std::string::npos)
        return false;
    for (size_t i = 0; i < stem.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(stem[i])))
            return false;
    if (name.size() > stem.size() && name[stem.size()] != '.' && name[stem.size()] != '-') return false;
    return !endsWith(name, kTmp) && !endsWith(name, kJournal) && !endsWith(name, kLock);
}

// What a journal may take away: a backup of the pair (the old .dat's backup, when the
// pair on the disk has no .dat), never a file the designer made.
bool isBackup(const std::string& name) {
    std::string low = name;
    for (char& c : low) c = char(std::tolower(static_cast<unsigned char>(c)));
    return endsWith(low, ".bak");
}

// One journal line: "put SIZE HASH NAME" or "remove 0 0 NAME"; names are of the journal's
// directory. After the head, "writer TOKEN" names the temporary files.
struct Entry {
    bool remove = false;
    uint64_t size = 0;
    std::string hash;
    std::string name;
};

enum class Journal { Complete, CutOff, Foreign };

// A journal is complete when it ends with "end"; an incomplete one was cut off before the
// commit, so its temporary files are removed and the old files stay. One that names a
// file outside its pair is no journal of ours: `bad` is that name.
Journal parseJournal(const std::string& text, const std::string& mainName, std::vector<Entry>& entries,
                     std::string& token, std::string& bad) {
    entries.clear();
    token.clear();
    size_t pos = 0;
    int head = 0;  // 0: none yet, 1: version 1, 2: version 2
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) return Journal::CutOff;  // a line cut off
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (!head) {
            if (line != kJournalHead && line != kJournalHeadV1) return Journal::CutOff;
            head = line == kJournalHead ? 2 : 1;
            continue;
        }
        if (head == 2 && token.empty()) {
            if (line.rfind("writer ", 0) != 0 || !validToken(line.substr(7))) return Journal::CutOff;
            token = line.substr(7);
            continue;
        }
        if (line == "end") return pos == text.size() ? Journal::Complete : Journal::CutOff;
        Entry e;
        size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1),
               c = b == std::string::npos ? b : line.find(' ', b + 1);
        if (c == std::string::npos) return Journal::CutOff;
        std::string kind = line.substr(0, a);
        if (kind != "put" && kind != "remove") return Journal::CutOff;
        e.remove = kind == "remove";
        e.size = std::strtoull(line.substr(a + 1, b - a - 1).c_str(), nullptr, 10);
        e.hash = line.substr(b + 1, c - b - 1);
        e.name = line.substr(c + 1);
        if (!ofThePair(mainName, e.name) || (e.remove && !isBackup(e.name))) {
            bad = e.name;
            return Journal::Foreign;
        }
        entries.push_back(e);
    }
    return Journal::CutOff;
}

// The target a save writes for `path`: a symbolic link is followed to the file it names,
// so the save writes that file (and keeps its temporaries and journal beside it).
bool followLinks(std::string& path, std::string& err) {
    for (int hops = 0; hops < 16; ++hops) {
        std::string to;
        errno = 0;
        if (!host::readLink(path, to)) return true;
        if (to.empty()) return failed(err, path, "cannot follow the link", errno ? errno : EINVAL);
        const std::string next = host::rootLength(to) > 0 ? to : inDir(dirOf(path), to);
        host::Info st;
        if (!host::stat(next, st, false)) {
            err = path + ": a link to " + to + ", which is not there";
            return false;
        }
        path = next;
    }
    return failed(err, path, "cannot follow the link", ELOOP);
}

// A path whose last part names no file ("dir/", ".", ".."): saving there would write
// into the folder itself or its parent.
bool noFileName(const std::string& path, std::string& err) {
    const std::string n = nameOf(path);
    if (n.empty() || n == "." || n == "..") {
        err = (path.empty() ? "(no name)" : path) + ": no file name";
        return true;
    }
    return false;
}

void note(std::string* why, const std::string& text) {
    if (why) *why = text;
}

// A name of ours taken by something a save cannot use or remove.
std::string inTheWay(const std::string& path, const std::string& kind) {
    return path + ": a " + kind + " where a save keeps its " +
           (endsWith(path, kJournal) ? "journal" : endsWith(path, kLock) ? "lock" : "temporary file") + ": REMOVE " +
           nameOf(path);
}

// Takes the lock of the pair whose main file is `main`; false with the trouble set.
bool lockPair(FileLock& lock, const std::string& main, int waitMs, std::string& err) {
    switch (lock.take(main + kLock, waitMs, err)) {
    case FileLock::Taken:
        return true;
    case FileLock::Busy:
        trouble = {SaveTrouble::Busy, nameOf(main)};
        err = main + ": being saved by another program";
        return false;
    case FileLock::Failed:
        break;
    }
    const std::string kind = fileKind(main + kLock);
    if (!kind.empty() && kind != "file") {
        trouble = {SaveTrouble::InTheWay, nameOf(main + kLock)};
        err = inTheWay(main + kLock, kind);
    }
    return false;
}

// The temporary files a journal left in the folder names (none for one of another pair).
std::vector<std::string> tempsOf(const std::string& journal) {
    std::string text, token, bad;
    std::vector<Entry> entries;
    std::vector<std::string> out;
    if (!readAll(journal, text) || parseJournal(text, nameOf(mainOf(journal)), entries, token, bad) == Journal::Foreign)
        return out;
    for (const Entry& e : entries)
        if (!e.remove) out.push_back(nameOf(tempFor(e.name, token)));
    return out;
}

// The names in dir that end in suffix (and are longer than it), sorted; false when the
// directory cannot be read.
bool namesEndingIn(const std::string& dir, const char* suffix, std::vector<std::string>& names) {
    std::vector<std::string> all;
    if (!host::list(dir, all)) return false;
    for (const std::string& n : all)
        if (endsWith(n, suffix) && n.size() > std::strlen(suffix)) names.push_back(n);
    std::sort(names.begin(), names.end());
    return true;
}

}  // namespace

void setSaveFault(SaveFault f) { fault = std::move(f); }
void setSaveLockWait(int ms) { lockWaitMs = ms < 0 ? kLockWaitMs : ms; }
SaveTrouble lastSaveTrouble() { return trouble; }
void clearSaveTrouble() { trouble = {}; }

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

bool isSaveWorkName(const std::string& name) {
    std::string low = name;
    for (char& c : low) c = char(std::tolower(static_cast<unsigned char>(c)));
    return endsWith(low, kTmp) || endsWith(low, kJournal) || endsWith(low, kLock);
}

std::string saveTempName(const std::string& path) { return tempFor(path, writerToken()); }
std::string saveJournalName(const std::string& path) { return path + kJournal; }
std::string saveLockName(const std::string& path) { return path + kLock; }

std::string saveTarget(const std::string& hostPath) {
    std::string path = hostPath, err;
    return followLinks(path, err) ? path : hostPath;
}

bool lockSave(FileLock& lock, const std::string& mainPath, std::string& err) {
    trouble = {};
    std::string main = mainPath;
    return followLinks(main, err) && lockPair(lock, main, lockWaitMs, err);
}

bool saveFile(const std::string& hostPath, const std::string& bytes, std::string& err) {
    trouble = {};
    if (noFileName(hostPath, err)) return false;
    std::string path = hostPath;
    if (!followLinks(path, err)) return false;
    if (!replaceable(path, err)) return false;
    FileLock lock;
    if (!lockPair(lock, path, lockWaitMs, err)) return false;
    Holds hold;
    const std::string tmp = saveTempName(path);
    if (!writeComplete(tmp, bytes, err, path, &hold)) return false;
    if (int e = doRename(tmp, path)) {
        host::remove(tmp);
        return failed(err, path, "cannot replace", e);
    }
    if (int e = doSyncDir(dirOf(path))) return failed(err, path, "cannot put the new name on the disk", e);
    return true;
}

bool finishSave(const std::string& journal, std::string* why) {
    const std::string kind = fileKind(journal);
    if (kind.empty()) return true;  // nothing to finish
    if (kind != "file") {
        note(why, inTheWay(journal, kind));
        return false;
    }
    // The writer that left it may still be at work: only a journal whose lock is free is
    // finished here.
    FileLock lock;
    std::string err;
    if (!lockPair(lock, mainOf(journal), 0, err)) {
        note(why, err);
        return false;
    }
    std::string text;
    if (!readAll(journal, text)) {
        note(why, journal + ": cannot be read");
        return false;
    }
    const std::string dir = dirOf(journal);
    std::vector<Entry> entries;
    std::string token, bad;
    const Journal state = parseJournal(text, nameOf(mainOf(journal)), entries, token, bad);
    if (state == Journal::Foreign) {
        trouble = {SaveTrouble::InTheWay, nameOf(journal)};
        note(why, journal + ": names " + bad + ", no file of its own pair: every file is left as it is");
        return false;
    }
    auto removeTemp = [&](const std::string& tmp) {
        const std::string k = fileKind(tmp);
        if (!k.empty() && k != "file") {
            note(why, inTheWay(tmp, k));
            return false;
        }
        return doRemove(tmp) == 0;
    };
    if (state == Journal::CutOff) {
        // Cut off while it was written: the commit never happened.
        for (const Entry& e : entries)
            if (!e.remove && !removeTemp(tempFor(inDir(dir, e.name), token))) return false;
    } else {
        for (const Entry& e : entries) {
            const std::string target = inDir(dir, e.name), tmp = tempFor(target, token);
            if (e.remove) {
                if (fileKind(target) == "file" && doRemove(target)) return false;
                continue;
            }
            const std::string k = fileKind(tmp);
            if (k.empty()) continue;  // renamed before the interruption
            if (k != "file") {
                note(why, inTheWay(tmp, k));
                return false;
            }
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

bool saveTogether(const std::string& journalPath, const std::vector<SaveChange>& asked, std::string& err,
                  const std::function<bool()>& beforeCommit) {
    trouble = {};
    if (!endsWith(journalPath, kJournal)) return failed(err, journalPath, "not a journal name", EINVAL);
    std::string main = mainOf(journalPath);
    if (!followLinks(main, err)) return false;
    const std::string journal = main + kJournal, dir = dirOf(journal), mainName = nameOf(main);
    std::vector<SaveChange> changes = asked;
    for (SaveChange& c : changes) {
        if (noFileName(c.path, err)) return false;
        if (!followLinks(c.path, err)) return false;
        if (dirOf(c.path) != dir) return failed(err, c.path, "not beside " + journal, EINVAL);
        // What the journal may name is what its recovery accepts.
        if (!ofThePair(mainName, nameOf(c.path)) || (c.remove && !isBackup(nameOf(c.path))))
            return failed(err, c.path, "cannot be journalled with " + main, EINVAL);
    }
    FileLock lock;
    if (!lockPair(lock, main, lockWaitMs, err)) return false;
    // A save an earlier run left unfinished is finished before this one starts.
    if (const std::string kind = fileKind(journal); !kind.empty()) {
        std::string why;
        if (kind != "file") {
            trouble = {SaveTrouble::InTheWay, nameOf(journal)};
            err = inTheWay(journal, kind);
            return false;
        }
        if (!finishSave(journal, &why)) {
            err = journal + ": an earlier save cannot be finished" + (why.empty() ? std::string() : ": " + why);
            return false;
        }
    }

    // Both targets must be replaceable before either is touched.
    for (const SaveChange& c : changes)
        if (!replaceable(c.path, err)) return false;

    Holds hold;
    std::vector<std::string> written;
    auto undo = [&written] {
        for (const std::string& t : written) host::remove(t);
    };
    std::string text = std::string(kJournalHead) + "\nwriter " + writerToken() + "\n";
    for (const SaveChange& c : changes) {
        if (c.remove) {
            text += "remove 0 0 " + nameOf(c.path) + "\n";
            continue;
        }
        const std::string tmp = saveTempName(c.path);
        if (!writeComplete(tmp, c.bytes, err, c.path, &hold)) {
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
    // start would. Mend: the save has succeeded only when every file is seen to hold what
    // it was to hold: a temporary file that went missing is no rename done.
    if (finishSave(journal)) {
        bool whole = true;
        for (const SaveChange& c : changes) {
            std::string now;
            if (c.remove)
                whole = whole && fileKind(c.path) != "file";
            else
                whole = whole && readAll(c.path, now) && now == c.bytes;
        }
        if (whole) return true;
        return failed(err, at, "save not finished: a file of it went missing while it was saved", e);
    }
    return failed(err, at, "save not finished (it is finished at the next start)", e);
}

int recoverSaves(const std::string& dirPath, std::vector<std::string>* problems) {
    const std::string dir = dirPath.empty() ? "." : dirPath;
    std::vector<std::string> journals, temps;
    if (!namesEndingIn(dir, kJournal, journals)) return 0;
    int done = 0;
    std::vector<std::string> kept;  // temporary files of journals left unfinished
    for (const std::string& j : journals) {
        std::string why;
        if (finishSave(inDir(dir, j), &why)) {
            done++;
            continue;
        }
        if (problems && !why.empty()) problems->push_back(why);
        for (const std::string& t : tempsOf(inDir(dir, j))) kept.push_back(t);
    }
    // What is left under a temporary name belongs to no commit any more, once its writer
    // is gone: a program still saving holds its temporary files locked.
    if (!namesEndingIn(dir, kTmp, temps)) return done;
    bool removed = false;
    for (const std::string& t : temps) {
        const std::string p = inDir(dir, t);
        host::Info st;
        if (!host::stat(p, st, false)) continue;
        if (st.kind != host::Kind::File && st.kind != host::Kind::Link) {
            if (problems) problems->push_back(inTheWay(p, fileKind(p)));
            continue;
        }
        if (std::find(kept.begin(), kept.end(), t) != kept.end()) continue;
        const std::string token = tokenOfTemp(t);
        if (fileLockedByOther(p) || (!token.empty() && writerMayBeAlive(token))) continue;
        if (doRemove(p) == 0) {
            removed = true;
            done++;
        }
    }
    if (removed) doSyncDir(dir);
    return done;
}

}  // namespace plat
