/*
 * Makes tile set documents and the indexed sheet images that go with them. TsxWrite describes one
 * sheet of 16 by 16 tiles and turns frame links into Tiled animations, while TsxWriteCollection
 * describes a set with a separate image for each tile. TilesSheet and NumberedSheet draw sheets in
 * that same 16 by 16 layout, so tile k sits in column k % 16 and row k / 16. The functions share
 * no state and can be called in any order.
 */
#include <algorithm>
#include <cmath>

#include <pugixml.hpp>

#include "formats/tiled_xmlout.h"
#include "formats/tmx.h"

namespace fmt {

using namespace xmlout;

// ---- tile sets -----------------------------------------------------------------------------

namespace {
// A tile set document as Tiled 1.8 writes its head.
pugi::xml_node NewTileset(pugi::xml_document& doc, const std::string& name, int w, int h, long long count,
                          int columns) {
    pugi::xml_node set = NewDocument(doc, "tileset");
    Set(set, "version", "1.8");
    Set(set, "tiledversion", "1.8.2");
    Set(set, "name", name);
    Set(set, "tilewidth", w);
    Set(set, "tileheight", h);
    Set(set, "tilecount", count);
    Set(set, "columns", columns);
    return set;
}
}  // namespace

// Without xas the set is written as a plain sheet with no animations.
std::string TsxWrite(const std::string& name, const std::string& imageFile, int ts, const Xas* xas,
                     const std::vector<std::pair<std::string, std::string>>& properties) {
    pugi::xml_document doc;
    pugi::xml_node set = NewTileset(doc, name, ts, ts, 256, 16);
    std::vector<Prop> props;
    for (const auto& [k, v] : properties) TextProp(props, k, v);
    PutProps(set, props);
    pugi::xml_node image = set.append_child("image");
    Set(image, "source", imageFile);
    Set(image, "width", 16 * ts);
    Set(image, "height", 16 * ts);
    if (xas) {
        // A sheet has 256 cells, so later frames are ignored, and a link to one of them breaks its
        // chain.
        const size_t n = std::min<size_t>(xas->frames.size(), 256);
        bool animated = false;
        // If the links are all 0 or 1, the whole set counts as still and no chain is followed.
        for (size_t k = 0; k < n; ++k) animated = animated || xas->frames[k].next > 1;
        // Each animated tile steps along its chain: every speed+1 frames the tile shows the
        // next frame of the one it shows now. Only chains that come back to the tile repeat.
        for (size_t k = 0; animated && k < n; ++k) {
            if (xas->frames[k].next == 0) continue;
            std::vector<size_t> chain{k};
            size_t c = xas->frames[k].next;
            // Links 4 to 5, 5 to 6 and 6 to 4 give the chain 4, 5, 6 for tile 4. A chain such as
            // 5, 6, 7, 6, 7 never returns to 5, so the length limit is what ends the loop; c < n
            // keeps the index inside the frames.
            while (c != k && c < n && chain.size() <= 256) {
                chain.push_back(c);
                c = xas->frames[c].next;
            }
            // Drops chains that left the range or never closed, and a tile that links to itself,
            // whose chain has a single entry.
            if (c != k || chain.size() < 2) continue;
            // Speed counts frames at 70 a second: speed 0 gives 14 ms and speed 6 gives 100 ms.
            // The speed of tile k is used for its whole chain.
            const long long ms = std::lround((xas->frames[k].speed + 1) * 1000.0 / 70.0);
            pugi::xml_node tile = set.append_child("tile");
            Set(tile, "id", (long long)k);
            pugi::xml_node anim = tile.append_child("animation");
            for (size_t f : chain) {
                pugi::xml_node frame = anim.append_child("frame");
                Set(frame, "tileid", (long long)f);
                Set(frame, "duration", ms);
            }
        }
    }
    return Saved(doc, set);
}

std::string TsxWriteCollection(const std::string& name, const std::vector<TsxImage>& images) {
    // Starting from 1 keeps the tile size above zero even for an empty list.
    int w = 1, h = 1;
    for (const TsxImage& im : images) {
        w = std::max(w, im.width);
        h = std::max(h, im.height);
    }
    pugi::xml_document doc;
    // The head carries the largest width and height of the images, and 0 columns because there is
    // no common sheet.
    pugi::xml_node set = NewTileset(doc, name, w, h, (long long)images.size(), 0);
    pugi::xml_node grid = set.append_child("grid");
    Set(grid, "orientation", "orthogonal");
    Set(grid, "width", "1");
    Set(grid, "height", "1");
    for (const TsxImage& im : images) {
        pugi::xml_node tile = set.append_child("tile");
        // The map writer points to an object picture by its type less 1, so the ids given here
        // have to follow that numbering.
        Set(tile, "id", im.id);
        pugi::xml_node image = tile.append_child("image");
        Set(image, "width", im.width);
        Set(image, "height", im.height);
        Set(image, "source", im.file);
    }
    return Saved(doc, set);
}

IndexedImage TilesSheet(const Xas* xas, int ts, const std::vector<Rgb>& palette) {
    IndexedImage img = MakeImage(16 * ts, 16 * ts);
    img.palette = palette;
    // Brings the palette to exactly 256 entries, cutting a longer one and filling up a shorter
    // one.
    img.palette.resize(256);
    if (!xas) return img;
    for (size_t k = 0; k < xas->frames.size() && k < 256; ++k) {
        const XasFrame& f = xas->frames[k];
        // Frame 35 with 16-pixel tiles goes to column 3, row 2, at x = 48 and y = 32.
        const int ox = int(k % 16) * ts, oy = int(k / 16) * ts;
        for (int y = 0; y < f.height && y < ts; ++y)
            for (int x = 0; x < f.width && x < ts; ++x) {
                // Rows are f.width apart in the source, whatever the cell size. A larger frame is
                // cropped at the right and bottom, a smaller one leaves the rest of its cell as it
                // was, and the check below skips pixels missing from short data.
                const size_t i = size_t(y) * f.width + x;
                if (i < f.pixels.size()) img.At(ox + x, oy + y) = f.pixels[i];
            }
    }
    return img;
}

IndexedImage NumberedSheet(int ts) {
    // 3 x 5 digits.
    static const char* glyphs[10] = {"111101101101111", "010110010010111", "111001111100111", "111001111001111",
                                     "101101111001001", "111100111001111", "111100111101111", "111001001010010",
                                     "111101111101111", "111101111001111"};
    IndexedImage img = MakeImage(16 * ts, 16 * ts);
    // Index 1 is for the digits, 2 for the frame and 3 for the box. Index 3 looks like 0 but stays
    // a different value in the pixels.
    img.palette = {{0, 0, 0}, {255, 255, 255}, {255, 224, 96}, {0, 0, 0}};
    img.palette.resize(256);
    // Digits grow in whole steps: 1 for 16-pixel tiles, 2 for 32. Below 16 the scale is 0, and the
    // cells show the frame alone.
    const int scale = ts / 16;
    for (int k = 0; k < 256; ++k) {
        const int ox = (k % 16) * ts, oy = (k / 16) * ts;
        for (int i = 0; i < ts; ++i) {  // a frame round the cell
            img.At(ox + i, oy) = img.At(ox + i, oy + ts - 1) = 2;
            img.At(ox, oy + i) = img.At(ox + ts - 1, oy + i) = 2;
        }
        const std::string digits = std::to_string(k);
        // A digit takes 3 columns and a gap, and the last gap is not counted. At scale 1, "255" is
        // 3 * 4 - 1 = 11 wide and starts 2 pixels into a 16-pixel cell.
        const int gw = 4 * scale, width = int(digits.size()) * gw - scale;
        int x0 = ox + (ts - width) / 2;
        const int y0 = oy + (ts - 5 * scale) / 2;
        // White digits on a dark box read on any tile.
        for (int y = y0 - scale; y < y0 + 6 * scale; ++y)
            for (int x = x0 - scale; x < x0 + width + scale; ++x) img.At(x, y) = 3;
        // The digits come after the box, which would otherwise cover them, and x0 may move from
        // here on because the box no longer needs it.
        for (char d : digits) {
            // A glyph is five rows of three characters, top row first, and each "1" becomes a
            // square of scale by scale pixels.
            const char* g = glyphs[d - '0'];
            for (int gy = 0; gy < 5; ++gy)
                for (int gx = 0; gx < 3; ++gx)
                    if (g[gy * 3 + gx] == '1')
                        for (int sy = 0; sy < scale; ++sy)
                            for (int sx = 0; sx < scale; ++sx) img.At(x0 + gx * scale + sx, y0 + gy * scale + sy) = 1;
            x0 += gw;
        }
    }
    return img;
}

}  // namespace fmt
