// Screenshots: the exact bytes of the file, the numbering, and a picture that comes
// back unchanged through the picture loader.
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "res_fixture.h"

using namespace trv;
using namespace restest;

namespace {

class Screenshot : public Resources {
protected:
    void SetUp() override {
        Resources::SetUp();
        InTempDir();
        InitBitmap();
        ASSERT_NE(Vpage_Ptr, nullptr);
        for (int i = 0; i < 256; ++i) plat::dacWrite(uint8_t(i), uint8_t(i % 64), uint8_t(i * 3 % 64), uint8_t(63 - i % 64));
    }
    static Bytes Read(const std::string& name) {
        std::ifstream f(name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    static void Touch(const std::string& name) { std::ofstream(name) << "x"; }
    static void Repeat(Bytes& b, std::initializer_list<uint8_t> v, int n) {
        for (int i = 0; i < n; ++i) b.insert(b.end(), v);
    }
};

TEST_F(Screenshot, FileIsEncodedExactly) {
    uint8_t* s = Vpage_Ptr;
    std::fill(s, s + 320, 5);  // row 0: one value, the next row starts with another
    s[320] = 7;                // row 1: 7, 200, 100, then zeros up to a row of zeros
    s[321] = 200;
    s[322] = 100;
    SCREENSHOT("screen");

    Bytes want(128, 0);
    want[0] = 10;
    want[1] = 5;
    want[2] = 1;
    want[3] = 8;
    want[8] = 0x3F;  // xmax 319
    want[9] = 0x01;
    want[10] = 199;  // ymax
    want[12] = 0x40;  // hres 320
    want[13] = 0x01;
    want[14] = 200;  // vres
    want[65] = 1;
    want[66] = 0x40;  // bpline 320
    want[67] = 0x01;
    want[68] = 1;  // palinfo
    Repeat(want, {0xFF, 5}, 5);
    want.insert(want.end(), {0xC4, 5, 5});
    want.insert(want.end(), {7, 0xC1, 0xC8, 0x64});
    Repeat(want, {0xFF, 0}, 5);
    want.insert(want.end(), {0xC2, 0});  // the last zero matches the next row's first
    for (int y = 2; y < 199; ++y) {
        Repeat(want, {0xFF, 0}, 5);
        want.insert(want.end(), {0xC5, 0});
    }
    Repeat(want, {0xFF, 0}, 5);
    want.insert(want.end(), {0xC4, 0, 0});  // nothing after the screen is compared
    want.push_back(12);
    for (int i = 0; i < 256; ++i) want.insert(want.end(), {uint8_t(i % 64 * 4), uint8_t(i * 3 % 64 * 4), uint8_t((63 - i % 64) * 4)});

    Bytes got = Read("screen00.pcx");
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(got, want);
    ASSERT_GE(eventnext, 1);
    EXPECT_EQ(eventtext[eventnext], "SCREENSHOT (SCREEN00.PCX)");
    EXPECT_EQ(Halt_Proc, "ScreenShot");
}

TEST_F(Screenshot, TakesTheFirstFreeNumber) {
    Touch("screen00.pcx");
    Touch("screen01.pcx");
    Touch("SCREEN02.PCX");  // names are matched ignoring case
    SCREENSHOT("screen");
    EXPECT_TRUE(std::filesystem::exists("screen03.pcx"));
    EXPECT_EQ(Read("screen00.pcx").size(), 1u);
    EXPECT_EQ(eventtext[eventnext], "SCREENSHOT (SCREEN03.PCX)");
}

// Names where something other than a picture stands are skipped like taken ones: a
// directory or FIFO is not written into, and no link is written through, also one that
// leads nowhere.
TEST_F(Screenshot, NamesHeldByAnythingButAFreeNameAreSkipped) {
    SKIP_ON_WINDOWS("FIFOs and symbolic links are POSIX only");
    std::filesystem::create_directory("screen00.pcx");
    ASSERT_EQ(::mkfifo("screen01.pcx", 0644), 0);
    std::filesystem::create_directory("elsewhere");
    std::filesystem::create_symlink("elsewhere/new.pcx", "screen02.pcx");
    Touch("elsewhere/old.pcx");
    std::filesystem::create_symlink("elsewhere/old.pcx", "screen03.pcx");
    SCREENSHOT("screen");
    EXPECT_EQ(eventtext[eventnext], "SCREENSHOT (SCREEN04.PCX)");
    EXPECT_TRUE(std::filesystem::is_regular_file("screen04.pcx"));
    EXPECT_FALSE(std::filesystem::exists("elsewhere/new.pcx"));
    EXPECT_EQ(Read("elsewhere/old.pcx").size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory("screen00.pcx"));
}

TEST_F(Screenshot, BaseNameIsCutToSixCharacters) {
    SCREENSHOT("picture_long");
    EXPECT_TRUE(std::filesystem::exists("pictur00.pcx"));
    SCREENSHOT("pic");
    EXPECT_TRUE(std::filesystem::exists("pic00.pcx"));
}

TEST_F(Screenshot, AllNumbersTakenWritesNothing) {
    for (int n = 0; n < 100; ++n) Touch("shot" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".pcx");
    uint8_t events = eventnext;
    SCREENSHOT("shot");
    EXPECT_EQ(eventnext, events);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(".")) files += e.is_regular_file();
    EXPECT_EQ(files, 100);
    EXPECT_EQ(Read("shot00.pcx").size(), 1u);
}

TEST_F(Screenshot, LoadsBackAsTheSamePicture) {
    // Rows of every kind: long runs crossing into the next row, values with the top bits
    // set, single pixels, noise.
    uint32_t seed = 12345;
    for (int i = 0; i < 64000; ++i) {
        seed = seed * 1103515245 + 12345;
        int y = i / 320;
        Vpage_Ptr[i] = y % 3 == 0 ? uint8_t(0xC0 + y % 64) : y % 3 == 1 ? uint8_t(seed >> 24) : uint8_t((i / 70) % 256);
    }
    Bytes screen(Vpage_Ptr, Vpage_Ptr + 64000);
    SCREENSHOT("rt");
    ASSERT_TRUE(LoadPCXHigh(false, "rt00.pcx"));
    int differ = 0;
    for (int i = 0; i < 64000; ++i) differ += plat::planarPixel(i % 320, i / 320) != screen[i];
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(plat::planarPixel(320, 0), 0);
    EXPECT_EQ(plat::planarPixel(0, 200), 0);
    uint8_t r, g, b;
    plat::dacRead(77, r, g, b);
    EXPECT_EQ(r, 77 % 64);
    EXPECT_EQ(g, 77 * 3 % 64);
    EXPECT_EQ(b, 63 - 77 % 64);
}

}  // namespace
