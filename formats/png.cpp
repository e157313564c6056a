/*
 * Reads and writes palette PNGs through libpng, with one byte per pixel in memory. Writing runs
 * from WritePng to EncodePng, which checks the picture and lays out palette and texts, then to
 * WritePngRows, which makes the libpng calls. Reading runs from ReadPng to DecodePng, which checks
 * the signature and the chunk lengths before libpng parses the data. A PngCtx serves both ways: it
 * carries the input or output buffer and the message of a libpng error.
 */
#include "formats/png.h"
#include "formats/png_io.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace fmt {

// The first match wins. A missing keyword and an empty value look the same to the caller.
std::string IndexedImage::Text(const std::string& keyword) const {
    for (const auto& [k, v] : text)
        if (k == keyword) return v;
    return {};
}

IndexedImage MakeImage(int width, int height, uint8_t fill) {
    IndexedImage img;
    img.width = width;
    img.height = height;
    img.pixels.assign(size_t(width) * size_t(height), fill);
    return img;
}

namespace {

using PngCtx = pngio::Ctx;
using pngio::OnError;
using pngio::OnWarning;
using pngio::ReadFn;

void WriteFn(png_structp png, png_bytep data, png_size_t n) {
    auto* ctx = static_cast<PngCtx*>(png_get_io_ptr(png));
    ctx->out->insert(ctx->out->end(), data, data + n);
}

// The bytes go straight to memory, so there is nothing to flush. With a null pointer in its place
// libpng would use its own flush, which takes the io pointer for a FILE.
void FlushFn(png_structp) {}

// The libpng calls alone: setjmp lives in a frame that builds no C++ objects, so
// nothing in it can be clobbered by the longjmp of an error.
bool WritePngRows(const IndexedImage& img, png_color* plte, png_text* texts, int ntexts, PngCtx& ctx,
                  PngEffort effort) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, OnError, OnWarning);
    if (!png) {
        ctx.message = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // An error in a later libpng call jumps back here with a nonzero value, so this branch cleans
    // up after a failed creation as well as after an error halfway through the rows.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &ctx, WriteFn, FlushFn);
    png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, plte, 256);
    if (effort == PngEffort::Fast) {
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    // Set before png_write_info, which writes these texts ahead of the pixel data.
    if (ntexts > 0) png_set_text(png, info, texts, ntexts);
    png_write_info(png, info);
    for (int y = 0; y < img.height; ++y)
        png_write_row(png, const_cast<png_bytep>(img.pixels.data() + size_t(y) * img.width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Every chunk must lie inside the file: libpng takes the memory a chunk claims before it
// reads it, so a few bytes claiming gigabytes would cost gigabytes before "truncated".
bool ChunksFit(const Bytes& in, std::string& err) {
    // Starts behind the 8-byte signature. A chunk is 4 length bytes, 4 type bytes, the data and a
    // 4-byte checksum, so a 13-byte IHDR moves pos from 8 to 33.
    size_t pos = 8;
    while (pos + 8 <= in.size()) {
        const uint32_t len = uint32_t(in[pos]) << 24 | uint32_t(in[pos + 1]) << 16 | uint32_t(in[pos + 2]) << 8 | in[pos + 3];
        const std::string type(reinterpret_cast<const char*>(in.data() + pos + 4), 4);
        // The loop condition guarantees 8 bytes from pos on, so the subtraction cannot wrap below
        // zero. The 4 added bytes are the checksum.
        if (len > 0x7fffffffu || in.size() - pos - 8 < size_t(len) + 4) {
            err = "bad PNG: file is truncated (a chunk claims " + std::to_string(len) + " bytes, " +
                  std::to_string(in.size() - pos - 8) + " follow)";
            return false;
        }
        if (type == "IEND") break;
        pos += 12 + size_t(len);
    }
    return true;
}

}  // namespace

bool EncodePng(const IndexedImage& img, Bytes& out, std::string& err, PngEffort effort) {
    out.clear();
    if (img.width <= 0 || img.height <= 0 || img.width > kMaxPngSide || img.height > kMaxPngSide) {
        err = "picture size " + std::to_string(img.width) + "x" + std::to_string(img.height) +
              " cannot be written";
        return false;
    }
    // WritePngRows steps through the buffer by width and height alone, so a shorter one would be
    // read past its end.
    if (img.pixels.size() != size_t(img.width) * size_t(img.height)) {
        err = "picture data does not match its size";
        return false;
    }
    if (img.palette.size() > 256) {
        err = "palette has more than 256 entries";
        return false;
    }
    png_color plte[256];
    // All 256 entries are written, so a short palette is filled up with black and every pixel byte
    // has an entry.
    std::memset(plte, 0, sizeof plte);
    for (size_t i = 0; i < img.palette.size(); ++i)
        plte[i] = png_color{img.palette[i].r, img.palette[i].g, img.palette[i].b};
    std::vector<png_text> texts(img.text.size());
    for (size_t i = 0; i < img.text.size(); ++i) {
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        // The entries point into img's strings instead of copying them, so img must stay unchanged
        // until WritePngRows returns.
        texts[i].key = const_cast<char*>(img.text[i].first.c_str());
        texts[i].text = const_cast<char*>(img.text[i].second.c_str());
        texts[i].text_length = img.text[i].second.size();
    }
    PngCtx ctx;
    ctx.out = &out;
    if (!WritePngRows(img, plte, texts.data(), int(texts.size()), ctx, effort)) {
        err = ctx.message.empty() ? "PNG encoding failed" : ctx.message;
        // WriteFn may already have appended part of a picture.
        out.clear();
        return false;
    }
    return true;
}

bool DecodePng(const Bytes& in, IndexedImage& img, std::string& err, const PngLimits& limits) {
    // img is emptied here and filled only by the moves on success, so a refused file leaves no
    // half-read picture in it.
    img = IndexedImage{};
    if (in.size() < 8 || png_sig_cmp(in.data(), 0, 8) != 0) {
        err = "not a PNG file";
        return false;
    }
    if (!ChunksFit(in, err)) return false;
    PngCtx ctx;
    ctx.in = &in;
    IndexedImage result;
    std::vector<png_bytep> rows;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, OnError, OnWarning);
    if (!png) {
        err = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        err = ctx.message.empty() ? "PNG decoding failed" : "bad PNG: " + ctx.message;
        return false;
    }
    png_set_read_fn(png, &ctx, ReadFn);
    // A maxSide of 0 or less counts as 1, and one above kMaxPngSide is cut down to it.
    const int side = std::min(std::max(limits.maxSide, 1), kMaxPngSide);
    png_set_user_limits(png, png_uint_32(side), png_uint_32(side));
    // A chunk is read whole into memory before its checksum is known: its length alone
    // must not decide how much is taken (the pixel data is streamed and not held to it).
    png_set_chunk_malloc_max(png, std::min<png_alloc_size_t>(kMaxPngChunk, std::max<size_t>(in.size(), 4096)));
    png_set_chunk_cache_max(png, 1000);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, ctype = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &ctype, &interlace, nullptr, nullptr);
    if (ctype != PNG_COLOR_TYPE_PALETTE) {
        png_destroy_read_struct(&png, &info, nullptr);
        err = "not an indexed (palette) PNG; save it with an indexed colour mode";
        return false;
    }
    // png_read_info stops before the pixel data, so the palette is had without decoding any. The
    // result has width and height but empty pixels and no texts.
    if (limits.paletteOnly) {
        result.width = int(w);
        result.height = int(h);
        png_colorp plte = nullptr;
        int nplte = 0;
        if (png_get_PLTE(png, info, &plte, &nplte) && plte)
            for (int i = 0; i < nplte && i < 256; ++i)
                result.palette.push_back(Rgb{plte[i].red, plte[i].green, plte[i].blue});
        png_destroy_read_struct(&png, &info, nullptr);
        img = std::move(result);
        return true;
    }
    // Depths 1, 2 and 4 are spread to a byte per pixel, so that a row takes exactly w bytes, as
    // the row pointers below assume. This and the interlace handling must be set before
    // png_read_update_info.
    if (depth < 8) png_set_packing(png);  // one index per byte
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    result.width = int(w);
    result.height = int(h);
    result.pixels.assign(size_t(w) * h, 0);
    png_colorp plte = nullptr;
    int nplte = 0;
    if (png_get_PLTE(png, info, &plte, &nplte) && plte)
        for (int i = 0; i < nplte && i < 256; ++i) result.palette.push_back(Rgb{plte[i].red, plte[i].green, plte[i].blue});

    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = result.pixels.data() + size_t(y) * w;
    png_read_image(png, rows.data());
    // Reads the chunks behind the pixels too, so that texts stored there are found below.
    png_read_end(png, info);

    png_textp texts = nullptr;
    int ntext = 0;
    if (png_get_text(png, info, &texts, &ntext) > 0)
        for (int i = 0; i < ntext; ++i)
            result.text.emplace_back(texts[i].key ? texts[i].key : "",
                                     texts[i].text ? std::string(texts[i].text, texts[i].text_length) : "");
    // The texts and the palette belong to libpng and go with this call, so they are copied first.
    png_destroy_read_struct(&png, &info, nullptr);
    img = std::move(result);
    return true;
}

bool WritePng(const std::string& path, const IndexedImage& img, std::string& err, PngEffort effort) {
    Bytes data;
    // Encoding is complete before the path is used, so a refused picture leaves an existing file
    // as it was.
    if (!EncodePng(img, data, err, effort)) {
        err = path + ": " + err;
        return false;
    }
    return WriteFile(path, data, err);
}

bool ReadPng(const std::string& path, IndexedImage& img, std::string& err, const PngLimits& limits) {
    Bytes data;
    if (!ReadFile(path, data, err)) return false;
    if (!DecodePng(data, img, err, limits)) {
        err = path + ": " + err;
        return false;
    }
    return true;
}

}  // namespace fmt
