// XAS sprite and tile sets ("XASv4"). All integers little-endian.
//   0  5  magic "XASv4"
//   5  2  frame count
//   7  4  datamem (every reader skips it; kept as it is)
//  11     frames: width (u16), height (u16), next (u8), speed (u8), cycle (u8), pixels
// Every byte is kept: the animation bytes of each frame, datamem, and anything after the
// last frame, so that reading and writing a file gives it back unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/bytes.h"

namespace fmt {

constexpr char kXasMagic[] = "XASv4";
constexpr size_t kXasHeaderSize = 11;
constexpr size_t kXasFrameHeader = 7;

struct XasFrame {
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t next = 0;   // next frame of the animation chain (0: not animated, for tiles)
    uint8_t speed = 0;  // frames between steps
    uint8_t cycle = 0;  // non-zero sets bit 0 of the loaded entry's flags
    Bytes pixels;       // width * height palette indices, row by row; 0 is transparent
};

struct Xas {
    uint32_t datamem = 0;
    std::vector<XasFrame> frames;
    Bytes trailing;  // bytes after the last frame
};

// The datamem value written for new sets: the sum of the frames' pixel bytes.
uint32_t XasDefaultDatamem(const Xas& x);

bool XasRead(const Bytes& in, Xas& out, std::string& err);
// Refuses more than 65535 frames and frames whose pixel count does not match their size.
bool XasWrite(const Xas& x, Bytes& out, std::string& err);

}  // namespace fmt
