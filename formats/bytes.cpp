#include "formats/bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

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

bool ReadFile(const std::string& path, Bytes& out, std::string& err, size_t limit) {
    out.clear();
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        err = path + ": is a directory";
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        err = path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (out.size() + n > limit) {
            std::fclose(f);
            err = path + ": file too large";
            out.clear();
            return false;
        }
        out.insert(out.end(), buf, buf + n);
    }
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) {
        err = path + ": read error";
        out.clear();
        return false;
    }
    return true;
}

bool WriteFile(const std::string& path, const Bytes& data, std::string& err) {
    std::string tmp = path + ".tmp~";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        err = path + ": cannot create (" + std::strerror(errno) + ")";
        return false;
    }
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        std::remove(tmp.c_str());
        err = path + ": write failed";
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::remove(tmp.c_str());
        err = path + ": cannot write (" + ec.message() + ")";
        return false;
    }
    return true;
}

std::string BaseName(const std::string& path) {
    size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace fmt
