// Both editors, headless, given files no tool of ours would write.
#include "editor_harness.h"

namespace e2e {
namespace {

class Hostile : public ::testing::TestWithParam<int> {
protected:
    int ts() const { return GetParam(); }
};

// A controls file: the control device, five unused bytes, then Left, Right, Down, Up and
// fire 1 (the joystick bytes after them are left out).
std::string Controls(uint8_t left, uint8_t right, uint8_t down, uint8_t up, uint8_t fire1) {
    return std::string("\1\0\0\0\0\0", 6) + char(left) + char(right) + char(down) + char(up) + char(fire1);
}

// Scan codes past the key table bound to the movement keys are no key: holding any key
// leaves the view where it is (the player start set at the pointer shows where the view
// is). A movement key bound to A scrolls, so the file is read.
TEST_P(Hostile, ControlCodesPastTheKeyTableAreNoKey) {
    struct Case {
        const char* name;
        std::string cfg;
        const char* held;
        bool scrolls;
    } cases[] = {
        {"Down bound to A", Controls(128, 200, 30, 255, 202), "A", true},
        {"codes 128 and above, A held", Controls(128, 200, 202, 255, 129), "A", false},
        {"codes 128 and above, arrow held", Controls(128, 200, 202, 255, 129), "Down", false},
        {"code 0, arrow held", Controls(0, 0, 0, 0, 0), "Down", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p(ts());
        WriteBytes(p / "controls.cfg", c.cfg);
        WriteBytes(p / "autoexec.trv", "LOAD_CFG(\"controls.cfg\")\n");
        Script s;
        s.start().menu().button(0, 0);  // a map taller than the view: 100 x 100
        for (int i = 0; i < 2; i++) s.key("BckSpace");
        s.type("100").enter();
        for (int i = 0; i < 2; i++) s.key("BckSpace");
        s.type("100").enter().wait(5).key("Esc");
        s.line(std::string("keydown ") + c.held).wait(30).line(std::string("keyup ") + c.held).wait(3);
        s.mouse(40, 40).key("R").menu().button(1, 1);
        for (int i = 0; i < 8; i++) s.key("BckSpace");
        s.type("HELD").enter().key("BckSpace").enter().wait(5).click(10, 10).wait(5);
        RunResult r = p.Run(s.str());
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        Bytes map = ReadBytes(p / "HELD.map");
        ASSERT_GE(map.size(), 17u);
        EXPECT_EQ(U16(map, 9), 100) << "resized";
        EXPECT_EQ(U16(map, 13), 40 / ts()) << "no sideways scroll";
        if (c.scrolls) {
            EXPECT_GT(U16(map, 15), 40 / ts());
        } else {
            EXPECT_EQ(U16(map, 15), 40 / ts());
        }
    }
}

// The editor's library with 100 000 empty records put before its own: every resource is
// still found (the first record of a name), and the editor shows what it shows with the
// plain library, reaches its loop and quits.
TEST_P(Hostile, LibraryWithManyEmptyRecordsFirst) {
    Project plain(ts()), crafted(ts());
    Bytes lib = ReadBytes(plain / "KADO.DFP");
    ASSERT_GE(lib.size(), 9u);
    auto get32 = [&](size_t at) { return uint32_t(lib[at] | (lib[at + 1] << 8) | (lib[at + 2] << 16) | (lib[at + 3] << 24)); };
    const uint32_t empty = 100000, count = get32(5);
    std::string out(lib.begin(), lib.begin() + 5);
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
    };
    put32(count + empty);
    for (uint32_t i = 0; i < empty; ++i) out += std::string(12, ' ') + std::string(8, '\0');
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = 9 + 20 * size_t(i);
        out.append(lib.begin() + at, lib.begin() + at + 12);
        put32(get32(at + 12) + 20 * empty);
        put32(get32(at + 16));
    }
    out.append(lib.begin() + 9 + 20 * count, lib.end());
    WriteBytes(crafted / "KADO.DFP", out);

    Script s;
    s.start().key("F1").mouse(100, 100).snap("loop.png").key("F1").quit();
    for (Project* p : {&plain, &crafted}) {
        RunResult r = p->Run(s.str());
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(ReadBytes(*p / "kado.cfg").size(), 57u) << "quit through the menu";
    }
    fmt::IndexedImage a = plain.Snap("loop.png"), b = crafted.Snap("loop.png");
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.palette.size(), b.palette.size());
}

INSTANTIATE_TEST_SUITE_P(Both, Hostile, ::testing::Values(16, 32),
                         [](const auto& info) { return "kado" + std::to_string(info.param); });

}  // namespace
}  // namespace e2e
