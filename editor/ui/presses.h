// New presses of keys and mouse buttons, found in one place. Each reader (the loop's keys,
// the tools' buttons, a box, the overview) keeps its own Presses, so what one of them has
// seen does not hide a press from another.
#pragma once

#include <array>
#include <cstdint>

#include "torvane.h"

TRV_BEGIN

class Presses {
public:
    // The inputs: scan codes 0..127, then the mouse buttons.
    static constexpr int LeftButton = 128, RightButton = 129, MiddleButton = 130;
    // Key combinations the responder chain tells apart come after them.
    static constexpr int FirstChord = 131, Chords = 4;

    // True when the input is down now and was not at the last look; the look is kept.
    bool Edge(int input, bool down) {
        bool pressed = down && !was[size_t(input)];
        was[size_t(input)] = down;
        return pressed;
    }
    // For a box that opens while keys are held: what is held now counts only once it has
    // been let go.
    void HoldAll();
    void Hold(int input, bool down = true) { was[size_t(input)] = down; }
    // Down now and not held since the box opened; an input that is up is let go.
    bool Fresh(int input, bool down) {
        if (!down) was[size_t(input)] = false;
        return down && !was[size_t(input)];
    }
    // Lets go every key that is up now (a box that reads only some keys in a pass).
    void LetGoReleasedKeys();
    bool Was(int input) const { return was[size_t(input)]; }
    void Clear() { was.fill(false); }

private:
    std::array<bool, FirstChord + Chords> was{};
};

TRV_END
