// The editor's drawing primitives and its modal dialogs.
#include <algorithm>
#include <cstdlib>

#include "editor/ui/kado.h"
#include "editor/ui/presses.h"
#include "editor/ui/tools.h"
#include "platform/platform.h"

TRV_BEGIN

// ---- primitives -----------------------------------------------------------------------------

void FPutPixel(uint16_t x, uint16_t y, uint8_t colour) {
    if (x > 319 || y > 199 || !Vpage_Ptr) return;
    Vpage_Ptr[y * 320 + x] = colour;
}

void Line(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2, uint8_t CurrentColour) {
    int dx = X2 - X1, dy = Y2 - Y1;
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    dx = std::abs(dx);
    dy = std::abs(dy);
    int x = X1, y = Y1;
    if (dx >= dy) {
        int e = dx >> 1;
        while (x != X2) {
            FPutPixel(uint16_t(x), uint16_t(y), CurrentColour);
            x += sx;
            e += dy;
            if (e >= dx) {
                y += sy;
                e -= dx;
            }
        }
    } else {
        int e = dy >> 1;
        while (y != Y2) {
            FPutPixel(uint16_t(x), uint16_t(y), CurrentColour);
            y += sy;
            e += dx;
            if (e >= dy) {
                x += sx;
                e -= dy;
            }
        }
    }
    FPutPixel(uint16_t(X2), uint16_t(Y2), CurrentColour);
}

void VLine(int y1, int y2, int x, uint8_t color) {
    if (!Vpage_Ptr || x < 0 || x > 319) return;
    y1 = std::max(y1, 0);
    y2 = std::min(y2, 200);
    for (int y = y1; y < y2; y++) Vpage_Ptr[y * 320 + x] = color;
}

void HLine(int x1, int x2, int y1, uint8_t color) {
    if (!Vpage_Ptr || y1 < 0 || y1 > 199) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, 320);
    for (int x = x1; x < x2; x++) Vpage_Ptr[y1 * 320 + x] = color;
}

// Text that would start left of the screen starts at its edge instead, so nothing is
// written outside the picture,
static void Text(int x, int y, const std::string& txt) {
    if (y < 0 || y > 200 - CharsetHeight[1]) return;
    x = std::max(x, 0);
    // and text that would run past the right edge is cut there
    size_t fit = size_t((320 - x) / CharsetWidth[1]);
    WText(uint16_t(x), uint16_t(y), txt.substr(0, fit), 1);
}

void CENTER(int x1, int x2, int y, const std::string& txt) {
    int w = CharsetWidth[1] * int(txt.size());
    Text(x1 + (x2 - x1) / 2 - w / 2, y, txt);
}

// ---- interface colours ------------------------------------------------------------------------

uint8_t NearestGrey(uint8_t v) {
    uint8_t best = 189, choice = 0;
    for (int i = 0; i < 256; i++) {
        uint8_t r, g, b;
        plat::dacRead(uint8_t(i), r, g, b);
        uint8_t diff = uint8_t(std::abs(int(r) - v) + std::abs(int(g) - v) + std::abs(int(b) - v));
        if (diff < best) {
            best = diff;
            choice = uint8_t(i);
        }
    }
    return choice;
}

void GetNearestColors() {
    uint8_t w = NearestGrey(colorWhiteV), m = NearestGrey(ColorMidV), m2 = NearestGrey(ColorMid2V),
            d = NearestGrey(colorDarkV);
    for (int i = 0; i < ArtA && i < ArtCount; i++) {
        uint8_t* p = Art[i].data;
        if (!p) continue;
        int n = p[0] * p[1];
        for (int k = 2; k < n + 2; k++) {
            // One test after another on the same byte, as the art was always recoloured.
            if (p[k] == ColorWhite) p[k] = w;
            if (p[k] == ColorMid) p[k] = m;
            if (p[k] == ColorMid2) p[k] = m2;
            if (p[k] == ColorDark) p[k] = d;
        }
    }
    ColorWhite = w;
    ColorMid = m;
    ColorMid2 = m2;
    ColorDark = d;
}

