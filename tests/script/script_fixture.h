// A fresh engine in a temporary directory, with a way to run script text and read
// what it wrote to the console and to the event lines.
#pragma once

#include <gtest/gtest.h>
#include "portable.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "torvane.h"

namespace scripttest {

class ScriptRun : public ::testing::Test {
protected:
    void SetUp() override {
        trv::ResetSystem();
        trv::ResetCore();
        trv::ResetScript();
        trv::ResetJoystick();
        trv::ResetResources();
        trv::ResetWorld();
        char tmpl[] = "/tmp/kado_script_XXXXXX";
        const char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir_ = d;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        // The console as the start-up leaves it: the window under the information box.
        plat::textWindow(1, 1, 80, 25);
        plat::textColor(7);
        plat::textBackground(0);
        plat::clrScr();
        plat::textWindow(1, 10, 79, 24);
        plat::clrScr();
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        trv::ResetScript();
        trv::ResetCore();
        trv::ResetJoystick();
        trv::ResetResources();
        trv::ResetWorld();
    }

    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream f(name, std::ios::binary);
        f << bytes;
    }

    // Runs text as the script "test.trv"; true when the script ended the program.
    bool Run(const std::string& text, const std::string& name = "test.trv") {
        Write(name, text);
        ended_ = false;
        try {
            EXPECT_TRUE(trv::_ParseFile(name));
        } catch (const trv::ProgramEnd& e) {
            ended_ = true;
            endCode_ = e.code;
        }
        return ended_;
    }

    // Graphics-phase reporting: messages become event lines.
    void EventMode() {
        trv::vga_echo = true;
        trv::screen_echo = false;
    }

    // Text of screen row y (from 1), trailing blanks dropped.
    static std::string Row(int y) {
        const uint16_t* t = plat::textMemory();
        std::string s;
        for (int x = 0; x < 80; ++x) s += char(t[(y - 1) * 80 + x] & 0xFF);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
        return s;
    }

    // The console window's lines from its top, up to the last one written.
    static std::vector<std::string> Console() {
        std::vector<std::string> lines;
        for (int y = 10; y <= 24; ++y) lines.push_back(Row(y));
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }

    static std::vector<std::string> Events() {
        std::vector<std::string> e;
        for (int i = 1; i <= trv::eventnext; ++i) e.push_back(trv::eventtext[i].str());
        return e;
    }

    std::filesystem::path dir_, old_;
    bool ended_ = false;
    int endCode_ = -1;
};

}  // namespace scripttest
