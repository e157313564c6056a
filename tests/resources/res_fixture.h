// A fresh engine whose resource files come from memory (or, for the tests that need
// real files, from a temporary directory), and builders for the file layouts.
#pragma once

#include <gtest/gtest.h>
#include "portable.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "torvane.h"

namespace restest {

using Bytes = std::vector<uint8_t>;

// The files the memory opener serves, by exact name.
inline std::map<std::string, Bytes>& MemFiles() {
    static std::map<std::string, Bytes> files;
    return files;
}

inline int MemOpen(trv::PFile& f, const std::string& name) {
    auto it = MemFiles().find(name);
    if (it == MemFiles().end()) return 2;
    f.ResetMemory(it->second);
    return 0;
}

// ---- little-endian builders --------------------------------------------------------

inline void Put8(Bytes& b, uint8_t v) { b.push_back(v); }
inline void Put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
inline void PutBytes(Bytes& b, const Bytes& s) { b.insert(b.end(), s.begin(), s.end()); }

struct Rec {
    std::string rawName;  // the 12 stored bytes (padded here if shorter)
    Bytes data;
};

// A library of the records, data back to back after the directory. `count` overrides
// the stored record count.
inline Bytes Library(const std::vector<Rec>& recs, std::optional<int32_t> count = {}) {
    Bytes b;
    PutText(b, "DFPv2");
    Put32(b, uint32_t(count.value_or(int32_t(recs.size()))));
    uint32_t at = uint32_t(9 + 20 * recs.size());
    for (const Rec& r : recs) {
        std::string n = r.rawName;
        n.resize(12, ' ');
        PutText(b, n);
        Put32(b, at);
        Put32(b, uint32_t(r.data.size()));
        at += uint32_t(r.data.size());
    }
    for (const Rec& r : recs) PutBytes(b, r.data);
    return b;
}

struct Frame {
    uint16_t w = 1, h = 1;
    uint8_t next = 0, speed = 0, cycle = 0;
    Bytes pixels;  // w*h; filled with `fill` when empty
    uint8_t fill = 1;
};

inline Bytes Xas(const std::vector<Frame>& frames, int count = -1) {
    Bytes b;
    PutText(b, "XASv4");
    Put16(b, uint16_t(count >= 0 ? count : int(frames.size())));
    Put32(b, 0xDEADBEEF);  // datamem, skipped by every reader
    for (const Frame& f : frames) {
        Put16(b, f.w);
        Put16(b, f.h);
        Put8(b, f.next);
        Put8(b, f.speed);
        Put8(b, f.cycle);
        if (f.pixels.empty())
            b.insert(b.end(), size_t(f.w) * f.h, f.fill);
        else
            PutBytes(b, f.pixels);
    }
    return b;
}

// A PCX file: the header with the given fields, the data as given, the trailer (marker
// 12 and an 8-bit palette whose entry i is (i, 255 - i, 4 * (i % 64))) unless marker
// is another value.
struct PcxSpec {
    uint8_t manu = 10, version = 5, encoding = 1, bpp = 8, planes = 1;
    uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    Bytes data;
    int marker = 12;
};

inline Bytes Pcx(const PcxSpec& s) {
    Bytes b(128, 0);
    b[0] = s.manu;
    b[1] = s.version;
    b[2] = s.encoding;
    b[3] = s.bpp;
    auto at16 = [&](size_t o, uint16_t v) {
        b[o] = uint8_t(v);
        b[o + 1] = uint8_t(v >> 8);
    };
    at16(4, s.xmin);
    at16(6, s.ymin);
    at16(8, s.xmax);
    at16(10, s.ymax);
    b[65] = s.planes;
    at16(66, uint16_t(s.xmax - s.xmin + 1));
    PutBytes(b, s.data);
    Put8(b, uint8_t(s.marker));
    for (int i = 0; i < 256; ++i) {
        Put8(b, uint8_t(i));
        Put8(b, uint8_t(255 - i));
        Put8(b, uint8_t(4 * (i % 64)));
    }
    return b;
}

// A charset file of `glyphs` glyphs of 7x6 bytes (glyph i filled by fill(i, byteIndex)),
// with `count` stored as the glyph count.
inline Bytes Chr(int count, int glyphs, const std::function<uint8_t(int, int)>& fill,
                 const std::string& magic = "CHR") {
    Bytes b;
    PutText(b, magic);
    Put16(b, uint16_t(count));
    for (int g = 0; g < glyphs; ++g)
        for (int i = 0; i < 42; ++i) Put8(b, fill(g, i));
    return b;
}

// Takes all of the engine allocator's memory but a block of `spare` bytes, which it
// frees again, so that the next allocations have exactly that room.
struct MemoryHog {
    std::vector<void*> blocks;
    explicit MemoryHog(uint32_t spare) {
        void* keep = nullptr;
        EXPECT_EQ(trv::GetMem(keep, spare), 0);
        for (uint32_t size = 1u << 24; size >= 1; size /= 2) {
            void* p = nullptr;
            while (trv::GetMem(p, size) == 0) blocks.push_back(p);
            if (size == 1) break;
        }
        trv::FreeMem(keep);
    }
    ~MemoryHog() {
        for (void*& p : blocks) trv::FreeMem(p);
    }
};

// ---- the fixture -------------------------------------------------------------------

class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        trv::ResetSystem();
        trv::ResetCore();
        trv::ResetScript();
        trv::ResetResources();
        MemFiles().clear();
        trv::ResourceOpen = MemOpen;
    }
    void TearDown() override {
        trv::ResetResources();
        trv::ResetScript();
        trv::ResetCore();
        MemFiles().clear();
        if (!old_.empty()) {
            std::filesystem::current_path(old_);
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }

    // Serves `bytes` as the file `name`.
    static void File(const std::string& name, Bytes bytes) { MemFiles()[name] = std::move(bytes); }

    // Makes `lib` the current library, served from memory.
    static void UseLibrary(const std::vector<Rec>& recs, const std::string& lib = "TEST.DFP") {
        File(lib, Library(recs));
        ASSERT_TRUE(trv::USEFILE(lib));
    }

    // Moves into a fresh temporary directory, with the real file opener.
    void InTempDir() {
        char tmpl[] = "/tmp/kado_res_XXXXXX";
        const char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir_ = d;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        trv::ResourceOpen = trv::OpenDiskFile;
    }

    // The code the program ends with while running f, or -1 when it does not end.
    static int EndCode(const std::function<void()>& f) {
        try {
            f();
        } catch (const trv::ProgramEnd& e) {
            return e.code;
        }
        return -1;
    }

    std::filesystem::path dir_, old_;
};

}  // namespace restest
