// The tile panel (F1), the object panel (F3), the block-type overlay and the placed objects.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <optional>

#include "editor/model/edit.h"
#include "editor/ui/kado.h"
#include "editor/ui/terrain.h"
#include "editor/ui/tools.h"

TRV_BEGIN

uint8_t* ObjectPicture(uint8_t number) {
    if (number < 1 || number > MaxObjectTypes) return nullptr;
    return alienS[number];
}

bool seefile(const std::string& name) {
    PFile f;
    if (f.Reset(name) != 0) return false;
    f.CloseQuiet();
    return true;
}

// ---- object types ----------------------------------------------------------------------------

// Reads the first picture of the XAS resource LIB_RESET has just opened.
static void ReadObjectPicture(const std::string& line) {
    char magic[5];
    LIB_FILE.BlockRead(magic, 5);
    if (std::memcmp(magic, "XASv4", 5) != 0) {
        LIB_FILE.Close();
        return;
    }
    LIB_FILE.ReadWord();   // frame count
    LIB_FILE.ReadDWord();  // datamem
    uint16_t w = LIB_FILE.ReadWord();
    uint16_t h = LIB_FILE.ReadWord();
    uint8_t skip[3];
    LIB_FILE.BlockRead(skip, 3);
    // Mend: a picture an image block cannot hold (no pixels, or over 255) adds no type.
    if (w == 0 || h == 0 || w > 255 || h > 255) {
        LIB_FILE.Close();
        return;
    }
    int n = nrAlien + 1;
    FreeImageBlock(alienS[n]);
    uint8_t* p = nullptr;
    GetMem(p, ImageBlockSize(uint8_t(w), uint8_t(h)));
    if (!p) {
        LIB_FILE.Close();
        return;
    }
    p[0] = uint8_t(w);
    p[1] = uint8_t(h);
    alienS[n] = p;  // held before the read, which may end the program
    LIB_FILE.BlockRead(p + 2, uint32_t(w) * h);
    nrAlien = uint8_t(n);
    std::string name = line.substr(0, 16);
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    Names[n] = name;
    LIB_FILE.Close();
}

void LoadObjectList(const std::string& text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 255) line.resize(255);
        if (line.empty() || line[0] == ' ' || line[0] == ';') continue;
        // The tables hold 50 types; further lines are not read.
        if (nrAlien >= MaxObjectTypes) break;
        if (LIB_RESET(line) != 0) continue;
        ReadObjectPicture(line);
    }
}

void Init_Aliens() {
    OBJActive = true;
    // The pictures of an earlier list are released (AlienData may point at one of them).
    for (int k = 1; k <= MaxObjectTypes; k++) {
        if (AlienData && AlienData == alienS[k]) AlienData = nullptr;
        FreeImageBlock(alienS[k]);
    }
    nrAlien = 0;
    if constexpr (Kado16) {
        if (LIB_NAME == "KADO.DFP") return;  // the editor's own library holds no objects
    }
    PFile f;
    if (ResourceOpen(f, "OBJECTS.TXT") != 0) {
        OBJActive = false;
        return;
    }
    // Fifty short names fit in far less; a huge file is not read whole into memory.
    std::string text;
    uint32_t size = std::min<uint32_t>(f.FileSize(), 1u << 20);
    text.resize(size);
    if (size) f.BlockRead(text.data(), size);
    f.Close();
    size_t eof = text.find('\x1a');  // DOS end-of-file mark
    if (eof != std::string::npos) text.resize(eof);
    LoadObjectList(text);
    if (AlienData == nullptr && CurAlien >= 1 && CurAlien <= nrAlien) AlienData = alienS[CurAlien];
}

// The up and down buttons under both panels: one step a frame while held, within
// first..last; a hit consumes the click.
static void ScrollButtons(bool left, uint16_t& top, int first, int last) {
    bool up = left && mousey > 192 && mousex > 288 && mousex < 304;
    bool down = left && mousey > 192 && mousex > 304;
    if (up) {
        if (top > first) top--;
        LeftRelease = true;
    }
    if (down) {
        if (top < last)
            top++;
        else
            top = uint16_t(last);
        LeftRelease = true;
    }
    DrawArt(up ? ArtUpOver : ArtUp, 289, 192);
    DrawArt(down ? ArtDownOver : ArtDown, 304, 192);
}

// ---- tile panel -----------------------------------------------------------------------------

// Tiles actually held: TilesInFile keeps the low 8 bits, so a full set of 256 reads 0.
static int TileCount() {
    if (TilesInFile == 0 && tiles[255].data) return 256;
    return TilesInFile;
}

