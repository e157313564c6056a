// Sprite drawing, the image and shade queues, the effects and the wave table.
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "world/lists.h"
#include "world/world.h"

TRV_BEGIN

namespace {

// The visible part of a picture of w x h placed at (x, y): screen columns [x0, x1) and
// rows [y0, y1). Empty when nothing shows.
struct Clip {
    int x0, x1, y0, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Clip ClipRect(int x, int y, int w, int h) {
    Clip c{0, 0, 0, 0};
    if (y > 199 || x > 319) return c;
    if (x < 0 && -x > w) return c;
    if (y < 0 && -y > h) return c;
    c.x0 = x < 0 ? 0 : x;
    c.x1 = x + w > 320 ? 320 : x + w;
    c.y0 = y < 0 ? 0 : y;
    c.y1 = y + h > 200 ? 200 : y + h;
    return c;
}

enum class Ink { Masked, Opaque, White };

// Rows are copied in blocks of 16 (or 8) bytes: the whole block is written, keeping
// the screen byte where a masked source byte is 0, so there is no branch a pixel. Every
// ink gives the same bytes when a block is copied twice, so a row's last block may
// overlap the one before it.
using V16 = uint8_t __attribute__((vector_size(16)));
using V8 = uint8_t __attribute__((vector_size(8)));

template <class V, bool mirrored>
inline V Source(const uint8_t* s) {
    constexpr int N = sizeof(V);
    V p;
    if constexpr (mirrored) {
        // Byte order reversed eight at a time (plain SSE2 has no byte shuffle).
        auto rev8 = [](const uint8_t* at) {
            uint64_t q;
            std::memcpy(&q, at, 8);
            return __builtin_bswap64(q);
        };
        uint64_t q[N / 8];
        q[0] = rev8(s - 7);
        if constexpr (N == 16) q[1] = rev8(s - 15);
        std::memcpy(&p, q, N);
    } else {
        std::memcpy(&p, s, N);
    }
    return p;
}

template <class V>
inline V Load(const uint8_t* d) {
    V o;
    std::memcpy(&o, d, sizeof(V));
    return o;
}

// The screen bytes o under source bytes p.
template <class V, Ink ink>
inline V Ink_(V o, V p) {
    if constexpr (ink == Ink::Opaque) {
        return p;
    } else {
        const V keep = p == 0;  // all ones where the source is 0
        if constexpr (ink == Ink::White) p = ~keep & uint8_t(colorwhite);
        return (o & keep) | (p & ~keep);
    }
}

template <class V, Ink ink, bool mirrored>
inline void Chunk(uint8_t* d, const uint8_t* s) {
    const V r = Ink_<V, ink>(ink == Ink::Opaque ? V{} : Load<V>(d), Source<V, mirrored>(s));
    std::memcpy(d, &r, sizeof(V));
}

// One row: n screen bytes from d, source bytes from s (backwards when mirrored). The
// last block's screen bytes are read before any is written: it gives the same bytes,
// and a read of bytes just written in part would wait for the write.
template <Ink ink, bool mirrored>
inline void Row(uint8_t* d, const uint8_t* s, int n) {
    constexpr int dir = mirrored ? -1 : 1;
    if (n >= 16) {
        const V16 lastOld = ink == Ink::Opaque ? V16{} : Load<V16>(d + n - 16);
        const V16 last = Ink_<V16, ink>(lastOld, Source<V16, mirrored>(s + dir * (n - 16)));
        for (int i = 0; i + 16 <= n; i += 16) Chunk<V16, ink, mirrored>(d + i, s + dir * i);
        std::memcpy(d + n - 16, &last, 16);
        return;
    }
    if (n >= 8) {
        const V8 lastOld = ink == Ink::Opaque ? V8{} : Load<V8>(d + n - 8);
        const V8 last = Ink_<V8, ink>(lastOld, Source<V8, mirrored>(s + dir * (n - 8)));
        Chunk<V8, ink, mirrored>(d, s);
        std::memcpy(d + n - 8, &last, 8);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const uint8_t p = s[dir * i];
        if constexpr (ink == Ink::Opaque)
            d[i] = p;
        else if (p != 0)
            d[i] = ink == Ink::White ? colorwhite : p;
    }
}

template <Ink ink, bool mirrored, int N>
inline void FixedRows(uint8_t* d, const uint8_t* s, int w, int rows) {
    using V = std::conditional_t<N % 16 == 0, V16, V8>;
#pragma GCC unroll 8
    for (int r = 0; r < rows; ++r, d += 320, s += w) {
        if constexpr (ink == Ink::Opaque && !mirrored)
            std::memcpy(d, s, N);
        else
            for (int i = 0; i < N; i += int(sizeof(V))) Chunk<V, ink, mirrored>(d + i, s + (mirrored ? -i : i));
    }
}

// Opaque rows of 4 to 15 bytes: two moves of 4 or 8 bytes that overlap in the middle.
template <class T>
inline void NarrowRows(uint8_t* d, const uint8_t* s, int n, int rows, int w) {
    for (int r = 0; r < rows; ++r, d += 320, s += w) {
        T a, b;
        std::memcpy(&a, s, sizeof(T));
        std::memcpy(&b, s + n - int(sizeof(T)), sizeof(T));
        std::memcpy(d, &a, sizeof(T));
        std::memcpy(d + n - int(sizeof(T)), &b, sizeof(T));
    }
}
inline void NarrowOpaqueRows(uint8_t* d, const uint8_t* s, int n, int rows, int w) {
    if (n >= 8)
        NarrowRows<uint64_t>(d, s, n, rows, w);
    else
        NarrowRows<uint32_t>(d, s, n, rows, w);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TRV_WIDE_BLITS 1
#define TRV_WIDE __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// The wide path, where the processor has AVX-512 (BW, VL, VBMI): the source bytes come
// with a masked load, so a row of any width is read without its neighbours, and go out
// with a masked store that writes only the bytes the ink puts down (the screen is not
// read at all). Mirrored rows are loaded ending at the source column and reversed with
// one byte permute.
TRV_WIDE inline __m512i WideSource(const uint8_t* s, __mmask64 m, int n, bool mirrored) {
    if (!mirrored) return _mm512_maskz_loadu_epi8(m, s);
    // Bytes s[-n+1 .. 0] into the top n lanes, then reversed into the bottom n.
    const __m512i rev = _mm512_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                        21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
                                        40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58,
                                        59, 60, 61, 62, 63);
    const __m512i v = _mm512_maskz_loadu_epi8(m << (64 - n), s - 63);
    return _mm512_maskz_permutexvar_epi8(~__mmask64(0), rev, v);
}

// Opaque rows of 16 or more bytes without masks: whole blocks and a last block that
// overlaps the one before it (copying a byte twice gives the same byte).
TRV_WIDE inline void OpaqueRowsWide(uint8_t* d, const uint8_t* s, int n, int rows, int w) {
    for (int r = 0; r < rows; ++r, d += 320, s += w) {
        if (n >= 64) {
            for (int i = 0; i + 64 <= n; i += 64) _mm512_storeu_si512(d + i, _mm512_loadu_si512(s + i));
            if (n % 64) _mm512_storeu_si512(d + n - 64, _mm512_loadu_si512(s + n - 64));
        } else if (n >= 32) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + n - 32));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + n - 32), b);
        } else {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16), b);
        }
    }
}

