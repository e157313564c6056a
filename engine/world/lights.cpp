// Lights and the colour map.
#include <algorithm>
#include <array>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/platform.h"
#include "world/lists.h"
#include "world/world.h"

TRV_BEGIN

namespace {
uint16_t RandomBelow(uint16_t n) { return n == 0 ? 0 : uint16_t(plat::random(n)); }
}  // namespace

bool LoadColorMap(bool lib, const std::string& filename) {
    if (lib) {
        if (LIB_RESET(filename) != 0) {
            Halt_Error = "Resource not found (" + filename + ")";
            return false;
        }
    } else if (ResourceOpen(LIB_FILE, filename) != 0) {
        Halt_Error = "File not found (" + filename + ")";
        return false;
    }
    // Read into a copy first: a short file stops the program, and the table must not
    // be left half replaced for whoever catches that.
    uint8_t buf[256 * 32];
    LIB_FILE.BlockRead(buf, sizeof buf);
    LIB_FILE.Close();
    for (int c = 0; c < 256; ++c)
        for (int b = 0; b < 32; ++b) ColorMap[c][b] = buf[c * 32 + b];
    return true;
}

bool AddLight(int16_t xx1, int16_t yy1, int16_t xx2, int16_t yy2, uint16_t bright,
              bool SubMap2, uint8_t LType) {
    Halt_Proc = "AddLight";
    if (yy1 == yy2 || xx1 == xx2) return true;  // no area, no light
    PLIGHT l = new (std::nothrow) TLight;
    if (!l) {
        Halt_Error = "unable to spawn light-source";
        return false;
    }
    ListAppend(l, firstLight, lastLight);
    l->x1 = xx1 < xx2 ? xx1 : xx2;
    l->x2 = xx1 < xx2 ? xx2 : xx1;
    l->y1 = yy1 < yy2 ? yy1 : yy2;
    l->y2 = yy1 < yy2 ? yy2 : yy1;
    l->lightFLAG = LType;
    l->startBright = bright;
    l->curBright = bright;
    l->SubMap = SubMap2;
    // A flickering light starts with its countdown run out, so it re-picks every
    // fourth frame from the first.
    l->BrAdd = 0;
    switch (LType) {
        case 1: l->curBright = RandomBelow(bright); break;
        case 2:
        case 4: l->BrAdd = 1; break;
        case 3:
        case 5: l->BrAdd = -1; break;
        default: break;
    }
    return true;
}

bool EraseLight(PLIGHT Temp) {
    Halt_Proc = "EraseLight";
    if (!Temp) {
        Halt_Error = "unable to deallocate light-source";
        return false;
    }
    ListErase(Temp, firstLight, lastLight);
    return true;
}

bool EraseLightALL() {
    Halt_Proc = "EraseLightAll";
    PLIGHT l = firstLight;
    while (l) {
        PLIGHT next = l->next;
        if (!EraseLight(l)) {
            Halt_Error = "unable to erase lights";
            return false;
        }
        l = next;
    }
    return true;
}

// Steps a light's brightness; false when the light has ended (and was removed).
bool StepLight(PLIGHT l) {
    const uint16_t add = uint16_t(int16_t(l->BrAdd));  // the sum wraps modulo 65536
    switch (l->lightFLAG) {
        case 1:
            if (l->BrAdd > 0) {
                --l->BrAdd;
            } else {
                l->curBright = RandomBelow(l->startBright);
                l->BrAdd = 3;
            }
            break;
        case 2:
            l->curBright = uint16_t(l->curBright + add);
            if (l->curBright <= l->startBright || l->curBright >= 31) l->BrAdd = int8_t(-l->BrAdd);
            break;
        case 3:
            l->curBright = uint16_t(l->curBright + add);
            if (l->curBright == 0 || l->curBright >= l->startBright) l->BrAdd = int8_t(-l->BrAdd);
            break;
        case 4:
        case 5:
            l->curBright = uint16_t(l->curBright + add);
            if (l->curBright == (l->lightFLAG == 4 ? 31 : 0)) l->BrAdd = int8_t(-l->BrAdd);
            if (l->curBright == 16) {
                EraseLight(l);
                return false;
            }
            break;
        default: break;
    }
    return true;
}

