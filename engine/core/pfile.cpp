/*
 * Puts one reading and writing interface over a disk stream or a buffer in memory. Reset, Rewrite
 * and ResetMemory first drop whatever was open, then set the mode that later calls are checked
 * against. The typed reads and writes all end in BlockRead and BlockWrite, which move pos_. For
 * reading, the stream follows pos_ only when data is wanted; for writing, Seek moves it at once.
 */
#include "core/pfile.h"

#include <cerrno>
#include <cstring>

#include "core/system.h"
#include "platform/host.h"
#include "platform/platform.h"

TRV_BEGIN

static int dosError(int e) {
    switch (e) {
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EACCES: case EPERM: case EROFS: return 5;
        case EMFILE: case ENFILE: return 4;
        case EISDIR: return 5;
        // An errno without a case of its own, such as a full disk, is also reported as access
        // denied.
        default: return 5;
    }
}

PFile::~PFile() { CloseQuiet(); }

int PFile::Reset(const std::string& name) {
    CloseQuiet();
    if (name.empty()) return 2;
    host_ = plat::resolveForRead(name);
    // Mend: only regular files open, so a FIFO or device never blocks the program; they
    // are refused as missing, a directory as access denied.
    int fd = plat::openForReading(host_);
    if (fd < 0) return dosError(errno);
    f_ = fdopen(fd, "rb");
    if (f_ == nullptr) {
        // Without a stream nothing else owns the descriptor, so it is closed by hand; after a
        // successful fdopen, fclose closes it too.
        plat::host::closeFd(fd);
        return 5;
    }
    if (std::fseek(f_, 0, SEEK_END) != 0) { std::fclose(f_); f_ = nullptr; return 5; }
    long sz = std::ftell(f_);
    if (sz < 0) { std::fclose(f_); f_ = nullptr; return 5; }
    std::fseek(f_, 0, SEEK_SET);
    // The size is taken once, here: a file that grows while open is read only up to this length.
    size_ = uint32_t(sz);
    pos_ = 0;
    streamPos_ = 0;
    mode_ = Mode::Read;
    return 0;
}

int PFile::Rewrite(const std::string& name) {
    CloseQuiet();
    if (name.empty()) return 2;
    host_ = plat::resolveForWrite(name);
    // Mend: a FIFO or device under the name is not written into (it would block or have
    // effects): access denied, as for a directory.
    if (std::string kind = plat::fileKind(host_); !kind.empty() && kind != "file") return 5;
    f_ = plat::host::createFile(host_);
    if (f_ == nullptr) return dosError(errno);
    size_ = 0;
    pos_ = 0;
    mode_ = Mode::Write;
    return 0;
}

void PFile::ResetMemory(std::vector<uint8_t> bytes) {
    CloseQuiet();
    mem_ = std::move(bytes);
    size_ = uint32_t(mem_.size());
    pos_ = 0;
    host_.clear();
    mode_ = Mode::Memory;
}

void PFile::requireOpen() const {
    if (mode_ == Mode::Closed) RunError(103);
}

uint32_t PFile::BlockReadSome(void* buf, uint32_t n) {
    requireOpen();
    if (mode_ == Mode::Write) RunError(104);  // file not open for input
    if (n == 0) return 0;
    // With 10 bytes and pos_ at 8, a request for 4 is cut to 2. A position at or past the end
    // gives 0 instead of wrapping below zero.
    uint32_t avail = pos_ < size_ ? size_ - pos_ : 0;
    uint32_t take = n < avail ? n : avail;
    if (take == 0) return 0;
    if (mode_ == Mode::Memory) {
        std::memcpy(buf, mem_.data() + pos_, take);
    } else {
        // Seeking throws away the stream's buffer: only when a Seek moved the position.
        if (streamPos_ != pos_) {
            if (std::fseek(f_, long(pos_), SEEK_SET) != 0) RunError(100);
            streamPos_ = pos_;
        }
        size_t got = std::fread(buf, 1, take, f_);
        // After a short read the stream's position is not to be trusted: seek next time.
        streamPos_ = got == take ? streamPos_ + take : UINT32_MAX;
        take = uint32_t(got);
    }
    pos_ += take;
    return take;
}

void PFile::BlockRead(void* buf, uint32_t n) {
    // On a short read the bytes that did come are already in buf and pos_ has moved past them when
    // the error is raised.
    if (BlockReadSome(buf, n) != n) RunError(100);
}

void PFile::BlockWrite(const void* buf, uint32_t n) {
    requireOpen();
    if (mode_ != Mode::Write) RunError(105);  // file not open for output
    if (n == 0) return;
    if (std::fwrite(buf, 1, n, f_) != n) RunError(101);
    pos_ += n;
    if (pos_ > size_) size_ = pos_;
}

uint8_t PFile::ReadByte() { uint8_t b; BlockRead(&b, 1); return b; }
// The bytes 34 12 (hex) give 0x1234, whatever the byte order of the machine.
uint16_t PFile::ReadWord() { uint8_t b[2]; BlockRead(b, 2); return uint16_t(b[0] | (b[1] << 8)); }
int16_t PFile::ReadInteger() { return int16_t(ReadWord()); }
uint32_t PFile::ReadDWord() {
    uint8_t b[4];
    BlockRead(b, 4);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
int32_t PFile::ReadLongint() { return int32_t(ReadDWord()); }
std::string PFile::ReadString() {
    uint8_t len = ReadByte();
    std::string s(len, '\0');
    if (len) BlockRead(s.data(), len);
    return s;
}
void PFile::WriteByte(uint8_t v) { BlockWrite(&v, 1); }
void PFile::WriteWord(uint16_t v) { uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)}; BlockWrite(b, 2); }
void PFile::WriteLongint(int32_t v) {
    uint32_t u = uint32_t(v);
    uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    BlockWrite(b, 4);
}
void PFile::WriteString(const std::string& s) {
    uint8_t len = uint8_t(s.size() > 255 ? 255 : s.size());
    WriteByte(len);
    if (len) BlockWrite(s.data(), len);
}

void PFile::Seek(uint32_t pos) {
    requireOpen();
    // BlockWrite does not compare positions, so a stream being written must move now. For reading
    // only pos_ changes, and BlockReadSome moves the stream if it has to.
    if (mode_ == Mode::Write) {
        if (std::fseek(f_, long(pos), SEEK_SET) != 0) RunError(101);
    }
    pos_ = pos;
}

std::string PFile::Stamp() const {
    if (mode_ == Mode::Memory || f_ == nullptr) return "";
    std::string s = plat::host::stamp(fileno(f_));
    return s.empty() ? "" : host_ + ":" + s;
}

uint32_t PFile::FilePos() const { requireOpen(); return pos_; }
uint32_t PFile::FileSize() const { requireOpen(); return size_; }
bool PFile::Eof() const { requireOpen(); return pos_ >= size_; }

void PFile::Close() {
    requireOpen();
    bool failed = false;
    if (f_ != nullptr) {
        // fwrite may only have filled the buffer, so a full disk can show up first at this flush
        // or at fclose.
        if (mode_ == Mode::Write && std::fflush(f_) != 0) failed = true;
        if (std::fclose(f_) != 0 && mode_ == Mode::Write) failed = true;
        f_ = nullptr;
    }
    mem_.clear();
    mode_ = Mode::Closed;
    // RunError throws, so it comes last, when the stream is closed and the object is ready for
    // another open.
    if (failed) RunError(101);
}

void PFile::CloseQuiet() {
    if (f_ != nullptr) std::fclose(f_);
    f_ = nullptr;
    mem_.clear();
    mode_ = Mode::Closed;
}

TRV_END