template <Ink ink, bool mirrored>
TRV_WIDE void WideRows(uint8_t* d, const uint8_t* s, int n, int rows, int w) {
    if constexpr (ink == Ink::Opaque && !mirrored)
        if (n >= 16) return OpaqueRowsWide(d, s, n, rows, w);
    const __m512i white = _mm512_set1_epi8(char(colorwhite));
    constexpr int dir = mirrored ? -1 : 1;
    for (int r = 0; r < rows; ++r, d += 320, s += w) {
        for (int i = 0; i < n; i += 64) {
            const int k = n - i < 64 ? n - i : 64;
            const __mmask64 m = k == 64 ? ~__mmask64(0) : (__mmask64(1) << k) - 1;
            const __m512i v = WideSource(s + dir * i, m, k, mirrored);
            if constexpr (ink == Ink::Opaque)
                _mm512_mask_storeu_epi8(d + i, m, v);
            else
                _mm512_mask_storeu_epi8(d + i, _mm512_test_epi8_mask(v, v) & m, ink == Ink::White ? white : v);
        }
    }
}

// Whole rows of 16 and 32 bytes in registers of their size.
template <Ink ink>
TRV_WIDE void WideRows16(uint8_t* d, const uint8_t* s, int rows, int w) {
    const __m128i white = _mm_set1_epi8(char(colorwhite));
#pragma GCC unroll 4
    for (int r = 0; r < rows; ++r, d += 320, s += w) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        if constexpr (ink == Ink::Opaque)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
        else
            _mm_mask_storeu_epi8(d, _mm_test_epi8_mask(v, v), ink == Ink::White ? white : v);
    }
}

