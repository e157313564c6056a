// The layout of a sprite or tile set sheet (trvtool xas topng / frompng): where each
// frame lies on the indexed PNG and its animation bytes, as a text of lines:
//   datamem N                    the header's 32-bit datamem field (default: pixel bytes)
//   grid W H [COUNT]             frames are W x H cells in reading order over the sheet
//   frame K X Y W H NEXT SPEED CYCLE   frame K (0, 1, ... in order) at (X, Y)
//   anim K NEXT SPEED CYCLE      animation bytes of frame K (with grid)
//   trailing HEX                 bytes that follow the last frame in the file
// '#' starts a comment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/bytes.h"

namespace fmt {

// The tEXt keyword of the layout inside a sheet.
constexpr char kXasLayoutChunk[] = "trv-xas";
constexpr long long kXasMaxFrames = 65535;

struct XasSheetFrame {
    long long x = 0, y = 0, w = 0, h = 0;
    uint8_t next = 0, speed = 0, cycle = 0;
};

struct XasLayout {
    bool hasDatamem = false;
    uint32_t datamem = 0;
    bool grid = false;
    long long gridW = 0, gridH = 0, gridCount = -1;
    std::vector<XasSheetFrame> frames;
    struct Anim {
        long long k;
        uint8_t next, speed, cycle;
        int line;
    };
    std::vector<Anim> anims;
    Bytes trailing;
};

// Reads the lines; false with err = "line N: ..." on the first bad one.
bool ParseXasLayout(const std::string& text, XasLayout& L, std::string& err);
// Turns grid and anim lines into one frame list for a sheet of the given size, every frame
// inside it and at most kXasMaxFrames of them (counted before any is made).
bool ResolveXasLayout(XasLayout& L, int sheetW, int sheetH, std::string& err);

}  // namespace fmt