namespace {

// A light's rectangle on the screen and the colour-map column it applies. In low detail
// a light works on pairs from its left edge, so its right edge is taken to the end of
// its last pair (one byte past the rectangle for an odd width: the next row's first
// byte, or the spare bytes behind the screen).
struct Lit {
    int L, T, R, B;
    uint8_t col;
};

// The colour map's columns, gathered when first used and kept while the colour map stays:
// one plain lookup a pixel.
struct Columns {
    uint8_t lut[32][256];
    bool ready[32] = {};
    const uint8_t* get(uint8_t col) {
        if (!ready[col]) {
            const ColorMapTable& map = ColorMap;
            for (int c = 0; c < 256; ++c) lut[col][c] = map[size_t(c)][col];
            ready[col] = true;
        }
        return lut[col];
    }
};

bool ClipLight(const TLight& l, Lit& out) {
    int L = l.x1, T = l.y1, R = l.x2, B = l.y2;
    if (l.SubMap) {
        L -= MapX;
        R -= MapX;
        T -= MapY;
        B -= MapY;
    }
    if (L > 319 || R <= 0 || T > 199 || B <= 0) return false;
    if (L < 0) L = 0;
    if (R > 320) R = 320;
    if (T < 0) T = 0;
    if (B > 200) B = 200;
    if (LowDetail) R = L + 2 * ((R - L + 1) / 2);
    out = {L, T, R, B, BrightColumn(l.curBright)};
    return true;
}

// Applies one table to a span of `rows` rows from p (stride 320): every pixel, or in
// low detail every pair from the span's start (the pair's first byte, doubled).
void ApplySpanPlain(uint8_t* p, int w, int rows, const uint8_t* table) {
    uint8_t t[256];  // a copy of its own: the screen's stores cannot touch it
    std::memcpy(t, table, sizeof t);
    const bool pairs = LowDetail;
    for (int y = 0; y < rows; ++y, p += 320) {
        if (!pairs) {
            int i = 0;
            // Four loads before four stores: no store can change what is read next.
            for (; i + 4 <= w; i += 4) {
                const uint8_t a = p[i], b = p[i + 1], c = p[i + 2], d = p[i + 3];
                p[i] = t[a];
                p[i + 1] = t[b];
                p[i + 2] = t[c];
                p[i + 3] = t[d];
            }
            for (; i < w; ++i) p[i] = t[p[i]];
        } else {
            for (int i = 0; i < w; i += 2) p[i] = p[i + 1] = t[p[i]];
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same with 64 lookups at once, where the processor has byte permutes over two
// registers (AVX-512 VBMI): the table's halves in four registers, bit 7 of the pixel
// choosing the half. Whole blocks of 64 go with plain loads and stores (a masked one
// costs more even with every lane set); only a row's last part is masked.
#define TRV_LOOKUPS __attribute__((target("avx512f,avx512bw,avx512vbmi")))
struct WideTable {
    __m512i t0, t1, t2, t3;
};

// The lookup of 64 pixels, `high` their bit 7s (only lanes in `lanes` count): where all
// lie in one half of the table (the sky's and most tiles' colours share one), one
// permute instead of two.
TRV_LOOKUPS inline __m512i Look(const WideTable& t, __m512i v, __mmask64 lanes, bool pairs) {
    const __mmask64 high = _mm512_movepi8_mask(v) & lanes;
    __m512i r;
    if (high == 0)
        r = _mm512_permutex2var_epi8(t.t0, v, t.t1);
    else if (high == lanes)
        r = _mm512_permutex2var_epi8(t.t2, v, t.t3);
    else
        r = _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(t.t0, v, t.t1),
                                   _mm512_permutex2var_epi8(t.t2, v, t.t3));
    if (pairs) {
        // Spans start on a pair: each even byte's value into the odd byte after it.
        r = _mm512_and_si512(r, _mm512_set1_epi16(0x00FF));
        r = _mm512_or_si512(r, _mm512_slli_epi16(r, 8));
    }
    return r;
}

// GCC 12 takes the undefined upper lanes behind its 256/512-bit casts for uninitialised
// values; they are never read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <bool pairs>
TRV_LOOKUPS inline void SpanRows(uint8_t* p, int w, int rows, const WideTable& t) {
    const int whole = w & ~63, rest = w - whole;
    const __mmask64 m = rest ? (__mmask64(1) << rest) - 1 : 0;
    const __mmask64 all = ~__mmask64(0);
    // Bottom row first: the rows drawn last before the lights (the lower ones) are the
    // likeliest still in the first-level cache, and the copy to the display that comes
    // after starts at the top, where the pass ends.
    p += (rows - 1) * 320;
    if (rest == 32) {
        // A last half of 64 (the demo's right-hand light) as a plain 32-byte load and
        // store: the masked pair costs more.
        const __mmask64 low = 0xFFFFFFFFull;
        for (int y = 0; y < rows; ++y, p -= 320) {
            for (int i = 0; i < whole; i += 64)
                _mm512_storeu_si512(p + i, Look(t, _mm512_loadu_si512(p + i), all, pairs));
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + whole));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + whole),
                                _mm512_castsi512_si256(Look(t, _mm512_zextsi256_si512(v), low, pairs)));
        }
        return;
    }
    for (int y = 0; y < rows; ++y, p -= 320) {
        for (int i = 0; i < whole; i += 64) _mm512_storeu_si512(p + i, Look(t, _mm512_loadu_si512(p + i), all, pairs));
        if (rest) _mm512_mask_storeu_epi8(p + whole, m, Look(t, _mm512_maskz_loadu_epi8(m, p + whole), m, pairs));
    }
}

