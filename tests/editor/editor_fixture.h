// A fresh engine and editor in a temporary directory, with a virtual screen, a small
// map, and (for the dialogs) the headless platform playing an input script.
#pragma once

#include <gtest/gtest.h>
#include "portable.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/ui/kado.h"
#include "platform/platform.h"

namespace edtest {

using Bytes = std::vector<uint8_t>;

// The editor and the engine release their blocks before the platform forgets them.
inline void ResetAll() {
    trv::ResetEditor();
    trv::ResetWorld();
    trv::ResetResources();
    trv::ResetJoystick();
    trv::ResetScript();
    trv::ResetCore();
    trv::ResetSystem();
    plat::reset();
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAll();
        char tmpl[] = "/tmp/kado_editor_XXXXXX";
        const char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir_ = d;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        trv::InitBitmap();
        ASSERT_NE(trv::Vpage_Ptr, nullptr);
        View();
        trv::MapWidth = 15;
        trv::MapHeight = 15;
        trv::NewMap();
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        ResetAll();
    }

    // The view's reach, as the engine start-up sets it.
    static void View() {
        trv::XtilesAmount = trv::Kado16 ? 20 : 10;
        trv::YtilesAmount = trv::Kado16 ? 13 : 7;
    }
    static void Write(const std::string& name, const std::string& bytes) {
        std::ofstream f(name, std::ios::binary);
        f << bytes;
    }
    static std::string Read(const std::string& name) {
        std::ifstream f(name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    // An edit the way the editor makes one before a save: a tile, and an object placed.
    static void EditForSave(int n) {
        trv::SetMapPos(uint16_t(n), 1, trv::mapF_Frame, uint8_t(10 + n));
        trv::AlienAmount = uint8_t(n);
        trv::MapAlien[n] = {int16_t(n * 16), 32, 1};
        trv::nrAlien = 1;
        trv::Names[1] = "GEM.XAS";
    }
    static uint8_t Px(int x, int y) { return trv::Vpage_Ptr[y * 320 + x]; }
    static void ClearScreen(uint8_t c = 0) { std::fill(trv::Vpage_Ptr, trv::Vpage_Ptr + 64000, c); }
    static int CountColour(uint8_t c) { return int(std::count(trv::Vpage_Ptr, trv::Vpage_Ptr + 64000, c)); }

    // Starts the headless platform playing `script` and the engine's keyboard handler,
    // as the programs have them when a dialog opens.
    void Play(const std::string& script) {
        Write("input.txt", script + "\nwait 1000\n");
        std::string a0 = "kado", a1 = "--headless", a2 = "--input", a3 = (dir_ / "input.txt").string();
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
        int code = 0;
        // The platform's start releases every block it handed out, so the engine lets go
        // of its own first and takes them again afterwards.
        trv::ResetEditor();
        trv::ResetWorld();
        trv::ResetResources();
        trv::ResetCore();
        ASSERT_TRUE(plat::startup(4, argv, "kado", "", code));
        trv::InitBitmap();
        trv::MapWidth = 15;
        trv::MapHeight = 15;
        trv::NewMap();
        View();
        trv::InitInt09();
        trv::ResetMouse();
    }

    // Runs body; returns the exit code when it ended the program, -1 otherwise.
    template <class F>
    static int Ends(F body) {
        try {
            body();
        } catch (const trv::ProgramEnd& e) {
            return e.code;
        }
        return -1;
    }

    std::filesystem::path dir_, old_;
};

}  // namespace edtest
