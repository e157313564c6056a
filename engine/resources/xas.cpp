// XAS sprite and tile sets ("XASv4"): frames of 8-bit pixels, each with an animation
// record, loaded into the engine's picture tables as image blocks.
#include <cstring>
#include <type_traits>

#include "resources/resources.h"

TRV_BEGIN

namespace {

struct FrameHead {
    uint16_t width = 0, height = 0;
    uint8_t next = 0, speed = 0, cycle = 0;
};

// Opens by the loaders' convention: a resource of the current library, or a file.
bool openSource(bool lib, const std::string& filename) {
    if (lib) return LIB_RESET(filename) == 0;
    return ResourceOpen(LIB_FILE, filename) == 0;
}

bool readMagic() {
    char m[5];
    LIB_FILE.BlockRead(m, 5);
    return std::memcmp(m, "XASv4", 5) == 0;
}

FrameHead readFrameHead() {
    FrameHead f;
    f.width = LIB_FILE.ReadWord();
    f.height = LIB_FILE.ReadWord();
    f.next = LIB_FILE.ReadByte();
    f.speed = LIB_FILE.ReadByte();
    f.cycle = LIB_FILE.ReadByte();
    return f;
}

// Mend: the image block keeps its size in two bytes, so a frame of width or height 0 or
// above 255 cannot be held (its pixels would not match its size); the load refuses it.
bool frameFits(const FrameHead& f) {
    return f.width >= 1 && f.width <= 255 && f.height >= 1 && f.height <= 255;
}

void failInvalid(const std::string& filename) {
    LIB_FILE.Close();
    Halt_Error = "Not a valid XAS file (" + filename + ")";
}

// Replaces the block in `slot` by a new one holding the frame's pixels. Mend: a block
// that cannot be had is reported instead of read into.
bool readPicture(uint8_t*& slot, const FrameHead& f, const std::string& filename) {
    FreeImageBlock(slot);
    uint8_t w = uint8_t(f.width), h = uint8_t(f.height);
    GetMem(slot, ImageBlockSize(w, h));
    if (slot == nullptr) {
        LIB_FILE.Close();
        Halt_Error = "not enough memory (" + filename + ")";
        return false;
    }
    slot[0] = w;
    slot[1] = h;
    LIB_FILE.BlockRead(slot + 2, uint32_t(w) * h);
    return true;
}

uint8_t solidFlag(const uint8_t* block) {
    return std::memchr(block + 2, 0, std::size_t(block[0]) * block[1]) == nullptr ? bfSolid : 0;
}

// Reads the frames of the opened file into the table and closes it: the number of
// entries loaded, or -1 on failure (the message is set).
template <class Entry>
long readFrames(const std::string& filename, Entry* storing, std::size_t capacity) {
    if (!readMagic()) {
        failInvalid(filename);
        return -1;
    }
    uint16_t ent = LIB_FILE.ReadWord();
    LIB_FILE.ReadDWord();  // datamem
    // Mend: records beyond the table are not read.
    std::size_t n = ent < capacity ? ent : capacity;
    for (std::size_t k = 0; k < n; ++k) {
        FrameHead f = readFrameHead();
        if (!frameFits(f)) {
            failInvalid(filename);
            return -1;
        }
        Entry& e = storing[k];
        e.BitFlags = f.cycle != 0 ? bfCycle : 0;
        if constexpr (std::is_same_v<Entry, SpriteTyp>) {
            e.A_Frame = f.next;
            e.S_Frame = f.speed;
            e.c_frame = uint8_t(k);
            e.T_Frame = e.S_Frame;
        }
        if (!readPicture(e.data, f, filename)) return -1;
        e.BitFlags |= solidFlag(e.data);
    }
    LIB_FILE.Close();
    return long(n);
}

}  // namespace

uint8_t GetXAS(bool lib, const std::string& filename, SpriteTyp* storing, std::size_t capacity) {
    Halt_Proc = "GetXAS";
    if (!openSource(lib, filename)) {
        Halt_Error = (lib ? "unable to spawn resource (" : "unable to spawn file (") + filename + ")";
        return 0;
    }
    long n = readFrames(filename, storing, capacity);
    if (n < 0) return 0;
    if (storing == tiles) {
        TilesInFile = uint8_t(n);
        Animated = false;
        for (long k = 0; k < n; ++k)
            if (tiles[k].A_Frame > 1) Animated = true;
    }
    return uint8_t(n);
}

uint8_t GetImages(bool lib, const std::string& filename, ImageTyp* storing, std::size_t capacity) {
    Halt_Proc = "GetImages";
    if (!openSource(lib, filename)) return 0;
    long n = readFrames(filename, storing, capacity);
    return n < 0 ? 0 : uint8_t(n);
}

bool LoadLayerImage(bool lib, const std::string& filename, uint8_t image) {
    Halt_Proc = "LoadLayerImage";
    if (!openSource(lib, filename)) {
        Halt_Error = (lib ? "Resource not found (" : "File not found (") + filename + ")";
        return false;
    }
    if (!readMagic()) {
        LIB_FILE.Close();
        return false;
    }
    uint16_t ent = LIB_FILE.ReadWord();
    LIB_FILE.ReadDWord();  // datamem
    constexpr uint16_t slots = sizeof(layertile) / sizeof(layertile[0]);
    // Mend: a picture index past the six slots is refused like one past the file.
    if (image >= ent || image >= slots) {
        LIB_FILE.Close();
        return false;
    }
    for (uint16_t k = 0; k < ent && k < slots; ++k) {
        FrameHead f = readFrameHead();
        if (!frameFits(f)) {
            failInvalid(filename);
            return false;
        }
        if (!readPicture(layertile[k], f, filename)) return false;
    }
    LIB_FILE.Close();
    LayerNR = image;
    return true;
}

void DeAllocXAS(SpriteTyp* storing, std::size_t capacity) {
    for (std::size_t k = 0; k < capacity; ++k) FreeImageBlock(storing[k].data);
}

TRV_END
