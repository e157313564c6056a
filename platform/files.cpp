// File names as DOS sees them: "\" separates directories and case does not matter.
// Every name the programs open, create or test comes through resolve().
#include <algorithm>
#include <cctype>
#include <ctime>
#include <vector>

#include "platform/host.h"
#include "platform/internal.h"

namespace plat {

namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A name inside `dir` ("" the current directory; a root ends in "/", or ":" for the
// current directory of a Windows drive).
std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' || dir.back() == ':' ? dir + name : dir + "/" + name;
}

bool exists(const std::string& path, bool wantDir) {
    host::Info st;
    if (!host::stat(path, st)) return false;
    return wantDir ? st.kind == host::Kind::Directory : true;
}

// The entry of `dir` whose name equals `name` ignoring case; the first in name order
// when several do, so the choice does not depend on the directory's order.
bool findIgnoringCase(const std::string& dir, const std::string& name, bool wantDir,
                      std::string& found) {
    std::vector<std::string> names;
    if (!host::list(dir, names)) return false;
    bool any = false;
    for (const std::string& n : names) {
        if (!sameIgnoringCase(n, name)) continue;
        std::string full = join(dir, n);
        if (wantDir && !exists(full, true)) continue;
        if (!any || n < found) found = n;
        any = true;
    }
    if (!any) return false;
    return true;
}

// One piece of code for reading, creating and existence tests: each directory and the
// file itself are taken as written when they exist, otherwise as the entry that matches
// ignoring case; parts that match nothing stay as written (the open then fails, or the
// create makes that name).
std::string resolve(const std::string& dosName) {
    if (dosName.empty()) return dosName;
    std::string name = dosName;
    std::replace(name.begin(), name.end(), '\\', '/');

    // The root stays as written: "/", and on Windows "C:/" or "//server/share/".
    const size_t root = host::rootLength(name);
    std::vector<std::string> parts;
    size_t start = root;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        parts.push_back(name.substr(start, slash - start));
        start = slash + 1;
    }

    std::string path = name.substr(0, root);  // what is resolved so far ("" the current directory)
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        bool last = i + 1 == parts.size();
        if (p.empty()) continue;  // doubled or leading separators
        std::string joined = join(path, p);
        if (p != "." && p != ".." && !exists(joined, !last)) {
            std::string hit;
            if (findIgnoringCase(path, p, !last, hit))
                joined = join(path, hit);
        } else if (std::string stored; p != "." && p != ".." && host::storedName(joined, stored) &&
                   sameIgnoringCase(stored, p)) {
            // Found as written ignoring case: the name it has, as where case counts.
            joined = join(path, stored);
        }
        path = joined;
    }
    if (!name.empty() && name.back() == '/' && path.size() > root) path += "/";
    return path;
}

}  // namespace

std::string resolveForRead(const std::string& dosName) { return resolve(dosName); }

// Creating replaces a file that matches ignoring case under its own name, so the same
// resolution serves both.
std::string resolveForWrite(const std::string& dosName) { return resolve(dosName); }

bool fileExists(const std::string& dosName) {
    if (dosName.empty()) return false;
    host::Info st;
    return host::stat(resolve(dosName), st) && st.kind == host::Kind::File;
}

bool nameTaken(const std::string& dosName) {
    if (dosName.empty()) return false;
    host::Info st;
    return host::stat(resolve(dosName), st, false);
}

bool namesAFile(const std::string& dosName) {
    const size_t sep = dosName.find_last_of("/\\");
    const std::string last = sep == std::string::npos ? dosName : dosName.substr(sep + 1);
    return !last.empty() && last != "." && last != "..";
}

bool fileDate(const std::string& dosName, int& day, int& month, int& year) {
    if (dosName.empty()) return false;
    host::Info st;
    std::string path = resolve(dosName);
    std::time_t t;
    if (!host::stat(path, st) || st.kind != host::Kind::File || !host::modified(path, t)) return false;
    std::tm tm{};
    if (!host::localTime(t, tm)) return false;
    day = tm.tm_mday;
    month = tm.tm_mon + 1;
    year = tm.tm_year + 1900;
    return true;
}

}  // namespace plat
