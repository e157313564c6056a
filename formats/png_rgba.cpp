/*
 * Decodes a PNG held in memory into 8-bit RGBA rows through libpng. DecodePngRgba owns the buffers
 * and the context; ReadRgbaRows checks the size, sets up the conversions to four bytes a pixel and
 * fills the buffers. An error in libpng jumps back into ReadRgbaRows, which frees the reader and
 * returns 0, and the text kept in the context becomes the caller's message.
 */
#include "formats/png_rgba.h"
#include "formats/png_io.h"

#include <png.h>

#include <cstring>

namespace fmt {

namespace {

// The header, then the rows into `rows` once the size is known and allowed. No C++
// object lives in this frame (setjmp).
int ReadRgbaRows(pngio::Ctx& ctx, int& w, int& h, std::vector<uint8_t>* pixels, std::vector<png_bytep>* rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, pngio::OnError, pngio::OnWarning);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return 0;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    png_set_user_limits(png, kRgbaMaxSide, kRgbaMaxSide);
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, 1 << 20);
    png_set_read_fn(png, &ctx, pngio::ReadFn);
    png_read_info(png, info);
    const png_uint_32 pw = png_get_image_width(png, info), ph = png_get_image_height(png, info);
    // The product is taken in 64 bits: two sides of 16384 pass the side limit but give 2^28
    // pixels, over the 2^24 allowed.
    if (uint64_t(pw) * ph > kRgbaMaxPixels) {
        ctx.message = "a picture of " + std::to_string(pw) + " x " + std::to_string(ph) + " pixels is too large";
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    const int type = png_get_color_type(png, info);
    if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Adds an opaque alpha byte to pictures that have no alpha, so that each pixel takes four
    // bytes.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(pw) * 4) png_error(png, "unexpected row layout");
    w = int(pw);
    h = int(ph);
    pixels->resize(size_t(pw) * ph * 4);
    rows->resize(ph);
    // The row pointers point into `pixels`, which must not be resized after this.
    for (png_uint_32 y = 0; y < ph; ++y) (*rows)[y] = pixels->data() + size_t(y) * pw * 4;
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return 1;
}

}  // namespace

// On failure `img` is left blank, since the decoded rows are moved in only after a complete read.
bool DecodePngRgba(const Bytes& in, RgbaImage& img, std::string& err) {
    img = RgbaImage{};
    pngio::Ctx ctx;
    ctx.in = &in;
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    int w = 0, h = 0;
    if (!ReadRgbaRows(ctx, w, h, &pixels, &rows)) {
        err = "not a PNG picture that can be read: " + (ctx.message.empty() ? std::string("out of memory") : ctx.message);
        return false;
    }
    img.width = w;
    img.height = h;
    img.pixels = std::move(pixels);
    return true;
}

}  // namespace fmt
