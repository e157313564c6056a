/*
 * Turns PCX bytes into a picture of one byte per pixel and back, wholly in memory. PcxDecode
 * parses the header, settles the size, expands the runs between header and trailer, and then takes
 * the palette from the trailer. PcxEncode goes the other way: header, rows coded one after another
 * by PcxEncodeRow, marker and palette.
 */
#include "formats/pcx.h"

#include <cstring>

namespace fmt {

bool PcxParseHeader(const Bytes& in, PcxHeader& h, std::string& err) {
    Reader r(in);
    // This one check covers the reads below, whose results are not tested: the fields add up to
    // exactly 128 bytes.
    if (in.size() < kPcxHeaderSize) {
        err = "truncated: shorter than the 128-byte PCX header";
        return false;
    }
    const uint8_t* p;
    r.U8(h.manu);
    r.U8(h.version);
    r.U8(h.encoding);
    r.U8(h.bitsPerPixel);
    r.U16(h.xmin);
    r.U16(h.ymin);
    r.U16(h.xmax);
    r.U16(h.ymax);
    r.U16(h.hres);
    r.U16(h.vres);
    r.Take(48, p);
    std::memcpy(h.colormap.data(), p, 48);
    r.U8(h.reserve);
    r.U8(h.nplanes);
    r.U16(h.bpline);
    r.U16(h.palinfo);
    r.Take(58, p);
    std::memcpy(h.filler.data(), p, 58);
    return true;
}

PcxHeader PcxWrittenHeader(int w, int h) {
    PcxHeader hd;
    hd.xmax = uint16_t(w - 1);
    hd.ymax = uint16_t(h - 1);
    hd.hres = uint16_t(w);
    hd.vres = uint16_t(h);
    hd.bpline = uint16_t(w);
    return hd;
}

void PcxPutHeader(const PcxHeader& h, Bytes& out) {
    PutU8(out, h.manu);
    PutU8(out, h.version);
    PutU8(out, h.encoding);
    PutU8(out, h.bitsPerPixel);
    PutU16(out, h.xmin);
    PutU16(out, h.ymin);
    PutU16(out, h.xmax);
    PutU16(out, h.ymax);
    PutU16(out, h.hres);
    PutU16(out, h.vres);
    PutBytes(out, h.colormap.data(), 48);
    PutU8(out, h.reserve);
    PutU8(out, h.nplanes);
    PutU16(out, h.bpline);
    PutU16(out, h.palinfo);
    PutBytes(out, h.filler.data(), 58);
}

bool PcxDecode(const Bytes& in, PcxPicture& out, std::string& err) {
    out = PcxPicture{};
    PcxHeader h;
    if (!PcxParseHeader(in, h, err)) return false;
    if (h.encoding != 1 || h.bitsPerPixel != 8 || h.nplanes != 1) {
        err = "Wrong PCX format (encoding " + std::to_string(h.encoding) + ", " + std::to_string(h.bitsPerPixel) +
              " bits per pixel, " + std::to_string(h.nplanes) + " planes; only 1, 8 and 1 are read)";
        return false;
    }
    // Without this check end would wrap around or fall inside the header.
    if (in.size() < kPcxHeaderSize + kPcxTrailerSize) {
        err = "truncated: shorter than the header and the 769-byte palette trailer";
        return false;
    }
    // The bounds are inclusive: 0 to 319 is 320 pixels. Widening to int first lets an xmax below
    // xmin come out as zero or less and be refused.
    int w = int(h.xmax) - int(h.xmin) + 1;
    int ht = int(h.ymax) - int(h.ymin) + 1;
    if (w <= 0 || ht <= 0 || w > kMaxPcxSide || ht > kMaxPcxSide) {
        err = "bad picture size " + std::to_string(w) + "x" + std::to_string(ht);
        return false;
    }
    out.width = w;
    out.height = ht;
    out.pixels.assign(size_t(w) * ht, 0);

    const size_t end = in.size() - kPcxTrailerSize;
    size_t pos = kPcxHeaderSize;
    int x = 0, y = 0;
    while (y < ht) {
        if (pos >= end) {
            err = "pixel data ends at row " + std::to_string(y) + " of " + std::to_string(ht);
            return false;
        }
        uint8_t b = in[pos++];
        int count = 1;
        uint8_t value = b;
        // Two set top bits mark a run: 0xC5 0x07 is five pixels of 7. A count of 0 uses up both
        // bytes and draws nothing.
        if ((b & 0xC0) == 0xC0) {
            count = b & 0x3F;
            if (pos >= end) {
                err = "pixel data ends inside a run at row " + std::to_string(y);
                return false;
            }
            value = in[pos++];
        }
        for (; count > 0; --count, ++x)
            if (x < w) out.pixels[size_t(y) * w + x] = value;
        // x may be well past w here. With w = 320, a run of 5 starting at 318 stores two pixels
        // and drops three, and the next byte starts the new row.
        if (x >= w) {
            x = 0;
            ++y;
        }
    }

    // A different byte here is no error: the picture is still returned, with hasPalette false.
    if (in[end] == kPcxPaletteMarker) {
        out.hasPalette = true;
        for (int i = 0; i < 256; ++i)
            out.palette[i] = Rgb{in[end + 1 + 3 * i], in[end + 2 + 3 * i], in[end + 3 + 3 * i]};
    }
    return true;
}

void PcxEncodeRow(const uint8_t* row, int width, uint8_t next, Bytes& out) {
    auto px = [&](int i) { return i < width ? row[i] : next; };
    int t = 0;
    while (t < width) {
        // k counts pixels that equal their follower, so a stretch's last pixel is left out of the
        // run: 5 5 5 7 followed by 0 gives C2 05, 05, 07. If 7 follows instead, the last pixel
        // becomes C1 07. The limit of 63 is what the six count bits can hold.
        int k = 0;
        while (k < 63 && t + k < width && px(t + k + 1) == px(t + k)) ++k;
        uint8_t g = px(t + k);
        if (k > 0) {
            out.push_back(uint8_t(0xC0 | k));
            out.push_back(g);
            t += k;
        } else {
            // A bare byte from 0xC0 up would be read as a run count, so it goes out as a run of 1.
            if ((g & 0xC0) == 0xC0) out.push_back(0xC1);
            out.push_back(g);
            t += 1;
        }
    }
}

bool PcxEncode(int width, int height, const Bytes& pixels, const std::array<Rgb, 256>& palette, Bytes& out,
               std::string& err, uint8_t after) {
    out.clear();
    // No side above what the decoder takes, so every PCX written can be read back.
    if (width <= 0 || height <= 0 || width > kMaxPcxSide || height > kMaxPcxSide ||
        pixels.size() != size_t(width) * size_t(height)) {
        err = "bad picture size " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    PcxPutHeader(PcxWrittenHeader(width, height), out);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels.data() + size_t(y) * width;
        // For the last row, row[width] would lie past the buffer, hence the separate value.
        uint8_t next = y + 1 < height ? row[width] : after;
        PcxEncodeRow(row, width, next, out);
    }
    out.push_back(kPcxPaletteMarker);
    for (const Rgb& c : palette) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    return true;
}

}  // namespace fmt
