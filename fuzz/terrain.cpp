// The terrain file reader and the Tiled tile set reader (TSX, or TSJ when the input
// starts with '{'). What the terrain reader accepts must come back the same through the
// writer, and the brush must paint with it on a small map; a Tiled tile set must become
// a terrain file the reader takes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/terrain.h"
#include "formats/terrain_tiled.h"

namespace {

void Paint(const fmt::TerrainSet& s) {
    fmt::TerrainBrush b(s);
    b.Load(5, 4, [](int x, int y) { return uint8_t(x * 37 + y * 11); });
    std::vector<fmt::CellChange> ch;
    for (size_t t = 0; t <= s.terrains.size() && t < 4; t++) b.Paint({{int(t), 1}, {int(t) + 1, 2}}, uint8_t(t), ch);
    b.Retile(0, 0, 5, 4, ch);
    for (const auto& c : ch)
        if (c.x < 0 || c.y < 0 || c.x >= 5 || c.y >= 4) __builtin_trap();
    b.FillRegion(2, 2);
    b.Explain(1, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string err;
    fmt::TerrainFile f;
    if (fmt::TerrainRead(text, f, err)) {
        fmt::TerrainFile again;
        const std::string written = fmt::TerrainWrite(f);
        if (!fmt::TerrainRead(written, again, err) || fmt::TerrainWrite(again) != written) __builtin_trap();
        for (const auto& s : f.sets) {
            Paint(s);
            uint64_t total = 0;
            fmt::TerrainMissing(s, 10, total);
        }
    }
    fmt::WangTileset ts;
    if (fmt::ReadTiledTileset(text, "f.tsx", ts, err)) {
        std::vector<std::string> warnings;
        const fmt::TerrainFile tf = fmt::TerrainFromTiled(ts, "f.tsx", [](int id) { return id < 256 ? id : -1; }, warnings);
        fmt::TerrainFile back;
        if (!fmt::TerrainRead(fmt::TerrainWrite(tf), back, err)) __builtin_trap();
        for (const auto& s : tf.sets) Paint(s);
    }
    return 0;
}
