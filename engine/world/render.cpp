// The map view: clamping the view, and drawing one frame.
#include <bit>
#include <cstring>
#include <iterator>
#include <vector>

#include "world/events.h"
#include "world/world.h"

TRV_BEGIN

void map_calculate() {
    // Worked in 32 bits and held to the view's 16-bit range, so maps wider than
    // 32767 pixels (no longer refused by the store) cannot wrap the view around.
    auto to16 = [](int32_t v) { return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v); };
    if (MapX < 0) MapX = 0;
    int32_t limit = int32_t(MapWidth) - int32_t(XtilesAmount);
    if (limit < 0) limit = 0;
    limit *= tilesize;
    if (MapX > limit) MapX = to16(limit);
    LeftX = uint16_t(MapX >> tileshiftfactor);
    RightX = uint16_t(LeftX + XtilesAmount);
    const int32_t bottom = int32_t(MapHeight) * tilesize;
    if (bottom - MapY < 200) MapY = to16(bottom - 200);
    if (MapY < 0) MapY = 0;
    TopY = uint16_t(MapY >> tileshiftfactor);
    BotY = uint16_t(TopY + YtilesAmount);
}

void DrawBlock(int16_t x, int16_t y, const uint8_t* image, bool opaque) {
    if (opaque)
        SpriteNoMask(x, y, image);
    else
        Sprite(x, y, image);
}

