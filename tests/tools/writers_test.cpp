// Outputs that belong together are one commit, and names no writer may use are refused.
#include <algorithm>

#include "formats/xas.h"
#include "platform/filelock.h"
#include "tool_run.h"

namespace {

using fmt::Bytes;

// The tests share one pattern: build inputs in the folder `dir`, run the tool there, then compare
// its exit status, its error text and the files against what was there before.
class Writers : public tooltest::ToolTest {
protected:
    // Matches ".kado-" anywhere in a name, so a lock such as sheet.png.kado-lock counts as well as
    // a temporary file. Only the top level of `dir` is searched, not its subfolders.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().find(".kado-") != std::string::npos) out.push_back(e.path().filename().string());
        return out;
    }
    void WriteSet(const std::string& name, int frames) {
        fmt::Xas x;
        // Frame k is 8 x 8 pixels, so 64 bytes, all of value k + 1. Sets with different frame
        // counts therefore give different sheets, which the comparisons of old and new rely on.
        for (int k = 0; k < frames; ++k) x.frames.push_back({8, 8, 0, 0, 0, Bytes(64, uint8_t(k + 1))});
        x.datamem = fmt::XasDefaultDatamem(x);
        Bytes b;
        std::string err;
        ASSERT_TRUE(fmt::XasWrite(x, b, err)) << err;
        Write(name, b);
    }
};

// The sheet and its layout: when the layout cannot be written, the old sheet stays too.
TEST_F(Writers, ASheetAndItsLayoutAreReplacedTogetherOrNotAtAll) {
    WriteSet("a.xas", 3);
    WriteSet("b.xas", 5);
    ASSERT_EQ(Run({"xas", "topng", "a.xas", "sheet.png"}).status, 0);
    const Bytes oldSheet = Read("sheet.png");
    const std::string oldLayout = Text("sheet.txt");
    ASSERT_FALSE(oldLayout.empty());

    std::filesystem::rename(dir / "sheet.txt", dir / "kept.txt");
    // A folder under the layout's name makes that one output impossible to write, while nothing
    // stands in the way of the sheet.
    std::filesystem::create_directory(dir / "sheet.txt");
    tooltest::Result r = Run({"xas", "topng", "b.xas", "sheet.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("sheet.txt"), std::string::npos) << r.err;
    EXPECT_EQ(Read("sheet.png"), oldSheet);
    EXPECT_TRUE(Leftovers().empty());

    std::filesystem::remove(dir / "sheet.txt");
    // The old layout goes back first, so the next run has to replace two existing files.
    std::filesystem::rename(dir / "kept.txt", dir / "sheet.txt");
    r = Run({"xas", "topng", "b.xas", "sheet.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(Read("sheet.png"), oldSheet);
    EXPECT_NE(Text("sheet.txt"), oldLayout);
    ASSERT_EQ(Run({"xas", "frompng", "sheet.png", "back.xas"}).status, 0);
    EXPECT_EQ(Read("back.xas"), Read("b.xas"));
    EXPECT_TRUE(Leftovers().empty());
}

}  // namespace

namespace {

// Another program saving the same outputs: trvtool waits a little, then says so and
// leaves the old files.
TEST_F(Writers, OutputsAnotherProgramIsSavingAreLeftWithAClearLine) {
    WriteSet("a.xas", 3);
    ASSERT_EQ(Run({"xas", "topng", "a.xas", "sheet.png"}).status, 0);
    const Bytes old = Read("sheet.png");
    WriteSet("b.xas", 5);
    plat::FileLock other;
    std::string err;
    // The lock's name is the output's name plus ".kado-lock"; with another name the tool would not
    // see the sheet as busy.
    ASSERT_EQ(other.take(P("sheet.png.kado-lock"), 0, err), plat::FileLock::Taken) << err;
    tooltest::Result r = Run({"xas", "topng", "b.xas", "sheet.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("sheet.png: being saved by another program"), std::string::npos) << r.err;
    EXPECT_EQ(Read("sheet.png"), old);
    // The same command now succeeds, which shows that the held lock alone caused the refusal.
    other.release();
    EXPECT_EQ(Run({"xas", "topng", "b.xas", "sheet.png"}).status, 0);
    EXPECT_NE(Read("sheet.png"), old);
}

// An output name whose last part is empty, "." or "..": refused, nothing written in the
// folder or above it.
TEST_F(Writers, NamesWithoutAFilePartAreRefused) {
    Bytes col;
    for (int i = 0; i < 768; ++i) col.push_back(uint8_t(i % 64));
    Write("PAL.COL", col);
    WriteSet("a.xas", 2);
    // The folder has to exist, so that "sub/" and its variants are refused for their form and not
    // for a missing folder.
    std::filesystem::create_directory(dir / "sub");
    for (const std::string out : {"..", ".", "sub/", "sub/..", "sub/."}) {
        SCOPED_TRACE(out);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"colormap", "PAL.COL", out}, {"xas", "topng", "a.xas", out}}) {
            tooltest::Result r = Run(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("no file name"), std::string::npos) << r.err;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir / "sub"));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory order is unspecified. Sorting by byte value puts "." before capitals and capitals
    // before small letters.
    std::sort(names.begin(), names.end());
    // An exact list also catches a stray file of any name, which Leftovers would miss.
    EXPECT_EQ(names, (std::vector<std::string>{".err", ".out", "PAL.COL", "a.xas", "sub"}));
    EXPECT_TRUE(Leftovers().empty());
}

}  // namespace
