// The map loader over arbitrary bytes, then the renderer over what it loaded: nothing
// outside the store, the tables and the screen block is touched (the sanitizers watch),
// the lists stay well formed, and the engine's loader and the tools' reader agree on
// every file.
#include <cstring>

#include "formats/map.h"
#include "fuzz_resources.h"

using namespace trv;

namespace {

// Only the map itself is served; every resource it names is missing.
int mapOpens = 0;
int OpenMapOnly(PFile& f, const std::string& name) {
    if (name != "f.map") return 2;
    ++mapOpens;
    f.ResetMemory(fuzzres::Input());
    return 0;
}

uint8_t* Block(int w, int h, uint8_t seed, bool holes) {
    uint8_t* p = nullptr;
    GetMem(p, ImageBlockSize(uint8_t(w), uint8_t(h)));
    p[0] = uint8_t(w);
    p[1] = uint8_t(h);
    for (int i = 0; i < w * h; ++i) p[2 + i] = holes && i % 3 == 0 ? 0 : uint8_t(seed + i);
    return p;
}

// A tile set with chains (one running past the loaded entries), odd picture sizes
// and see-through tiles, and a few parallax pictures.
void Pictures() {
    for (int i = 0; i < 12; ++i) {
        const int w = i == 5 ? 255 : i == 6 ? 1 : tilesize;
        tiles[i].data = Block(w, i == 7 ? 255 : tilesize, uint8_t(i * 16), i % 2 == 1);
        tiles[i].c_frame = uint8_t(i);
        tiles[i].A_Frame = uint8_t(i < 4 ? (i + 1) % 4 : i == 9 ? 200 : 0);
        tiles[i].S_Frame = tiles[i].T_Frame = uint8_t(i % 3);
        tiles[i].BitFlags = i % 2 == 1 ? 0 : bfSolid;
    }
    TilesInFile = 12;
    Animated = true;
    for (int i = 0; i < 4; ++i) layertile[i] = Block(64, i == 2 ? 255 : 64, uint8_t(100 + i), false);
}

void CheckLights() {
    PLIGHT prev = nullptr;
    for (PLIGHT l = firstLight; l; l = l->next) {
        fuzzres::Require(l->prev == prev);
        fuzzres::Require(l->x1 < l->x2 && l->y1 < l->y2);
        prev = l;
    }
    fuzzres::Require(lastLight == prev);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzres::Fresh(data, size);
    ResetWorld();
    ResourceOpen = OpenMapOnly;
    InitBitmap();
    XtilesAmount = Kado16 ? 20 : 10;
    YtilesAmount = Kado16 ? 13 : 7;
    Pictures();
    for (int c = 0; c < 256; ++c)
        for (int b = 0; b < 32; ++b) ColorMap[c][b] = uint8_t(c * 7 + b);

    mapOpens = 0;
    bool loaded = false, ended = false;
    try {
        loaded = LoadMap(false, "f.map");
    } catch (const ProgramEnd& e) {
        fuzzres::Require(e.code == 100);
        ended = true;
    }
    LIB_FILE.CloseQuiet();

    fmt::MapData m;
    std::string err;
    bool read = fmt::ReadMap(fmt::Bytes(data, data + size), m, err);
    // A map that names itself as one of its resources (its palette, say) is read again
    // as that resource; shorter than the resource needs, the engine ends with its read
    // error, though the map itself is one the tools read.
    const bool namesItself = ended && mapOpens > 1;
    fuzzres::Require(read == loaded || (read && namesItself));
    if (namesItself) read = false;
    if (read) {
        fuzzres::Require(m.width == MapWidth && m.height == MapHeight);
        for (uint32_t y = 0; y <= m.height; ++y)
            for (uint32_t x = 0; x <= m.width; ++x) {
                const uint32_t i = MapIndex(int32_t(x), int32_t(y), 0);
                fuzzres::Require(Map[i] == m.Tile(x, y) && Map[i + 1] == m.Block(x, y));
            }
        size_t added = 0;
        for (const fmt::MapLight& l : m.lights) added += l.x1 != l.x2 && l.y1 != l.y2;
        size_t listed = 0;
        for (PLIGHT l = firstLight; l; l = l->next) ++listed;
        fuzzres::Require(listed == added);
    }
    CheckLights();
    if (Map) {
        volatile uint8_t last = Map[MapStoreSize() - 1];
        (void)last;
    }

    if (!ended) {
        // Frames at views and detail settings taken from the input.
        for (size_t k = 0; k < 4; ++k) {
            const uint8_t a = size > k ? data[size - 1 - k] : 0;
            LowDetail = a & 1;
            MapX = int16_t(a * 37 - 600);
            MapY = int16_t(a * 23 - 300);
            if (a & 2) {
                UseCopper = true;
                UseLayer = (a & 4) != 0;
                FullLayer = (a & 8) != 0;
                MultipleSpeeds = (a & 16) != 0;
                InitCopper();
            }
            map_calculate();
            UpdateMap();
            CheckLights();
        }
        fuzzres::Require(FirstActive == nullptr && FirstShade == nullptr);
    }

    ResetWorld();
    ResetResources();
    ResetCore();
    return 0;
}
