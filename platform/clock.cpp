// The frame clock and everything that happens on its ticks: the timer handler, input
// from the window or an input script, recording, the stall guard.
//
// Every idle() is exactly one tick, headless or windowed. Headless, the tick happens at
// once (the virtual clock); windowed, idle() sleeps until it is due, and when the program
// has fallen behind it returns at once until it has caught up (more than 7 ticks behind,
// the rest is dropped). A tick therefore always means the same to the program, which is
// what lets a recorded script play back to the same result.
#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/backend.h"
#include "platform/host.h"
#include "platform/inputscript.h"
#include "platform/internal.h"

namespace plat {

namespace detail {
uint16_t mouseX = 0, mouseY = 0, mouseButtons = 0;
int mouseWheelNotches = 0;
uint64_t frameCount = 0;
}  // namespace detail

using namespace detail;

namespace {

// The headless BIOS clock starts at noon (786520 ticks after midnight): never 0, which
// kado32's frame counter takes for "not started", and far from the midnight wrap.
constexpr uint32_t kBiosStart = 786520;
constexpr uint32_t kBiosDay = 0x1800B0;  // ticks from midnight to midnight

uint64_t tickCount = 0;
void (*timerHandler)() = nullptr;
void (*keyHandler)(uint8_t) = nullptr;
std::function<void()> closeHandler;
void (*haltHook)(int) = nullptr;

// The input script being played.
std::vector<script::Command> commands;
size_t nextCommand = 0;
bool playing = false;
enum class Wait { None, Ticks, Frames } waitKind = Wait::None;
uint64_t waitTarget = 0;
uint64_t scriptClock = 0;   // the tick the script has reached
uint64_t lastActivity = 0;  // the tick of the last input event
uint64_t activityFrame = 0;  // the frame count when lastActivity was last moved by a frame
bool haltCalled = false;
uint64_t haltTick = 0;

std::vector<InputEvent> userQueue;

// A press that ends within one tick (a click sent by xdotool, a touchpad tap, a remote
// desktop) would go down and up before the program looks, and be lost. The program polls
// once a tick, so a release whose press came in the same tick waits for the next one,
// and everything after it waits too, to keep the order.
std::vector<InputEvent> heldOver;
uint16_t buttonsDownThisTick = 0;
bool keyDown[128] = {};
bool keyDownThisTick[128] = {};
bool prefixHeld = false;  // an E0 waits for the byte it belongs to
int pauseBytesLeft = 0;   // the rest of E1's Pause sequence, made and broken at once

bool isPrefix(const InputEvent& e) { return e.kind == EventKind::Byte && (e.a == 0xE0 || e.a == 0xE1); }

bool isBreak(const InputEvent& e) {
    return e.kind == EventKind::Byte && !isPrefix(e) && (e.a & 0x80) != 0 && (e.a & 0x7F) != 0;
}

bool endsTooSoon(const InputEvent& e) {
    if (e.kind == EventKind::Release) return (buttonsDownThisTick & (1 << e.a)) != 0;
    return isBreak(e) && keyDownThisTick[e.a & 0x7F];
}

void note(const InputEvent& e) {
    if (e.kind == EventKind::Press) {
        if ((mouseButtons & (1 << e.a)) == 0) buttonsDownThisTick |= uint16_t(1 << e.a);
    } else if (e.kind == EventKind::Byte && !isPrefix(e) && (e.a & 0x7F) != 0) {
        int code = e.a & 0x7F;
        if (isBreak(e)) {
            keyDown[code] = false;
        } else {
            if (!keyDown[code]) keyDownThisTick[code] = true;
            keyDown[code] = true;
        }
    }
}

void sendPrefix() {
    if (!prefixHeld) return;
    prefixHeld = false;
    deliver({EventKind::Byte, 0xE0, 0});
}

// Every input event of the window and of the script reaches the program through here.
void offer(const InputEvent& e) {
    if (!heldOver.empty()) {
        heldOver.push_back(e);
        return;
    }
    const bool pauseByte = e.kind == EventKind::Byte && pauseBytesLeft > 0;
    if (pauseByte) {
        --pauseBytesLeft;  // Pause makes and breaks at once and is no key to hold
    } else if (e.kind == EventKind::Byte && e.a == 0xE1) {
        pauseBytesLeft = 2;
    } else if (e.kind == EventKind::Byte && e.a == 0xE0) {
        sendPrefix();
        prefixHeld = true;
        return;
    } else if (endsTooSoon(e)) {
        if (prefixHeld) heldOver.push_back({EventKind::Byte, 0xE0, 0});
        prefixHeld = false;
        heldOver.push_back(e);
        return;
    }
    sendPrefix();
    if (!pauseByte) note(e);
    deliver(e);
}

// A new tick: what was held over comes first, seen afresh.
void startTickInput() {
    buttonsDownThisTick = 0;
    std::fill(std::begin(keyDownThisTick), std::end(keyDownThisTick), false);
    std::vector<InputEvent> q;
    q.swap(heldOver);
    for (const InputEvent& e : q) offer(e);
}

// An E0 with nothing after it in its tick goes out alone.
void endTickInput() { sendPrefix(); }

std::FILE* recordFile = nullptr;
uint64_t recordTick = 0;
int recordMouseX = -1, recordMouseY = -1;

void record(const InputEvent& e) {
    if (recordFile == nullptr) return;
    std::string line;
    if (e.kind == EventKind::Mouse) {
        if (e.a == recordMouseX && e.b == recordMouseY) return;
        recordMouseX = e.a;
        recordMouseY = e.b;
    }
    if (tickCount > recordTick) {
        line += "wait " + std::to_string(tickCount - recordTick) + "\n";
        recordTick = tickCount;
    }
    const char* button = e.a == 0 ? "left" : e.a == 1 ? "right" : "middle";
    switch (e.kind) {
        case EventKind::Mouse:
            line += "mouse " + std::to_string(e.a) + " " + std::to_string(e.b) + "\n";
            break;
        case EventKind::Press: line += std::string("press ") + button + "\n"; break;
        case EventKind::Release: line += std::string("release ") + button + "\n"; break;
        case EventKind::Close: line += "close\n"; break;
        case EventKind::Wheel: line += "wheel " + std::to_string(e.a) + "\n"; break;
        case EventKind::Byte: {
            int code = e.a & 0x7F;
            if (e.a == 0xE0 || e.a == 0xE1 || code == 0) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "byte %02X\n", unsigned(e.a));
                line += hex;
            } else {
                line += std::string(e.a & 0x80 ? "keyup " : "keydown ") + script::keyNameFor(code) + "\n";
            }
            break;
        }
    }
    std::fputs(line.c_str(), recordFile);
    std::fflush(recordFile);
}