template <Ink ink>
TRV_WIDE void WideRows32(uint8_t* d, const uint8_t* s, int rows, int w) {
    const __m256i white = _mm256_set1_epi8(char(colorwhite));
#pragma GCC unroll 4
    for (int r = 0; r < rows; ++r, d += 320, s += w) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        if constexpr (ink == Ink::Opaque)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v);
        else
            _mm256_mask_storeu_epi8(d, _mm256_test_epi8_mask(v, v), ink == Ink::White ? white : v);
    }
}

bool WideBlitsHere() {
    __builtin_cpu_init();  // also asked from a static initialiser
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
    return has;
}
#else
bool WideBlitsHere() { return false; }
#endif

bool wideBlits = WideBlitsHere();

// Mirrored pictures take source column x + w - 1 - col for screen column col, which
// gives the mirrored clip of the DOS routines at both edges.
template <Ink ink, bool mirrored>
void Blit(uint8_t* scr, int16_t x, int16_t y, const uint8_t* image) {
    if (!image || !scr) return;
    const int w = image[0], h = image[1];
    // Most pictures of a frame lie wholly on the screen: whole tiles of 16 and 32 pixels
    // go straight to rows of a fixed width.
    if (!mirrored && x >= 0 && y >= 0 && x + w <= 320 && y + h <= 200) {
        uint8_t* dst = scr + y * 320 + x;
#ifdef TRV_WIDE_BLITS
        if (wideBlits) {
            if (w == 16) return WideRows16<ink>(dst, image + 2, h, 16);
            if (w == 32) return WideRows32<ink>(dst, image + 2, h, 32);
        }
#endif
        if (w == 16) return FixedRows<ink, false, 16>(dst, image + 2, 16, h);
        if (w == 32) return FixedRows<ink, false, 32>(dst, image + 2, 32, h);
    }
    const Clip c = ClipRect(x, y, w, h);
    if (c.empty()) return;
    const int n = c.x1 - c.x0, rows = c.y1 - c.y0;
    const uint8_t* src = image + 2 + size_t(c.y0 - y) * w + (mirrored ? x + w - 1 - c.x0 : c.x0 - x);
    uint8_t* dst = scr + c.y0 * 320 + c.x0;
    // The overlay's digits (7 or 8 wide): two plain moves a row cost less than a masked
    // one or a call.
    if (ink == Ink::Opaque && !mirrored && n >= 4 && n < 16) return NarrowOpaqueRows(dst, src, n, rows, w);
#ifdef TRV_WIDE_BLITS
    if (wideBlits) {
        if (!mirrored && n == 16) return WideRows16<ink>(dst, src, rows, w);
        if (!mirrored && n == 32) return WideRows32<ink>(dst, src, rows, w);
        return WideRows<ink, mirrored>(dst, src, n, rows, w);
    }
#endif
    if (ink == Ink::Opaque && !mirrored) {
        // Parallax pictures (64) and the overlay's digits (8) in rows of a fixed width.
        if (n == 8) return FixedRows<ink, false, 8>(dst, src, w, rows);
        if (n == 64) return FixedRows<ink, false, 64>(dst, src, w, rows);
    }
    // Whole tiles of 16 and 32 pixels are most of a frame: rows of a fixed width.
    if (n == 16) return FixedRows<ink, mirrored, 16>(dst, src, w, rows);
    if (n == 32) return FixedRows<ink, mirrored, 32>(dst, src, w, rows);
    for (int r = 0; r < rows; ++r, dst += 320, src += w) {
        if constexpr (ink == Ink::Opaque && !mirrored)
            std::memcpy(dst, src, size_t(n));
        else
            Row<ink, mirrored>(dst, src, n);
    }
}

