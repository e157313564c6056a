// Little-endian byte buffers, a bounds-checked reader, and whole-file input/output.
// Everything in formats/ reports bad input through a false result and a message;
// nothing here throws for bad data or reads outside a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fmt {

using Bytes = std::vector<uint8_t>;

// Reads little-endian values from a buffer; a read past the end fails and leaves the
// position where it was, so callers can report "truncated" with the offset.
struct Reader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;

    Reader() = default;
    explicit Reader(const Bytes& b) : data(b.data()), size(b.size()) {}
    Reader(const uint8_t* d, size_t n) : data(d), size(n) {}

    size_t Left() const { return pos <= size ? size - pos : 0; }
    bool U8(uint8_t& v);
    bool U16(uint16_t& v);
    bool U32(uint32_t& v);
    bool I32(int32_t& v);
    bool Take(size_t n, const uint8_t*& p);  // points into the buffer
    bool Copy(size_t n, Bytes& out);         // appends n bytes to out
    bool Skip(size_t n);
    bool Magic(std::string_view text);       // the next bytes are text (taken either way)
};

inline void PutU8(Bytes& b, uint8_t v) { b.push_back(v); }
inline void PutU16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutI32(Bytes& b, int32_t v) { PutU32(b, uint32_t(v)); }
inline void PutBytes(Bytes& b, const void* p, size_t n) {
    const uint8_t* s = static_cast<const uint8_t*>(p);
    b.insert(b.end(), s, s + n);
}
inline void PutText(Bytes& b, const std::string& s) { PutBytes(b, s.data(), s.size()); }

// Whole files. ReadFile reads regular files only and refuses files above `limit` bytes.
// WriteFile is the platform's durable save (plat::saveFile): temporary file, fsync,
// rename, fsync of the directory, so a failed write or a crash never leaves a
// half-written file.
// Opens a regular file for reading: the descriptor, or -1 with a message naming the path
// (a FIFO or device is refused as missing).
int OpenRegularFile(const std::string& path, std::string& err);
bool ReadFile(const std::string& path, Bytes& out, std::string& err,
              size_t limit = size_t(1) << 30);
bool WriteFile(const std::string& path, const Bytes& data, std::string& err);

// The last path component ("a/b/c.xas" -> "c.xas").
std::string BaseName(const std::string& path);
// The path without the extension of its last component ("dir/GAME.map" -> "dir/GAME").
std::string WithoutExtension(const std::string& path);

}  // namespace fmt
