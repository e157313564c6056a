// The engine's palette, its file reader and the DAC fades.
#include "core/core_parts.h"
#include "core/core.h"
#include "resources/resources.h"
#include "platform/platform.h"

// Keeps the 256 colours of the current palette in Pal and carries them to the display's DAC, at
// once or step by step. Loading changes Pal alone; nothing shows until SetPal or FadeIn writes it
// out. The fades keep no state of their own: each step reads the levels back from the DAC, so a
// fade starts from whatever is on display.
TRV_BEGIN

PalEntry Pal[256] = {};

bool Loadpal(bool lib, const std::string& name) {
    if (lib) {
        if (LIB_RESET(name) != 0) return false;
    } else {
        if (ResourceOpen(LIB_FILE, name) != 0) return false;  // the one opener of LIB_FILE
    }
    for (int i = 0; i < 256; ++i) {
        uint8_t rgb[3];
        // Entries are stored as they are read, so a read error part way leaves the earlier ones
        // already replaced.
        LIB_FILE.BlockRead(rgb, 3);
        // 8-bit files are told apart per entry, by the red level alone.
        if (rgb[0] > 63) {
            rgb[0] >>= 2;
            rgb[1] >>= 2;
            rgb[2] >>= 2;
        }
        Pal[i] = {rgb[0], rgb[1], rgb[2]};
    }
    LIB_FILE.Close();
    return true;
}

void SetPal() {
    for (int i = 0; i < 256; ++i)
        plat::dacWrite(uint8_t(i), Pal[i].RedLevel, Pal[i].GreenLevel, Pal[i].BlueLevel);
}

void BlackPal() {
    // Entry 0 is left as it is.
    for (int i = 255; i >= 1; --i) plat::dacWrite(uint8_t(i), 0, 0, 0);
}

static uint8_t stepDown(uint8_t l) { return l > 1 ? uint8_t(l - 2) : 0; }

// The compare is done in int, so a target of 0 gives -1 and does not wrap. 61 goes to 63 for a
// target of 63, and 62 lands on 63 too.
static uint8_t stepUp(uint8_t l, uint8_t t) {
    return int(l) < int(t) - 1 ? uint8_t(l + 2) : t;
}

void FadeOut(uint8_t col1, uint8_t col2) {
    // A level of 63 is down to 0 after 32 steps; the other steps change nothing but still wait for
    // Retrace, so the fade's length does not depend on the colours.
    for (int step = 0; step < 64; ++step) {
        for (int i = col1; i <= col2; ++i) {
            uint8_t r, g, b;
            plat::dacRead(uint8_t(i), r, g, b);
            plat::dacWrite(uint8_t(i), stepDown(r), stepDown(g), stepDown(b));
        }
        Retrace();
    }
}

void FadeIn(uint8_t col1, uint8_t col2) {
    for (int step = 0; step < 64; ++step) {
        for (int i = col1; i <= col2; ++i) {
            uint8_t r, g, b;
            plat::dacRead(uint8_t(i), r, g, b);
            const PalEntry& t = Pal[i];
            plat::dacWrite(uint8_t(i), stepUp(r, t.RedLevel), stepUp(g, t.GreenLevel),
                           stepUp(b, t.BlueLevel));
        }
        Retrace();
    }
}

void ResetPalette() {
    for (auto& p : Pal) p = {0, 0, 0};
}

TRV_END