#ifdef TRV_WIDE_BLITS
TRV_WIDE void WideCellJobs(const CellJob* jobs, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const CellJob& j = jobs[i];
        if constexpr (tilesize == 16) {
            if (j.opaque)
                WideRows16<Ink::Opaque>(j.dst, j.src, 16, 16);
            else
                WideRows16<Ink::Masked>(j.dst, j.src, 16, 16);
        } else {
            if (j.opaque)
                WideRows32<Ink::Opaque>(j.dst, j.src, tilesize, tilesize);
            else
                WideRows32<Ink::Masked>(j.dst, j.src, tilesize, tilesize);
        }
    }
}

// Cells side by side showing one whole-cell picture: every screen row is the picture's
// row over and over, so it goes down 64 bytes a store, turned with one byte permute to
// the phase of the first column shown; a cell alone and wholly shown takes its own rows.
template <Ink ink>
TRV_WIDE void WideCellRun(uint8_t* scr, int x, int y, int count, const uint8_t* pic) {
    const int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    const int x1 = x + count * tilesize > 320 ? 320 : x + count * tilesize;
    const int y1 = y + tilesize > 200 ? 200 : y + tilesize;
    if (x0 >= x1 || y0 >= y1) return;
    const uint8_t* src = pic + 2 + (y0 - y) * tilesize;
    uint8_t* dst = scr + y0 * 320 + x0;
    const int n = x1 - x0, rows = y1 - y0;
    if (n == tilesize && x0 == x) {
        if constexpr (tilesize == 16) return WideRows16<ink>(dst, src, rows, 16);
        return WideRows32<ink>(dst, src, rows, 32);
    }
    const __m512i iota = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
                                         44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26,
                                         25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6,
                                         5, 4, 3, 2, 1, 0);
    const __m512i idx = _mm512_and_si512(_mm512_add_epi8(iota, _mm512_set1_epi8(char((x0 - x) & (tilesize - 1)))),
                                         _mm512_set1_epi8(char(tilesize - 1)));
    const int whole = n & ~63;
    const __mmask64 tail = (__mmask64(1) << (n & 63)) - 1;
    // From the last row up, as the runs go.
    dst += (rows - 1) * 320;
    src += (rows - 1) * tilesize;
    for (int r = 0; r < rows; ++r, dst -= 320, src -= tilesize) {
        __m512i v;
        if constexpr (tilesize == 16)
            v = _mm512_maskz_broadcast_i32x4(~__mmask16(0), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
        else
            v = _mm512_maskz_broadcast_i64x4(~__mmask8(0), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)));
        v = _mm512_maskz_permutexvar_epi8(~__mmask64(0), idx, v);
        const __mmask64 ink_ = ink == Ink::Opaque ? ~__mmask64(0) : _mm512_test_epi8_mask(v, v);
        for (int i = 0; i < whole; i += 64) {
            if constexpr (ink == Ink::Opaque)
                _mm512_storeu_si512(dst + i, v);
            else
                _mm512_mask_storeu_epi8(dst + i, ink_, v);
        }
        if (tail) _mm512_mask_storeu_epi8(dst + whole, ink_ & tail, v);
    }
}

