// The map store: the cells of the current map, row after row, and a spare tail.
#include <cstring>

#include "core/core_parts.h"
#include "core/core.h"
#include "platform/platform.h"

TRV_BEGIN

uint8_t* Map = nullptr;
void (*MapWriteGuard)(size_t first, size_t end) = nullptr;
uint16_t MapWidth = 0, MapHeight = 0;
int16_t MapX = 0, MapY = 0;
uint16_t XtilesAmount = 0, YtilesAmount = 0;
uint16_t LeftX = 0, TopY = 0, RightX = 0, BotY = 0;
uint16_t PlayerStartX = 0, PlayerStartY = 0;
ShortString<32> MapTitle = "?";
ShortString<32> MapFile;
bool MapLIB = false;
bool Animated = false;
bool UseCopper = true;
uint8_t CopperTop = 1, CopperBottom = 17;
uint16_t CopperHight = 0, BytesPerBar = 0;
bool ForceHight = false, CopperRevers = true;
bool UseLayer = false, FullLayer = false, MultipleSpeeds = false;
bool LayerCopper = false;
bool LowDetail = false;

constexpr uint32_t MapTail = 1000;

// The block Map pointed at when a store was last made here, and its size: reads and
// writes are held inside it even when the sizes were changed without a new store.
static const uint8_t* storeBlock = nullptr;
static uint32_t storeBytes = 0;
static uint16_t storeW = 0, storeH = 0;

uint64_t MapBytes(uint32_t w, uint32_t h) {
    return 2ull * (uint64_t(w) + 1) * (uint64_t(h) + 1) + MapTail;
}

uint32_t MapStoreSize() {
    uint64_t n = MapBytes(MapWidth, MapHeight);
    return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(n);
}

static uint32_t storeLimit() {
    return (Map == storeBlock && Map != nullptr) ? storeBytes : MapStoreSize();
}

// Mend: the DOS engine read and wrote whatever the index reached, with or without a
// store; here a byte outside the store reads 0 and a write there is dropped.
uint8_t MapPos(int16_t x, int16_t y, uint16_t mapval) {
    if (Map == nullptr || x < 0 || y < 0) return 0;
    uint32_t i = MapIndex(x, y, mapval);
    return i < storeLimit() ? Map[i] : 0;
}

uint32_t MapReadLimit() { return Map == nullptr ? 0 : storeLimit(); }

void SetMapPos(int16_t x, int16_t y, uint16_t mapval, uint8_t value) {
    if (Map == nullptr || x < 0 || y < 0) return;
    uint32_t i = MapIndex(x, y, mapval);
    if (i >= storeLimit()) return;
    GuardMapWrite(i, size_t(i) + 1);
    Map[i] = value;
}

bool AllocMapStore(uint16_t w, uint16_t h) {
    Halt_Proc = "NewMap";
    uint64_t bytes = MapBytes(w, h);
    uint8_t* block = nullptr;
    if (bytes <= MapStoreLimit) {
        // The new store is taken beside the old one when both fit. Mend: when only the
        // old one's room makes it fit, the old goes first, so the largest store opens
        // while another is open (both would need twice the budget's map room).
        const uint64_t need = bytes / 16 + 1;
        const bool ours = Map != nullptr && Map == storeBlock;
        if (ours && need > plat::freeParagraphs() &&
            need <= uint64_t(plat::freeParagraphs()) + storeBytes / 16 + 1)
            DeAllocMap();
        GetMem(block, uint32_t(bytes));
    }
    if (block == nullptr) {
        // Mend: the old map stays usable instead of leaving no store at all.
        Halt_Error = "out of memory";
        return false;
    }
    if (Map != nullptr) {
        GuardMapWrite(0, WholeMapStore);
        FreeMem(Map);
    }
    // Cells and tail alike: the renderer shows the tail on small maps as empty cells.
    std::memset(block, 0, size_t(bytes));
    Map = block;
    MapWidth = w;
    MapHeight = h;
    storeBlock = block;
    storeBytes = uint32_t(bytes);
    storeW = w;
    storeH = h;
    return true;
}

void NewMap() {
    // The sizes were already set by the caller; on failure they go back to the store's.
    uint16_t w = MapWidth, h = MapHeight;
    bool known = Map != nullptr && Map == storeBlock;
    if (AllocMapStore(w, h)) return;
    if (known) {
        MapWidth = storeW;
        MapHeight = storeH;
    } else if (Map != nullptr) {
        // A store of unknown size cannot be kept safely under the new sizes.
        DeAllocMap();
        MapWidth = MapHeight = 0;
    }
}

void DeAllocMap() {
    if (Map != nullptr) {
        GuardMapWrite(0, WholeMapStore);
        FreeMem(Map);
    }
    Map = nullptr;
    storeBlock = nullptr;
    storeBytes = 0;
    storeW = storeH = 0;
}

void ResetMapStore() {
    DeAllocMap();
    MapWidth = MapHeight = 0;
    MapX = MapY = 0;
    XtilesAmount = YtilesAmount = 0;
    LeftX = TopY = RightX = BotY = 0;
    PlayerStartX = PlayerStartY = 0;
    MapTitle = "?";
    MapFile = "";
    MapLIB = false;
    Animated = false;
    UseCopper = true;
    CopperTop = 1;
    CopperBottom = 17;
    CopperHight = BytesPerBar = 0;
    ForceHight = false;
    CopperRevers = true;
    UseLayer = FullLayer = MultipleSpeeds = false;
    LayerCopper = false;
    LowDetail = false;
}

TRV_END
