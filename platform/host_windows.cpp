// The host layer on Windows. Names are UTF-8 inside the program and go to the wide (W)
// calls, so any name a designer types works, UNC paths included. Files are opened with
// delete sharing, so a file the program holds open can be replaced or removed, as on
// Linux; replacing is MoveFileExW with write-through, which puts the new name on the disk
// (there is no directory to sync).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <dxgi.h>
#include <shellapi.h>

#include <cerrno>

#include "platform/host.h"

namespace plat::host {

namespace {

std::wstring wide(const std::string& s) {
    if (s.empty()) return L"";
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

std::string utf8(const wchar_t* w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return "";
    std::string s(size_t(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

int errnoOf(DWORD e) {
    switch (e) {
        case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH: case ERROR_BAD_PATHNAME: case ERROR_INVALID_DRIVE: return ENOENT;
        case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_DIRECTORY: return ENOTDIR;
        default: return EIO;
    }
}

int lastErrno() { return errnoOf(GetLastError()); }

bool failWith(int e) {
    errno = e;
    return false;
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A descriptor of the C library for a handle; the descriptor owns it from then on.
int descriptor(HANDLE h, int flags) {
    if (h == INVALID_HANDLE_VALUE) {
        errno = lastErrno();
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

Kind kindOf(DWORD attrs) { return (attrs & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Directory : Kind::File; }

// A name Windows keeps for a device ("NUL", "COM1", "CON.txt"): never a file.
bool deviceName(const std::wstring& w) {
    size_t s = w.find_last_of(L"/\\");
    std::wstring n = w.substr(s == std::wstring::npos ? 0 : s + 1);
    size_t dot = n.find(L'.');
    if (dot != std::wstring::npos) n = n.substr(0, dot);
    while (!n.empty() && (n.back() == L' ' || n.back() == L':')) n.pop_back();
    for (auto& c : n) c = towupper(c);
    static const wchar_t* const names[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* d : names)
        if (n == d) return true;
    return n.size() == 4 && (n.compare(0, 3, L"COM") == 0 || n.compare(0, 3, L"LPT") == 0) && n[3] >= L'1' &&
           n[3] <= L'9';
}

// A name in the directory of `path` that nothing else uses, for a file on its way out (not
// derived from its own name, which the save's names end with).
std::wstring asideName(const std::wstring& path) {
    static unsigned seq = 0;
    size_t s = path.find_last_of(L"/\\:");
    return path.substr(0, s == std::wstring::npos ? 0 : s + 1) + L"~kado-gone-" +
           std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++seq);
}

// A file someone still holds open stays under its name until the last handle closes, where
// Linux takes the name away at once; so it is renamed aside first (the handles allow it,
// every open here shares delete) and the name is free again.
DWORD deleteNow(const std::wstring& w) {
    std::wstring aside = asideName(w);
    if (MoveFileExW(w.c_str(), aside.c_str(), 0)) {
        if (DeleteFileW(aside.c_str())) return 0;
        DWORD e = GetLastError();
        MoveFileExW(aside.c_str(), w.c_str(), 0);
        return e;
    }
    return DeleteFileW(w.c_str()) ? 0 : GetLastError();
}

uint64_t ticks100ns(const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

}  // namespace

bool stat(const std::string& path, Info& out, bool) {
    out = Info{};
    std::wstring w = wide(path);
    if (w.empty()) return failWith(ENOENT);
    if (deviceName(w)) {
        out.kind = Kind::Device;
        return true;
    }
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &a)) return failWith(lastErrno());
    out.kind = kindOf(a.dwFileAttributes);
    out.size = (uint64_t(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
    out.mode = (a.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    return true;
}

bool stat(int fd, Info& out) {
    out = Info{};
    HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return failWith(EBADF);
    DWORD type = GetFileType(h);
    if (type != FILE_TYPE_DISK) {
        out.kind = type == FILE_TYPE_PIPE ? Kind::Fifo : Kind::Device;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION i;
    if (!GetFileInformationByHandle(h, &i)) return failWith(lastErrno());
    out.kind = kindOf(i.dwFileAttributes);
    out.size = (uint64_t(i.nFileSizeHigh) << 32) | i.nFileSizeLow;
    out.mode = (i.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    return true;
}

int openRead(const std::string& path) {
    std::wstring w = wide(path);
    if (deviceName(w)) {
        errno = ENOENT;
        return -1;
    }
    return descriptor(CreateFileW(w.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr),
                      _O_RDONLY);
}

int createNew(const std::string& path) {
    return descriptor(CreateFileW(wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr),
                      _O_WRONLY);
}

std::FILE* createFile(const std::string& path) {
    std::wstring w = wide(path);
    if (deviceName(w)) {
        errno = EACCES;
        return nullptr;
    }
    int fd = descriptor(CreateFileW(w.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr),
                        _O_WRONLY);
    if (fd < 0) return nullptr;
    std::FILE* f = _fdopen(fd, "wb");
    if (f == nullptr) _close(fd);
    return f;
}

long readSome(int fd, void* buf, size_t n) {
    DWORD got = 0;
    if (!ReadFile(handleOf(fd), buf, DWORD(n > 0x40000000 ? 0x40000000 : n), &got, nullptr)) {
        errno = lastErrno();
        return -1;
    }
    return long(got);
}

long readAt(int fd, void* buf, size_t n, uint64_t offset) {
    HANDLE h = handleOf(fd);
    // A read at an offset moves the file position on Windows; it is put back.
    LARGE_INTEGER zero{}, here{};
    if (!SetFilePointerEx(h, zero, &here, FILE_CURRENT)) {
        errno = lastErrno();
        return -1;
    }
    OVERLAPPED o{};
    o.Offset = DWORD(offset);
    o.OffsetHigh = DWORD(offset >> 32);
    DWORD got = 0;
    BOOL ok = ReadFile(h, buf, DWORD(n > 0x40000000 ? 0x40000000 : n), &got, &o);
    DWORD e = GetLastError();
    SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
    if (!ok) {
        if (e == ERROR_HANDLE_EOF) return 0;
        errno = errnoOf(e);
        return -1;
    }
    return long(got);
}

long writeSome(int fd, const void* buf, size_t n) {
    DWORD put = 0;
    if (!WriteFile(handleOf(fd), buf, DWORD(n > 0x40000000 ? 0x40000000 : n), &put, nullptr)) {
        errno = lastErrno();
        return -1;
    }
    return long(put);
}

int sync(int fd) { return FlushFileBuffers(handleOf(fd)) ? 0 : lastErrno(); }

int closeFd(int fd) { return _close(fd) != 0 ? errno : 0; }

int duplicate(int fd) { return _dup(fd); }  // the same file object, so its locks too

int replace(const std::string& from, const std::string& to) {
    const std::wstring f = wide(from), t = wide(to);
    constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(f.c_str(), t.c_str(), kFlags)) return 0;
    DWORD e = GetLastError();
    if (e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) return errnoOf(e);
    // A target held open cannot be replaced where the system lacks POSIX renames (older
    // Windows, wine): it steps aside, the new file takes its name, then it goes.
    DWORD a = GetFileAttributesW(t.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) return errnoOf(e);
    const std::wstring aside = asideName(t);
    if (!MoveFileExW(t.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) return errnoOf(e);
    if (!MoveFileExW(f.c_str(), t.c_str(), kFlags)) {
        e = GetLastError();
        MoveFileExW(aside.c_str(), t.c_str(), MOVEFILE_WRITE_THROUGH);
        return errnoOf(e);
    }
    DeleteFileW(aside.c_str());  // gone when its last handle closes
    return 0;
}

int syncDir(const std::string&) { return 0; }

int remove(const std::string& path) {
    std::wstring w = wide(path);
    DWORD e = deleteNow(w);
    if (e == 0) return 0;
    if (e == ERROR_ACCESS_DENIED) {
        // A read-only file goes as on Linux, where the directory decides.
        DWORD a = GetFileAttributesW(w.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_DIRECTORY) &&
            SetFileAttributesW(w.c_str(), a & ~DWORD(FILE_ATTRIBUTE_READONLY))) {
            if ((e = deleteNow(w)) == 0) return 0;
            SetFileAttributesW(w.c_str(), a);
        }
    }
    return errnoOf(e);
}

int writable(const std::string& path) {
    DWORD a = GetFileAttributesW(wide(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return lastErrno();
    return (a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_DIRECTORY) ? EACCES : 0;
}

void copyMode(int, const std::string&) {}  // a new file is writable, as the replaced one was

bool list(const std::string& dir, std::vector<std::string>& names) {
    names.clear();
    std::string pattern = dir.empty() ? "." : dir;
    if (pattern.back() != '/' && pattern.back() != '\\' && pattern.back() != ':') pattern += "/";
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileExW(wide(pattern + "*").c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND) return true;  // an empty root
        return failWith(errnoOf(e));
    }
    do {
        std::string n = utf8(d.cFileName);
        if (n != "." && n != "..") names.push_back(n);
    } while (FindNextFileW(h, &d));
    FindClose(h);
    return true;
}

std::string stamp(int fd) {
    BY_HANDLE_FILE_INFORMATION i;
    if (!GetFileInformationByHandle(handleOf(fd), &i)) return "";
    return std::to_string(i.dwVolumeSerialNumber) + ":" +
           std::to_string((uint64_t(i.nFileIndexHigh) << 32) | i.nFileIndexLow) + ":" +
           std::to_string((uint64_t(i.nFileSizeHigh) << 32) | i.nFileSizeLow) + ":" +
           std::to_string(ticks100ns(i.ftLastWriteTime)) + ":" + std::to_string(ticks100ns(i.ftCreationTime));
}

bool modified(const std::string& path, std::time_t& t) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &a)) return failWith(lastErrno());
    // 100 ns steps since 1601 to seconds since 1970.
    t = std::time_t((ticks100ns(a.ftLastWriteTime) - 116444736000000000ull) / 10000000ull);
    return true;
}

bool localTime(std::time_t t, std::tm& out) { return localtime_s(&out, &t) == 0; }

// The calls follow a link on their own; a save over one replaces the link with the file.
bool readLink(const std::string&, std::string&) { return false; }

bool storedName(const std::string& path, std::string& name) {
    std::wstring w = wide(path);
    if (w.empty() || w.find_first_of(L"*?") != std::wstring::npos) return false;
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileExW(w.c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    name = utf8(d.cFileName);
    return true;
}

std::filesystem::path pathOf(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}
std::string nameOf(const std::filesystem::path& path) {
    const std::u8string u = path.generic_u8string();
    return std::string(u.begin(), u.end());
}

size_t rootLength(const std::string& name) {
    auto sep = [&](size_t i) { return i < name.size() && (name[i] == '/' || name[i] == '\\'); };
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return sep(2) ? 3 : 2;
    if (sep(0) && sep(1)) {
        // "//server/share/": both parts belong to the root.
        size_t i = 2;
        for (int part = 0; part < 2; ++part) {
            while (i < name.size() && !sep(i)) ++i;
            if (i < name.size()) ++i;
        }
        return i;
    }
    return sep(0) ? 1 : 0;
}

int openLockFile(const std::string& path, bool create) {
    std::wstring w = wide(path);
    if (deviceName(w)) {
        errno = EACCES;
        return -1;
    }
    // A directory cannot be opened this way (no backup semantics): it is refused.
    return descriptor(CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                  create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                      _O_RDWR);
}

// Windows' byte-range locks keep every other handle from reading and writing the range,
// so the lock is on one byte far beyond any end of file. It belongs to the file object and
// goes when its last handle closes, as flock's does.
int lockFd(int fd, bool wait) {
    OVERLAPPED o{};
    o.OffsetHigh = 0x40000000u;
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (LockFileEx(handleOf(fd), flags, 0, 1, 0, &o)) return 0;
    DWORD e = GetLastError();
    return e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING ? EWOULDBLOCK : errnoOf(e);
}

bool sameFile(int fd, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION a, b;
    if (!GetFileInformationByHandle(handleOf(fd), &a)) return false;
    HANDLE h = CreateFileW(wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool same = GetFileInformationByHandle(h, &b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(h);
    return same;
}

long processId() { return long(GetCurrentProcessId()); }

bool processMayBeAlive(long pid) {
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (p == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;  // another user's
    // A process that has ended lives on as an object while anyone holds a handle to it.
    DWORD code = 0;
    bool alive = !GetExitCodeProcess(p, &code) || code == STILL_ACTIVE;
    CloseHandle(p);
    return alive;
}

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> args;
    int n = 0;
    // The process's own arguments come again from its wide command line (the C library's
    // are in the ANSI code page); any other list is taken as it is.
    if (argv == __argv)
        if (wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n)) {
            for (int i = 0; i < n; ++i) args.push_back(utf8(w[i]));
            LocalFree(w);
            if (int(args.size()) == argc) return args;
        }
    // The C library split the line differently: its arguments, as they came.
    args.clear();
    for (int i = 0; i < argc; ++i) args.push_back(argv[i] != nullptr ? argv[i] : "");
    return args;
}

void binaryStdio() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);  // the text screen is printed as UTF-8
}

bool stdoutIsTerminal() {
    // A console shows the colours only with its escape sequences switched on.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    return GetConsoleMode(out, &mode) != 0 &&
           SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void releaseConsole() {
    DWORD pids[2];
    if (GetConsoleProcessList(pids, 2) == 1) FreeConsole();
}

uintptr_t imageBase(const void* code) {
    HMODULE m = nullptr;
    if (code != nullptr &&
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(code), &m))
        return reinterpret_cast<uintptr_t>(m);
    return 0;
}

int graphicsCard() {
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
        // Under wine, Direct3D is drawn by the host's OpenGL: a graphics card needs a DRM
        // render node there (wine's Z: drive is the host's root).
        for (int n = 128; n < 136; ++n) {
            std::wstring node = L"Z:/dev/dri/renderD" + std::to_wstring(n);
            if (GetFileAttributesW(node.c_str()) != INVALID_FILE_ATTRIBUTES) return 1;
        }
        return 0;
    }
    // The first adapter draws; Windows' own software one is "Microsoft Basic Render Driver".
    HMODULE dxgi = LoadLibraryW(L"dxgi.dll");
    if (dxgi == nullptr) return -1;
    int answer = -1;
    using Create = HRESULT(WINAPI*)(REFIID, void**);
    auto create = reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(dxgi, "CreateDXGIFactory1")));
    IDXGIFactory1* factory = nullptr;
    if (create != nullptr && SUCCEEDED(create(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory)))) {
        IDXGIAdapter1* adapter = nullptr;
        if (SUCCEEDED(factory->EnumAdapters1(0, &adapter))) {
            DXGI_ADAPTER_DESC1 d;
            if (SUCCEEDED(adapter->GetDesc1(&d)))
                answer = (d.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) || d.VendorId == 0x1414 ? 0 : 1;
            adapter->Release();
        }
        factory->Release();
    }
    FreeLibrary(dxgi);
    return answer;
}

}  // namespace plat::host
