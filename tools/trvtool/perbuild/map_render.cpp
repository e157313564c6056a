// Map pictures from the engine's own loader and renderer (compiled once per tile size).
#include "torvane.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/dat.h"
#include "formats/bytes.h"
#include "platform/platform.h"
#include "tools/trvtool/perbuild/map_render.h"

// Draws a map as an indexed picture by running the engine's loader and drawing routines on its
// global state. RenderMap is the way in: it calls Render, turns an engine stop into an error text
// and resets the globals afterwards. Render resets the engine, loads the map and then the colours,
// and either copies one 320x200 frame or assembles the whole map from such frames. Since the state
// is global, two renderings must not overlap, and the order of reset, map, colours and drawing has
// to stay.
TRV_BEGIN

namespace {

// Every engine global back to its start value, with a virtual screen, as the engine's
// start-up leaves them for the map view.
void FreshEngine() {
    ResetWorld();
    ResetResources();
    ResetScript();
    ResetCore();
    ResetSystem();
    InitBitmap();
    // Enough cells to cover the 320x200 screen. Rows are rounded up, since 200 / 16 is 12.5 and
    // 200 / 32 is 6.25.
    XtilesAmount = Kado16 ? 20 : 10;
    YtilesAmount = Kado16 ? 13 : 7;
    InitSinus();
}

// Tells a palette that was not loaded by its being all black, so a map whose palette really is all
// black gives the same answer.
bool PaletteEmpty() {
    for (const PalEntry& p : Pal)
        if (p.RedLevel || p.GreenLevel || p.BlueLevel) return false;
    return true;
}

void LoadColours(const MapRenderRequest& req, std::vector<std::string>& notes) {
    Halt_Error = "";
    // A colour map named in the request has no fallback: if it fails to load, that is noted and
    // COLOR.MAP is not tried.
    if (!req.colormap.empty()) {
        if (!LoadColorMap(false, req.colormap)) notes.push_back("colour map: " + Halt_Error.str());
        return;
    }
    if (LoadColorMap(true, "COLOR.MAP") || LoadColorMap(false, "COLOR.MAP")) return;
    // Without a colour map lights change nothing.
    for (int c = 0; c < 256; ++c)
        for (int b = 0; b < 32; ++b) ColorMap[c][b] = uint8_t(c);
    notes.push_back("no COLOR.MAP found: lights are not shown");
}

// The player-start marker: the editor's own picture when its library is at hand.
struct Marker {
    ImageTyp art[56];
    fmt::Bytes builtIn;
    // Points into art[43] or builtIn, so it is valid only as long as this Marker lives. The
    // destructor frees the image blocks, so a Marker must not be copied.
    const uint8_t* pic = nullptr;
    ~Marker() {
        for (ImageTyp& a : art)
            if (a.data) FreeImageBlock(a.data);
    }
};

void LoadMarker(Marker& m, const std::string& mapLibrary) {
    // USEFILE switches the engine's current library, and object pictures are looked up after this
    // function, so the map's library has to be selected again before returning.
    const std::string keep = LIB_NAME.str();
    if (plat::fileExists("KADO.DFP") && USEFILE("KADO.DFP") && GetImages(true, "art.xas", m.art) > 43 &&
        m.art[43].data) {
        m.pic = m.art[43].data;
    } else {
        // A white frame of one cell.
        const int ts = tilesize;
        // Layout is a width byte, a height byte, then the rows. At 16 pixels that is 258 bytes,
        // with the last row starting at 2 + 15 * 16 = 242.
        m.builtIn.assign(2 + ts * ts, 0);
        m.builtIn[0] = uint8_t(ts);
        m.builtIn[1] = uint8_t(ts);
        for (int i = 0; i < ts; ++i) {
            m.builtIn[2 + i] = m.builtIn[2 + (ts - 1) * ts + i] = colorwhite;
            m.builtIn[2 + i * ts] = m.builtIn[2 + i * ts + ts - 1] = colorwhite;
        }
        m.pic = m.builtIn.data();
    }
    if (!mapLibrary.empty()) USEFILE(mapLibrary);
    else if (!keep.empty()) USEFILE(keep);
    Halt_Error = "";
}

// The placed objects of the .dat beside the map, with the first picture of each type.
struct Objects {
    fmt::DatFile dat;
    std::vector<SpriteTyp> pics;  // index: type number (1-based), [0] unused
    ~Objects() {
        for (SpriteTyp& s : pics)
            if (s.data) FreeImageBlock(s.data);
    }
};

void LoadObjects(const std::string& mapPath, Objects& o, std::vector<std::string>& notes) {
    const std::string base = fmt::WithoutExtension(mapPath);
    std::string path;
    for (const char* ext : {".dat", ".DAT"})
        if (plat::fileExists(base + ext)) {
            path = plat::resolveForRead(base + ext);
            break;
        }
    // A map without a .dat file is normal, so nothing is noted.
    if (path.empty()) return;
    fmt::Bytes bytes;
    std::string err;
    if (!fmt::ReadFile(path, bytes, err, 1 << 20) || !fmt::DecodeDat(bytes, o.dat, err)) {
        notes.push_back("objects not shown: " + err);
        return;
    }
    // One slot more than there are names, because type numbers start at 1: type k uses names[k -
    // 1] and pics[k].
    o.pics.assign(o.dat.names.size() + 1, SpriteTyp{});
    for (size_t k = 1; k <= o.dat.names.size(); ++k) {
        const std::string name = fmt::DatNameText(o.dat.names[k - 1]);
        Halt_Error = "";
        // A type whose picture is missing keeps its slot with null data, which the drawing loop
        // skips, so the other types keep their numbers.
        if (name.empty() || GetXAS(true, name, &o.pics[k], 1) == 0 || !o.pics[k].data)
            notes.push_back("object picture not found: " + name);
    }
    Halt_Error = "";
}

// Lights over a piece of the whole-map picture, at their start brightness; screen
// lights are placed as they show with the view at the map's corner.
// The engine's own light drawing does the pixels (stacked lights as one table a span).
void DrawLightsAt(int cx, int cy) {
    // Static so the storage is reused from piece to piece; it is cleared on each call.
    static std::vector<LightRect> rects;
    rects.clear();
    for (PLIGHT l = firstLight; l; l = l->next) {
        // Moves the light into the piece's coordinates. A light from x 300 to 340 becomes 300..340
        // in the piece at 0 and -20..20 in the piece at 320, so both draw their share.
        const int L = l->x1 - cx, R = l->x2 - cx, T = l->y1 - cy, B = l->y2 - cy;
        if (R <= 0 || L >= 320 || B <= 0 || T >= 200) continue;
        rects.push_back({L, T, R, B, BrightColumn(l->startBright)});
    }
    DrawLightRects(rects.data(), rects.size());
}

// Copies the engine's palette as it is at the call, so the map must be loaded first.
fmt::IndexedImage Picture(int w, int h) {
    fmt::IndexedImage img = fmt::MakeImage(w, h);
    img.palette.resize(256);
    for (int i = 0; i < 256; ++i)
        img.palette[i] = {fmt::Level6To8(Pal[i].RedLevel), fmt::Level6To8(Pal[i].GreenLevel),
                          fmt::Level6To8(Pal[i].BlueLevel)};
    return img;
}

bool Render(const MapRenderRequest& req, fmt::IndexedImage& out, std::vector<std::string>& notes,
            std::string& err) {
    FreshEngine();
    Halt_Error = "";
    if (!LoadMap(false, req.map)) {
        err = req.map + ": " + (Halt_Error.empty() ? std::string("cannot be loaded") : Halt_Error.str());
        return false;
    }
    // LoadMap can succeed and still leave a message; that becomes a note, not a failure.
    if (!Halt_Error.empty()) notes.push_back(Halt_Error.str());
    if (PaletteEmpty()) notes.push_back("the map's palette was not loaded: the picture has a black palette");
    // Taken before LoadMarker may switch to another library.
    const std::string mapLibrary = LIB_NAME.str();
    LoadColours(req, notes);

    if (req.view) {
        // Clamped before narrowing: 40000 becomes 32767, where a bare cast would wrap to -25536.
        MapX = int16_t(std::clamp(req.x, -32768, 32767));
        MapY = int16_t(std::clamp(req.y, -32768, 32767));
        map_calculate();
        UpdateMap();
        out = Picture(320, 200);
        std::memcpy(out.pixels.data(), Vpage_Ptr, 64000);
        // Records MapX and MapY as they stand after drawing, which may differ from the position
        // asked for.
        out.text.push_back({"view", std::to_string(MapX) + "," + std::to_string(MapY)});
        return true;
    }

    // Computed in 64 bits so the size check sees the true product.
    const int64_t W = int64_t(MapWidth) * tilesize, H = int64_t(MapHeight) * tilesize;
    if (W == 0 || H == 0 || W > fmt::kMaxPngSide || H > fmt::kMaxPngSide) {
        err = "a map of " + std::to_string(MapWidth) + " x " + std::to_string(MapHeight) +
              " cells does not fit one picture (at most " + std::to_string(fmt::kMaxPngSide) +
              " pixels a side); use --view";
        return false;
    }
    Marker marker;
    LoadMarker(marker, mapLibrary);
    Objects objects;
    LoadObjects(req.map, objects, notes);

    out = Picture(int(W), int(H));
    // The engine draws into a 320x200 page, so the map is rendered in pieces of that size and each
    // is copied to its place.
    for (int cy = 0; cy < H; cy += 200) {
        for (int cx = 0; cx < W; cx += 320) {
            MapX = int16_t(cx);
            MapY = int16_t(cy);
            // The first cell may be cut by the piece's edge: with 16-pixel tiles, cy 200 gives
            // TopY 12, whose row starts at pixel 192.
            LeftX = uint16_t(cx >> tileshiftfactor);
            RightX = uint16_t(LeftX + XtilesAmount);
            TopY = uint16_t(cy >> tileshiftfactor);
            BotY = uint16_t(TopY + YtilesAmount);
            ClearScreen();
            DrawBackdrop();
            DrawBackgroundCells();
            // Type numbers come from the file, so one beyond the loaded pictures is skipped.
            for (const fmt::DatObject& o : objects.dat.objects)
                if (o.type < objects.pics.size() && objects.pics[o.type].data)
                    AddIMAGE(int16_t(o.x - cx), int16_t(o.y - cy), objects.pics[o.type].data, false, false);
            AddIMAGE(int16_t(PlayerStartX * tilesize - cx), int16_t(PlayerStartY * tilesize - cy), marker.pic,
                     false, false);
            doImages();
            // Lights come after the objects and marker but before the foreground cells, so the
            // foreground is drawn over the lit picture unchanged.
            DrawLightsAt(cx, cy);
            DrawForegroundCells();
            // Pieces at the right and bottom edges are cut to what is left: a map 400 pixels wide
            // takes only 80 columns from its second piece.
            const int w = int(std::min<int64_t>(320, W - cx)), h = int(std::min<int64_t>(200, H - cy));
            for (int y = 0; y < h; ++y)
                std::memcpy(&out.pixels[size_t(cy + y) * W + cx], Vpage_Ptr + y * 320, size_t(w));
        }
    }
    return true;
}

}  // namespace

bool RenderMap(const MapRenderRequest& req, fmt::IndexedImage& out, std::vector<std::string>& notes,
               std::string& err) {
    bool ok = false;
    // By the time a ProgramEnd is caught, Marker and Objects have already freed their pictures,
    // ahead of the ResetResources call below.
    try {
        ok = Render(req, out, notes, err);
    } catch (const ProgramEnd& e) {
        // Run-time error 100: the engine's read error on a file that ends early.
        err = req.map + ": " +
              (e.code == 100 ? std::string("the file ends early (read error 100)")
                             : "the engine stopped (code " + std::to_string(e.code) + ")" +
                                   (Halt_Error.empty() ? "" : ": " + Halt_Error.str()));
        ok = false;
    }
    // Runs after success and failure alike. The picture in out has its own pixels and palette, so
    // resetting the engine does not affect it.
    LIB_FILE.CloseQuiet();
    ResetWorld();
    ResetResources();
    ResetCore();
    return ok;
}

TRV_END
