// A fresh platform layer for every test, and temporary directories.
#pragma once

#include <gtest/gtest.h>
#include "portable.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace plattest {

// Thrown by the halt hook that the tests install, so a halt can be observed.
struct Halted {
    int code;
};
inline void throwingHalt(int code) { throw Halted{code}; }

class Fresh : public ::testing::Test {
protected:
    void SetUp() override { plat::reset(); }
    void TearDown() override { plat::reset(); }
};

// A temporary directory that is the current directory while it lives.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/plat_test_XXXXXX";
        path_ = mkdtemp(tmpl);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~TempDir() {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::string& content) const {
        std::filesystem::path p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }

private:
    std::filesystem::path path_, old_;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// startup() with a list of arguments; the program name is kado16.
inline bool start(std::vector<std::string> args, int& exitCode) {
    args.insert(args.begin(), "kado16");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return plat::startup(int(args.size()), argv.data(), "kado16", "Usage: %s [options]\n", exitCode);
}

}  // namespace plattest
