// PCX pictures (8-bit, one plane, run-length coded, palette trailer): the start picture
// in the 360x480 planar mode, and numbered screenshots of the virtual screen.
#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/pcx.h"
#include "platform/platform.h"
#include "resources/resources.h"
#include "world/events.h"

TRV_BEGIN

namespace {
constexpr int32_t TrailerSize = 769;
constexpr int32_t BlockSize = 63000;
constexpr uint16_t HighWidth = 360, HighHeight = 480, HighRowBytes = 90;
constexpr int ShotWidth = 320, ShotHeight = 200;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
}  // namespace

void ReadPCXHeader(const uint8_t* in, PCX_Header& h) {
    h.manu = in[0];
    h.version = in[1];
    h.encoding = in[2];
    h.b_p_pix = in[3];
    h.xmin = le16(in + 4);
    h.ymin = le16(in + 6);
    h.xmax = le16(in + 8);
    h.ymax = le16(in + 10);
    h.hres = le16(in + 12);
    h.vres = le16(in + 14);
    std::memcpy(h.colormap, in + 16, 48);
    h.reserve = in[64];
    h.nplanes = in[65];
    h.bpline = le16(in + 66);
    h.palinfo = le16(in + 68);
    std::memcpy(h.filler, in + 70, 58);
}

void WritePCXHeader(const PCX_Header& h, uint8_t* out) {
    out[0] = h.manu;
    out[1] = h.version;
    out[2] = h.encoding;
    out[3] = h.b_p_pix;
    put16(out + 4, h.xmin);
    put16(out + 6, h.ymin);
    put16(out + 8, h.xmax);
    put16(out + 10, h.ymax);
    put16(out + 12, h.hres);
    put16(out + 14, h.vres);
    std::memcpy(out + 16, h.colormap, 48);
    out[64] = h.reserve;
    out[65] = h.nplanes;
    put16(out + 66, h.bpline);
    put16(out + 68, h.palinfo);
    std::memcpy(out + 70, h.filler, 58);
}

bool LoadPCXHigh(bool lib, const std::string& filename) {
    Halt_Proc = "LoadPCXhigh";
    if (lib) {
        if (LIB_RESET(filename) != 0) {
            Halt_Error = "Resource not found (" + filename + ")";
            return false;
        }
    } else {
        if (ResourceOpen(LIB_FILE, filename) != 0) {
            Halt_Error = "File not found (" + filename + ")";
            return false;
        }
        // The rest of the loader is the same for both sources.
        KEY_START = 0;
        KEY_SIZE = int32_t(LIB_FILE.FileSize());
    }
    int32_t bytesleft = KEY_SIZE - int32_t(PCX_HeaderSize) - TrailerSize;

    uint8_t raw[PCX_HeaderSize];
    LIB_FILE.BlockRead(raw, PCX_HeaderSize);
    PCX_Header header;
    ReadPCXHeader(raw, header);
    if (header.encoding != 1 || header.b_p_pix != 8 || header.nplanes != 1) {
        LIB_FILE.Close();
        Halt_Error = "Wrong PCX format";
        return false;
    }
    uint16_t Xsize = uint16_t(header.xmax - header.xmin + 1);
    uint16_t Ysize = uint16_t(header.ymax - header.ymin + 1);
    uint16_t Xscrn = 0, Yscrn = 0;

    plat::setVideoMode(plat::VideoMode::Planar360x480);
    BlackPal();

    // The compressed data comes through the virtual screen in blocks; it is free before
    // the graphics mode is set. Without one (a tool, a test) a buffer of our own serves.
    std::vector<uint8_t> own;
    uint8_t* buffer = Vpage_Ptr;
    if (buffer == nullptr) {
        own.resize(BlockSize);
        buffer = own.data();
    }
    int32_t bytesmem = 0, mempos = 1;
    bool dataEnded = false;

    auto REadNewBlock = [&] {
        int32_t sizeread = bytesleft < BlockSize ? bytesleft : BlockSize;
        if (sizeread > 0) LIB_FILE.BlockRead(buffer, uint32_t(sizeread));
        bytesleft -= sizeread;
        bytesmem = sizeread;
        mempos = 0;
    };
    auto GetByte = [&](uint8_t& value) {
        if (mempos >= bytesmem) REadNewBlock();
        // Mend: data that ends before the last row ends the picture; the rest stays black.
        if (mempos >= bytesmem) {
            dataEnded = true;
            value = 0;
            return;
        }
        value = buffer[mempos++];
    };

    // The row being decoded, written to the display when it is complete: its pixels
    // not written stay as the cleared display has them.
    uint8_t row[HighWidth] = {};
    int rowEnd = 0;   // pixels [0, rowEnd) of the row to write
    int lastX = -1;   // the column of the last pixel written
    auto flushRow = [&] {
        if (rowEnd == 0) return;
        plat::planarWriteRow(Yscrn, row, rowEnd);
        std::memset(row, 0, size_t(rowEnd));
        rowEnd = 0;
    };

    // A file shorter than its header and trailer leaves a negative count: the first
    // block read, which comes before any row, fails.
    if (bytesleft < 0) RunError(100);
    while (Yscrn < Ysize && !dataEnded) {
        uint8_t b, value;
        int count;
        GetByte(b);
        if (dataEnded) break;
        if ((b & 0xC0) == 0xC0) {
            count = b & 0x3F;
            GetByte(value);
            if (dataEnded) break;
        } else {
            count = 1;
            value = b;
        }
        // Mend: pixels outside the 360x480 display are dropped, not wrapped.
        if (Yscrn < HighHeight) {
            if (int(Xscrn) + count <= 65536) {
                const int from = Xscrn, to = std::min<int>(HighWidth, Xscrn + count);
                if (from < to) {
                    std::memset(row + from, value, size_t(to - from));
                    rowEnd = std::max(rowEnd, to);
                    lastX = to - 1;
                }
            } else {
                for (int k = 0; k < count; ++k) {  // the column count wraps within the run
                    const uint16_t x = uint16_t(Xscrn + k);
                    if (x >= HighWidth) continue;
                    row[x] = value;
                    rowEnd = std::max(rowEnd, x + 1);
                    lastX = x;
                }
            }
        }
        Xscrn = uint16_t(Xscrn + count);
        // A run that passes the row's end is written on in the same row.
        if (Xscrn >= Xsize) {
            flushRow();
            Xscrn = 0;
            ++Yscrn;
        }
    }
    flushRow();
    // The map mask as the last pixel written left it.
    if (lastX >= 0) plat::setMapMask(uint8_t(1 << (lastX & 3)));

    int64_t trailer = int64_t(KEY_START) + KEY_SIZE - TrailerSize;
    if (trailer < 0) RunError(100);
    LIB_FILE.Seek(uint32_t(trailer));
    if (LIB_FILE.ReadByte() == 12) {
        uint8_t rgb[768];
        LIB_FILE.BlockRead(rgb, sizeof rgb);
        for (int i = 0; i < 256; ++i) {
            Pal[i].RedLevel = rgb[3 * i] >> 2;
            Pal[i].GreenLevel = rgb[3 * i + 1] >> 2;
            Pal[i].BlueLevel = rgb[3 * i + 2] >> 2;
        }
    }
    LIB_FILE.Close();
    FadeIn(0, 255);
    return true;
}

