// The window backend under SDL's dummy video driver: input from SDL events, pointer
// mapping, full-screen keys, recording, and playing a recording back headless.
#include <SDL.h>

#include <cstdlib>

#include "fixture.h"
#include "window_picture.h"
#include "platform/backend.h"

namespace plattest {
namespace {

struct Seen {
    uint64_t tick;
    int byte;
    bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& s, std::ostream* os) { *os << "tick " << s.tick << ": " << std::hex << s.byte; }
std::vector<Seen> keyLog;
void logKey(uint8_t b) { keyLog.push_back({plat::ticks(), b}); }

class Window : public Fresh {
protected:
    void SetUp() override {
        Fresh::SetUp();
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        keyLog.clear();
    }
    void TearDown() override {
        Fresh::TearDown();
        ::unsetenv("SDL_VIDEODRIVER");
    }
    static void key(SDL_Scancode sc, bool down, Uint16 mod = 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    static void wheel(int y, bool flipped = false) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
    }
    static void motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }
    static void button(int x, int y, bool down, Uint8 which = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = which;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    TempDir dir;
};

TEST_F(Window, InputIsRecordedAndPlaysBackAlike) {
    int rc = -1;
    ASSERT_TRUE(start({"--record", "rec.txt", "--scale", "2"}, rc)) << rc;
    plat::setKeyboardHandler(&logKey);
    plat::setHaltHook(&throwingHalt);
    uint16_t x, y, b;

    plat::idle();
    motion(320, 240);  // the middle of the 640x480 window
    key(SDL_SCANCODE_A, true);
    plat::idle();
    plat::mouseState(x, y, b);
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 100);  // 240 of the 4:3 picture's 480 rows is row 100 of 200
    key(SDL_SCANCODE_A, false);
    button(2, 2, true);
    plat::idle();
    plat::mouseState(x, y, b);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(b, 1);
    plat::idle();
    plat::idle();
    key(SDL_SCANCODE_UP, true);
    button(639, 479, false);
    plat::idle();
    key(SDL_SCANCODE_UP, false);
    // Alt+Enter switches full screen; the program sees the Alt but not the Enter.
    key(SDL_SCANCODE_LALT, true);
    key(SDL_SCANCODE_RETURN, true, KMOD_LALT);
    key(SDL_SCANCODE_RETURN, false, KMOD_LALT);
    key(SDL_SCANCODE_LALT, false);
    key(SDL_SCANCODE_F11, true);
    key(SDL_SCANCODE_F11, false);
    plat::idle();
    plat::mouseState(x, y, b);
    EXPECT_EQ(x, 319);
    EXPECT_EQ(y, 199);
    EXPECT_EQ(b, 0);
    plat::idle();  // Alt, let go in the tick it went down in, is seen up one tick later
    uint64_t endTick = plat::ticks();
    plat::shutdown();

    const std::vector<Seen> expected = {
        {2, 0x1E}, {3, 0x9E}, {6, 0xE0}, {6, 0x48}, {7, 0xE0}, {7, 0xC8}, {7, 0x38}, {8, 0xB8},
    };
    EXPECT_EQ(keyLog, expected);
    std::string rec = readFile(dir.path() / "rec.txt");
    for (const char* line : {"wait 2\nmouse 160 100\nkeydown A\n", "wait 1\nkeyup A\nmouse 1 0\npress left\n",
                             "wait 3\nbyte E0\nkeydown Up\nmouse 319 199\nrelease left\n",
                             "wait 1\nbyte E0\nkeyup Up\nkeydown AlT\nkeyup AlT\nwait 71\n"})
        EXPECT_NE(rec.find(line), std::string::npos) << line << "--- in ---\n" << rec;
    EXPECT_EQ(rec.find("Return"), std::string::npos) << rec;

