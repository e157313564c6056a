// libpng's error, warning and read callbacks over bytes in memory, shared by the PNG
// readers. libpng reports errors through longjmp: the message is kept in the context, and
// every object that needs a destructor lives outside the jump's reach.
#pragma once

#include <png.h>

#include <cstring>
#include <string>

#include "formats/bytes.h"

namespace fmt::pngio {

struct Ctx {
    const Bytes* in = nullptr;
    size_t pos = 0;
    Bytes* out = nullptr;
    std::string message;
};

inline void OnError(png_structp png, png_const_charp msg) {
    auto* ctx = static_cast<Ctx*>(png_get_error_ptr(png));
    if (ctx && ctx->message.empty()) ctx->message = msg ? msg : "PNG error";
    png_longjmp(png, 1);
}

inline void OnWarning(png_structp, png_const_charp) {}

inline void ReadFn(png_structp png, png_bytep data, png_size_t n) {
    auto* ctx = static_cast<Ctx*>(png_get_io_ptr(png));
    if (ctx->pos + n > ctx->in->size()) png_error(png, "file is truncated");
    std::memcpy(data, ctx->in->data() + ctx->pos, n);
    ctx->pos += n;
}

}  // namespace fmt::pngio
