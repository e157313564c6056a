// The 80x25 text screen (B800h) and the console services of the DOS run time's CRT unit.
#include <cstring>

#include "platform/internal.h"

namespace plat {

namespace detail {

// Row by row from the top left, 80 cells a row: the low byte of a cell is its code page 437
// character, the high byte its colour attribute.
uint16_t textMem[80 * 25];
// Its constructor runs during static initialization, so the screen starts as spaces (0x20) in
// attribute 0x07 and not as zero cells, whose attribute would be black on black.
static struct BlankAtStart {
    BlankAtStart() {
        for (uint16_t& c : textMem) c = 0x0720;
    }
} blankAtStart;

// Indexed by a 4-bit text colour: bit 0 is blue, bit 1 green, bit 2 red and bit 3 bright. Entry 6
// breaks the pattern with a halved green, which makes it brown.
const uint8_t kTextRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

}  // namespace detail

using namespace detail;

namespace {

// Window corners in screen coordinates, 1-based and inclusive.
int winX1 = 1, winY1 = 1, winX2 = 80, winY2 = 25;
int curX = 1, curY = 1;  // relative to the window
// Bits 0-3 hold the foreground, bits 4-6 the background and bit 7 blink.
uint8_t attr = 0x07;

// Code page 437 in Unicode; 0 is shown as a blank.
const char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    ' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ':', ';', '<', '=', '>', '?',
    '@', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '[', '\\', ']', '^', '_',
    '`', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '{', '|', '}', '~', 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Three bytes are enough because the callers pass 16-bit table entries, none of them a surrogate.
// 0x2588 becomes E2 96 88.
void appendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

// Looks only at the character, so a space on a coloured background is blank too. 0xFF is the
// no-break space of the code page.
bool blankCell(uint16_t cell) {
    uint8_t ch = uint8_t(cell & 0xFF);
    return ch == 0 || ch == ' ' || ch == 0xFF;
}

// Takes 1-based screen coordinates and checks no bounds; callers add the window origin and stay
// inside the window.
uint16_t& cell(int x, int y) { return textMem[(y - 1) * 80 + (x - 1)]; }

void scrollWindowUp() {
    // Top to bottom, so each row is read before it is overwritten. A window one row high skips the
    // copy and is only cleared.
    for (int y = winY1; y < winY2; ++y)
        for (int x = winX1; x <= winX2; ++x) cell(x, y) = cell(x, y + 1);
    for (int x = winX1; x <= winX2; ++x) cell(x, winY2) = uint16_t(attr << 8 | ' ');
}

// Leaves the column alone. In a window over rows 5 to 10, curY 6 is screen row 10, so the text
// scrolls and the cursor stays put.
void lineFeed() {
    if (winY1 + curY - 1 >= winY2) scrollWindowUp();
    else ++curY;
}

// The rows that hold something, each up to its last non-blank cell.
int usedRows(int lastCol[25]) {
    int rows = 0;
    for (int y = 0; y < 25; ++y) {
        lastCol[y] = 0;
        for (int x = 80; x >= 1; --x)
            if (!blankCell(textMem[y * 80 + x - 1])) {
                lastCol[y] = x;
                break;
            }
        // Blank rows above the last used one are counted as well, with a lastCol of 0.
        if (lastCol[y] > 0) rows = y + 1;
    }
    return rows;
}

// Swaps the red and blue bits, which ANSI orders the other way round: DOS blue 1 becomes 4, brown
// 6 becomes 3, and green 2 stays.
int ansiColour(int c) { return ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2); }

}  // namespace

uint16_t* textMemory() { return textMem; }

void textWindow(int x1, int y1, int x2, int y2) {
    // As the CRT unit: a window outside the screen or with reversed corners is ignored.
    if (x1 < 1 || y1 < 1 || x2 > 80 || y2 > 25 || x1 > x2 || y1 > y2) return;
    winX1 = x1;
    winY1 = y1;
    winX2 = x2;
    winY2 = y2;
    // The cursor is relative to the window, so an old position could fall outside the new one.
    curX = curY = 1;
}

void textColor(uint8_t fg) {
    // The 0x70 mask also drops the blink bit, so a colour up to 15 ends blinking.
    attr = uint8_t((attr & 0x70) | (fg & 0x0F));
    if (fg > 0x0F) attr |= 0x80;  // blink
}

// Keeps foreground and blink. Only three bits are taken, so 9 gives the same background as 1.
void textBackground(uint8_t bg) { attr = uint8_t((attr & 0x8F) | ((bg & 0x07) << 4)); }

void clrScr() {
    for (int y = winY1; y <= winY2; ++y)
        for (int x = winX1; x <= winX2; ++x) cell(x, y) = uint16_t(attr << 8 | ' ');
    curX = curY = 1;
}