// The scroll limit stays within the table and never goes below 0.
int TileScrollLimit() { return std::clamp(TileCount() - int(MaxTexture), 0, 255 - int(MaxTexture)); }

int ObjectScrollLimit() { return std::max<int>(1, std::min<int>(MaxAlien, MaxObjectTypes)); }

void ShowTextures() {
    LeftScrn = 288;
    for (int x = 288; x <= 319; x++) VLine(0, 200, x, ColorDark);
    VLine(0, 200, 287, ColorWhite);
    bool left = leftpressed();
    const bool fresh = PanelLeftPress();
    for (int i = TopTexture; i <= TopTexture + MaxTexture && i <= 255; i++) {
        int y = (i - TopTexture) * tilesize;
        if (tiles[i].data) Sprite(288, int16_t(y), tiles[i].data);
        if (left && mousex > 288 && y < mousey && mousey < y + tilesize) {
            if (fresh) PanelTileClicked(uint8_t(i));  // Ctrl: the random brush
            CurTexture = uint16_t(i);
        }
    }
    if (TopTexture <= CurTexture && CurTexture <= TopTexture + MaxTexture) {
        int y = (CurTexture - TopTexture) * tilesize;
        // HLine stops before x2: "288 to 319" ends at column 318.
        HLine(288, 319, y, ColorWhite);
        HLine(288, 319, y + tilesize, ColorWhite);
    }
    ScrollButtons(left, TopTexture, 0, TileScrollLimit());
    ShowTerrainRow();
}

// ---- object panel ---------------------------------------------------------------------------

void ShowAliens() {
    const int pitch = CharsetHeight[1] + 1;
    LeftScrn = uint16_t(319 - 16 * CharsetWidth[1]);
    for (int x = LeftScrn; x <= 319; x++) VLine(0, 200, x, ColorDark);
    VLine(0, 200, LeftScrn - 1, ColorWhite);
    bool left = leftpressed();
    // Only rows that name a type are shown, and only those above the buttons.
    int last = std::min<int>({TopAlien + MaxAlien, nrAlien, MaxObjectTypes});
    for (int i = TopAlien; i <= last; i++) {
        int y = (i - TopAlien) * pitch;
        if (y + pitch > 192) break;
        WText(uint16_t(LeftScrn + 1), uint16_t(y), Names[i], 1);
        if (left) {
            if (mousex > LeftScrn + 1 && y < mousey && mousey < y + 8) {
                CurAlien = uint16_t(i);
                putalien = true;
                AlienData = alienS[i];
            }
            LeftRelease = true;
        }
    }
    if (TopAlien <= CurAlien && CurAlien <= TopAlien + MaxAlien) {
        int y = (CurAlien - TopAlien) * pitch - 1;
        if (y + pitch < 192) {
            HLine(LeftScrn, 319, y, ColorWhite);  // row -1 is left out by HLine
            HLine(LeftScrn, 319, y + pitch, ColorWhite);
        }
    }
    ScrollButtons(left, TopAlien, 1, ObjectScrollLimit());
}

// ---- overlay and placed objects ---------------------------------------------------------------

static const uint8_t* Digit(int d) {
    // The picture before ArtDigitOne is also the new-library button's; the art keeps a real 0.
    if (d == 0 && ArtA > ArtDigitZero && Art[ArtDigitZero].data) return Art[ArtDigitZero].data;
    int i = ArtDigitOne - 1 + d;
    return i < ArtA ? Art[i].data : nullptr;
}

// The digits' pictures, looked up once for a whole overlay. A digit of 4 to 8 columns that
// lies wholly on the screen is put down in two plain moves a row (the overlay draws one for
// every cell that has a block type); any other goes through SpriteNoMask, clipped.
struct Digits {
    struct Glyph {
        const uint8_t* pic = nullptr;
        int w = 0, h = 0;
        bool quick = false;
    };
    Glyph glyph[10];
    Digits() {
        for (int d = 0; d < 10; ++d) {
            Glyph& g = glyph[d];
            g.pic = Digit(d);
            if (!g.pic) continue;
            g.w = g.pic[0];
            g.h = g.pic[1];
            g.quick = g.w >= 4 && g.w <= 8;
        }
    }
    inline void Draw(int d, int x, int y) const {
        const Glyph& g = glyph[d];
        if (!g.pic) return;
        uint8_t* scr = Vpage_Ptr;
        if (!g.quick || !scr || x < 0 || y < 0 || x + g.w > ScreenW || y + g.h > ScreenH) {
            SpriteNoMask(int16_t(x), int16_t(y), g.pic);
            return;
        }
        uint8_t* dst = scr + y * ScreenW + x;
        const uint8_t* src = g.pic + 2;
        if (g.w == 7 && g.h == 7) return Rows<7, 7>(dst, src);  // the art's own digits
        const int w = g.w;
        for (int r = 0; r < g.h; ++r, dst += ScreenW, src += w) Row(dst, src, w);
    }
    // Bytes 0-3, then bytes w-4 .. w-1 (the ones between written twice, the same).
    static void Row(uint8_t* dst, const uint8_t* src, int w) {
        uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + w - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + w - 4, &b, 4);
    }
    template <int W, int H>
    static void Rows(uint8_t* dst, const uint8_t* src) {
#pragma GCC unroll 16
        for (int r = 0; r < H; ++r) Row(dst + r * ScreenW, src + r * W, W);
    }
    void DrawValue(int v, int sx, int sy) const {
        if (v == 0) return;
        if (v < 10) {
            Draw(v, sx, sy);
        } else {
            Draw(v / 100, sx, sy);
            Draw((v / 10) % 10, sx + 8, sy);
            Draw(v % 10, sx + 16, sy);
        }
    }
};