TRV_LOOKUPS void ApplySpanWide(uint8_t* p, int w, int rows, const uint8_t* table) {
    const WideTable t{_mm512_loadu_si512(table), _mm512_loadu_si512(table + 64), _mm512_loadu_si512(table + 128),
                      _mm512_loadu_si512(table + 192)};
    if (LowDetail)
        SpanRows<true>(p, w, rows, t);
    else
        SpanRows<false>(p, w, rows, t);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool WideLookups() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}
#else
void ApplySpanWide(uint8_t* p, int w, int rows, const uint8_t* table) { ApplySpanPlain(p, w, rows, table); }
bool WideLookups() { return false; }
#endif

bool wideAllowed = true;

void ApplySpan(uint8_t* p, int w, int rows, const uint8_t* table) {
    if (wideAllowed && WideLookups())
        ApplySpanWide(p, w, rows, table);
    else
        ApplySpanPlain(p, w, rows, table);
}

// A rectangle of the screen and the lights (runs of lights on one rectangle) that act on
// it, one after another: members [first, first + count) of the plan's list; `table` is
// theirs combined, or the one run's own table.
struct Span {
    int x0, y0, w, rows;
    int first, count;
    const uint8_t* table;
};

// A run of lights one after another on the same rectangle: they act as one light whose
// table is theirs combined (a map may stack thousands of screen-sized lights).
struct Run {
    Lit rect;
    int first, count;  // into the frame's lights
    const uint8_t* table;
};

// The frame's cut of the screen and its tables, kept with what they were made from. The
// cut depends only on the lights' rectangles and the detail; the tables on their
// brightness and the colour map too. While the rectangles stay, lights that only change
// their brightness have their tables made again on the same cut.
struct SpanPlan {
    std::vector<Span> spans;
    std::vector<int> members;                      // runs, in the order they act
    std::vector<Run> runs;
    std::vector<std::array<uint8_t, 256>> tables;  // spans' combined tables
    std::vector<std::array<uint8_t, 256>> merged;  // runs' combined tables
    std::vector<Lit> from;
    bool lowDetail = false;
    uint8_t colorMap[ColorMapTable::Size];
    uint64_t colorMapChanges = 0;  // ColorMap.Changes() when colorMap was taken
    bool valid = false;

    bool SameCut(const std::vector<Lit>& lit) const {
        if (!valid || lowDetail != LowDetail || from.size() != lit.size()) return false;
        for (size_t i = 0; i < lit.size(); ++i) {
            const Lit &a = from[i], &b = lit[i];
            if (a.L != b.L || a.T != b.T || a.R != b.R || a.B != b.B) return false;
        }
        return true;
    }
    bool SameColumns(const std::vector<Lit>& lit) const {
        for (size_t i = 0; i < lit.size(); ++i)
            if (from[i].col != lit[i].col) return false;
        return true;
    }
};

