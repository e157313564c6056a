// Video memory, the planar picture mode, the DAC, and snapshots of what is shown.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host.h"
#include "platform/internal.h"

namespace plat {

namespace detail {

alignas(64) uint8_t videoMem[64000] = {};  // on a cache line, as the virtual screen
// Pixel x of a row lies in plane x & 3, at byte y * kPlanarStride + x / 4: pixel 5 of row 0 is
// byte 1 of plane 1.
uint8_t planes[4][kPlaneSize] = {};
uint8_t dac[256][3] = {};
// Goes up when a DAC entry really changes and on a reset, so a copy of the colours is stale once
// this number differs from the one it was made at.
uint32_t dacGeneration = 0;
VideoMode mode = VideoMode::Text;
// Bit p lets planarWrite reach plane p.
static uint8_t mapMask = 0x0F;

void resetVideo() {
    std::memset(videoMem, 0, sizeof videoMem);
    std::memset(planes, 0, sizeof planes);
    std::memset(dac, 0, sizeof dac);
    ++dacGeneration;
    mode = VideoMode::Text;
    mapMask = 0x0F;
}

// Gives one DAC index per pixel, rows packed without padding, and resizes px itself. Text mode
// would fall into the 320x200 branch, so snap deals with it before calling here.
void graphicsPicture(std::vector<uint8_t>& px, int& w, int& h) {
    if (mode == VideoMode::Planar360x480) {
        w = kPlanarWidth;
        h = kPlanarHeight;
        px.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[size_t(y) * w + x] = planes[x & 3][y * kPlanarStride + (x >> 2)];
    } else {
        w = 320;
        h = 200;
        px.assign(videoMem, videoMem + 64000);
    }
}

}  // namespace detail

using namespace detail;

// Opens all four planes again and blanks the memory of the mode being entered; the DAC keeps its
// colours, unlike in resetVideo.
void setVideoMode(VideoMode m) {
    mode = m;
    mapMask = 0x0F;
    if (m == VideoMode::Text) {
        // Mode 3: a blank screen, the text window back to the whole screen.
        for (uint16_t& c : textMem) c = 0x0720;
        textWindow(1, 1, 80, 25);
    } else {
        std::memset(videoMem, 0, sizeof videoMem);
        std::memset(planes, 0, sizeof planes);
    }
}

VideoMode videoMode() { return mode; }

uint8_t* vram() { return videoMem; }

void setMapMask(uint8_t mask) { mapMask = mask & 0x0F; }

// One call may set up to four neighbouring pixels: with mask 0x05 the value goes to planes 0 and
// 2.
void planarWrite(uint32_t offset, uint8_t value) {
    if (offset >= uint32_t(kPlaneSize)) return;
    for (int p = 0; p < 4; ++p)
        if (mapMask & (1 << p)) planes[p][offset] = value;
}

void planarWriteRow(int y, const uint8_t* px, int n) {
    if (n <= 0 || y < 0) return;
    if (n > kPlanarWidth) n = kPlanarWidth;
    const uint32_t row = uint32_t(y) * kPlanarStride;
    // The last pixel has the highest offset, so one test clears the whole row: for n = 360 it is
    // row + 89. Only a row that crosses the end of the planes needs the test per pixel below.
    if (row + uint32_t(n - 1) / 4 < uint32_t(kPlaneSize))
        for (int x = 0; x < n; ++x) planes[x & 3][row + x / 4] = px[x];
    else
        for (int x = 0; x < n; ++x) {
            const uint32_t at = row + uint32_t(x) / 4;
            if (at < uint32_t(kPlaneSize)) planes[x & 3][at] = px[x];
        }
    // The mask ends up on the plane of the last pixel, and later planarWrite calls go there: n =
    // 360 leaves 359 & 3 = 3, mask 0x08.
    mapMask = uint8_t(1 << ((n - 1) & 3));
}

uint8_t planarPixel(int x, int y) {
    if (x < 0 || y < 0 || x >= kPlanarWidth || y >= kPlanarHeight) return 0;
    return planes[x & 3][y * kPlanarStride + (x >> 2)];
}

void dacWrite(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    // The DAC keeps six bits of each level.
    uint8_t v[3] = {uint8_t(r & 63), uint8_t(g & 63), uint8_t(b & 63)};
    // Writing the same colour again must not raise dacGeneration.
    if (std::memcmp(dac[index], v, 3) == 0) return;
    std::memcpy(dac[index], v, 3);
    ++dacGeneration;
}

void dacRead(uint8_t index, uint8_t& r, uint8_t& g, uint8_t& b) {
    r = dac[index][0];
    g = dac[index][1];
    b = dac[index][2];
}

namespace {

// The rows of px must be w bytes each with no gap, and colours at most 256, the size of plte. The
// file is closed on every path once it is open.
bool writeIndexedPng(const std::string& path, int w, int h, const uint8_t* px,
                     const uint8_t (*rgb)[3], int colours) {
    std::FILE* f = host::createFile(path);
    if (f == nullptr) {
        std::fprintf(stderr, "%s: snap: cannot create %s\n", programName.c_str(), path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error inside libpng jumps back to this setjmp, so the block serves both a failed creation
    // and a write that fails later on.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::fprintf(stderr, "%s: snap: cannot write %s\n", programName.c_str(), path.c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color plte[256];
    for (int i = 0; i < colours; ++i) plte[i] = {rgb[i][0], rgb[i][1], rgb[i][2]};
    png_set_PLTE(png, info, plte, colours);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(px + size_t(y) * w));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may fail to reach the disk only now, so both results count. The close stands
    // first in its test so that it runs even after a failed flush.
    bool ok = std::fflush(f) == 0;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "%s: snap: cannot write %s\n", programName.c_str(), path.c_str());
    return ok;
}

}  // namespace

bool snap(const std::string& pngPath) {
    std::vector<uint8_t> px;
    int w, h;
    if (mode == VideoMode::Text) {
        w = 640;
        h = 400;
        px.resize(size_t(w) * h);
        renderTextScreen(textMem, px.data());
        return writeIndexedPng(pngPath, w, h, px.data(), kTextRgb, 16);
    }
    graphicsPicture(px, w, h);
    uint8_t rgb[256][3];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) {
            // Spreads six bits over eight by repeating the top two at the bottom: 63 gives 252 | 3
            // = 255, 32 gives 128 | 2 = 130, and 0 stays 0.
            uint8_t v = dac[i][c];
            rgb[i][c] = uint8_t((v << 2) | (v >> 4));
        }
    return writeIndexedPng(pngPath, w, h, px.data(), rgb, 256);
}

}  // namespace plat