void runScript() {
    while (playing) {
        if (waitKind == Wait::Ticks) {
            if (tickCount < waitTarget) return;
            scriptClock = waitTarget;
        } else if (waitKind == Wait::Frames) {
            if (frameCount < waitTarget) return;
            scriptClock = tickCount;
        }
        waitKind = Wait::None;
        if (nextCommand >= commands.size()) {
            playing = false;
            callHalt(0);
            return;
        }
        const script::Command& c = commands[nextCommand++];
        lastActivity = tickCount;
        switch (c.op) {
            case script::Op::Wait:
                waitKind = Wait::Ticks;
                waitTarget = scriptClock + uint64_t(c.a);
                break;
            case script::Op::Frames:
                waitKind = Wait::Frames;
                waitTarget = frameCount + uint64_t(c.a);
                break;
            case script::Op::Mouse: offer({EventKind::Mouse, c.a, c.b}); break;
            case script::Op::Press: offer({EventKind::Press, c.a, 0}); break;
            case script::Op::Release: offer({EventKind::Release, c.a, 0}); break;
            case script::Op::Byte: offer({EventKind::Byte, c.a, 0}); break;
            case script::Op::Snap: snap(c.file); break;
            case script::Op::Close: offer({EventKind::Close, 0, 0}); break;
            case script::Op::Wheel: offer({EventKind::Wheel, c.a, 0}); break;
        }
    }
}

void checkStall() {
    if (!started || windowed) return;
    if (haltCalled) {
        // The program was told to end and still waits: do not hang a batch run.
        if (tickCount - haltTick > kStallTicks) {
            std::fprintf(stderr, "%s: the program did not end after the halt; stopping\n",
                         programName.c_str());
            std::fflush(nullptr);
            std::_Exit(3);
        }
        return;
    }
    if (playing && waitKind == Wait::Ticks) return;
    // Frames shown while the script waits for frames are the progress it waits for: a
    // long `frames N` of a program that draws is no stall.
    if (playing && waitKind == Wait::Frames && frameCount != activityFrame) {
        activityFrame = frameCount;
        lastActivity = tickCount;
    }
    if (tickCount - lastActivity >= kStallTicks) {
        std::fprintf(stderr, "%s: nothing happened for %llu ticks after the last input event; stopping\n",
                     programName.c_str(), static_cast<unsigned long long>(kStallTicks));
        callHalt(3);
    }
}

}  // namespace

