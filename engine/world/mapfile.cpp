// The map file (TORVANEv1) and its loader.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "world/world.h"

TRV_BEGIN

namespace {

void Debug(const std::string& text) {
    if constexpr (Kado16)
        if (DEBUG) DebugWrite(text);
}

bool ReadBool() { return LIB_FILE.ReadByte() != 0; }

// Trailing spaces of a title (the editor pads titles to 30 characters).
std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

bool HasExtension(const std::string& name) {
    size_t dir = name.find_last_of("\\/:");
    size_t dot = name.rfind('.');
    return dot != std::string::npos && (dir == std::string::npos || dot > dir);
}

std::string SavedMapName(const std::string& name) {
    std::string base = HasExtension(name) ? name.substr(0, name.rfind('.')) : name;
    std::string saved = base + ".map";
    if (saved.size() == name.size() &&
        std::equal(saved.begin(), saved.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
        return "";
    return saved;
}

bool LoadMap(bool lib, const std::string& filename) {
    Debug("LOADING MAP FILE  :");
    Debug(std::string(32, '-'));
    if (filename.empty()) return false;
    Halt_Proc = "LoadMap";

    // The notice goes straight to the display, so it shows while the map loads.
    uint8_t* oldSeg = TEXTSEG;
    SetTextSegment(nullptr);
    WText(uint16_t(160 - 5 * CharsetWidth[1]), 100, "LOADING...", 1);
    SetTextSegment(oldSeg);

    auto open = [lib](const std::string& name) {
        if (lib) return LIB_RESET(name) == 0;
        if (ResourceOpen(LIB_FILE, name) != 0) return false;
        KEY_START = 0;
        KEY_SIZE = int32_t(LIB_FILE.FileSize());
        return true;
    };
    std::string name = filename;
    if (!open(name)) {
        // Mend: a name that does not exist as it stands is opened as a save writes it:
        // "JOB" (or "JOB.LVL") as JOB.map.
        const std::string saved = SavedMapName(name);
        if (saved.empty() || !open(saved)) {
            Halt_Error = "Couldn't spawn map " + filename;
            return false;
        }
        name = saved;
    }
    MapFile = name;
    MapLIB = Kado16 ? lib : true;

    char magic[7];
    LIB_FILE.BlockRead(magic, 7);
    if (std::memcmp(magic, "TORVANE", 7) != 0) {
        Halt_Error = "Couldn't spawn MAP file, non valid";
        LIB_FILE.Close();
        return false;
    }
    char version[2];
    LIB_FILE.BlockRead(version, 2);
    if (std::memcmp(version, "v1", 2) != 0) {
        Halt_Error = "Map is from older Torvane version";
        LIB_FILE.Close();
        return false;
    }

    const uint16_t w = LIB_FILE.ReadWord();
    const uint16_t h = LIB_FILE.ReadWord();
    Debug("MapWidth :" + std::to_string(w));
    Debug("MapHeight:" + std::to_string(h));
    const uint64_t cellBytes = 2ull * (uint64_t(w) + 1) * (uint64_t(h) + 1);

    // Mend: the size is checked, and the new store obtained, before the old map and
    // the lights go; a refused map leaves everything as it was.
    if (MapBytes(w, h) > MapStoreLimit) {
        LIB_FILE.Close();
        Halt_Error = "out of memory";
        return false;
    }
    // A file too short for its cells ends in the read error in any case; it is told
    // before a large store is taken for nothing.
    if (uint64_t(LIB_FILE.FilePos()) + 4 + cellBytes > LIB_FILE.FileSize()) RunError(100);
    if (!AllocMapStore(w, h)) {
        LIB_FILE.Close();
        Halt_Proc = "LoadMap";
        Halt_Error = "out of memory";
        return false;
    }
    Halt_Proc = "LoadMap";
    EraseLightALL();
    Halt_Proc = "LoadMap";

    PlayerStartX = LIB_FILE.ReadWord();
    PlayerStartY = LIB_FILE.ReadWord();
    Debug("Player StartX :" + std::to_string(PlayerStartX));
    Debug("Player StartY :" + std::to_string(PlayerStartY));

    // The file runs down the columns, the store along the rows (MapIndex's layout: a row
    // is 2 * (w + 1) bytes). The cells come in pieces of whole columns and are turned
    // into the store as they come, so no second copy of a large map is ever held.
    {
        const size_t rows = size_t(h) + 1, stride = 2 * (size_t(w) + 1), column = 2 * rows;
        const size_t perPiece = std::max<size_t>(1, (size_t(1) << 18) / column);
        std::vector<uint8_t> piece(perPiece * column);
        uint8_t* const store = Map;
        for (size_t x0 = 0; x0 <= w; x0 += perPiece) {
            const size_t cols = std::min(perPiece, size_t(w) + 1 - x0);
            LIB_FILE.BlockRead(piece.data(), uint32_t(cols * column));
            // Bands of 16 rows, so the rows being written stay in the cache.
            for (size_t y0 = 0; y0 < rows; y0 += 16) {
                const size_t y1 = std::min(rows, y0 + 16);
                for (size_t c = 0; c < cols; ++c) {
                    const uint8_t* src = piece.data() + c * column + 2 * y0;
                    uint8_t* dst = store + y0 * stride + 2 * (x0 + c);
                    for (size_t y = y0; y < y1; ++y, src += 2, dst += stride) std::memcpy(dst, src, 2);
                }
            }
        }
    }

    MapTitle = "";
    if (!LIB_FILE.Eof()) {
        if (LIB_FILE.ReadByte() == 255) {
            uint8_t s[41];
            LIB_FILE.BlockRead(s, sizeof s);
            UseCopper = s[0] != 0;
            UseLayer = s[1] != 0;
            FullLayer = s[2] != 0;
            ForceHight = s[3] != 0;
            CopperRevers = s[4] != 0;
            MultipleSpeeds = s[5] != 0;
            CopperTop = s[6];
            CopperBottom = s[7];
            CopperHight = uint16_t(s[8] | (s[9] << 8));
            LayerNR = s[10];
            std::string title(reinterpret_cast<const char*>(s + 11), 30);
            MapTitle = Kado16 ? TrimRight(title) : title;
        }
    }

    if (LIB_FILE.ReadByte() == 255) {
        LSourceA = LIB_FILE.ReadWord();
        for (uint32_t k = 0; k < LSourceA; ++k) {
            const int16_t x1 = LIB_FILE.ReadInteger();
            const int16_t y1 = LIB_FILE.ReadInteger();
            const int16_t x2 = LIB_FILE.ReadInteger();
            const int16_t y2 = LIB_FILE.ReadInteger();
            const uint8_t type = LIB_FILE.ReadByte();
            const uint16_t bright = LIB_FILE.ReadWord();
            const bool sub = ReadBool();
            AddLight(x1, y1, x2, y2, bright, sub, type);
        }
        Halt_Proc = "LoadMap";
    } else {
        LSourceA = 0;
    }

    // The map's own library is current while its resources load.
    const std::string stored = LIB_FILE.ReadString();
    const std::string previous = LIB_NAME.str();
    std::string remembered = USEFILE(stored) ? previous : stored;
    Halt_Proc = "LoadMap";

    tile_l = ReadBool();
    tile_n = LIB_FILE.ReadString();
    para_l = ReadBool();
    para_n = LIB_FILE.ReadString();
    pal_l = ReadBool();
    pal_n = LIB_FILE.ReadString();
    LIB_FILE.Close();

    if (!para_n.empty()) LoadLayerImage(para_l, para_n.str(), 1);
    if (!tile_n.empty()) GetXAS(tile_l, tile_n.str(), tiles);
    if (!pal_n.empty()) Loadpal(pal_l, pal_n.str());

    USEFILE(remembered);

    MapX = 0;
    MapY = 0;
    map_calculate();
    InitCopper();
    return true;
}

TRV_END