namespace {

void StepAnimations() {
    for (int i = 0; i <= TilesInFile; ++i) {
        SpriteTyp& t = tiles[i];
        if (t.A_Frame == 0) continue;
        if (t.T_Frame != 0) {
            --t.T_Frame;
        } else {
            t.T_Frame = t.S_Frame;
            t.c_frame = tiles[t.c_frame].A_Frame;
        }
    }
}

// put(xs, y, picture) puts a row of six layer pictures down opaque, 64 apart from xs.
template <class Put>
void DrawLayerRows(Put put) {
    // Mend: a row whose picture number names no layer picture (6..255, or one never
    // loaded) is left out instead of reading past the table.
    auto row = [&put](int xs, int y) {
        if (LayerNR > 5 || !layertile[LayerNR]) return;
        put(xs, y, layertile[LayerNR]);
    };
    const uint16_t mx = uint16_t(MapX);
    int xs = -int((mx & 127) >> 1);
    int y = 120;
    if (FullLayer) {
        LayerNR = 0;
        y = 192;
    }
    while (true) {
        row(xs, y);
        if (!FullLayer) return;
        ++LayerNR;
        const int s = MultipleSpeeds ? LayerNR + 1 : 1;
        xs = -int((mx & ((64u << s) - 1)) >> s);
        y -= 64;
        if (y < 0) return;
    }
}

// put(x, y, picture) puts each layer picture down opaque.
template <class Put>
void DrawLayer(Put put) {
    DrawLayerRows([&put](int xs, int y, const uint8_t* pic) {
        for (int k = 0; k <= 5; ++k) put(int16_t(xs + 64 * k), int16_t(y), pic);
    });
}

// One pass over the visible cells, column by column: the background ones, or the
// foreground ones. Whole cell pictures on the screen are gathered and drawn in one go;
// any other picture is drawn in its turn, after those before it. For passes with a
// picture larger than a cell, whose order shows.
void DrawCellsInTurn(bool foreground) {
    if (!Map) return;
    const uint32_t size = MapStoreSize();
    uint8_t* const scr = Vpage_Ptr;
    static std::vector<CellJob> jobs;
    jobs.resize((size_t(RightX) - LeftX + 1) * (size_t(BotY) - TopY + 1));
    CellJob* const first = jobs.data();
    CellJob* next = first;
    const uint32_t stride = 2 * (uint32_t(MapWidth) + 1);
    for (uint32_t x = LeftX; x <= RightX; ++x) {
        const int32_t sx = int32_t(x) * tilesize - MapX;
        uint32_t i = MapIndex(int32_t(x), int32_t(TopY), mapF_Frame);
        for (uint32_t y = TopY; y <= BotY; ++y, i += stride) {
            // Mend: the spare tail does not cover every short and wide map; cells past
            // the store read as tile 0, block type 0, like a cleared tail.
            const bool in = i + 1 < size;
            const uint8_t frame = in ? Map[i] : 0;
            const int8_t flag = in ? int8_t(Map[i + 1]) : 0;
            if (foreground ? flag < 3 : flag >= 3 || (LayerCopper && frame == 0)) continue;
            // A tile number with no picture (beyond the loaded set) draws nothing: its
            // entry's c_frame was never set and would show tile 0's picture.
            if (!tiles[frame].data) continue;
            const uint8_t e = tiles[frame].c_frame;
            const uint8_t* pic = tiles[e].data;
            if (!pic) continue;
            const bool opaque = !foreground && ((tiles[e].BitFlags & bfSolid) != 0 || !LayerCopper);
            const int32_t sy = int32_t(y) * tilesize - MapY;
            if (scr && pic[0] == tilesize && pic[1] == tilesize && sx >= 0 && sy >= 0 && sx + tilesize <= 320 &&
                sy + tilesize <= 200) {
                *next++ = {scr + sy * 320 + sx, pic + 2, opaque};
                continue;
            }
            DrawCellJobs(first, size_t(next - first));
            next = first;
            DrawBlock(int16_t(sx), int16_t(sy), pic, opaque);
        }
    }
    DrawCellJobs(first, size_t(next - first));
}

// Cells next to each other in one row of the map with the same tile and block type,
// as DrawCellRun draws them; x and y are the first cell's screen position.
struct CellRun {
    int x, y, count;
    const uint8_t* pic;
    bool opaque;
};

// Runs of covered cells narrower than 64 pixels are drawn under anyway: the pieces
// around them would cost more than the bytes left out.
uint32_t WideRuns(uint32_t m) {
    constexpr int least = 64 / tilesize;
    uint32_t starts = m;  // cells that begin `least` covered ones in a row
    for (int i = 1; i < least; ++i) starts &= m >> i;
    uint32_t kept = starts;
    for (int i = 1; i < least; ++i) kept |= starts << i;
    return kept;
}

struct CellScan {
    // Background, foreground; filled up to nJobs, nRuns.
    std::vector<CellRun> runs[2];
    std::vector<CellJob> jobs[2];
    size_t nRuns[2] = {0, 0}, nJobs[2] = {0, 0};
    bool inTurn[2] = {false, false};
    // Where the last background scan's opaque whole pictures will lie: band b (screen
    // rows from bandY[b], a cell high) has cell column c covered when bit c of
    // bandCover[b] is set; column 0 begins at screen column coverX. No bands: nothing
    // known.
    static constexpr uint32_t MaxBands = 64;
    uint32_t bands = 0;
    int coverX = 0;
    int bandY[MaxBands] = {};
    uint32_t bandCover[MaxBands] = {};
    // The column walk draws maps of single cells (every neighbour another tile) with
    // no wide covered part faster than this scan finds them: UpdateMap takes it while
    // the last scan found such a map, and scans again every 32nd frame.
    bool walkPays = false;
    uint32_t frames = 0;

    // The visible cells row by row into runs, for the passes asked for. Pictures no
    // larger than a cell never overlap, so their order within a pass does not show; a
    // larger one sends its pass back to the column-by-column walk.
    void Scan(bool background, bool foreground) {
        if (background && foreground) return ScanFor<true, true>();
        if (background) return ScanFor<true, false>();
        return ScanFor<false, true>();
    }

