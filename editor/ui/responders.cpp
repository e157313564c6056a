/*
 * Compares each input with the last look, kept in found, to make press, held and release events,
 * and offers each until a responder takes it.
 */
#include "editor/ui/responders.h"

#include <cassert>

#include "editor/ui/kado.h"
#include "platform/platform.h"

TRV_BEGIN

void ResponderChain::Offer(std::initializer_list<Input> inputs, std::initializer_list<Responder> chain) {
    InputEvent events[16];
    assert(inputs.size() <= 16);  // one look takes a handful of inputs
    int n = 0;
    for (const Input& in : inputs) {
        const bool was = found.Was(in.input);
        // Stored before any responder runs, so one that calls WaitRelease has the last word.
        found.Hold(in.input, in.down);
        if (!in.down && !was) continue;  // up and not down before: nothing happened
        events[n++] = {in.down ? (was ? InputEvent::Held : InputEvent::Press) : InputEvent::Release, in.input};
    }
    for (int i = 0; i < n; i++)
        for (Responder r : chain)
            if (r(events[i])) break;
}

bool ResponderChain::IsDown(int input) {
    if (input < 128) return KeyHeld(uint8_t(input));
    if (input == Presses::LeftButton) return leftpressed();
    if (input == Presses::RightButton) return rightpressed();
    // Chords and the middle button read as up, so WaitRelease does not wait for them.
    return false;
}

void ResponderChain::WaitRelease(int input) {
    while (IsDown(input)) plat::idle();
    // Otherwise a press right after the wait would come out as Held.
    found.Hold(input, false);
}

void ResponderChain::WaitPress(std::initializer_list<int> inputs) {
    for (;;) {
        for (int in : inputs)
            if (IsDown(in)) return;
        plat::idle();
    }
}

TRV_END
