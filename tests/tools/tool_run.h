// Runs the built trvtool in a scratch directory and collects what it printed.
#pragma once

#include <gtest/gtest.h>
#include "portable.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/bytes.h"

namespace tooltest {

struct Result {
    // Stays -1 until Run stores what the program returned.
    int status = -1;
    std::string out, err;
};

class ToolTest : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite, test name and process id together keep tests that run at the same time in
        // separate directories; remove_all then clears leftovers from an earlier process that had
        // the same id.
        dir = std::filesystem::temp_directory_path() /
              ("trvtool-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
               std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // A failed test keeps its directory, so its inputs, outputs and captured text can still be
        // looked at.
        if (!HasFailure()) std::filesystem::remove_all(dir);
    }

    std::string P(const std::string& name) const { return (dir / name).string(); }

    // Quotes for a POSIX shell: a single quote closes the string, adds an escaped quote and opens
    // it again, so it's becomes 'it'\''s'.
    static std::string Quote(const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }

    // The program runs inside dir, so a bare name in args and P(name) mean the same file. The
    // captures have fixed names, so their text is copied into the Result before another run reuses
    // them.
    Result Run(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {TRVTOOL_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        Result r;
        r.status = portable::RunProgram(dir.string(), argv, P(".out"), P(".err"));
        r.out = Text(".out");
        r.err = Text(".err");
        return r;
    }

    std::string Text(const std::string& name) const {
        std::ifstream f(P(name), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    fmt::Bytes Read(const std::string& name) const {
        fmt::Bytes b;
        std::string err;
        fmt::ReadFile(P(name), b, err);
        return b;
    }
    void Write(const std::string& name, const fmt::Bytes& b) const {
        std::string err;
        // ASSERT_TRUE returns from this helper only: after a failed write the test is marked
        // failed but carries on.
        ASSERT_TRUE(fmt::WriteFile(P(name), b, err)) << err;
    }
    void WriteText(const std::string& name, const std::string& s) const {
        Write(name, fmt::Bytes(s.begin(), s.end()));
    }
};

}  // namespace tooltest
