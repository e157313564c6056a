// The event lines and kado32's registers display.
#include "world/events.h"

#include "core/core.h"
#include "resources/resources.h"

TRV_BEGIN

ShortString<80> eventtext[MaxEvent + 1];
uint8_t eventtime[MaxEvent + 1] = {};
uint8_t eventnext = 0;
bool _RUNTIMEShowVars = false;

void _AddEvent(const std::string& text) {
    if (eventnext >= MaxEvent) {
        // When full, slots 2 to 4 move down to 1 to 3, losing the oldest line and freeing slot 4.
        for (int i = 1; i < MaxEvent; ++i) {
            eventtext[i] = eventtext[i + 1];
            eventtime[i] = eventtime[i + 1];
        }
        eventnext = MaxEvent;
    } else {
        ++eventnext;
    }
    eventtext[eventnext] = text;
    eventtime[eventnext] = 255;
}

void _ShowEvents() {
    int i = 1;
    while (i <= eventnext) {
        if (eventtime[i] > 0) {
            // Lowered before drawing, so a line at 1 is still drawn now and removed on the next
            // pass.
            --eventtime[i];
            WText(5, uint16_t(i * CharsetWidth[1]), eventtext[i].str(), 1);
            ++i;
        } else {
            // i stays put: the following line moves into this slot and must still be aged and
            // drawn in this pass.
            for (int k = i; k < eventnext; ++k) {
                eventtext[k] = eventtext[k + 1];
                eventtime[k] = eventtime[k + 1];
            }
            eventtext[eventnext] = "";
            eventtime[eventnext] = 0;
            --eventnext;
        }
    }
}

void _TRV_REGISTERS() {
    if (Vpage_Ptr == nullptr) return;
    uint8_t* v = Vpage_Ptr;
    for (int y = 21; y <= 68; ++y) {
        for (int x = 20; x <= 79; ++x) v[y * 320 + x] = 0;
        v[y * 320 + 19] = colorwhite;
        v[y * 320 + 80] = colorwhite;
    }
    // Row 28 lies inside the cleared area, so these lines must come after the clearing.
    for (int x = 20; x <= 79; ++x) {
        v[69 * 320 + x] = colorwhite;
        v[20 * 320 + x] = colorwhite;
        v[28 * 320 + x] = colorwhite;
    }
    // Kept so that the caller's text target can be restored afterwards.
    uint8_t* old = TEXTSEG;
    SetTextSegment(Vpage_seg);
    WText(22, 22, "VARIABLE", 1);
    WText(22, 30, "M-X:" + std::to_string(MapX), 1);
    WText(22, 38, "M-Y:" + std::to_string(MapY), 1);
    WText(22, 46, "MSP:" + std::to_string(totalMaxSprites), 1);
    WText(22, 54, "FPS:" + std::to_string(FramePerSecond), 1);
    WText(22, 62, LowDetail ? "DET:LOW" : "DET:HI", 1);
    SetTextSegment(old);
}

void ResetEvents() {
    for (int i = 0; i <= MaxEvent; ++i) {
        eventtext[i] = "";
        eventtime[i] = 0;
    }
    eventnext = 0;
    _RUNTIMEShowVars = false;
}

TRV_END