    template <bool background, bool foreground>
    void ScanFor() {
        nRuns[0] = nRuns[1] = nJobs[0] = nJobs[1] = 0;
        inTurn[0] = inTurn[1] = false;
        bands = 0;
        if (!Map) return;
        uint8_t* const scr = Vpage_Ptr;
        const uint32_t size = MapStoreSize();
        const uint32_t cols = uint32_t(RightX) + 1 > LeftX ? uint32_t(RightX) + 1 - LeftX : 0;
        const uint32_t rows = uint32_t(BotY) + 1 > TopY ? uint32_t(BotY) + 1 - TopY : 0;
        for (int p = 0; p < 2; ++p) {
            // One spare: every record is written to both lists.
            if (runs[p].size() < size_t(cols) * rows + 1) runs[p].resize(size_t(cols) * rows + 1);
            if (jobs[p].size() < size_t(cols) * rows + 1) jobs[p].resize(size_t(cols) * rows + 1);
        }
        // Each record goes to both passes' lists and only the one it belongs to moves
        // on: no branch on the block type, which is as good as random on busy maps.
        CellRun *runBg = runs[0].data(), *runFg = runs[1].data();
        CellJob *jobBg = jobs[0].data(), *jobFg = jobs[1].data();
        unsigned large = 0;  // bit 0 background, bit 1 foreground
        uint32_t wide = 0;   // the covered parts the backdrop would leave out
        // The cell columns each band's opaque whole pictures cover, for the backdrop.
        const bool cover = background && cols <= 32 && rows <= MaxBands;
        bands = cover ? rows : 0;
        coverX = int16_t(int32_t(LeftX) * tilesize - MapX);
        // The globals in locals: the records written could alias them.
        const uint8_t* const map = Map;
        const bool layerCopper = LayerCopper;
        const int16_t mapX = MapX, mapY = MapY;
        const uint32_t left = LeftX, top = TopY;
        // Tile and block type of the cell at a byte of the store; past it, 0 and 0 (as
        // in the column walk).
        auto cell = [size, map](uint32_t at) {
            uint16_t v = 0;
            if (at + 1 < size) std::memcpy(&v, map + at, 2);
            return v;
        };
        for (uint32_t y = top; y < top + rows; ++y) {
            const int sy = int16_t(int32_t(y) * tilesize - mapY);
            uint32_t covered = 0;
            uint32_t i = MapIndex(int32_t(left), int32_t(y), mapF_Frame);
            for (uint32_t k = 0; k < cols;) {
                const uint16_t v = cell(i);
                const uint32_t k0 = k;
                ++k;
                i += 2;
                // The run's next cells four at a time, one word against the first cell's
                // value four times over (the empty map's rows are one run each).
                const uint64_t four = uint64_t(v) * 0x0001000100010001ull;
                while (k + 4 <= cols && i + 8 <= size) {
                    uint64_t q;
                    std::memcpy(&q, map + i, 8);
                    const uint64_t d = q ^ four;
                    if (d != 0) {
                        // The first cell in memory is the word's low lane on little-endian
                        // machines, its high lane on big-endian ones.
                        const int z = std::endian::native == std::endian::big ? std::countl_zero(d) : std::countr_zero(d);
                        const uint32_t same = uint32_t(z) / 16;
                        k += same;
                        i += 2 * same;
                        break;
                    }
                    k += 4;
                    i += 8;
                }
                while (k < cols && cell(i) == v) {
                    ++k;
                    i += 2;
                }
                const uint8_t tile = uint8_t(v), flag = uint8_t(v >> 8);
                const bool fg = int8_t(flag) >= 3;
                if (!(fg ? foreground : background && !(layerCopper && tile == 0))) continue;
                // A tile number with no picture (beyond the loaded set) draws nothing: its
                // entry's c_frame was never set and would show tile 0's picture.
                if (!tiles[tile].data) continue;
                const SpriteTyp& shown = tiles[tiles[tile].c_frame];
                const uint8_t* const pic = shown.data;
                if (!pic) continue;
                // No larger than a cell: it cannot reach another cell. Exactly a cell: whole.
                const bool fits = pic[0] <= tilesize && pic[1] <= tilesize;
                const bool whole = pic[0] == tilesize && pic[1] == tilesize;
                large |= unsigned(!fits) << fg;
                const int sx = int16_t(int32_t(left + k0) * tilesize - mapX);
                const bool opaque = !fg && ((shown.BitFlags & bfSolid) != 0 || !layerCopper);
                // Without a branch: whether a cell is opaque is as good as random too.
                if (cover)
                    covered |= (uint32_t((uint64_t(1) << (k - k0)) - 1) << k0) &
                               -uint32_t(opaque && whole && sx == coverX + int(k0) * tilesize);
                // A cell alone, wholly on the screen, goes with the others like it in one go.
                if (k - k0 == 1 && whole && scr && uint32_t(sx) <= 320 - tilesize &&
                    uint32_t(sy) <= 200 - tilesize) {
                    const CellJob j{scr + sy * 320 + sx, pic + 2, opaque};
                    *jobBg = j;
                    *jobFg = j;
                    jobBg += !fg;
                    jobFg += fg;
                } else {
                    const CellRun r{sx, sy, int(k - k0), pic, opaque};
                    *runBg = r;
                    *runFg = r;
                    runBg += !fg;
                    runFg += fg;
                }
            }
            if (cover) {
                bandY[y - top] = sy;
                bandCover[y - top] = covered;
                wide |= WideRuns(covered);
            }
        }
        if (large & 1) bands = 0;
        inTurn[0] = (large & 1) != 0;
        inTurn[1] = (large & 2) != 0;
        nRuns[0] = size_t(runBg - runs[0].data());
        nRuns[1] = size_t(runFg - runs[1].data());
        nJobs[0] = size_t(jobBg - jobs[0].data());
        nJobs[1] = size_t(jobFg - jobs[1].data());
        const size_t records = nRuns[0] + nRuns[1] + nJobs[0] + nJobs[1];
        walkPays = background && foreground && wide == 0 && records * 10 >= size_t(cols) * rows * 9;
    }