void DrawBlockType(int v, int sx, int sy) { Digits().DrawValue(v, sx, sy); }

void ShowBlockTypes() {
    if (!Map) return;
    const uint32_t limit = MapReadLimit();
    // The digits' pictures are looked up at the first cell that has a block type.
    std::optional<Digits> digits;
    auto draw = [&digits](int v, int sx, int sy) { (digits ? *digits : digits.emplace()).DrawValue(v, sx, sy); };
    for (int cy = TopY; cy <= BotY; cy++) {
        // Every cell the renderer shows, also the wrapped ones right of a map narrower
        // than the screen (they show the next row's cells): MapPos's read, with the
        // store's limit taken once for the view.
        const uint32_t row = MapIndex(0, int16_t(cy), mapBitFlag);
        const int sy = cy * tilesize - MapY;
        int cx = LeftX;
        while (cx <= RightX) {
            const uint32_t i = row + 2 * uint32_t(cx);
            // Four cells at a time in one word (their block types in bytes 0, 2, 4 and 6),
            // each that has one drawn in turn.
            if (cx + 3 <= RightX && i < limit && limit - i >= 8) {
                uint64_t q;
                std::memcpy(&q, Map + i, 8);
                if constexpr (std::endian::native == std::endian::big) q = __builtin_bswap64(q);
                q &= 0x00FF00FF00FF00FFull;
                while (q != 0) {
                    const int k = std::countr_zero(q) / 16;
                    draw(int(q >> (16 * k)) & 0xFF, (cx + k) * tilesize - MapX, sy);
                    q &= ~(0xFFull << (16 * k));
                }
                cx += 4;
                continue;
            }
            const int v = i < limit ? Map[i] : 0;
            if (v != 0) draw(v, cx * tilesize - MapX, sy);
            cx++;
        }
    }
}

void GoThruAlienList() {
    // Queued a block at a time, each block in one call.
    QueuedPicture block[64];
    size_t k = 0;
    const int mx = MapX, my = MapY;
    for (int n = 1, last = AlienAmount; n <= last; n++) {
        const uint8_t* p = ObjectPicture(MapAlien[n].number);
        if (!p) continue;
        block[k++] = {int16_t(MapAlien[n].X - mx), int16_t(MapAlien[n].Y - my), p};
        if (k == 64) {
            AddIMAGEs(block, k);
            k = 0;
        }
    }
    AddIMAGEs(block, k);
}

void CheckAlienList() {
    int32_t px = int32_t(MapX) + mousex, py = int32_t(MapY) + mousey;
    int n = 1;
    while (n <= AlienAmount) {
        int X = MapAlien[n].X, Y = MapAlien[n].Y;
        // A picture is at most 255 wide and high: an object farther from the pointer is
        // passed over without reading its picture.
        if (uint32_t(px - X - 1) >= 255u || uint32_t(py - Y - 1) >= 255u) {
            n++;
            continue;
        }
        const uint8_t* p = ObjectPicture(MapAlien[n].number);
        if (!p) {
            n++;
            continue;
        }
        int w = p[0], h = p[1];
        if (X < px && px < X + w && Y < py && py < Y + h) {
            int sx = X - MapX, sy = Y - MapY;
            HLine(sx, sx + w, sy, ColorWhite);
            HLine(sx, sx + w, sy + h, ColorWhite);
            VLine(sy, sy + h, sx, ColorWhite);
            VLine(sy, sy + h, sx + w, ColorWhite);
            if (DelAlien) {
                edit::RemoveObject(n);
                DelAlien = false;
                putalien = false;
                continue;  // index n now holds the next object
            }
        }
        n++;
    }
}

TRV_END