    // Played back headless, the program sees the same bytes at the same ticks.
    plat::reset();
    keyLog.clear();
    ASSERT_TRUE(start({"--headless", "--input", "rec.txt"}, rc));
    plat::setKeyboardHandler(&logKey);
    plat::setHaltHook(&throwingHalt);
    bool halted = false;
    for (int i = 0; i < 500 && !halted; ++i) {
        try {
            plat::idle();
        } catch (const Halted& h) {
            halted = true;
            EXPECT_EQ(h.code, 0);
        }
        if (plat::ticks() == 2) {
            plat::mouseState(x, y, b);
            EXPECT_EQ(x, 160);
            EXPECT_EQ(y, 100);
        }
    }
    EXPECT_TRUE(halted);
    EXPECT_EQ(keyLog, expected);
    EXPECT_EQ(plat::ticks(), endTick + 70);
}

TEST_F(Window, WheelAndMiddleButtonAreRecordedAndPlayBackAlike) {
    int rc = -1;
    ASSERT_TRUE(start({"--record", "rec.txt", "--scale", "2", "--no-aspect"}, rc)) << rc;
    plat::setHaltHook(&throwingHalt);
    uint16_t x, y, b;
    plat::idle();
    button(100, 60, true, SDL_BUTTON_MIDDLE);
    wheel(2);
    plat::idle();  // tick 2
    plat::mouseState(x, y, b);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(plat::mouseWheel(), 2);
    wheel(1, true);  // a flipped wheel counts the other way
    button(100, 60, false, SDL_BUTTON_MIDDLE);
    button(100, 60, true, SDL_BUTTON_X1);  // no button of the driver
    plat::idle();  // tick 3
    plat::mouseState(x, y, b);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(plat::mouseWheel(), -1);
    plat::shutdown();
    std::string rec = readFile(dir.path() / "rec.txt");
    EXPECT_NE(rec.find("wait 2\nmouse 50 30\npress middle\nwheel 2\nwait 1\nwheel -1\nrelease middle\n"),
              std::string::npos)
        << rec;

    plat::reset();
    ASSERT_TRUE(start({"--headless", "--input", "rec.txt"}, rc));
    plat::setHaltHook(&throwingHalt);
    int notches[4] = {};
    uint16_t held[4] = {};
    for (int t = 1; t <= 3; t++) {
        plat::idle();
        plat::mouseState(x, y, held[t]);
        notches[t] = plat::mouseWheel();
    }
    EXPECT_EQ(held[2], 4);
    EXPECT_EQ(notches[2], 2);
    EXPECT_EQ(held[3], 0);
    EXPECT_EQ(notches[3], -1);
}

struct PointerCase {
    std::vector<std::string> args;
    int wx, wy;  // window coordinates of the event
    int x, y;    // the 320x200 pixel the program sees
};

TEST_F(Window, ThePointerIsInPixelsOfThe320x200Screen) {
    const PointerCase cases[] = {
        {{"--scale", "2"}, 320, 240, 160, 100},
        {{"--scale", "2"}, 0, 0, 0, 0},
        {{"--scale", "2"}, 639, 479, 319, 199},
        {{"--scale", "2"}, 3, 4, 1, 1},      // 4 of 480 rows is 1.67 of 200
        {{"--scale", "2"}, -5, 700, 0, 199},  // outside the window (a drag): clamped
        {{"--scale", "2"}, 1000, -3, 319, 0},
        {{"--scale", "3"}, 480, 360, 160, 100},
        {{"--scale", "2", "--no-aspect"}, 320, 200, 160, 100},
        {{"--scale", "2", "--no-aspect"}, 639, 399, 319, 199},
    };
    for (const PointerCase& c : cases) {
        plat::reset();
        int rc = -1;
        ASSERT_TRUE(start(c.args, rc)) << rc;
        motion(c.wx, c.wy);
        plat::idle();
        uint16_t x, y, b;
        plat::mouseState(x, y, b);
        EXPECT_EQ(x, c.x) << c.args.size() << " args, at " << c.wx << "," << c.wy;
        EXPECT_EQ(y, c.y) << c.args.size() << " args, at " << c.wx << "," << c.wy;
    }
}

// What is shown is video memory through the DAC: a change of either is presented at the
// next tick, even without a frame from the engine; nothing else is.
TEST_F(Window, ChangesArePresentedAtTheNextTickAndOnlyThen) {
    int rc = -1;
    ASSERT_TRUE(start({"--scale", "1"}, rc)) << rc;
    auto presentedBy = [](auto step) {
        uint64_t before = plat::sdl::presentCount();
        step();
        plat::idle();
        return plat::sdl::presentCount() - before;
    };
    EXPECT_EQ(presentedBy([] { plat::setVideoMode(plat::VideoMode::Mode13h); }), 1u);
    EXPECT_EQ(presentedBy([] {}), 0u);
    EXPECT_EQ(presentedBy([] { plat::dacWrite(7, 1, 2, 3); }), 1u);        // a fade step
    EXPECT_EQ(presentedBy([] { plat::dacWrite(7, 1, 2, 3); }), 0u);        // the same levels
    EXPECT_EQ(presentedBy([] { plat::vram()[12345] = 9; }), 1u);          // drawn straight
    EXPECT_EQ(presentedBy([] { plat::frameShown(); }), 0u);               // nothing new
    EXPECT_EQ(presentedBy([] { plat::vram()[0] = 1; plat::frameShown(); }), 1u);  // at once
    EXPECT_EQ(presentedBy([] { plat::setVideoMode(plat::VideoMode::Text); }), 1u);
    EXPECT_EQ(presentedBy([] { plat::textMemory()[0] = 0x0741; }), 1u);   // text straight in
    EXPECT_EQ(presentedBy([] { plat::dacWrite(8, 9, 9, 9); }), 0u);       // no DAC in text
    EXPECT_EQ(presentedBy([] { plat::setVideoMode(plat::VideoMode::Planar360x480); }), 1u);
    EXPECT_EQ(presentedBy([] { plat::setMapMask(4); plat::planarWrite(90 * 479, 5); }), 1u);
}

// What the window shows is video memory through the DAC, scaled: checked pixel by pixel
// after a first picture, after changes to a few rows (only those are redrawn), after a
// palette change.
TEST_F(Window, TheWindowShowsVideoMemoryThroughTheDacAfterEveryChange) {
    struct Case {
        std::vector<std::string> args;
        int w, h;  // the window's size in pixels
    };
    const Case cases[] = {{{"--scale", "2"}, 640, 480}, {{"--scale", "3", "--no-aspect"}, 960, 600}};
    for (const Case& c : cases) {
        plat::reset();
        int rc = -1;
        ASSERT_TRUE(start(c.args, rc)) << rc;
        plat::setVideoMode(plat::VideoMode::Mode13h);
        for (int i = 0; i < 256; ++i) plat::dacWrite(uint8_t(i), uint8_t(i & 63), uint8_t((i * 7) & 63), uint8_t(i >> 2));
        uint8_t* v = plat::vram();
        for (int i = 0; i < 64000; ++i) v[i] = uint8_t(i * 13 + i / 320);
        auto expectShown = [&](const char* when) {
            plat::idle();
            int bad = 0;
            for (int y = 0; y < c.h && bad < 5; y += 1)
                for (int x = 0; x < c.w && bad < 5; x += 3) {
                    uint32_t got = 0;
                    ASSERT_TRUE(plat::sdl::shownPixel(x, y, got));
                    // The picture fills the window's width; rows map by y * 200 / height.
                    const int sx = x * 320 / c.w, sy = y * 200 / c.h;
                    uint8_t r, g, b;
                    plat::dacRead(v[sy * 320 + sx], r, g, b);
                    auto level = [](uint8_t l) { return uint32_t((l * 255u + 31) / 63); };
                    const uint32_t want = level(r) << 16 | level(g) << 8 | level(b);
                    if (got != want) {
                        ++bad;
                        ADD_FAILURE() << when << ", window " << c.w << "x" << c.h << " at " << x << "," << y
                                      << ": " << std::hex << got << " instead of " << want;
                    }
                }
        };
        expectShown("first picture");
        for (int x = 0; x < 320; ++x) v[7 * 320 + x] = uint8_t(x);  // one row
        for (int i = 150 * 320; i < 153 * 320 + 17; ++i) v[i] = uint8_t(i);  // three rows and a bit
        v[63999] = 3;  // the last pixel
        plat::frameShown();
        expectShown("after changed rows");
        for (int i = 0; i < 256; i += 5) plat::dacWrite(uint8_t(i), 63, 0, uint8_t(i & 63));
        expectShown("after a palette change");
        for (int y = 0; y < 200; y += 2) v[y * 320 + y] = uint8_t(y);  // every other row
        plat::frameShown();
        expectShown("after changes in a hundred rows");
    }
}

TEST_F(Window, ATypematicRepeatSendsTheMakeCodeAgain) {
    int rc = -1;
    ASSERT_TRUE(start({"--scale", "1"}, rc)) << rc;
    plat::setKeyboardHandler(&logKey);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_RIGHT;
    SDL_PushEvent(&e);
    e.key.repeat = 1;
    SDL_PushEvent(&e);
    plat::idle();
    const std::vector<Seen> expected = {{1, 0xE0}, {1, 0x4D}, {1, 0xE0}, {1, 0x4D}};
    EXPECT_EQ(keyLog, expected);
}

TEST_F(Window, LosingTheFocusLetsGoOfHeldKeysAndButtons) {
    int rc = -1;
    ASSERT_TRUE(start({"--scale", "1"}, rc)) << rc;
    plat::setKeyboardHandler(&logKey);
    key(SDL_SCANCODE_RIGHT, true);
    key(SDL_SCANCODE_A, true);
    button(10, 10, true);
    plat::idle();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    plat::idle();
    key(SDL_SCANCODE_RIGHT, false);  // the release that comes later is not sent twice
    plat::idle();
    const std::vector<Seen> expected = {{1, 0xE0}, {1, 0x4D}, {1, 0x1E},
                                        {2, 0x9E}, {2, 0xE0}, {2, 0xCD}};
    EXPECT_EQ(keyLog, expected);
    uint16_t x, y, b;
    plat::mouseState(x, y, b);
    EXPECT_EQ(b, 0);
}

TEST_F(Window, TheCloseRequestReachesTheProgram) {
    int rc = -1;
    ASSERT_TRUE(start({}, rc)) << rc;
    plat::setHaltHook(&throwingHalt);
    int asked = 0;
    plat::setCloseHandler([&] { ++asked; });
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    plat::idle();
    EXPECT_EQ(asked, 1);
    plat::setCloseHandler(nullptr);
    SDL_PushEvent(&e);
    EXPECT_THROW(plat::idle(), Halted);
}

TEST_F(Window, AnInputScriptPlaysInTheWindowAndHoldsOffTheUser) {
    dir.write("in.txt", "wait 3\nkeydown B\nwait 1\n");
    int rc = -1;
    ASSERT_TRUE(start({"--input", "in.txt"}, rc)) << rc;
    plat::setKeyboardHandler(&logKey);
    plat::setHaltHook(&throwingHalt);
    key(SDL_SCANCODE_A, true);
    uint32_t before = SDL_GetTicks();
    plat::idle();
    plat::idle();
    EXPECT_THROW({ plat::idle(); plat::idle(); plat::idle(); }, Halted);
    // Four ticks at 70 a second take their time in the window.
    EXPECT_GE(SDL_GetTicks() - before, 40u);
    const std::vector<Seen> expected = {{3, 0x30}};
    EXPECT_EQ(keyLog, expected);
}

// Changes scattered over the picture, each row at other columns (more runs of rows than
// are sent one by one, runs that grow sideways), are all shown, at whole and at uneven
// scales.
TEST_F(Window, ScatteredChangesAreAllShown) {
    struct Case {
        std::vector<std::string> args;
        int w, h;
    };
    const Case cases[] = {{{"--scale", "2"}, 640, 480}, {{"--scale", "5"}, 1600, 1200},
                          {{"--scale", "1", "--no-aspect"}, 320, 200}};
    for (const Case& c : cases) {
        plat::reset();
        int rc = -1;
        ASSERT_TRUE(start(c.args, rc)) << rc;
        paintTestPicture();
        plat::idle();
        ASSERT_EQ(wrongPixels(c.w, c.h, 7, "first picture"), 0);
        uint8_t* v = plat::vram();
        for (int y = 0; y < 200; y += 3) v[y * 320 + (y * 37) % 320] ^= 0x55;  // 67 runs of one row
        for (int y = 100; y < 140; ++y)  // a run that widens, then jumps right
            for (int x = 10; x < 10 + (y - 100) * 3 + (y >= 130 ? 200 : 0) && x < 320; ++x) v[y * 320 + x] = uint8_t(x + y);
        v[0] = 1;
        v[319] = 2;
        v[63999] = 3;
        plat::frameShown();
        EXPECT_EQ(wrongPixels(c.w, c.h, 1, "after scattered changes"), 0) << c.w << "x" << c.h;
    }
}

// A window event (an expose, a new size) presents the whole picture again, at the new
// size; nothing else changes and nothing else is presented.
TEST_F(Window, AWindowEventOrANewSizePresentsTheWholePictureAgain) {
    int rc = -1;
    ASSERT_TRUE(start({"--scale", "1"}, rc)) << rc;
    paintTestPicture();
    plat::idle();
    auto presentedBy = [](auto step) {
        uint64_t before = plat::sdl::presentCount();
        step();
        plat::idle();
        return plat::sdl::presentCount() - before;
    };
    EXPECT_EQ(presentedBy([] {}), 0u);
    EXPECT_EQ(presentedBy([] {
                  SDL_Event e{};
                  e.type = SDL_WINDOWEVENT;
                  e.window.event = SDL_WINDOWEVENT_EXPOSED;
                  SDL_PushEvent(&e);
              }),
              1u);
    EXPECT_EQ(presentedBy([] {}), 0u);
    SDL_Window* w = SDL_GetKeyboardFocus();
    if (w == nullptr) w = SDL_GetWindowFromID(1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(presentedBy([w] { SDL_SetWindowSize(w, 960, 720); }), 1u);
    EXPECT_EQ(wrongPixels(960, 720, 1, "after the new size"), 0);
    EXPECT_EQ(presentedBy([] {}), 0u);
}

// Scaling only some columns of some rows writes exactly what scaling the whole picture
// writes there, and nothing beside it.
TEST(ScaleRows, AColumnRangeWritesOnlyItsPartOfTheWholePicture) {
    std::vector<uint8_t> px(64000);
    for (int i = 0; i < 64000; ++i) px[size_t(i)] = uint8_t(i * 7 + i / 320 * 3);
    uint32_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = 0xFF000000u | uint32_t(i) * 0x010203u;
    struct Case {
        int dw, dh, from, to, x0, x1;  // output rows [from, to), picture columns [x0, x1)
    };
    const Case cases[] = {
        {320, 200, 0, 200, 0, 320},   {320, 200, 7, 9, 5, 6},        {640, 480, 11, 40, 3, 17},
        {1920, 1440, 0, 1440, 272, 320}, {1920, 1440, 700, 709, 0, 1}, {1600, 1200, 3, 1199, 160, 319},
        {960, 600, 1, 2, 100, 101},
        {500, 300, 10, 20, 50, 60},   // not a whole number across: whole rows
    };
    for (const Case& c : cases) {
        const int pitch = c.dw + 3;
        std::vector<uint32_t> whole(size_t(pitch) * c.dh, 0), part(size_t(pitch) * c.dh, 0xDEADBEEFu);
        plat::sdl::scalePicture(px.data(), 320, 200, table, whole.data(), pitch, c.dw, c.dh);
        plat::sdl::scaleRows(px.data(), 320, 200, table, part.data(), pitch, c.dw, c.dh, c.from, c.to, c.x0, c.x1);
        const int across = c.dw % 320 == 0 ? c.dw / 320 : 0;
        const int left = across != 0 ? c.x0 * across : 0, right = across != 0 ? c.x1 * across : c.dw;
        int bad = 0;
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < pitch; ++x) {
                const bool inside = y >= c.from && y < c.to && x >= left && x < right;
                const uint32_t want = inside ? whole[size_t(y) * pitch + x] : 0xDEADBEEFu;
                if (part[size_t(y) * pitch + x] != want && ++bad <= 3)
                    ADD_FAILURE() << c.dw << "x" << c.dh << " rows " << c.from << "-" << c.to << " columns " << c.x0
                                  << "-" << c.x1 << ": wrong at " << x << "," << y;
            }
    }
}

// Every whole scale, with and without the 4:3 shape, written through the caches and past
// them, shows each output pixel as the picture pixel nearest to it, for the whole picture
// and for parts of it; nothing beside a part is written. The output starts off the
// 64-byte lines and its rows are an odd number of pixels apart, so rows begin and end
// anywhere in a line.
TEST(ScaleRows, EveryScaleShowsTheNearestPicturePixelEverywhere) {
    std::vector<uint8_t> px(64000);
    for (int i = 0; i < 64000; ++i) px[size_t(i)] = uint8_t(i * 11 + i / 320 * 5);
    uint32_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = 0xFF000000u | uint32_t(i) * 0x030507u;
    struct Part {
        int y0, y1, x0, x1;  // picture rows and columns
    };
    const Part parts[] = {{0, 200, 0, 320}, {0, 1, 0, 1}, {199, 200, 319, 320}, {7, 9, 5, 6},
                          {40, 77, 13, 300}, {100, 101, 3, 19}, {150, 200, 0, 64}};
    constexpr uint32_t kUntouched = 0xDEADBEEFu;
    for (int k = 1; k <= 8; ++k)
        for (const int rowsPer : {240, 200})
            for (const bool stream : {false, true})
                for (const Part& p : parts) {
                    const int dw = 320 * k, dh = rowsPer * k, pitch = dw + 5;
                    std::vector<uint32_t> buf(size_t(pitch) * dh + 16, kUntouched);
                    uint32_t* out = buf.data() + 1;  // off the 64-byte lines
                    // Output rows y show picture row y * 200 / dh: those of rows [y0, y1).
                    const int from = (p.y0 * dh + 199) / 200, to = (p.y1 * dh + 199) / 200;
                    plat::sdl::scaleRows(px.data(), 320, 200, table, out, pitch, dw, dh, from, to, p.x0, p.x1, stream);
                    int bad = 0;
                    for (int y = 0; y < dh; ++y)
                        for (int x = 0; x < pitch; ++x) {
                            const bool inside = y >= from && y < to && x >= p.x0 * k && x < p.x1 * k;
                            const uint32_t want =
                                inside ? table[px[size_t(y * 200 / dh) * 320 + size_t(x * 320 / dw)]] : kUntouched;
                            if (out[size_t(y) * pitch + x] != want && ++bad <= 3)
                                ADD_FAILURE() << "scale " << k << ", " << dw << "x" << dh
                                              << (stream ? " streamed" : "") << ", rows " << p.y0 << "-" << p.y1
                                              << " columns " << p.x0 << "-" << p.x1 << ": wrong at " << x << "," << y;
                        }
                    EXPECT_EQ(buf[0], kUntouched);
                    EXPECT_EQ(buf[buf.size() - 1], kUntouched);
                }
}

}  // namespace
}  // namespace plattest
