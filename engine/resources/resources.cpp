// The resources subsystem's globals, with their initial values, and the image blocks.
#include "resources/resources.h"

// Holds the state the resource loaders share, and sizes, frees and resets image blocks, which
// carry width and height in their first two bytes.
TRV_BEGIN

ShortString<255> LIB_NAME;
PFile LIB_FILE;
ShortString<255> NEW_ID = "DFPv2";
int32_t KEY_START = 0;
int32_t KEY_SIZE = 0;
ResourceOpenFn ResourceOpen = OpenDiskFile;

SpriteTyp tiles[256];
uint8_t TilesInFile = 0;
uint8_t* layertile[6] = {};
uint8_t LayerNR = 0;
SpriteTyp JoyPic[2];
SpriteTyp FXS[51];

// Indexed directly by slot and character code; LoadCharset fills neither slot 0 nor codes below
// FirstChar.
uint8_t* Charset[CharSets + 1][LastChar + 1] = {};
bool CharsetLoaded = false;
uint8_t* TEXTSEG = nullptr;

int OpenDiskFile(PFile& f, const std::string& name) { return f.Reset(name); }

uint32_t ImageBlockSize(uint8_t w, uint8_t h) {
    // Two size bytes plus the pixels, rounded up to 16: 16 by 16 gives 258, so 272.
    uint32_t n = uint32_t(w) * h + 2;
    return (n + 15) & ~uint32_t(15);
}

void FreeImageBlock(uint8_t*& p) {
    if (p == nullptr) return;
    // The size comes from the block's own first bytes, so they must be intact here.
    FreeMem(p, ImageBlockSize(p[0], p[1]));
    p = nullptr;
}

void ResetResources() {
    LIB_FILE.CloseQuiet();
    LIB_NAME = "";
    NEW_ID = "DFPv2";
    KEY_START = 0;
    KEY_SIZE = 0;
    ResourceOpen = OpenDiskFile;
    // Freed first, because the assignment overwrites the pointer.
    for (auto& t : tiles) { FreeImageBlock(t.data); t = SpriteTyp{}; }
    for (auto& t : JoyPic) { FreeImageBlock(t.data); t = SpriteTyp{}; }
    for (auto& t : FXS) { FreeImageBlock(t.data); t = SpriteTyp{}; }
    for (auto& p : layertile) FreeImageBlock(p);
    TilesInFile = 0;
    LayerNR = 0;
    for (auto& slot : Charset)
        for (auto& g : slot)
            if (g != nullptr) FreeMem(g);
    CharsetLoaded = false;
    TEXTSEG = nullptr;
}

TRV_END