void gotoXY(int x, int y) {
    // A position outside the window leaves the cursor where it was.
    if (x < 1 || y < 1 || x > winX2 - winX1 + 1 || y > winY2 - winY1 + 1) return;
    curX = x;
    curY = y;
}

void writeText(const std::string& s) {
    int width = winX2 - winX1 + 1;
    for (char c : s) {
        auto ch = static_cast<unsigned char>(c);
        switch (ch) {
            case '\r': curX = 1; break;
            // Moves down without returning to column 1, hence the "\r\n" in writeLine.
            case '\n': lineFeed(); break;
            case 7: break;  // the bell stays silent
            // Only moves the cursor: the character stays, and column 1 is the limit.
            case 8: if (curX > 1) --curX; break;
            default:
                cell(winX1 + curX - 1, winY1 + curY - 1) = uint16_t(attr << 8 | ch);
                // Wraps as soon as the last column is filled, so a character in the bottom right
                // corner scrolls the window at once.
                if (++curX > width) {
                    curX = 1;
                    lineFeed();
                }
        }
    }
}

void writeLine(const std::string& s) { writeText(s + "\r\n"); }

int whereX() { return curX; }
int whereY() { return curY; }
uint8_t textAttr() { return attr; }

// Control codes become their glyphs too: byte 10 turns into 0x25D9, not a line break.
std::string cp437ToUtf8(const std::string& cp437) {
    std::string out;
    for (char c : cp437) appendUtf8(out, kCp437[static_cast<unsigned char>(c)]);
    return out;
}

std::string utf8ToCp437(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        char32_t u;
        int len;
        if (b < 0x80) { u = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { u = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { u = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { u = b & 0x07; len = 4; }
        else { out += '?'; ++i; continue; }
        // A sequence cut off by the end of the string yields a single '?' and ends the conversion.
        if (i + size_t(len) > utf8.size()) { out += '?'; break; }
        for (int k = 1; k < len; ++k) u = (u << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += size_t(len);
        if (u < 0x80) { out += char(u); continue; }
        int found = -1;
        // Searches only the codes outside plain ASCII, which was copied above. The bytes C3 A9
        // give u = 0xE9, found at 0x82.
        for (int c = 1; c < 256 && found < 0; ++c)
            if (char32_t(kCp437[c]) == u && (c >= 0x80 || c < 0x20 || c == 0x7F)) found = c;
        out += found < 0 ? '?' : char(found);
    }
    return out;
}

std::string textScreenUtf8() {
    int lastCol[25];
    int rows = usedRows(lastCol);
    std::string out;
    for (int y = 0; y < rows; ++y) {
        // Stops at the last non-blank cell, so trailing blanks are dropped and an empty row is
        // just a line break.
        for (int x = 0; x < lastCol[y]; ++x)
            appendUtf8(out, kCp437[textMem[y * 80 + x] & 0xFF]);
        out += '\n';
    }
    return out;
}

namespace detail {

void printFinalScreen(std::FILE* out, bool colours) {
    if (!colours) {
        std::string s = textScreenUtf8();
        std::fwrite(s.data(), 1, s.size(), out);
        std::fflush(out);
        return;
    }
    int lastCol[25];
    int rows = usedRows(lastCol);
    std::string s;
    for (int y = 0; y < rows; ++y) {
        // No attribute equals -1, so each row with text sets its colours anew after the reset that
        // ended the row before.
        int prev = -1;
        for (int x = 0; x < lastCol[y]; ++x) {
            uint16_t c = textMem[y * 80 + x];
            int a = c >> 8;
            if (a != prev) {
                int fg = a & 0x0F, bg = (a >> 4) & 0x07;
                // Sent only when the attribute changes; blink is left out. Attribute 0x1E has
                // foreground 14 and background 1, giving 90 + 3 and 40 + 4: "0;93;44".
                s += "\x1b[0;" + std::to_string((fg & 8 ? 90 : 30) + ansiColour(fg & 7)) + ";" +
                     std::to_string(40 + ansiColour(bg)) + "m";
                prev = a;
            }
            appendUtf8(s, kCp437[c & 0xFF]);
        }
        s += "\x1b[0m\n";
    }
    std::fwrite(s.data(), 1, s.size(), out);
    std::fflush(out);
}

// Restores the state the program starts with: blank cells, full-screen window, cursor at the top
// left and attribute 0x07.
void resetConsole() {
    for (uint16_t& c : textMem) c = 0x0720;
    winX1 = 1;
    winY1 = 1;
    winX2 = 80;
    winY2 = 25;
    curX = curY = 1;
    attr = 0x07;
}

}  // namespace detail

}  // namespace plat