// ---- boxes ------------------------------------------------------------------------------------

struct Box {
    int L, R, textX;
};
static Box BoxFor(int S) { return {157 - S / 2, 163 + S / 2, 160 - S / 2}; }

// Border rows at top, sep1, sep2 and bottom, fill rows between, side borders top..bottom-1.
static void DrawBox(const Box& b, int top, int sep, int bottom) {
    HLine(b.L, b.R, top, ColorWhite);
    for (int r = top + 1; r < sep; r++) HLine(b.L + 1, b.R, r, ColorMid);
    HLine(b.L, b.R, sep, ColorDark);
    HLine(b.L, b.R, sep + 1, ColorWhite);
    for (int r = sep + 2; r < bottom; r++) HLine(b.L + 1, b.R, r, ColorMid);
    HLine(b.L, b.R, bottom, ColorDark);
    VLine(top, bottom, b.L, ColorWhite);
    VLine(top, bottom, b.R, ColorDark);
}

static void WaitButtonOrEsc() {
    Ui.responders.WaitPress({Presses::LeftButton, Presses::RightButton, EscKey});
}

void DrawArt(int i, int x, int y) {
    if (i >= 0 && i < ArtA && i < ArtCount && Art[i].data) SpriteNoMask(int16_t(x), int16_t(y), Art[i].data);
}

void ShowMessage(const std::string& title, const std::string& zin) {
    ModalInput modal;
    WaitLeftUp();
    int S = CharsetWidth[1] * int(std::max(title.size(), zin.size()));
    Box b = BoxFor(S);
    UpdateMap();
    DrawBox(b, 70, 80, 100);
    Text(b.textX, 72, title);
    Text(b.textX, 90, zin);
    ShowBitmap();
    WaitButtonOrEsc();
}

bool Question(const std::string& title, const std::string& zin) {
    ModalInput modal;
    WaitLeftUp();
    int S = CharsetWidth[1] * int(std::max(title.size(), zin.size()));
    Box b = BoxFor(S);
    // Y or Return answer YES, N or Esc NO; a key already held when the box opens (the
    // Return that ended a text dialog) counts only once it has been let go.
    const uint8_t yesKeys[] = {YKey, ReturnKey}, noKeys[] = {NKey, EscKey};
    Presses box;
    box.HoldAll();
    auto pressed = [&box](const uint8_t* keys) {
        bool any = false;
        for (int i = 0; i < 2; i++) any = box.Fresh(keys[i], key[keys[i]]) || any;
        return any;
    };
    for (;;) {
        ReadMouse();
        UpdateMap();
        DrawBox(b, 70, 80, 120);
        Text(b.textX, 72, title);
        Text(b.textX, 90, zin);
        bool overYes = mousex >= 141 && mousex <= 155 && mousey >= 101 && mousey <= 119;
        bool overNo = mousex >= 165 && mousex <= 179 && mousey >= 101 && mousey <= 119;
        DrawArt(overYes ? ArtYesOver : ArtYes, 140, 100);
        DrawArt(overNo ? ArtNoOver : ArtNo, 164, 100);
        bool left = leftpressed();
        if (MousePTR) Sprite(int16_t(mousex), int16_t(mousey), MousePTR);
        ShowBitmap();
        if (left && overYes) return true;
        if (left && overNo) return false;
        const bool yes = pressed(yesKeys), no = pressed(noKeys);
        if (yes || no) {
            // The answering key must not act again in the loop or the next box.
            for (const uint8_t* k : {yesKeys, noKeys})
                for (int i = 0; i < 2; i++) WaitKeyUp(k[i]);
            return yes;
        }
    }
}

