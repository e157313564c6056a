// A fresh engine on the headless platform, in a temporary directory, with helpers to
// read the text screen and to run a body as a whole program.
#pragma once

#include <gtest/gtest.h>
#include "portable.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "torvane.h"

namespace coretest {

inline void ResetEngine() {
    plat::reset();
    trv::ResetSystem();
    trv::ResetCore();
    trv::ResetResources();
    trv::ResetWorld();
    trv::ResetScript();
    trv::ResetJoystick();
}

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEngine();
        char tmpl[] = "/tmp/kado_core_XXXXXX";
        const char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir_ = d;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        ResetEngine();
    }

    static void Write(const std::string& name, const std::string& bytes) {
        std::ofstream f(name, std::ios::binary);
        f << bytes;
    }

    // Text of screen row y (from 1) as UTF-8, trailing blanks dropped.
    static std::string Row(int y) {
        const uint16_t* t = plat::textMemory();
        std::string s;
        for (int x = 0; x < 80; ++x) {
            char c = char(t[(y - 1) * 80 + x] & 0xFF);
            s += c == '\0' ? ' ' : c;
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return plat::cp437ToUtf8(s);
    }
    // Text at (x, y) of length n, as code page 437 bytes.
    static std::string At(int x, int y, int n) {
        const uint16_t* t = plat::textMemory();
        std::string s;
        for (int i = 0; i < n; ++i) s += char(t[(y - 1) * 80 + x - 1 + i] & 0xFF);
        return s;
    }
    static uint8_t AttrAt(int x, int y) {
        return uint8_t(plat::textMemory()[(y - 1) * 80 + x - 1] >> 8);
    }

    // Runs body as the program (exit chain included); returns the exit code.
    static int RunAsProgram(std::function<void()> body) {
        static std::function<void()> current;
        current = std::move(body);
        return trv::RunProgram([] { current(); });
    }

    std::filesystem::path dir_, old_;
};

// Takes the platform's memory until less than FFFFh paragraphs are left, so that
// dosLargestFree shows every paragraph an allocation takes.
inline uint32_t NarrowMemory() {
    uint16_t err = 0;
    while (plat::dosLargestFree() >= 0xFFFF) {
        if (plat::dosAlloc(0x8000, err) == nullptr) break;
    }
    return plat::dosLargestFree();
}

}  // namespace coretest
