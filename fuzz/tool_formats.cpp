// trvtool's readers of outside data: DFP directories, XAS sets, PCX pictures, charsets
// and PNG sheets. The first byte picks the reader. Whatever a reader accepts it must
// write back unchanged (XAS and CHR keep every byte) or hand out consistent sizes.
#include <cstddef>
#include <cstdint>

#include "formats/chr.h"
#include "formats/dfp.h"
#include "formats/pcx.h"
#include "formats/png.h"
#include "formats/xas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fmt::Bytes in(data + 1, data + size);
    std::string err;
    switch (data[0] % 5) {
    case 0: {
        std::vector<fmt::DfpEntry> dir;
        if (!fmt::DfpReadDirectory(in, dir, err)) break;
        for (const auto& e : dir) {
            fmt::Bytes out;
            if (fmt::DfpExtract(in, e, out, err) && out.size() != size_t(e.size)) __builtin_trap();
            (void)fmt::DfpFind(dir, e.name);
        }
        break;
    }
    case 1: {
        fmt::Xas x;
        if (!fmt::XasRead(in, x, err)) break;
        fmt::Bytes out;
        if (!fmt::XasWrite(x, out, err) || out != in) __builtin_trap();
        break;
    }
    case 2: {
        fmt::PcxPicture p;
        if (!fmt::PcxDecode(in, p, err)) break;
        if (p.pixels.size() != size_t(p.width) * size_t(p.height)) __builtin_trap();
        // Coding the decoded picture again must decode to the same pixels.
        fmt::Bytes again;
        fmt::PcxPicture back;
        if (!fmt::PcxEncode(p.width, p.height, p.pixels, p.palette, again, err) ||
            !fmt::PcxDecode(again, back, err) || back.pixels != p.pixels)
            __builtin_trap();
        break;
    }
    case 3: {
        fmt::Chr c;
        if (!fmt::ChrRead(in, c, err)) break;
        fmt::Bytes out;
        if (!fmt::ChrWrite(c, out, err) || out != in) __builtin_trap();
        break;
    }
    case 4: {
        fmt::IndexedImage img;
        if (!fmt::DecodePng(in, img, err)) break;
        if (img.pixels.size() != size_t(img.width) * size_t(img.height) || img.palette.size() > 256) __builtin_trap();
        break;
    }
    }
    return 0;
}
