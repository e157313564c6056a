/*
 * Decodes little-endian values through a moving position, and loads and saves whole files, with a
 * few path and number helpers. The fixed-size reads and Take test Left() before they touch the
 * data, and Copy, Skip and Magic go through Take, so a read that runs short leaves the position
 * alone. ReadFile gets its descriptor from OpenRegularFile and must close it on each way out.
 */
#include "formats/bytes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"
#include "platform/platform.h"

namespace fmt {

bool Reader::U8(uint8_t& v) {
    if (Left() < 1) return false;
    v = data[pos++];
    return true;
}

bool Reader::U16(uint16_t& v) {
    if (Left() < 2) return false;
    v = uint16_t(data[pos] | (data[pos + 1] << 8));
    pos += 2;
    return true;
}

bool Reader::U32(uint32_t& v) {
    if (Left() < 4) return false;
    // Each byte is widened before the shift: a plain uint8_t promotes to signed int, where a top
    // byte of 0x80 or more would not fit after << 24.
    v = uint32_t(data[pos]) | (uint32_t(data[pos + 1]) << 8) | (uint32_t(data[pos + 2]) << 16) |
        (uint32_t(data[pos + 3]) << 24);
    pos += 4;
    return true;
}

bool Reader::I32(int32_t& v) {
    uint32_t u;
    if (!U32(u)) return false;
    v = int32_t(u);
    return true;
}

bool Reader::Take(size_t n, const uint8_t*& p) {
    // Comparing with Left() instead of testing pos + n > size keeps a huge n from wrapping the
    // sum.
    if (Left() < n) return false;
    p = data + pos;
    pos += n;
    return true;
}

bool Reader::Copy(size_t n, Bytes& out) {
    const uint8_t* p;
    if (!Take(n, p)) return false;
    out.insert(out.end(), p, p + n);
    return true;
}

bool Reader::Skip(size_t n) {
    const uint8_t* p;
    return Take(n, p);
}

bool Reader::Magic(std::string_view text) {
    const uint8_t* p;
    // A mismatch still consumes the bytes; only too short an input leaves pos in place.
    return Take(text.size(), p) && std::memcmp(p, text.data(), text.size()) == 0;
}

int OpenRegularFile(const std::string& path, std::string& err) {
    // Only regular files: a FIFO or a device would block the reader or have effects.
    int fd = plat::openForReading(path);
    if (fd < 0) {
        // Saved first, because fileKind may change errno.
        const int e = errno;
        const std::string kind = plat::fileKind(path);
        if (e == EISDIR)
            err = path + ": is a directory";
        else if (!kind.empty() && kind != "file")
            err = path + ": " + std::strerror(ENOENT) + " (it is a " + kind + ", not a file)";  // refused as missing
        else
            err = path + ": " + std::strerror(e);
    }
    return fd;
}

bool ReadFile(const std::string& path, Bytes& out, std::string& err, size_t limit) {
    out.clear();
    int fd = OpenRegularFile(path, err);
    if (fd < 0) return false;
    uint8_t buf[65536];
    for (;;) {
        long n = plat::host::readSome(fd, buf, sizeof buf);
        if (n < 0) {
            plat::host::closeFd(fd);
            err = path + ": read error";
            out.clear();
            return false;
        }
        if (n == 0) break;
        // Tested before the append, so out never grows past limit; exactly limit bytes are
        // accepted.
        if (out.size() + size_t(n) > limit) {
            plat::host::closeFd(fd);
            err = path + ": file too large";
            out.clear();
            return false;
        }
        out.insert(out.end(), buf, buf + n);
    }
    plat::host::closeFd(fd);
    return true;
}

bool WriteFile(const std::string& path, const Bytes& data, std::string& err) {
    return plat::saveFile(path, std::string(data.begin(), data.end()), err);
}

bool ParseWholeNumber(const std::string& text, long long lo, long long hi, long long& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // strtoll stops at the first non-digit, so "12x" leaves end at 'x' and fails. An overflow
    // shows only in errno, hence the reset above.
    if (errno != 0 || end == text.c_str() || *end != '\0' || v < lo || v > hi) return false;
    value = v;
    return true;
}

std::string BaseName(const std::string& path) {
    size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string WithoutExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "a.b/c" has its dot at 1 and its slash
    // at 3, so it comes back whole.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

}  // namespace fmt