    void Draw(bool foreground) {
        if (inTurn[foreground]) return DrawCellsInTurn(foreground);
        DrawCellJobs(jobs[foreground].data(), nJobs[foreground]);
        // The runs from the bottom up (they do not overlap, so the order does not show): the
        // screen's last rows are the ones the last frame's copy to the display left in the
        // cache.
        const CellRun* const r = runs[foreground].data();
        for (size_t n = nRuns[foreground]; n-- > 0;) DrawCellRun(r[n].x, r[n].y, r[n].count, r[n].pic, r[n].opaque);
    }
};

CellScan scan;

// The screen's rows in groups with the same columns covered by the coming background
// cells: bit c of a group's mask for cell column c (from screen column x0, a cell wide).
struct Cover {
    struct Group {
        int r0, r1;
        uint32_t mask;
    };
    Group groups[2 * CellScan::MaxBands + 1];
    int n = 0;
    int x0 = 0;

    void Add(int r0, int r1, uint32_t mask) {
        if (r0 < 0) r0 = 0;
        if (r1 > 200) r1 = 200;
        if (r0 >= r1) return;
        if (n > 0 && groups[n - 1].mask == mask)
            groups[n - 1].r1 = r1;
        else
            groups[n++] = {r0, r1, mask};
    }

    // False when the bands do not lie one under the other (nothing known then).
    bool From(const CellScan& s) {
        n = 0;
        x0 = s.coverX;
        int at = 0;
        for (uint32_t b = 0; b < s.bands; ++b) {
            const int y = s.bandY[b];
            if (b > 0 && y != s.bandY[b - 1] + tilesize) return false;
            if (y > at) Add(at, y, 0);
            Add(y, y + tilesize, WideRuns(s.bandCover[b]));
            if (y + tilesize > at) at = y + tilesize;
        }
        if (at < 200) Add(at, 200, 0);
        return true;
    }

