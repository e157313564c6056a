// Video memory, the planar picture mode, the DAC and the snap pictures.
#include "fixture.h"
#include "formats/png.h"
#include "platform/internal.h"

namespace plattest {
namespace {

// Draws through the platform's memory and port-like calls, then checks the result by reading
// pixels back or by decoding a snapped PNG. Most snaps go through one helper that writes into the
// temporary directory, so the picture, its size and its palette are tested as a reader of the file
// would see them. Mode sets come before drawing, because they clear the memory drawn into.
class Video : public Fresh {
protected:
    // Uses EXPECT because gtest's ASSERT macros cannot return from a function with a result. A
    // failed snap therefore still returns an image, and callers assert its size before they look
    // at pixels.
    fmt::IndexedImage snapAndRead() {
        std::string err;
        fmt::IndexedImage img;
        EXPECT_TRUE(plat::snap((dir.path() / "s.png").string()));
        EXPECT_TRUE(fmt::ReadPng((dir.path() / "s.png").string(), img, err)) << err;
        return img;
    }
    TempDir dir;
};

TEST_F(Video, SnapOfMode13hIsThePictureWithTheDac) {
    plat::setVideoMode(plat::VideoMode::Mode13h);
    uint8_t* v = plat::vram();
    // The row number is added because 320 * 7 is 192 modulo 256: without it the pattern would
    // repeat every four rows, and a picture with misplaced rows could pass.
    for (int i = 0; i < 64000; ++i) v[i] = uint8_t(i * 7 + i / 320);
    plat::dacWrite(0, 0, 0, 0);
    plat::dacWrite(1, 63, 32, 1);
    plat::dacWrite(255, 21, 42, 0x7F);  // the DAC keeps six bits
    fmt::IndexedImage img = snapAndRead();
    ASSERT_EQ(img.width, 320);
    ASSERT_EQ(img.height, 200);
    // 97 shares no factor with 320, so the samples move through the columns instead of staying in
    // a few. They end at 63923, which is why the last pixel has its own check.
    for (int i = 0; i < 64000; i += 97) EXPECT_EQ(img.pixels[size_t(i)], v[i]) << i;
    EXPECT_EQ(img.At(319, 199), v[63999]);
    ASSERT_EQ(img.palette.size(), 256u);
    // Six-bit levels are stretched to eight bits, so 63 becomes 255 and 32 becomes 130 (32 * 255 /
    // 63 is 129.5).
    EXPECT_EQ(img.palette[1], (fmt::Rgb{255, 130, 4}));
    EXPECT_EQ(img.palette[255], (fmt::Rgb{85, 170, 255}));
    EXPECT_EQ(img.palette[2], (fmt::Rgb{0, 0, 0}));
    uint8_t r, g, b;
    plat::dacRead(255, r, g, b);
    EXPECT_EQ(b, 63);
}

TEST_F(Video, PlanarWritesGoToTheMaskedPlanes) {
    plat::setVideoMode(plat::VideoMode::Planar360x480);
    plat::setMapMask(0x0F);
    plat::planarWrite(0, 9);  // pixels 0..3 of row 0
    plat::setMapMask(1 << 1);
    // Each offset holds four neighbouring pixels, one per plane: x = 4 * (offset % 90) + plane.
    // Offset 631 is column 1 of row 7, and plane 1 makes that x = 5.
    plat::planarWrite(7 * 90 + 1, 200);  // pixel (5, 7)
    plat::setMapMask(1 << 3);
    plat::planarWrite(479 * 90 + 89, 77);  // the last pixel
    plat::planarWrite(70000, 1);          // outside the planes: ignored
    EXPECT_EQ(plat::planarPixel(5, 7), 200);
    // This pixel has the same offset as (5, 7) but lies in plane 0, which the mask left out.
    EXPECT_EQ(plat::planarPixel(4, 7), 0);
    EXPECT_EQ(plat::planarPixel(359, 479), 77);
    EXPECT_EQ(plat::planarPixel(360, 0), 0);
    fmt::IndexedImage img = snapAndRead();
    ASSERT_EQ(img.width, 360);
    ASSERT_EQ(img.height, 480);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(img.At(x, 0), 9);
    EXPECT_EQ(img.At(4, 0), 0);
    EXPECT_EQ(img.At(5, 7), 200);
    EXPECT_EQ(img.At(359, 479), 77);
    // A mode set clears the picture.
    plat::setVideoMode(plat::VideoMode::Planar360x480);
    EXPECT_EQ(plat::planarPixel(5, 7), 0);
}

TEST_F(Video, SnapInTextModeDrawsTheScreen) {
    plat::setVideoMode(plat::VideoMode::Text);
    uint16_t* t = plat::textMemory();
    // The low byte is the character; in the high byte the low four bits are the foreground and the
    // next ones the background, so 0x1F gives colour 15 on colour 1.
    t[0] = 0x1F00 | 'A';  // white on blue
    t[1] = 0x0E00 | 0xC4;  // yellow line
    fmt::IndexedImage img = snapAndRead();
    ASSERT_EQ(img.width, 640);
    ASSERT_EQ(img.height, 400);
    ASSERT_GE(img.palette.size(), 16u);
    EXPECT_EQ(img.palette[1], (fmt::Rgb{0, 0, 0xAA}));
    EXPECT_EQ(img.At(0, 0), 1);   // background of the A
    EXPECT_EQ(img.At(2, 0), 15);  // the top of the A
    EXPECT_EQ(img.At(2, 1), 15);
    for (int x = 8; x < 16; ++x) EXPECT_EQ(img.At(x, 7), 14) << x;  // the line runs through
    EXPECT_EQ(img.At(8, 0), 0);
    EXPECT_EQ(img.At(639, 399), 0);
}

TEST_F(Video, ModeSetsClearTheirMemory) {
    plat::setVideoMode(plat::VideoMode::Mode13h);
    plat::vram()[100] = 5;
    plat::textMemory()[0] = 0x0741;
    plat::setVideoMode(plat::VideoMode::Mode13h);
    EXPECT_EQ(plat::vram()[100], 0);
    EXPECT_EQ(plat::videoMode(), plat::VideoMode::Mode13h);
    plat::setVideoMode(plat::VideoMode::Text);
    // Cleared text memory is not zero: each cell is a space (0x20) with attribute 7.
    EXPECT_EQ(plat::textMemory()[0], 0x0720);
}

TEST_F(Video, SnapToAnUnwritablePlaceFails) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(plat::snap((dir.path() / "no/such/dir/x.png").string()));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("x.png"), std::string::npos);
}

