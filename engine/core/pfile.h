// An untyped file with 1-byte records, with the semantics the engine relies on:
// opening reports a result (I/O checking off), while reads, writes and positioning on
// an open file stop the program with a run-time error (100 short read, 101 failed
// write, 103 file not open). Every name goes through the platform's DOS-style lookup.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "trv_vars.h"

TRV_BEGIN

class PFile {
public:
    PFile() = default;
    ~PFile();
    PFile(const PFile&) = delete;
    PFile& operator=(const PFile&) = delete;

    // Opens an existing file for reading: 0, or the DOS error code (2 not found, 5 denied).
    int Reset(const std::string& name);
    // Creates or truncates a file for writing: 0, or the DOS error code.
    int Rewrite(const std::string& name);
    // Opens a byte buffer as if it were a file (tests and fuzz targets).
    void ResetMemory(std::vector<uint8_t> bytes);

    bool IsOpen() const { return mode_ != Mode::Closed; }
    // What tells this disk file's content from another's without reading it (path, device,
    // inode, size, change times); empty for a memory file.
    std::string Stamp() const;
    const std::string& HostPath() const { return host_; }

    // Reads exactly n bytes or stops the program with run-time error 100.
    void BlockRead(void* buf, uint32_t n);
    // Reads up to n bytes and returns how many came (BlockRead with a result variable).
    uint32_t BlockReadSome(void* buf, uint32_t n);
    // Writes n bytes or stops the program with run-time error 101.
    void BlockWrite(const void* buf, uint32_t n);

    uint8_t ReadByte();
    uint16_t ReadWord();     // 16-bit little-endian
    int16_t ReadInteger();   // 16-bit signed little-endian
    uint32_t ReadDWord();    // 32-bit little-endian
    int32_t ReadLongint();   // 32-bit signed little-endian
    std::string ReadString();  // length byte, then that many characters
    void WriteByte(uint8_t v);
    void WriteWord(uint16_t v);
    void WriteLongint(int32_t v);
    void WriteString(const std::string& s);  // length byte (cut to 255), then the characters

    void Seek(uint32_t pos);  // past the end: run-time error 100 on the next read
    uint32_t FilePos() const;
    uint32_t FileSize() const;
    bool Eof() const;
    // Closes the file; a write that fails on flushing stops with run-time error 101.
    void Close();
    // Closes without any run-time error (used on the way out of the program).
    void CloseQuiet();

private:
    enum class Mode { Closed, Read, Write, Memory };
    Mode mode_ = Mode::Closed;
    std::FILE* f_ = nullptr;
    std::vector<uint8_t> mem_;
    uint32_t pos_ = 0;
    uint32_t streamPos_ = 0;  // where the stream stands (reading)
    uint32_t size_ = 0;
    std::string host_;
    void requireOpen() const;
};

TRV_END
