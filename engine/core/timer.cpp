// The frame timer: one frame tick per displayed frame, 70 per second.
//
// The platform calls its timer handler once per frame tick; the engine's handler keeps
// the DOS counters (TimerCount, TIMEOUT, bioscount) so that their meaning and the
// pacing values the start-up chooses stay what games built on the engine expect.
#include <cmath>
#include <string>

#include "core/core_parts.h"
#include "core/core.h"
#include "resources/resources.h"
#include "platform/platform.h"

TRV_BEGIN

constexpr uint16_t FrameCounts = 17045;  // 1193182 div 70

uint16_t TIMEOUT = 5;
int16_t TIMESLACK = -20;
bool EXECBIOSTIMER = true;
int16_t TimerCount = 0;
uint16_t TimeSet = 0;
volatile uint16_t retraces = 0;
volatile uint16_t total_retraces = 0;
void (*timerproc)() = nullptr;
void (*Int08Save)() = nullptr;
uint16_t TimerReload = 0;
uint16_t bioscount = 0;
bool TimerInstalled = false;
bool TimeDemo = false;
int32_t StartTimer = 0, EndTimer = 0, FrameCount = 0, FramePerSecond = 0;
int32_t maxSprites = 0, totalMaxSprites = 0;

void SetTimer(uint16_t x) {
    // The platform's tick rate is fixed at 70 per second; the count is kept for what
    // reads it back.
    TimerReload = x;
}

void TimerHandler() {
    ++TimerCount;
    if (TimerCount < int16_t(TIMEOUT)) return;
    TimerCount = 0;
    SetTimer(TimeSet);
    retraces = uint16_t(retraces + 1);
    total_retraces = uint16_t(total_retraces + 1);
    if (timerproc != nullptr) timerproc();
    if (EXECBIOSTIMER) {
        int16_t before = int16_t(bioscount);
        bioscount = uint16_t(bioscount + TimeSet);
        // Passing 32767 -> 32768 as a signed word: another 65536 counts have gone by.
        if (before >= 0 && int16_t(bioscount) < 0 && Int08Save != nullptr) Int08Save();
    }
}

// One platform tick is one frame tick, whatever TIMEOUT says.
static void platformTick() {
    int n = TIMEOUT > 1 ? TIMEOUT : 1;
    for (int i = 0; i < n; ++i) TimerHandler();
}

uint16_t GetTime() {
    plat::waitVRetrace();
    uint64_t t0 = plat::ticks();
    plat::waitVRetrace();
    uint64_t frames = plat::ticks() - t0;
    // Square-wave mode counts down by 2 per input clock: twice a frame in timer clocks.
    return uint16_t(frames * 2 * FrameCounts);
}

uint16_t SyncTimerToVBLANK() {
    uint16_t a, b;
    do {
        a = GetTime();
        b = GetTime();
    } while (int16_t(a - b) < -5 || int16_t(a - b) > 5);
    return uint16_t((uint32_t(b) * 950 / 1000) / 2);
}

void SetTimerInterrupt() {
    Halt_Proc = "SetTimerInterrupt";
    retraces = 0;
    total_retraces = 0;
    TimerCount = 0;
    TimeSet = 65535;
    Int08Save = nullptr;  // the platform keeps its own clock; nothing to chain to
    plat::setTimerHandler(&platformTick);
    if (TIMEOUT != 0)
        TimeSet = uint16_t(FrameCounts / TIMEOUT + TIMESLACK);
    else
        TimeSet = SyncTimerToVBLANK();
    SetTimer(TimeSet);
    TimerInstalled = true;
    TimeDemo = false;
}

void RestoreTimerInterrupt() {
    if (!TimerInstalled) return;
    plat::setTimerHandler(nullptr);
    SetTimer(0);
    TimerInstalled = false;
}

int32_t time() { return int32_t(plat::biosTicks()); }

void _NextFrame() {
    auto now = [] { return OPsystem == 1 ? time() : time() * int32_t(TIMEOUT); };
    if (StartTimer == 0) {
        FrameCount = 0;
        StartTimer = now();
        EndTimer = 0;
    }
    ++FrameCount;
    EndTimer = now();
    if (EndTimer > StartTimer)
        FramePerSecond = int32_t(std::nearbyint(double(FrameCount) * 18.2 /
                                                double(EndTimer - StartTimer)));
    if (maxSprites > totalMaxSprites) totalMaxSprites = maxSprites;
    maxSprites = 0;
    if (FramePerSecond < 35) {
        SetTextSegment(nullptr);  // the display memory: seen before the frame is shown
        WText(280, 4, "SLOW!", 1);
        SetTextSegment(Vpage_seg);
    }
    WText(270, 190, "FPS " + std::to_string(FramePerSecond), 1);
}

void ResetTimer() {
    if (TimerInstalled) plat::setTimerHandler(nullptr);
    TIMEOUT = 5;
    TIMESLACK = -20;
    EXECBIOSTIMER = true;
    TimerCount = 0;
    TimeSet = 0;
    retraces = 0;
    total_retraces = 0;
    timerproc = nullptr;
    Int08Save = nullptr;
    TimerReload = 0;
    bioscount = 0;
    TimerInstalled = false;
    TimeDemo = false;
    StartTimer = EndTimer = FrameCount = FramePerSecond = 0;
    maxSprites = totalMaxSprites = 0;
}

TRV_END
