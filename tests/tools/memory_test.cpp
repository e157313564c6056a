// Pictures built to make a reader take far more memory than they are worth, read by
// trvtool under an address-space limit: each is refused (or read) with a clear message
// instead of running out of memory.
#include "formats/pcx.h"
#include "formats/png.h"
#include "tool_run.h"

#if defined(__SANITIZE_ADDRESS__)
#define TRV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRV_UNDER_ASAN 1
#endif
#endif

namespace {

using fmt::Bytes;

class Memory : public tooltest::ToolTest {
protected:
    // trvtool with at most `kb` kilobytes of address space.
    tooltest::Result RunWithin(long kb, const std::vector<std::string>& args) {
        std::string cmd = "ulimit -v " + std::to_string(kb) + " && cd " + Quote(dir.string()) + " && " + Quote(TRVTOOL_BIN);
        for (const auto& a : args) cmd += " " + Quote(a);
        cmd += " >" + Quote(P(".out")) + " 2>" + Quote(P(".err"));
        tooltest::Result r;
        int st = std::system(("bash -c " + Quote(cmd)).c_str());
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = Text(".out");
        r.err = Text(".err");
        return r;
    }
    void WritePng(const std::string& name, int w, int h, const std::string& layout = "") {
        fmt::IndexedImage img = fmt::MakeImage(w, h);
        img.palette.assign(256, fmt::Rgb{1, 2, 3});
        if (!layout.empty()) img.text.emplace_back("trv-xas", layout);
        Bytes b;
        std::string err;
        ASSERT_TRUE(fmt::EncodePng(img, b, err, fmt::PngEffort::Fast)) << err;
        Write(name, b);
    }
};

// A small picture whose text chunk claims 0x70000010 bytes: the file is 1.4 KB.
Bytes ClaimingChunk() {
    fmt::IndexedImage img = fmt::MakeImage(16, 16);
    Bytes b;
    std::string err;
    EXPECT_TRUE(fmt::EncodePng(img, b, err));
    Bytes chunk = {0x70, 0x00, 0x00, 0x10, 't', 'E', 'X', 't'};
    const std::string body = "trv-xas" + std::string(1, '\0') + std::string(400, 'x');
    chunk.insert(chunk.end(), body.begin(), body.end());
    b.insert(b.begin() + 33, chunk.begin(), chunk.end());  // after the signature and IHDR
    return b;
}

TEST_F(Memory, PicturesThatClaimGigabytesAreRefusedWithinALimit) {
    SKIP_ON_WINDOWS("the address-space limit is ulimit -v of a POSIX shell");
#ifdef TRV_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit";
#endif
    Write("claims.png", ClaimingChunk());
    WritePng("grid.png", 4096, 4096, "xas\ngrid 1 1\n");
    WritePng("huge.png", 16384, 16384);
    WritePng("wide.png", fmt::kMaxPcxSide + 1, 1);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;  // in the message; for a success, the file written
    };
    const Case cases[] = {
        {{"xas", "frompng", "claims.png", "out.xas"}, 1, "truncated"},
        {{"pcx", "frompng", "claims.png", "out.pcx"}, 1, "truncated"},
        {{"chr", "frompng", "claims.png", "out.chr"}, 1, "truncated"},
        {{"pal", "claims.png", "out.gpl"}, 1, "truncated"},
        // A grid of one-pixel cells is 16 million frames: counted, never built.
        {{"xas", "frompng", "grid.png", "out.xas"}, 1, "more than 65535 frames"},
        {{"xas", "frompng", "grid.png", "out.xas", "--grid", "1", "1"}, 1, "more than 65535 frames"},
        // The palette of the largest picture is read without its 256 MB of pixels.
        {{"pal", "huge.png", "out.gpl"}, 0, "out.gpl"},
        // A PCX no reader of ours would take is never written.
        {{"pcx", "frompng", "wide.png", "out.pcx"}, 1, "wide.png"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        std::filesystem::remove(dir / "out.gpl");
        tooltest::Result r = RunWithin(200 * 1024, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0)
            EXPECT_TRUE(std::filesystem::is_regular_file(dir / c.says));
        else
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pcx"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.xas"));
}

}  // namespace