void SCREENSHOT(const std::string& filename) {
    Halt_Proc = "ScreenShot";
    std::string base = filename.substr(0, 6);
    std::string name;
    for (int n = 0; n < 100 && name.empty(); ++n) {
        std::string candidate = base + char('0' + n / 10) + char('0' + n % 10) + ".pcx";
        if (!plat::fileExists(candidate)) name = candidate;
    }
    if (name.empty()) return;

    PFile out;
    int rc = out.Rewrite(name);
    if (rc != 0) RunError(rc);

    PCX_Header h;
    h.manu = 10;
    h.version = 5;
    h.encoding = 1;
    h.b_p_pix = 8;
    h.xmax = ShotWidth - 1;
    h.ymax = ShotHeight - 1;
    h.hres = ShotWidth;
    h.vres = ShotHeight;
    h.nplanes = 1;
    h.bpline = ShotWidth;
    h.palinfo = 1;
    uint8_t raw[PCX_HeaderSize];
    WritePCXHeader(h, raw);
    out.BlockWrite(raw, PCX_HeaderSize);

    static const uint8_t blank[ShotWidth * ShotHeight] = {};
    const uint8_t* screen = Vpage_Ptr != nullptr ? Vpage_Ptr : blank;
    fmt::Bytes rows;
    rows.reserve(size_t(2) * ShotWidth * ShotHeight);
    for (int y = 0; y < ShotHeight; ++y) {
        const uint8_t* p = screen + y * ShotWidth;
        // A row's last pixel is compared with the one that follows it in memory, the
        // next row's first. Mend: after the last row nothing is read; a value that
        // differs from the last pixel stands for it, so no run crosses the end.
        const uint8_t next = y + 1 < ShotHeight ? p[ShotWidth] : uint8_t(p[ShotWidth - 1] ^ 1);
        fmt::PcxEncodeRow(p, ShotWidth, next, rows);
    }
    out.BlockWrite(rows.data(), uint32_t(rows.size()));

    uint8_t trailer[TrailerSize];
    trailer[0] = 12;
    for (int i = 0; i < 256; ++i) {
        uint8_t r, g, b;
        plat::dacRead(uint8_t(i), r, g, b);
        trailer[1 + 3 * i] = uint8_t(r * 4);
        trailer[2 + 3 * i] = uint8_t(g * 4);
        trailer[3 + 3 * i] = uint8_t(b * 4);
    }
    out.BlockWrite(trailer, TrailerSize);
    out.Close();

    _AddEvent("SCREENSHOT (" + UpCase(name) + ")");
}

TRV_END