    // Calls f(a, b) for each part [a, b) of columns [from, to) a mask leaves showing.
    template <class F>
    void Showing(uint32_t m, int from, int to, F f) const {
        int at = from;
        while (m) {
            const int c0 = __builtin_ctz(m);
            const uint32_t rest = m >> c0;
            const int len = rest == ~0u ? 32 : __builtin_ctz(~rest);
            const int a = x0 + c0 * tilesize, b = x0 + (c0 + len) * tilesize;
            if (a > at) f(at, a < to ? a : to);
            if (b > at) at = b;
            if (at >= to) return;
            m &= len == 32 ? 0u : ~(((1u << len) - 1) << c0);
        }
        if (at < to) f(at, to);
    }

    // Calls f(r0, r1, mask) for the parts of rows [y0, y1) in each group.
    template <class F>
    void Rows(int y0, int y1, F f) const {
        for (int g = 0; g < n; ++g) {
            const int r0 = groups[g].r0 > y0 ? groups[g].r0 : y0, r1 = groups[g].r1 < y1 ? groups[g].r1 : y1;
            if (r0 < r1) f(r0, r1, groups[g].mask);
        }
    }
};
Cover cover;

// The sky's bytes [pos, pos + n) of one colour, where the cells leave them showing;
// rows left wholly showing go in one piece.
void FillShowing(uint8_t* scr, uint32_t pos, uint32_t n, uint8_t colour) {
    const uint32_t end = pos + n;
    auto part = [&](uint32_t r, int from, int to) {
        cover.Rows(int(r), int(r) + 1, [&](int, int, uint32_t m) {
            cover.Showing(m, from, to, [&](int a, int b) { FillRect(scr + r * 320 + a, b - a, 1, colour); });
        });
    };
    uint32_t r0 = pos / 320, r1 = end / 320;  // whole rows [r0, r1) once the parts are done
    if (pos % 320) {
        if (r0 == (end - 1) / 320) return part(r0, int(pos % 320), int((end - 1) % 320 + 1));
        part(r0, int(pos % 320), 320);
        ++r0;
    }
    if (end % 320 && r1 >= r0) part(r1, 0, int(end % 320));
    cover.Rows(int(r0), int(r1), [&](int a, int b, uint32_t m) {
        if (m == 0) return FillRect(scr + a * 320, (b - a) * 320, 1, colour);
        cover.Showing(m, 0, 320, [&](int c0, int c1) { FillRect(scr + a * 320 + c0, c1 - c0, b - a, colour); });
    });
}

// An opaque picture at (x, y), clipped to the screen, where the cells leave it showing.
void PutShowing(uint8_t* scr, int x, int y, const uint8_t* pic) {
    const int w = pic[0], h = pic[1];
    if (y > 199 || x > 319 || (x < 0 && -x > w) || (y < 0 && -y > h)) return;
    const int x0 = x < 0 ? 0 : x, x1 = x + w > 320 ? 320 : x + w;
    const int y0 = y < 0 ? 0 : y, y1 = y + h > 200 ? 200 : y + h;
    cover.Rows(y0, y1, [&](int r0, int r1, uint32_t m) {
        const uint8_t* src = pic + 2 + size_t(r0 - y) * w - x;
        cover.Showing(m, x0, x1, [&](int a, int b) { CopyOpaqueRect(scr + r0 * 320 + a, src + a, b - a, r1 - r0, w); });
    });
}
}  // namespace

// The full layer's four rows of pictures (each row begins 0 to 63 pixels left of the
// screen, six pictures 64 apart) cover every pixel when each picture is at least 64 x 64:
// the sky under them would not show.
static bool LayerCoversScreen() {
    if (!UseLayer || !FullLayer) return false;
    for (int n = 0; n <= 3; ++n) {
        const uint8_t* p = layertile[n];
        if (!p || p[0] < 64 || p[1] < 64) return false;
    }
    return true;
}

void DrawBackdrop(uint8_t* screen) {
    if (UseCopper && !LayerCoversScreen()) CopperSky(screen);
    if (UseLayer) DrawLayerRows([screen](int xs, int y, const uint8_t* pic) { DrawLayerRow(screen, xs, y, pic); });
}