std::string GetInput(uint8_t size, const std::string& title, const std::string& def, bool* cancelled) {
    ModalInput modal;
    if (cancelled) *cancelled = false;
    if (size > 52) size = 52;
    int D = std::max(6 * int(size), 6 * int(title.size()));
    // Mend: wide enough for size characters and the cursor, so the text never runs past
    // the box (a full 30-character name did by 30 pixels).
    D = std::min(300, std::max(D, CharsetWidth[1] * (int(size) + 1) - 3));
    Box b = BoxFor(D);
    std::string zin = def.substr(0, 255);
    bool stop = false;
    WaitKeyUp(ReturnKey);
    // Mend: a key held when the box opens (the grave accent that opened it) types
    // nothing until it has been released.
    Presses box;
    box.HoldAll();
    do {
        UpdateMap();
        DrawBox(b, 90, 99, 110);
        Text(b.textX, 92, title);
        Text(b.textX, 102, zin + "@");
        if (key[ReturnKey]) stop = true;
        if (key[EscKey]) {
            zin.clear();
            stop = true;
            if (cancelled) *cancelled = true;
        }
        box.LetGoReleasedKeys();
        // Keys held together go in in scan-code order. Mend: each is tested against the
        // size, so none goes past it (the old dialog tested once a frame).
        if (zin.size() < size) {
            for (int c = 1; c <= 84; c++) {
                if (!box.Fresh(c, key[c])) continue;
                if (c <= 83 && zin.size() < size) {
                    std::string name = KeyName[c];
                    if (name.size() == 1) zin += name;
                    if (name == "Space") zin += ' ';
                }
                if (c == BckSpaceKey && !zin.empty()) zin.pop_back();
                WaitKeyUp(uint8_t(c));
            }
        } else if (box.Fresh(BckSpaceKey, key[BckSpaceKey])) {
            zin.pop_back();
            while (anypressed) plat::idle();
        }
        ShowBitmap();
    } while (!key[ReturnKey] && !stop);
    return zin;
}

static void WaitAndRelease() {
    ShowBitmap();
    WaitButtonOrEsc();
    WaitKeyUp(EscKey);
    while (leftpressed()) plat::idle();
    while (rightpressed()) plat::idle();
}

static void Page(int x1, int x2, int y1, int y2) {
    HLine(x1, x2, y1, ColorWhite);
    HLine(x1, x2, y2, ColorDark);
    VLine(y1, y2, x1, ColorWhite);
    VLine(y1, y2, x2, ColorDark);
    for (int r = y1 + 1; r < y2; r++) HLine(x1 + 1, x2, r, ColorMid);
}

void PopAbout() {
    ModalInput modal;
    WaitLeftUp();
    UpdateMap();
    Page(80, 255, 50, 150);
    CENTER(85, 250, 55, "-[ KADO ]-");
    HLine(85, 250, 63, ColorDark);
    CENTER(85, 250, 75, "TILE MAPS FOR TORVANE");
    CENTER(85, 250, 83, "PAINT, MARK AND LIGHT");
    CENTER(85, 250, 90, "PLACE YOUR OBJECTS");
    CENTER(85, 250, 98, "AND SAVE WITH F2");
    HLine(85, 250, 136, ColorDark);
    Text(85, 140, "TORVANE ENGINE MAP MAKER");
    WaitAndRelease();
}

void ShowSystemInfo() {
    ModalInput modal;
    WaitLeftUp();
    UpdateMap();
    Page(30, 290, 50, 180);
    CENTER(35, 285, 55, "MAP STATISTICS");
    HLine(35, 285, 63, ColorDark);
    auto yn = [](bool v) { return std::string(v ? "YES" : "NO"); };
    const std::pair<int, std::string> rows[] = {
        {75, "DFP FILE  :" + DFPFile},
        {83, "BLOCK FILE:" + BlockFile},
        {90, "MAP FILE  :" + KMapFile},
        {98, "MAP TITLE :" + MapTitle},
        {106, "MAP WIDTH :" + std::to_string(MapWidth)},
        {114, "MAP HEIGHT:" + std::to_string(MapHeight)},
        {122, "COPPERSKY :" + yn(UseCopper)},
        {130, "PARALLAX  :" + yn(UseLayer)},
        {138, "MULTISPEED:" + yn(MultipleSpeeds)},
        {146, "OBJECTS   :" + std::to_string(AlienAmount)},
    };
    for (const auto& [row, txt] : rows) Text(35, row, txt);
    WaitAndRelease();
}

TRV_END