// Cuts runs that all share one pair grid (any runs in high detail), in list order, into
// spans. Stacked lights act on a pixel one after another, so the screen is cut into bands
// and spans over which the same runs apply, and each span takes the runs' tables combined
// into one: the same result as drawing them in turn. `base` is the first run's number.
void PlanGroup(const Run* g, int n, int base, SpanPlan& plan) {
    // Kept from call to call: lights that move every frame replan every frame.
    static std::vector<int> ys, xs;
    static std::vector<int> band;  // indices into g, in list order
    static std::vector<int> over;
    ys.clear();
    for (int i = 0; i < n; ++i) {
        ys.push_back(g[i].rect.T);
        ys.push_back(g[i].rect.B);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    for (size_t yi = 0; yi + 1 < ys.size(); ++yi) {
        const int y0 = ys[yi], y1 = ys[yi + 1], rows = y1 - y0;
        band.clear();
        xs.clear();
        for (int i = 0; i < n; ++i)
            if (g[i].rect.T <= y0 && y0 < g[i].rect.B) {
                band.push_back(i);
                xs.push_back(g[i].rect.L);
                xs.push_back(g[i].rect.R);
            }
        if (band.empty()) continue;
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        for (size_t xi = 0; xi + 1 < xs.size(); ++xi) {
            const int x0 = xs[xi], x1 = xs[xi + 1], w = x1 - x0;
            over.clear();
            for (int i : band)
                if (g[i].rect.L <= x0 && x0 < g[i].rect.R) over.push_back(base + i);
            if (over.empty()) continue;
            const size_t k = over.size();
            const long area = long(w) * rows / (LowDetail ? 2 : 1);
            // Combining costs 256 lookups a light; a small span takes the lights in turn.
            if (k == 1 || long(k - 1) * area <= long(k) * 256) {
                for (int r : over) {
                    plan.spans.push_back({x0, y0, w, rows, int(plan.members.size()), 1, nullptr});
                    plan.members.push_back(r);
                }
                continue;
            }
            plan.spans.push_back({x0, y0, w, rows, int(plan.members.size()), int(k), nullptr});
            plan.members.insert(plan.members.end(), over.begin(), over.end());
        }
    }
}

// Tables applied one after the other, as one.
void Combine(uint8_t* out, const uint8_t* const* t, size_t k) {
    std::memcpy(out, t[0], 256);
    for (size_t j = 1; j < k; ++j)
        for (int c = 0; c < 256; ++c) out[c] = t[j][out[c]];
}

// The cut of the screen for the frame's lights: their runs, and the spans of groups of
// runs.
void PlanCut(const std::vector<Lit>& lit, SpanPlan& plan) {
    plan.spans.clear();
    plan.members.clear();
    plan.runs.clear();
    auto same = [](const Lit& a, const Lit& b) { return a.L == b.L && a.T == b.T && a.R == b.R && a.B == b.B; };
    for (size_t i = 0; i < lit.size(); ++i) {
        if (!plan.runs.empty() && same(lit[i], plan.runs.back().rect))
            ++plan.runs.back().count;
        else
            plan.runs.push_back({lit[i], int(i), 1, nullptr});
    }
    // In low detail lights on odd and even pairs do not combine: each run of lights on
    // one grid is drawn whole before the next.
    // Groups are of at most eight runs, so that cutting the screen stays cheap when a map
    // has hundreds of small lights.
    constexpr size_t Most = 8;
    const std::vector<Run>& runs = plan.runs;
    size_t from = 0;
    while (from < runs.size()) {
        size_t to = from + 1;
        while (to < runs.size() && to - from < Most && (!LowDetail || (runs[to].rect.L & 1) == (runs[from].rect.L & 1)))
            ++to;
        PlanGroup(runs.data() + from, int(to - from), int(from), plan);
        from = to;
    }
}

// The tables of the cut for the lights' brightness: each run's, then each span's.
void PlanTables(const std::vector<Lit>& lit, SpanPlan& plan, Columns& cols) {
    static std::vector<const uint8_t*> t;
    size_t merges = 0, combines = 0;
    for (const Run& r : plan.runs) merges += r.count > 1;
    for (const Span& s : plan.spans) combines += s.count > 1;
    plan.merged.resize(merges);  // the runs and spans point into these
    plan.tables.resize(combines);
    size_t m = 0;
    for (Run& r : plan.runs) {
        if (r.count == 1) {
            r.table = cols.get(lit[size_t(r.first)].col);
            continue;
        }
        t.clear();
        for (int i = r.first; i < r.first + r.count; ++i) t.push_back(cols.get(lit[size_t(i)].col));
        Combine(plan.merged[m].data(), t.data(), t.size());
        r.table = plan.merged[m++].data();
    }
    size_t c = 0;
    for (Span& s : plan.spans) {
        if (s.count == 1) {
            s.table = plan.runs[size_t(plan.members[size_t(s.first)])].table;
            continue;
        }
        t.clear();
        for (int i = s.first; i < s.first + s.count; ++i) t.push_back(plan.runs[size_t(plan.members[size_t(i)])].table);
        Combine(plan.tables[c].data(), t.data(), t.size());
        s.table = plan.tables[c++].data();
    }
}

void DrawPlan(const SpanPlan& plan, uint8_t* scr) {
    for (const Span& s : plan.spans) ApplySpan(scr + s.y0 * 320 + s.x0, s.w, s.rows, s.table);
}

// Draws lights given as screen rectangles (in list order), as if each were drawn in turn.
void DrawLit(const std::vector<Lit>& lit, uint8_t* scr) {
    if (lit.empty()) return;
    static SpanPlan plan;
    // The gathered columns stay good while the colour map does.
    static Columns cols;
    // Compared only when a writable row was asked for since (the reads of a test count
    // too, so a change is never missed, only compared for).
    bool sameMap = plan.valid && plan.colorMapChanges == ColorMap.Changes();
    if (plan.valid && !sameMap) {
        sameMap = std::memcmp(plan.colorMap, ColorMap.Bytes(), sizeof plan.colorMap) == 0;
        plan.colorMapChanges = ColorMap.Changes();
    }
    const bool sameCut = plan.SameCut(lit);
    if (!sameCut || !sameMap || !plan.SameColumns(lit)) {
        if (!sameMap)
            for (bool& b : cols.ready) b = false;
        if (!sameCut) PlanCut(lit, plan);
        PlanTables(lit, plan, cols);
        plan.from = lit;
        plan.lowDetail = LowDetail;
        if (!sameMap) {
            std::memcpy(plan.colorMap, ColorMap.Bytes(), sizeof plan.colorMap);
            plan.colorMapChanges = ColorMap.Changes();
        }
        plan.valid = true;
    }
    DrawPlan(plan, scr);
}

}  // namespace

