// File names as DOS sees them: "\" separates directories and case does not matter.
// Every name the programs open, create or test comes through resolve().
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <vector>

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

bool exists(const std::string& path, bool wantDir) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    return wantDir ? S_ISDIR(st.st_mode) : true;
}

// The entry of `dir` whose name equals `name` ignoring case; the first in name order
// when several do, so the choice does not depend on the directory's order.
bool findIgnoringCase(const std::string& dir, const std::string& name, bool wantDir,
                      std::string& found) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return false;
    bool any = false;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (!sameIgnoringCase(n, name)) continue;
        std::string full = dir.empty() ? n : dir + "/" + n;
        if (wantDir && !exists(full, true)) continue;
        if (!any || n < found) found = n;
        any = true;
    }
    ::closedir(d);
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

    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        parts.push_back(name.substr(start, slash - start));
        start = slash + 1;
    }

    std::string path;  // what is resolved so far ("" the current directory, "/" the root)
    bool absolute = name[0] == '/';
    if (absolute) path = "/";
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        bool last = i + 1 == parts.size();
        if (p.empty()) continue;  // doubled or leading separators
        std::string joined = path.empty() ? p : (path == "/" ? "/" + p : path + "/" + p);
        if (p != "." && p != ".." && !exists(joined, !last)) {
            std::string hit;
            if (findIgnoringCase(path, p, !last, hit))
                joined = path.empty() ? hit : (path == "/" ? "/" + hit : path + "/" + hit);
        }
        path = joined;
    }
    if (!name.empty() && name.back() == '/' && path != "/") path += "/";
    return path;
}

}  // namespace

std::string resolveForRead(const std::string& dosName) { return resolve(dosName); }

// Creating replaces a file that matches ignoring case under its own name, so the same
// resolution serves both.
std::string resolveForWrite(const std::string& dosName) { return resolve(dosName); }

bool fileExists(const std::string& dosName) {
    if (dosName.empty()) return false;
    struct stat st;
    std::string path = resolve(dosName);
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool nameTaken(const std::string& dosName) {
    if (dosName.empty()) return false;
    struct stat st;
    return ::lstat(resolve(dosName).c_str(), &st) == 0;
}

bool namesAFile(const std::string& dosName) {
    const size_t sep = dosName.find_last_of("/\\");
    const std::string last = sep == std::string::npos ? dosName : dosName.substr(sep + 1);
    return !last.empty() && last != "." && last != "..";
}

bool fileDate(const std::string& dosName, int& day, int& month, int& year) {
    if (dosName.empty()) return false;
    struct stat st;
    std::string path = resolve(dosName);
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::tm tm{};
    time_t t = st.st_mtime;
    if (::localtime_r(&t, &tm) == nullptr) return false;
    day = tm.tm_mday;
    month = tm.tm_mon + 1;
    year = tm.tm_year + 1900;
    return true;
}

}  // namespace plat
