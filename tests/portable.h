// What the tests need from the system beyond the C++ library, with a Windows form: scratch
// directories, the environment, running a built program with its output in files, and a
// skip for what only POSIX has (FIFOs, other users).
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <direct.h>
#include <process.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifdef _WIN32
// "/tmp/NAME-XXXXXX" as mkdtemp makes it: the X's become a fresh name.
inline char* mkdtemp(char* tmpl) {
    std::string t = tmpl;
    size_t x = t.rfind("XXXXXX");
    if (x == std::string::npos || x + 6 != t.size()) {
        errno = EINVAL;
        return nullptr;
    }
    // The directory on the current drive ("/tmp" is wine's host /tmp through Z:).
    std::string base = t.substr(0, x);
    if (size_t slash = base.rfind('/'); slash != std::string::npos && slash > 0) _mkdir(base.substr(0, slash).c_str());
    static unsigned seq = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        unsigned v = unsigned(GetTickCount()) * 2654435761u + unsigned(_getpid()) * 40503u + ++seq;
        char name[7];
        for (int i = 0; i < 6; ++i, v /= 36) name[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[v % 36];
        name[6] = 0;
        std::string dir = base + name;
        if (_mkdir(dir.c_str()) == 0) {
            std::copy(dir.begin(), dir.end(), tmpl);
            return tmpl;
        }
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}
inline int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
inline unsigned alarm(unsigned) { return 0; }  // CTest's time limit stands in
// Windows has no FIFOs and no POSIX links: the tests that make them are skipped there
// (SKIP_ON_WINDOWS) before these are reached.
inline int mkfifo(const char*, int) { errno = ENOSYS; return -1; }
inline int link(const char*, const char*) { errno = ENOSYS; return -1; }
inline int symlink(const char*, const char*) { errno = ENOSYS; return -1; }
// std::system answers the exit code itself.
#define WIFEXITED(status) ((status) != -1)
#define WEXITSTATUS(status) (status)
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#endif

// For a test of something Windows does not have.
#ifdef _WIN32
#define SKIP_ON_WINDOWS(why) GTEST_SKIP() << "not on Windows: " << why
#else
#define SKIP_ON_WINDOWS(why) (void)0
#endif

namespace portable {

#ifdef _WIN32
constexpr const char* kExe = ".exe";
#else
constexpr const char* kExe = "";
#endif

// Runs `argv` (argv[0] the program's path) in `dir` ("" for here) with standard output
// to `out` and standard error to `err` (the same name: one file for both; "" throws it
// away). Answers the exit code, or -1 when the program did not run or end by itself.
inline int RunProgram(const std::string& dir, const std::vector<std::string>& argv, const std::string& out,
                      const std::string& err) {
#ifdef _WIN32
    auto wide = [](const std::string& s) {
        std::wstring w(size_t(MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0)), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), int(w.size()));
        if (!w.empty()) w.pop_back();
        return w;
    };
    // The command line as the C library of the child splits it again.
    std::wstring line;
    for (const std::string& a : argv) {
        if (!line.empty()) line += L' ';
        std::wstring w = wide(a), q = L"\"";
        size_t slashes = 0;
        for (wchar_t c : w) {
            if (c == L'\\') {
                ++slashes;
                continue;
            }
            q.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
            slashes = 0;
            q += c;
        }
        q.append(slashes * 2, L'\\');
        line += q + L"\"";
    }
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    auto open = [&](const std::string& name) {
        return CreateFileW(name.empty() ? L"NUL" : wide(name).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE o = open(out), e = err == out ? o : open(err);
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = o;
    si.hStdError = e;
    PROCESS_INFORMATION pi{};
    std::wstring wdir = wide(dir);
    BOOL ok = CreateProcessW(wide(argv.at(0)).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             dir.empty() ? nullptr : wdir.c_str(), &si, &pi);
    DWORD code = DWORD(-1);
    if (ok) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        if (!GetExitCodeProcess(pi.hProcess, &code)) code = DWORD(-1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(in);
    if (e != o) CloseHandle(e);
    CloseHandle(o);
    return ok ? int(code) : -1;
#else
    pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        auto to = [](const std::string& name, int fd) {
            int f = ::open(name.empty() ? "/dev/null" : name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (f < 0 || ::dup2(f, fd) < 0) ::_exit(127);
            ::close(f);
        };
        if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(127);
        to(out, 1);
        if (err == out && !out.empty()) {
            if (::dup2(1, 2) < 0) ::_exit(127);
        } else {
            to(err, 2);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

}  // namespace portable