bool UseWideLightLookups(bool allow) {
    wideAllowed = allow;
    return allow && WideLookups();
}

void DoLights() {
    Halt_Proc = "DoLights";
    uint8_t* scr = Vpage_Ptr;
    // Stepping reads nothing of the screen, so every light steps first and the ones
    // left are drawn together.
    static std::vector<Lit> lit;
    lit.clear();
    PLIGHT l = firstLight;
    while (l) {
        PLIGHT next = l->next;
        Lit r;
        if (StepLight(l) && scr && ClipLight(*l, r)) lit.push_back(r);
        l = next;
    }
    DrawLit(lit, scr);
}

void DrawLightRects(const LightRect* rects, size_t n) {
    uint8_t* scr = Vpage_Ptr;
    if (!scr) return;
    static std::vector<Lit> lit;
    lit.clear();
    for (size_t i = 0; i < n; ++i) {
        const LightRect& r = rects[i];
        const int L = std::max(r.L, 0), R = std::min(r.R, 320), T = std::max(r.T, 0), B = std::min(r.B, 200);
        if (L >= R || T >= B) continue;
        lit.push_back({L, T, LowDetail ? L + 2 * ((R - L + 1) / 2) : R, B, r.col});
    }
    DrawLit(lit, scr);
}

TRV_END
