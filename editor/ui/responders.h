// The edit loop's keys offered in order to whoever is open, as a responder chain: the open
// panel first, then the tools, then the map and the loop's own keys. Each input's event (a
// new press, a hold, a release) is found here, in the chain's one Presses, and each
// responder says whether it took it; one that does not passes it on (Esc closes the panel
// and still reaches the tools, which drop the brush). A box or the overview runs its own
// loop while open and takes every input there.
#pragma once

#include <initializer_list>

#include "editor/ui/presses.h"

TRV_BEGIN

struct InputEvent {
    enum Kind { Press, Held, Release };
    Kind kind;
    int input;  // a scan code, a mouse button (Presses::LeftButton..) or a chord below
    bool Down() const { return kind != Release; }
};

// Key combinations told apart as inputs of their own: a press of Ctrl+S is new when the
// combination was not down, however its keys came down.
enum Chord : int {
    CtrlZChord = Presses::FirstChord,
    CtrlYChord,
    CtrlSChord,
    PlainTChord,  // T without Ctrl
};
static_assert(PlainTChord < Presses::FirstChord + Presses::Chords, "a chord past the Presses");

// True when it took the event: no responder after it sees that event.
using Responder = bool (*)(const InputEvent&);

class ResponderChain {
public:
    struct Input {
        int input;
        bool down;
    };
    // Finds the event of each input (all read before any is offered, as one look) and
    // offers each, in the order given, to the responders in order.
    void Offer(std::initializer_list<Input> inputs, std::initializer_list<Responder> chain);
    // Holds the frames (pumping the platform) while a key or a button is down, then counts
    // it as let go: a new press after the wait is a new press.
    void WaitRelease(int input);
    // Holds the frames until one of the inputs is down.
    void WaitPress(std::initializer_list<int> inputs);
    // What is down now counts as seen (a box or the overview that used it has closed).
    void Hold(int input, bool down) { found.Hold(input, down); }
    void Clear() { found.Clear(); }

    static bool IsDown(int input);  // a scan code or a mouse button as it is now

private:
    Presses found;
};

TRV_END