// The backdrop under the background cells the scan found: only where their opaque
// whole pictures will not cover it.
namespace {

// The sky's colour of each row when its bars and lines all begin and end on rows (as
// they do unless the bar height is forced): a row written twice shows the last colour.
struct SkyRuns;
struct SkyRows {
    uint8_t colour[200];
    bool set[200];
    bool rows;  // false: a run began or ended inside a row
    // The runs kept from the last frame, made at the first. On the heap, and in the
    // padding's room: the globals after these keep their places (the objects' pass is
    // sensitive to where its own lie).
    SkyRuns* runs;
};
SkyRows sky;

void RecordSky(uint8_t*, uint32_t pos, uint32_t n, uint8_t colour) {
    if (pos % 320 || n % 320) {
        sky.rows = false;
        return;
    }
    for (uint32_t r = pos / 320; r < (pos + n) / 320; ++r) {
        sky.colour[r] = colour;
        sky.set[r] = true;
    }
}

// Rows the layer puts a picture row of at least 64 pixels over: its six pictures 64
// apart, the first 0 to 63 pixels left of the screen, cover them wholly.
void LayerRows(bool hidden[200]) {
    const uint8_t nr = LayerNR;
    DrawLayer([hidden](int16_t x, int16_t y, const uint8_t* pic) {
        if (x > 0 || x < -63 || pic[0] < 64) return;
        const int r0 = y < 0 ? 0 : y, r1 = y + pic[1] < 200 ? y + pic[1] : 200;
        if (r0 < r1) std::memset(hidden + r0, true, size_t(r1 - r0));
    });
    LayerNR = nr;
}

// What the sky's bars and lines are made from (the sky reads nothing else).
struct SkyInputs {
    uint8_t top, bottom;
    bool reverse, layer;
    uint16_t barBytes, height;
    bool operator==(const SkyInputs&) const = default;
};
SkyInputs SkyNow() { return {CopperTop, CopperBottom, CopperRevers, UseLayer, BytesPerBar, CopperHight}; }

// The rows the sky shows in, in runs of one colour: made again only when the sky's rows
// or the layer's change (from frame to frame they seldom do), so that a frame does not
// walk the rows one by one. The sky's rows themselves are recorded again only when what
// they are made from changes; the pieces the fill puts down, only when the runs or the
// cells' cover change.
struct SkyRuns {
    bool hidden[200];
    bool valid = false;
    struct Run {
        uint8_t r0, r1, colour;
    };
    Run run[200];
    int n = 0;
    SkyInputs recordedFrom{};
    bool recorded = false;
    // A piece: `rows` rows of `n` bytes from byte `at` of the screen, in one colour.
    struct Piece {
        int at, n, rows;
        uint8_t colour;
    };
    std::vector<Piece> pieces;
    bool piecesValid = false;
    int coverN = 0, coverX = 0;
    Cover::Group coverGroups[std::size(Cover{}.groups)];