TEST_F(Video, ASnapCommandWritesThePictureOfItsTick) {
    dir.write("in.txt", "wait 2\nsnap a.png\nwait 1\n");
    int rc = -1;
    ASSERT_TRUE(start({"--headless", "--input", "in.txt"}, rc));
    plat::setHaltHook(&throwingHalt);
    plat::setVideoMode(plat::VideoMode::Mode13h);
    plat::idle();
    plat::vram()[0] = 42;  // drawn before tick 2
    plat::idle();
    plat::vram()[0] = 43;  // after the snap
    // The script snaps at tick 2 and runs out one tick later, so this third idle() ends the
    // program through the halt hook.
    EXPECT_THROW(plat::idle(), Halted);
    fmt::IndexedImage img;
    std::string err;
    ASSERT_TRUE(fmt::ReadPng((dir.path() / "a.png").string(), img, err)) << err;
    EXPECT_EQ(img.At(0, 0), 42);
}

}  // namespace
}  // namespace plattest

namespace plattest {
namespace {

// The line characters of the information box join up: double strokes nest at corners.
struct StrokeCase {
    uint8_t ch;
    std::vector<std::pair<int, int>> on, off;  // (x, y) inside the 8x16 cell
};

TEST(TextFont, LineCharactersJoin) {
    // Lit pixels on the cell's edges are what make neighbouring characters meet. The dark ones
    // keep double strokes apart: in 0xC9 the outer corner is at (2, 6) and the inner at (5, 9), so
    // (4, 9) must stay dark.
    const StrokeCase cases[] = {
        {0xC4, {{0, 7}, {7, 7}}, {{3, 0}, {3, 15}}},                     // ─
        {0xB3, {{3, 0}, {3, 15}}, {{0, 7}, {7, 7}}},                     // │
        {0xC9, {{2, 6}, {7, 6}, {2, 15}, {5, 9}, {7, 9}, {5, 15}},      // ╔
         {{1, 6}, {2, 5}, {4, 9}, {5, 8}}},
        {0xBA, {{2, 0}, {2, 15}, {5, 0}, {5, 15}}, {{3, 7}, {0, 7}}},    // ║
        {0xC7, {{2, 7}, {5, 7}, {6, 7}, {7, 7}}, {{1, 7}, {4, 6}}},      // ╟
        {0xD1, {{0, 6}, {7, 6}, {0, 9}, {7, 9}, {3, 10}, {3, 15}},       // ╤
         {{3, 7}, {3, 8}}},
        {0xCE, {{0, 6}, {2, 6}, {2, 0}, {5, 0}, {5, 6}, {7, 6}},         // ╬
         {{3, 6}, {4, 6}, {2, 7}, {5, 7}}},
        {0xDB, {{0, 0}, {7, 15}}, {}},                                    // █
        {0xDC, {{0, 8}, {7, 15}}, {{0, 7}}},                              // ▄
    };
    for (const StrokeCase& c : cases) {
        uint16_t cells[80 * 25];
        for (uint16_t& cell : cells) cell = 0x0720;
        // The character goes in the top left cell, so positions inside the cell are also screen
        // positions. Attribute 0x0F makes a stroke 15 and its background 0.
        cells[0] = uint16_t(0x0F00 | c.ch);
        std::vector<uint8_t> px(640 * 400);
        plat::detail::renderTextScreen(cells, px.data());
        for (auto [x, y] : c.on) EXPECT_EQ(px[size_t(y) * 640 + x], 15) << int(c.ch) << " at " << x << "," << y;
        for (auto [x, y] : c.off) EXPECT_EQ(px[size_t(y) * 640 + x], 0) << int(c.ch) << " at " << x << "," << y;
    }
}

}  // namespace
}  // namespace plattest