namespace detail {

void deliver(const InputEvent& e) {
    switch (e.kind) {
        case EventKind::Byte:
            if (keyHandler != nullptr) keyHandler(uint8_t(e.a));
            break;
        case EventKind::Mouse:
            mouseX = uint16_t(e.a < 0 ? 0 : e.a > 319 ? 319 : e.a);
            mouseY = uint16_t(e.b < 0 ? 0 : e.b > 199 ? 199 : e.b);
            break;
        case EventKind::Press: mouseButtons |= uint16_t(1 << e.a); break;
        case EventKind::Release: mouseButtons &= uint16_t(~(1 << e.a)); break;
        case EventKind::Wheel: mouseWheelNotches += e.a; break;
        case EventKind::Close:
            if (closeHandler) {
                std::function<void()> h = closeHandler;  // it may replace itself
                h();
            } else {
                callHalt(0);
            }
            break;
    }
}

void queueUserEvent(const InputEvent& e) {
    // Moves between two ticks count only where they end.
    if (e.kind == EventKind::Mouse && !userQueue.empty() && userQueue.back().kind == EventKind::Mouse)
        userQueue.back() = e;
    else
        userQueue.push_back(e);
}

void callHalt(int code) {
    haltCalled = true;
    haltTick = tickCount;
    if (haltHook != nullptr) {
        haltHook(code);
        return;
    }
    shutdown();
    std::exit(code);
}

bool loadInputScript(const std::string& path, std::string& err) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err = "cannot read input script " + path + ": " + std::strerror(errno);
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string perr;
    if (!script::parse(ss.str(), commands, perr)) {
        err = path + ":" + perr;
        return false;
    }
    nextCommand = 0;
    playing = true;
    waitKind = Wait::None;
    scriptClock = tickCount;
    lastActivity = tickCount;
    return true;
}

bool openRecording(const std::string& path, std::string& err) {
    recordFile = host::createFile(path);  // binary: the same lines on every system
    if (recordFile == nullptr) {
        err = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fprintf(recordFile, "# input recorded by %s; play it back with --input\n", programName.c_str());
    std::fflush(recordFile);
    recordTick = tickCount;
    recordMouseX = recordMouseY = -1;
    return true;
}

void closeRecording() {
    if (recordFile == nullptr) return;
    // Let the program end by itself, as it did while recording, before the script runs out.
    std::fprintf(recordFile, "wait %llu\n# end of the recording\n",
                 static_cast<unsigned long long>(tickCount - recordTick + 70));
    std::fclose(recordFile);
    recordFile = nullptr;
}

void resetClock() {
    tickCount = 0;
    timerHandler = nullptr;
    keyHandler = nullptr;
    closeHandler = nullptr;
    haltHook = nullptr;
    commands.clear();
    nextCommand = 0;
    playing = false;
    waitKind = Wait::None;
    waitTarget = scriptClock = lastActivity = activityFrame = 0;
    haltCalled = false;
    haltTick = 0;
    userQueue.clear();
    heldOver.clear();
    buttonsDownThisTick = 0;
    std::fill(std::begin(keyDown), std::end(keyDown), false);
    std::fill(std::begin(keyDownThisTick), std::end(keyDownThisTick), false);
    prefixHeld = false;
    pauseBytesLeft = 0;
    if (recordFile != nullptr) std::fclose(recordFile);
    recordFile = nullptr;
    recordTick = 0;
    mouseX = mouseY = mouseButtons = 0;
    mouseWheelNotches = 0;
    frameCount = 0;
}

}  // namespace detail

void setHaltHook(void (*hook)(int exitCode)) { haltHook = hook; }
void setTimerHandler(void (*handler)()) { timerHandler = handler; }
void setKeyboardHandler(void (*handler)(uint8_t scanByte)) { keyHandler = handler; }
void setCloseHandler(std::function<void()> handler) { closeHandler = std::move(handler); }

void idle() {
    if (windowed) sdl::waitNextTick();
    ++tickCount;
    handStopOn();
    startTickInput();
    if (!userQueue.empty()) {
        std::vector<InputEvent> q;
        q.swap(userQueue);
        for (const InputEvent& e : q) {
            if (playing && e.kind != EventKind::Close) continue;
            record(e);
            offer(e);
        }
    }
    runScript();
    endTickInput();
    if (timerHandler != nullptr) timerHandler();
    if (windowed) sdl::presentIfChanged(false);
    checkStall();
}

void waitVRetrace() { idle(); }

uint64_t ticks() { return tickCount; }

uint32_t biosTicks() {
    if (windowed) return sdl::biosTicks();
    return uint32_t((kBiosStart + tickCount * 13 / 50) % kBiosDay);  // 18.2 per 70 ticks
}

void delayMs(unsigned ms) {
    uint64_t n = (uint64_t(ms) * 70 + 999) / 1000;
    for (uint64_t i = 0; i < n; ++i) idle();
}

void sound(unsigned hz) {
    if (windowed) sdl::tone(hz);
}

void noSound() {
    if (windowed) sdl::tone(0);
}

void frameShown() {
    ++frameCount;
    if (windowed) sdl::presentIfChanged(false);
}

bool mouseReset(uint16_t& buttons) {
    buttons = 2;
    return true;
}

void mouseState(uint16_t& x, uint16_t& y, uint16_t& buttons) {
    x = mouseX;
    y = mouseY;
    buttons = mouseButtons;
}

int mouseWheel() {
    int n = mouseWheelNotches;
    mouseWheelNotches = 0;
    return n;
}

bool joystickSample(uint16_t& x, uint16_t& y, uint8_t& buttons) {
    if (windowed) return sdl::joystick(x, y, buttons);
    x = y = 65535;
    buttons = 0;
    return false;
}

}  // namespace plat