    // From the sky's rows as last recorded (a new recording makes the runs invalid).
    void Make(const bool hide[200]) {
        const uint8_t* const colour = sky.colour;
        const bool* const set = sky.set;
        std::memcpy(hidden, hide, sizeof hidden);
        valid = true;
        piecesValid = false;
        n = 0;
        for (int r = 0; r < 200;) {
            if (!set[r] || hidden[r]) {
                ++r;
                continue;
            }
            int e = r + 1;
            while (e < 200 && set[e] && !hidden[e] && colour[e] == colour[r]) ++e;
            run[n++] = {uint8_t(r), uint8_t(e), colour[r]};
            r = e;
        }
    }
    bool Same(const bool hide[200]) const {
        return valid && std::memcmp(hidden, hide, sizeof hidden) == 0;
    }
    bool SameCover() const {
        return piecesValid && coverN == cover.n && coverX == cover.x0 &&
               std::memcmp(coverGroups, cover.groups, size_t(cover.n) * sizeof cover.groups[0]) == 0;
    }
    // Each run of rows of one colour in the parts of the cover's row groups (which lie
    // in order, one under the other) it meets.
    void MakePieces() {
        pieces.clear();
        int g = 0;
        for (int k = 0; k < n; ++k) {
            const int a = run[k].r0, b = run[k].r1;
            const uint8_t c = run[k].colour;
            while (g < cover.n && cover.groups[g].r1 <= a) ++g;
            for (int h = g; h < cover.n && cover.groups[h].r0 < b; ++h) {
                const int r = cover.groups[h].r0 > a ? cover.groups[h].r0 : a;
                const int e = cover.groups[h].r1 < b ? cover.groups[h].r1 : b;
                const uint32_t m = cover.groups[h].mask;
                if (m == 0)
                    pieces.push_back({r * 320, (e - r) * 320, 1, c});
                else
                    cover.Showing(m, 0, 320, [&](int x0, int x1) { pieces.push_back({r * 320 + x0, x1 - x0, e - r, c}); });
            }
        }
        coverN = cover.n;
        coverX = cover.x0;
        std::memcpy(coverGroups, cover.groups, size_t(cover.n) * sizeof cover.groups[0]);
        piecesValid = true;
    }
};

// The sky, each row once in the colour it ends with, where neither the layer nor the
// cells cover it.
void SkyShowing(uint8_t* scr, SkyRuns& runs) {
    bool hidden[200] = {};
    if (UseLayer) LayerRows(hidden);
    if (!runs.Same(hidden)) runs.Make(hidden);
    if (!runs.SameCover()) runs.MakePieces();
    for (const SkyRuns::Piece& p : runs.pieces) FillRect(scr + p.at, p.n, p.rows, p.colour);
}

}  // namespace

static void DrawBackdropShowing() {
    uint8_t* const scr = Vpage_Ptr;
    if (!scan.bands || !scr || !cover.From(scan)) return DrawBackdrop(scr);
    if (UseCopper && !LayerCoversScreen()) {
        if (!sky.runs) sky.runs = new SkyRuns;
        SkyRuns& runs = *sky.runs;
        const SkyInputs now = SkyNow();
        if (!runs.recorded || !(runs.recordedFrom == now)) {
            std::memset(sky.set, 0, sizeof sky.set);
            sky.rows = true;
            CopperSky(scr, RecordSky);
            runs.recordedFrom = now;
            runs.recorded = true;
            runs.valid = false;
        }
        if (sky.rows)
            SkyShowing(scr, runs);
        else
            CopperSky(scr, FillShowing);
    }
    if (UseLayer)
        DrawLayer([scr](int16_t x, int16_t y, const uint8_t* pic) { PutShowing(scr, x, y, pic); });
}
void DrawBackdrop() { DrawBackdrop(Vpage_Ptr); }

void DrawBackgroundCells() {
    scan.Scan(true, false);
    scan.Draw(false);
}
void DrawForegroundCells() {
    scan.Scan(false, true);
    scan.Draw(true);
}

void UpdateMap() {
    if (Animated) StepAnimations();
    bool background = true;
    if (LowDetail) {
        lightbyte = uint8_t(1 - lightbyte);
        if (lightbyte == 0) background = false;
    }
    // One scan of the cells for both passes (nothing between them changes the map), or
    // the column walk for each.
    const bool walk = scan.walkPays && ++scan.frames % 32 != 0;
    if (!walk) scan.Scan(background, true);
    if (background) {
        if (walk) {
            DrawBackdrop();
            DrawCellsInTurn(false);
        } else {
            DrawBackdropShowing();
            scan.Draw(false);
        }
    }
    if constexpr (Kado16) {
        doImages();
        doShades();
    } else {
        doShades();
        doImages();
    }
    DoFX();
    DoLights();
    if (walk)
        DrawCellsInTurn(true);
    else
        scan.Draw(true);
    DoKeys();
    _ShowEvents();
    if constexpr (Kado32) {
        _NextFrame();
        if (_RUNTIMEShowVars) _TRV_REGISTERS();
    }
}

TRV_END