// Six 64-column pictures side by side from xs (0 to 63 left of the screen) show every
// screen row as the picture's row turned by -xs: one byte permute and five 64-byte
// stores a row instead of six clipped copies.
TRV_WIDE void WideLayerRow(uint8_t* scr, int xs, int y, const uint8_t* pic) {
    const int h = pic[1];
    const int y0 = y < 0 ? 0 : y, y1 = y + h > 200 ? 200 : y + h;
    const __m512i iota = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
                                         44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26,
                                         25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6,
                                         5, 4, 3, 2, 1, 0);
    const __m512i idx = _mm512_and_si512(_mm512_add_epi8(iota, _mm512_set1_epi8(char(-xs))), _mm512_set1_epi8(63));
    const uint8_t* src = pic + 2 + (y0 - y) * 64;
    uint8_t* dst = scr + y0 * 320;
    for (int r = y0; r < y1; ++r, dst += 320, src += 64) {
        const __m512i v = _mm512_maskz_permutexvar_epi8(~__mmask64(0), idx, _mm512_loadu_si512(src));
        for (int i = 0; i < 320; i += 64) _mm512_storeu_si512(dst + i, v);
    }
}

TRV_WIDE void WideFill(uint8_t* d, int n, int rows, uint8_t colour) {
    const __m512i v = _mm512_set1_epi8(char(colour));
    const int whole = n & ~63;
    const __mmask64 tail = (__mmask64(1) << (n & 63)) - 1;
    for (int r = 0; r < rows; ++r, d += 320) {
        for (int i = 0; i < whole; i += 64) _mm512_storeu_si512(d + i, v);
        if (tail) _mm512_mask_storeu_epi8(d + whole, tail, v);
    }
}
#endif

}  // namespace

void DrawCellRun(int x, int y, int count, const uint8_t* pic, bool opaque) {
    uint8_t* scr = Vpage_Ptr;
    if (!pic || !scr || count <= 0) return;
#ifdef TRV_WIDE_BLITS
    if (wideBlits && pic[0] == tilesize && pic[1] == tilesize && x < 320 && x + count * tilesize > 0) {
        if (opaque) return WideCellRun<Ink::Opaque>(scr, x, y, count, pic);
        return WideCellRun<Ink::Masked>(scr, x, y, count, pic);
    }
#endif
    for (int k = 0; k < count && x <= 319; ++k, x += tilesize) DrawBlock(int16_t(x), int16_t(y), pic, opaque);
}

void FillRect(uint8_t* d, int n, int rows, uint8_t colour) {
    if (n <= 0) return;
#ifdef TRV_WIDE_BLITS
    if (wideBlits) return WideFill(d, n, rows, colour);
#endif
    for (int r = 0; r < rows; ++r, d += 320) std::memset(d, colour, size_t(n));
}

void CopyOpaqueRect(uint8_t* dst, const uint8_t* src, int n, int rows, int stride) {
    if (n <= 0 || rows <= 0) return;
    if (n >= 4 && n < 16) return NarrowOpaqueRows(dst, src, n, rows, stride);
#ifdef TRV_WIDE_BLITS
    if (wideBlits && n >= 16) return OpaqueRowsWide(dst, src, n, rows, stride);
#endif
    if (n == 64) return FixedRows<Ink::Opaque, false, 64>(dst, src, stride, rows);
    for (int r = 0; r < rows; ++r, dst += 320, src += stride) std::memcpy(dst, src, size_t(n));
}

void DrawLayerRow(uint8_t* screen, int xs, int y, const uint8_t* pic) {
    if (!screen || !pic) return;
#ifdef TRV_WIDE_BLITS
    if (wideBlits && pic[0] == 64 && xs <= 0 && xs > -64) return WideLayerRow(screen, xs, y, pic);
#endif
    for (int k = 0; k <= 5; ++k) SpriteNoMask(screen, int16_t(xs + 64 * k), int16_t(y), pic);
}

void DrawCellJobs(const CellJob* jobs, size_t n) {
#ifdef TRV_WIDE_BLITS
    if (wideBlits) return WideCellJobs(jobs, n);
#endif
    for (size_t i = 0; i < n; ++i) {
        const CellJob& j = jobs[i];
        if (j.opaque)
            FixedRows<Ink::Opaque, false, tilesize>(j.dst, j.src, tilesize, tilesize);
        else
            FixedRows<Ink::Masked, false, tilesize>(j.dst, j.src, tilesize, tilesize);
    }
}

