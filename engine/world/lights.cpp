// Lights and the colour map.
#include <new>

#include "platform/platform.h"
#include "world/lists.h"
#include "world/world.h"

TRV_BEGIN

namespace {
uint16_t RandomBelow(uint16_t n) { return n == 0 ? 0 : uint16_t(plat::random(n)); }
}  // namespace

bool LoadColorMap(bool lib, const std::string& filename) {
    if (lib) {
        if (LIB_RESET(filename) != 0) {
            Halt_Error = "Resource not found (" + filename + ")";
            return false;
        }
    } else if (ResourceOpen(LIB_FILE, filename) != 0) {
        Halt_Error = "File not found (" + filename + ")";
        return false;
    }
    // Read into a copy first: a short file stops the program, and the table must not
    // be left half replaced for whoever catches that.
    uint8_t buf[256 * 32];
    LIB_FILE.BlockRead(buf, sizeof buf);
    LIB_FILE.Close();
    for (int c = 0; c < 256; ++c)
        for (int b = 0; b < 32; ++b) ColorMap[c][b] = buf[c * 32 + b];
    return true;
}

bool AddLight(int16_t xx1, int16_t yy1, int16_t xx2, int16_t yy2, uint16_t bright,
              bool SubMap2, uint8_t LType) {
    Halt_Proc = "AddLight";
    if (yy1 == yy2 || xx1 == xx2) return true;  // no area, no light
    PLIGHT l = new (std::nothrow) TLight;
    if (!l) {
        Halt_Error = "unable to spawn light-source";
        return false;
    }
    ListAppend(l, firstLight, lastLight);
    l->x1 = xx1 < xx2 ? xx1 : xx2;
    l->x2 = xx1 < xx2 ? xx2 : xx1;
    l->y1 = yy1 < yy2 ? yy1 : yy2;
    l->y2 = yy1 < yy2 ? yy2 : yy1;
    l->lightFLAG = LType;
    l->startBright = bright;
    l->curBright = bright;
    l->SubMap = SubMap2;
    // A flickering light starts with its countdown run out, so it re-picks every
    // fourth frame from the first.
    l->BrAdd = 0;
    switch (LType) {
        case 1: l->curBright = RandomBelow(bright); break;
        case 2:
        case 4: l->BrAdd = 1; break;
        case 3:
        case 5: l->BrAdd = -1; break;
        default: break;
    }
    return true;
}

bool EraseLight(PLIGHT Temp) {
    Halt_Proc = "EraseLight";
    if (!Temp) {
        Halt_Error = "unable to deallocate light-source";
        return false;
    }
    ListErase(Temp, firstLight, lastLight);
    return true;
}

bool EraseLightALL() {
    Halt_Proc = "EraseLightAll";
    PLIGHT l = firstLight;
    while (l) {
        PLIGHT next = l->next;
        if (!EraseLight(l)) {
            Halt_Error = "unable to erase lights";
            return false;
        }
        l = next;
    }
    return true;
}

namespace {

// Steps a light's brightness; false when the light has ended (and was removed).
bool StepLight(PLIGHT l) {
    const uint16_t add = uint16_t(int16_t(l->BrAdd));  // the sum wraps modulo 65536
    switch (l->lightFLAG) {
        case 1:
            if (l->BrAdd > 0) {
                --l->BrAdd;
            } else {
                l->curBright = RandomBelow(l->startBright);
                l->BrAdd = 3;
            }
            break;
        case 2:
            l->curBright = uint16_t(l->curBright + add);
            if (l->curBright <= l->startBright || l->curBright >= 31) l->BrAdd = int8_t(-l->BrAdd);
            break;
        case 3:
            l->curBright = uint16_t(l->curBright + add);
            if (l->curBright == 0 || l->curBright >= l->startBright) l->BrAdd = int8_t(-l->BrAdd);
            break;
        case 4:
        case 5:
            l->curBright = uint16_t(l->curBright + add);
            if (l->curBright == (l->lightFLAG == 4 ? 31 : 0)) l->BrAdd = int8_t(-l->BrAdd);
            if (l->curBright == 16) {
                EraseLight(l);
                return false;
            }
            break;
        default: break;
    }
    return true;
}

void DrawLight(const TLight& l, uint8_t* scr) {
    int L = l.x1, T = l.y1, R = l.x2, B = l.y2;
    if (l.SubMap) {
        L -= MapX;
        R -= MapX;
        T -= MapY;
        B -= MapY;
    }
    if (L > 319 || R <= 0 || T > 199 || B <= 0) return;
    if (L < 0) L = 0;
    if (R > 320) R = 320;
    if (T < 0) T = 0;
    if (B > 200) B = 200;
    const int w = R - L;
    // The light's column of the colour map, gathered once: one plain lookup a pixel.
    uint8_t lut[256];
    const uint8_t col = BrightColumn(l.curBright);
    for (int c = 0; c < 256; ++c) lut[c] = ColorMap[c][col];
    for (int y = T; y < B; ++y) {
        uint8_t* p = scr + y * 320 + L;
        if (!LowDetail) {
            for (int i = 0; i < w; ++i) p[i] = lut[p[i]];
        } else {
            // Pairs from the left edge; an odd width takes in one byte right of the
            // rectangle (the next row's first, or the spare bytes behind the screen).
            for (int i = 0, n = (w + 1) / 2; i < n; ++i) {
                const uint8_t c = lut[p[2 * i]];
                p[2 * i] = c;
                p[2 * i + 1] = c;
            }
        }
    }
}

}  // namespace

void DoLights() {
    Halt_Proc = "DoLights";
    uint8_t* scr = Vpage_Ptr;
    PLIGHT l = firstLight;
    while (l) {
        PLIGHT next = l->next;
        if (StepLight(l) && scr) DrawLight(*l, scr);
        l = next;
    }
}

TRV_END