bool UseWideBlits(bool allow) {
    wideBlits = allow && WideBlitsHere();
    return wideBlits;
}

void Sprite(int16_t x, int16_t y, const uint8_t* image) { Blit<Ink::Masked, false>(Vpage_Ptr, x, y, image); }
void XFlipSprite(int16_t x, int16_t y, const uint8_t* image) { Blit<Ink::Masked, true>(Vpage_Ptr, x, y, image); }
void SpriteNoMask(int16_t x, int16_t y, const uint8_t* image) { Blit<Ink::Opaque, false>(Vpage_Ptr, x, y, image); }
void SpriteNoMask(uint8_t* screen, int16_t x, int16_t y, const uint8_t* image) {
    Blit<Ink::Opaque, false>(screen, x, y, image);
}
void SpriteBLINK(int16_t x, int16_t y, const uint8_t* image) { Blit<Ink::White, false>(Vpage_Ptr, x, y, image); }
void XFlipSpriteBLINK(int16_t x, int16_t y, const uint8_t* image) { Blit<Ink::White, true>(Vpage_Ptr, x, y, image); }

void ShadeSprite(int16_t x, int16_t y, const uint8_t* data) {
    uint8_t* scr = Vpage_Ptr;
    if (!data || !scr) return;
    const int w = data[0] - 1, h = data[1] - 1;
    const int width = data[0];
    const int sx = x - MapX, sy = y - MapY;
    // A shade reaching past the right or bottom edge is not drawn at all.
    if (sx + w < 0 || sx + w > 319 || sy + h < 0 || sy + h > 199) return;
    const int c0 = sx < 0 ? -sx : 0;
    const int r0 = sy < 0 ? -sy : 0;
    const int step = LowDetail ? 2 : 1;
    for (int r = r0; r <= h; ++r) {
        const uint8_t* src = data + 2 + size_t(r) * width;
        uint8_t* dst = scr + (sy + r) * 320 + sx;
        for (int c = c0; c <= w; c += step) {
            const uint8_t v = src[c];
            if (v == 0) continue;
            // Mend: levels above 32 would read past the colour's row; held at 31.
            const uint8_t level = v > 32 ? 31 : uint8_t(v - 1);
            const uint8_t nc = std::as_const(ColorMap)[dst[c]][level];
            dst[c] = nc;
            // Low detail doubles the pixel to the right (at the right edge this is the
            // next row's first byte, or the spare bytes behind the screen: still the block).
            if (LowDetail) dst[c + 1] = nc;
        }
    }
}

namespace {

// The image queue fills and empties every frame: its records come from a pool that
// grows in blocks and keeps what is given back, instead of the heap each time. The free
// records are kept in an array, not chained through themselves: taking one then waits
// for no load of the one before (a frame takes hundreds, long out of the cache).
struct ImagePool {
    static constexpr int Block = 256;
    std::vector<std::unique_ptr<TActiveSprite[]>> blocks;
    std::unique_ptr<PActiveSprite[]> free;  // room for every record, so giving never allocates
    size_t nFree = 0, room = 0;

    // A record whose every field the caller sets.
    PActiveSprite take() {
        if (nFree == 0 && !grow()) return nullptr;
        return free[--nFree];
    }
    // Out of line: the common take stays a few instructions.
    __attribute__((noinline, cold)) bool grow() {
        std::unique_ptr<TActiveSprite[]> b(new (std::nothrow) TActiveSprite[Block]);
        const size_t more = room + Block;
        std::unique_ptr<PActiveSprite[]> f(new (std::nothrow) PActiveSprite[more]);
        if (!b || !f) return false;
        try {
            blocks.push_back(std::move(b));
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (nFree) std::memcpy(f.get(), free.get(), nFree * sizeof(PActiveSprite));
        free = std::move(f);
        room = more;
        TActiveSprite* p = blocks.back().get();
        for (int i = Block - 1; i >= 0; --i) give(p + i);
        return true;
    }
    void give(PActiveSprite e) { free[nFree++] = e; }
};
ImagePool images;

}  // namespace

// A record filled in and put at the queue's end (last: LastActive, or a copy of it).
static inline void Queue(PActiveSprite e, int16_t x, int16_t y, const uint8_t* img, bool flipped, bool blink,
                         PActiveSprite& last) {
    e->IMG = img;
    e->Xpos = x;
    e->Ypos = y;
    e->Flipped = flipped;
    e->Blink = blink;
    ListAppend(e, FirstActive, last);
}

bool AddIMAGE(int16_t Xpos2, int16_t Ypos2, const uint8_t* IMGPOINT, bool Flipped2, bool Blink2) {
    PActiveSprite e = images.take();
    if (!e) {
        if constexpr (Kado32) RunError(203);
        return false;
    }
    Queue(e, Xpos2, Ypos2, IMGPOINT, Flipped2, Blink2, LastActive);
    if constexpr (Kado32) ++maxSprites;
    return true;
}

void AddIMAGEs(const QueuedPicture* pictures, size_t n) {
    PActiveSprite last = LastActive;
    PActiveSprite* pool = images.free.get();
    size_t left = images.nFree;
    int32_t added = 0;
    for (size_t k = 0; k < n; ++k) {
        const QueuedPicture& q = pictures[k];
        if (left == 0) {
            // The pool grows (or fails) the one way.
            images.nFree = left;
            LastActive = last;
            if constexpr (Kado32) maxSprites += added;
            added = 0;
            AddIMAGE(q.x, q.y, q.img, false, false);
            pool = images.free.get();
            left = images.nFree;
            last = LastActive;
            continue;
        }
        Queue(pool[--left], q.x, q.y, q.img, false, false, last);
        ++added;
    }
    images.nFree = left;
    LastActive = last;
    if constexpr (Kado32) maxSprites += added;
}

bool EraseIMAGE(PActiveSprite Temp) {
    if (!Temp) return false;
    ListUnlink(Temp, FirstActive, LastActive);
    images.give(Temp);
    return true;
}

namespace {

void DrawQueued(uint8_t* scr, const TActiveSprite& e) {
    if (e.Flipped) {
        if (e.Blink)
            Blit<Ink::White, true>(scr, e.Xpos, e.Ypos, e.IMG);
        else
            Blit<Ink::Masked, true>(scr, e.Xpos, e.Ypos, e.IMG);
    } else {
        if (e.Blink)
            Blit<Ink::White, false>(scr, e.Xpos, e.Ypos, e.IMG);
        else
            Blit<Ink::Masked, false>(scr, e.Xpos, e.Ypos, e.IMG);
    }
}

#ifdef TRV_WIDE_BLITS
// A see-through picture of 16 x 16 or 32 x 32 (most objects) in straight-line code, one
// masked store a row. Through the rows' loop for a height known only at run time (a
// jump on the remainder, then four rows a turn) the objects' pass took up to half as
// long again in builds that only moved the code; moving the data changed nothing.
template <int N>
TRV_WIDE inline void WideMaskedSquare(uint8_t* d, const uint8_t* s) {
#pragma GCC unroll 32
    for (int r = 0; r < N; ++r, d += 320, s += N) {
        if constexpr (N == 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            _mm_mask_storeu_epi8(d, _mm_test_epi8_mask(v, v), v);
        } else {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
            _mm256_mask_storeu_epi8(d, _mm256_test_epi8_mask(v, v), v);
        }
    }
}

// The queue with the wide copies on: the pictures of 16 and 32 columns wholly on the
// screen, not mirrored (most of a frame's objects), go straight to their rows, as Blit
// would send them; any other through Blit. The records go back to the pool through
// locals: drawing takes none from it.
TRV_WIDE void WideQueue(uint8_t* scr) {
    PActiveSprite* pool = images.free.get();
    size_t given = images.nFree;
    for (PActiveSprite e = FirstActive; e;) {
        const PActiveSprite next = e->next;
        const uint8_t* img = e->IMG;
        const int x = e->Xpos, y = e->Ypos;
        const int w = img ? img[0] : 0, h = img ? img[1] : 0;
        if (scr && img && !e->Flipped && (w == 16 || w == 32) && x >= 0 && y >= 0 && x + w <= 320 && y + h <= 200) {
            uint8_t* dst = scr + y * 320 + x;
            if (h == w && !e->Blink) {
                if (w == 16)
                    WideMaskedSquare<16>(dst, img + 2);
                else
                    WideMaskedSquare<32>(dst, img + 2);
            } else if (w == 16) {
                e->Blink ? WideRows16<Ink::White>(dst, img + 2, h, 16) : WideRows16<Ink::Masked>(dst, img + 2, h, 16);
            } else {
                e->Blink ? WideRows32<Ink::White>(dst, img + 2, h, 32) : WideRows32<Ink::Masked>(dst, img + 2, h, 32);
            }
        } else {
            DrawQueued(scr, *e);
        }
        pool[given++] = e;
        e = next;
    }
    images.nFree = given;
}
#endif

}  // namespace

void doImages() {
    // Drawing adds and takes nothing from the queue: it is drawn in order, each record
    // going back to the pool as it is passed, and left empty.
    uint8_t* scr = Vpage_Ptr;
#ifdef TRV_WIDE_BLITS
    if (wideBlits) {
        WideQueue(scr);
        FirstActive = LastActive = nullptr;
        return;
    }
#endif
    for (PActiveSprite e = FirstActive; e;) {
        const PActiveSprite next = e->next;
        DrawQueued(scr, *e);
        images.give(e);
        e = next;
    }
    FirstActive = LastActive = nullptr;
}

void doShades() {
    PShade e = FirstShade;
    while (e) {
        PShade next = e->next;
        ShadeSprite(e->xpos, e->ypos, e->IMG);
        ListErase(e, FirstShade, LastShade);
        e = next;
    }
}

void DoFX() {
    Halt_Proc = "DoFX";
    constexpr int last = 50;  // FXS[0..50]
    PFx e = FirstFX;
    while (e) {
        PFx next = e->next;
        if (e->t_frame > 0) {
            --e->t_frame;
        } else {
            e->t_frame = e->s_Frame;
            // Mend: a chain that leaves the table (frame numbers above 50) ends the
            // effect instead of reading past FXS.
            if (e->c_frame > last || FXS[e->c_frame].A_Frame > last) {
                EraseFX(e);
                e = next;
                continue;
            }
            e->c_frame = FXS[e->c_frame].A_Frame;
            if (FXS[e->c_frame].A_Frame == e->c_frame || e->c_frame == e->f_Frame) {
                EraseFX(e);
                e = next;
                continue;
            }
        }
        if (e->c_frame <= last) {
            const uint8_t* pic = FXS[e->c_frame].data;
            if (e->LSprite)
                ShadeSprite(e->xpos, e->ypos, pic);
            else
                Sprite(int16_t(e->xpos - MapX), int16_t(e->ypos - MapY), pic);
            if constexpr (Kado32) ++maxSprites;
        }
        e = next;
    }
}

bool EraseFX(PFx Temp_FX) {
    Halt_Proc = "EraseFX";
    if (!Temp_FX) return true;
    ListErase(Temp_FX, FirstFX, LastFX);
    return true;
}

void InitSinus() {
    int j = 220;
    for (int i = 0; i <= 180; ++i) {
        const int v = int(std::lround(30.0 * std::sin(j * M_PI / 180.0)));
        if (v > 0) {
            LineData[i].YDest = uint16_t(v);
            LineData[i].YSource = 0;
            LineData[i].LineLength = uint16_t(200 - v);
        } else {
            LineData[i].YDest = 0;
            LineData[i].YSource = uint16_t(-v);
            LineData[i].LineLength = uint16_t(200 + v);
        }
        j += 2;
        if (j > 360) j -= 360;
    }
}

TRV_END
