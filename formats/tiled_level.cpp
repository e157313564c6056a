/*
 * Reads the element tree of a Tiled map into a TiledLevel, and turns such a level into the tiles,
 * animation chains and palette of a Kado map. ReadTiledLevel checks the map's head, then lets a
 * LevelReader take the tile sets first and the layers second, and finally lays the chunks of each
 * layer on one grid. ComposeTiledLevel stacks the layers of every cell into one picture, shares
 * equal pictures and holds the result to 256 tiles. PaletteTiles then gives pictures such as these
 * indexed pixels in a shared palette. The composing code finds a gid's tile set by the ascending
 * firstGid order that ReadTiledLevel sets up.
 */
#include "formats/tiled_level.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <unordered_map>

#include <libimagequant.h>

#include "formats/map.h"
#include "formats/tiled_data.h"
#include "formats/tiled_text.h"
#include "formats/tmj.h"

namespace fmt {

namespace {

namespace fs = std::filesystem;
using tiled_text::Lower;

// The cells of all tile layers (or an infinite map's chunks) in all: four layers of the
// largest map, 256 MB of gids.
constexpr uint64_t kMaxChunkCells = uint64_t(1) << 26;

// The whole text must be one finite number: "1.5px" stops at the p and fails, as do empty text and
// values out of range. v is written only on success, so a caller's value survives a failure.
bool ToDouble(const std::string& t, double& v) {
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(d)) return false;
    v = d;
    return true;
}

bool ToInt(const std::string& t, long long lo, long long hi, long long& v) {
    if (t.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure here.
    errno = 0;
    char* end = nullptr;
    const long long r = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || r < lo || r > hi) return false;
    v = r;
    return true;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The state of reading one document. Both `out` and `opt` are references, so a second reader made
// for a .tsx adds its messages to the same level while naming its own file. Readers are built with
// a brace list in member order (here in Tileset and in ReadTiledLevel): a member added or moved
// between the others changes what those lists set.
struct LevelReader {
    const TiledReadOptions& opt;
    TiledLevel& out;
    std::string file;  // the document being read (the map, or a .tsx)

    std::string At(int line) const { return file + ":" + std::to_string(line); }
    void Warn(int line, const std::string& m) { out.warnings.push_back(At(line) + ": " + m); }
    // Returns false so that a caller can record the problem and fail in one statement.
    bool Error(int line, const std::string& m) {
        out.errors.push_back(At(line) + ": " + m);
        return false;
    }

    // The default is for a missing attribute only; one that is there but empty gives "".
    std::string Get(const XmlNode& n, const char* k, const std::string& def = "") const {
        const std::string* v = n.Attr(k);
        return v ? *v : def;
    }
    // A whole-number attribute; missing gives `def`.
    bool Int(const XmlNode& n, const char* k, long long lo, long long hi, long long def, long long& v) {
        // `def` is not checked against lo and hi, so a value outside the range can mark a missing
        // attribute: TilesetBody uses 0 for tilewidth, whose range starts at 1, and -1 for
        // tilecount.
        const std::string* s = n.Attr(k);
        if (!s) {
            v = def;
            return true;
        }
        if (ToInt(*s, lo, hi, v)) return true;
        return Error(n.line, std::string(k) + "=" + Quoted(*s) + " of <" + n.name + "> is not a whole number from " +
                                 std::to_string(lo) + " to " + std::to_string(hi));
    }
    double Num(const XmlNode& n, const char* k, double def) {
        const std::string* s = n.Attr(k);
        double v;
        if (!s) return def;
        if (ToDouble(*s, v)) return v;
        Error(n.line, std::string(k) + "=" + Quoted(*s) + " of <" + n.name + "> is not a number");
        return def;
    }

    // The names of a <properties> element, class members included ("a.b").
    void PropertyNames(const XmlNode& props, const std::string& prefix, std::vector<std::string>& names) {
        for (const XmlNode& p : props.children) {
            if (p.name != "property") continue;
            // Only the innermost names are listed. A property "lamp" whose nested <properties>
            // holds "radius" and "colour" gives "lamp.radius" and "lamp.colour", but no "lamp".
            // One with an empty nested element gives no name.
            const std::string name = prefix + Get(p, "name");
            bool members = false;
            for (const XmlNode& c : p.children)
                if (c.name == "properties") {
                    PropertyNames(c, name + ".", names);
                    members = true;
                }
            if (!members) names.push_back(name);
        }
    }
    void WarnProperties(const XmlNode& n, const std::string& of) {
        for (const XmlNode& c : n.children) {
            if (c.name != "properties") continue;
            std::vector<std::string> names;
            PropertyNames(c, "", names);
            if (names.empty()) continue;
            std::string list;
            for (const std::string& s : names) list += (list.empty() ? "" : ", ") + s;
            Warn(c.line, "propert" + std::string(names.size() == 1 ? "y " : "ies ") + list + " of " + of +
                             " left out (a Kado map has no field for " + (names.size() == 1 ? "it" : "them") + ")");
        }
    }

    bool LoadPicture(const std::string& dir, const XmlNode& image, RgbaImage& img) {
        const std::string src = Get(image, "source");
        if (src.empty()) return Error(image.line, "a tile set picture without a source (embedded pictures cannot be read)");
        // The source is relative to the file that names it: "../tiles/a.png" from the folder
        // "maps" becomes "tiles/a.png".
        const std::string path = (fs::path(dir) / src).lexically_normal().string();
        Bytes b;
        std::string err;
        if (!opt.load(path, b, err)) return Error(image.line, "tile set picture " + src + ": " + err);
        if (!DecodePngRgba(b, img, err)) return Error(image.line, "tile set picture " + src + ": " + err);
        // Tiled's transparent colour ("trans", hex RRGGBB) is transparent as alpha is.
        std::string trans = Get(image, "trans");
        if (!trans.empty() && trans[0] == '#') trans.erase(0, 1);
        if (!trans.empty()) {
            char* end = nullptr;
            const unsigned long rgb = std::strtoul(trans.c_str(), &end, 16);
            // Both tests are needed: the length refuses short forms such as "F0F", and *end
            // refuses six characters that are not all hex digits.
            if (trans.size() != 6 || *end != '\0') return Error(image.line, "trans=" + Quoted(trans) + " is not a colour");
            // Only alpha is cleared, on pixels that match all three channels exactly. With trans
            // FF00FF these are the pixels 255, 0, 255; a pixel 254, 0, 255 stays visible.
            for (size_t k = 0; k + 3 < img.pixels.size(); k += 4)
                if (img.pixels[k] == (rgb >> 16 & 255) && img.pixels[k + 1] == (rgb >> 8 & 255) &&
                    img.pixels[k + 2] == (rgb & 255))
                    img.pixels[k + 3] = 0;
        }
        return true;
    }

    // The contents of a <tileset> (embedded, or a .tsx's root).
    bool TilesetBody(const XmlNode& t, TiledTileset& s) {
        // The whole element is kept with the tile set, so what the loop below passes over, such as
        // <wangsets>, can still be read from it later.
        s.tree = t;
        s.name = Get(t, "name");
        long long tw, th, margin, spacing, columns, count;
        // A missing tile size comes out as 0, which no given value can be, and is refused just
        // below. For columns 0 means "work it out from the picture", and a count of -1 means "not
        // given".
        if (!Int(t, "tilewidth", 1, 4096, 0, tw) || !Int(t, "tileheight", 1, 4096, 0, th) ||
            !Int(t, "margin", 0, 4096, 0, margin) || !Int(t, "spacing", 0, 4096, 0, spacing) ||
            !Int(t, "columns", 0, 1 << 20, 0, columns) || !Int(t, "tilecount", 0, 1 << 24, -1, count))
            return false;
        if (!tw || !th) return Error(t.line, "tile set " + Get(t, "name") + " has no tile size (tilewidth, tileheight)");
        s.tileW = int(tw);
        s.tileH = int(th);
        s.margin = int(margin);
        s.spacing = int(spacing);
        s.columns = int(columns);
        s.count = count;
        bool ok = true;
        int tileData = 0, tileDataLine = 0;
        for (const XmlNode& c : t.children) {
            if (c.name == "image") {
                // The call stands before `&& ok` so that it runs even after an earlier failure;
                // one import then reports the problems of all pictures.
                ok = LoadPicture(s.dir, c, s.sheet) && ok;
            } else if (c.name == "tile") {
                long long id;
                if (!Int(c, "id", 0, (1 << 28) - 1, 0, id)) {
                    ok = false;
                    continue;
                }
                for (const XmlNode& d : c.children) {
                    if (d.name == "image") {
                        // One tile with a picture of its own makes the whole set a collection.
                        // Tiles are then looked up in `images` by id, and the sheet and columns
                        // are not used for them.
                        s.collection = true;
                        RgbaImage img;
                        if (LoadPicture(s.dir, d, img)) s.images[id] = std::move(img);
                        else ok = false;
                    } else if (d.name == "animation") {
                        // Frames keep the order of the file, and their ids are local to this tile
                        // set. Whether these tiles exist cannot be told yet, since the count and
                        // the later pictures are still to come; AnimationOf checks it.
                        auto& frames = s.animations[id];
                        for (const XmlNode& f : d.children) {
                            if (f.name != "frame") continue;
                            long long fid, ms;
                            if (Int(f, "tileid", 0, (1 << 28) - 1, 0, fid) && Int(f, "duration", 0, 1 << 30, 100, ms))
                                frames.push_back({fid, ms});
                        }
                    } else if (d.name == "properties" || d.name == "objectgroup") {
                        if (!tileData++) tileDataLine = d.line;
                    }
                }
                if ((c.Attr("type") || c.Attr("class") || c.Attr("probability")) && !tileData++) tileDataLine = c.line;
            } else if (c.name == "properties") {
                WarnProperties(t, "tile set " + s.name);
            } else if (c.name == "tileoffset") {
                if (Get(c, "x", "0") != "0" || Get(c, "y", "0") != "0")
                    Warn(c.line, "the drawing offset of tile set " + s.name + " left out");
            } else if (c.name == "wangsets") {
                // The import makes them the new tile set's terrain file (or says why not).
            } else if (c.name == "terraintypes") {
                Warn(c.line, "the terrains of tile set " + s.name +
                                 " left out: they are in the form of Tiled before 1.5 (open and save the tile set in a newer Tiled)");
            } else if (c.name != "grid" && c.name != "transformations") {
                Warn(c.line, "<" + c.name + "> of tile set " + s.name + " left out");
            }
        }
        if (tileData)
            Warn(tileDataLine, "tile data of " + std::to_string(tileData) + " tile" + (tileData == 1 ? "" : "s") +
                                   " of tile set " + s.name +
                                   " (properties, classes, collision shapes, probabilities) left out");
        // The sizes below are taken from the pictures, so they are worked out only when all of
        // them could be read.
        if (!ok) return false;
        if (!s.collection) {
            if (!s.sheet.width) return Error(t.line, "tile set " + s.name + " has no picture");
            // n tiles need n widths but only n - 1 gaps, so one spacing is added before dividing.
            // With margin 1, spacing 1 and 16 pixel tiles, a sheet 137 wide gives (137 - 2 + 1) /
            // 17 = 8 tiles. A sheet smaller than its margins can give a negative number, which
            // std::max turns into 0 below.
            const int across = (s.sheet.width - 2 * s.margin + s.spacing) / (s.tileW + s.spacing);
            const int down = (s.sheet.height - 2 * s.margin + s.spacing) / (s.tileH + s.spacing);
            if (!s.columns) s.columns = std::max(across, 0);
            const long long fits = (long long)std::max(across, 0) * std::max(down, 0);
            // A count from the file is kept when the sheet has room for it, so unused places at
            // its end stay out. A missing or larger count becomes what fits.
            if (s.count < 0 || s.count > fits) s.count = fits;
        } else if (s.count < 0) {
            // The ids of a collection may have gaps, so the count is the highest id plus one and
            // not the number of pictures: ids 0, 1 and 7 give 8.
            s.count = s.images.empty() ? 0 : s.images.rbegin()->first + 1;
        }
        return true;
    }

    // Reads one <tileset> of the map. The first gid belongs to the map and is taken from this
    // element even when the rest comes from a file of its own. The set joins out.sets only when
    // its body was read in full, so code that uses out.sets does not meet half-read ones.
    bool Tileset(const XmlNode& t, const std::string& mapDir) {
        TiledTileset s;
        s.where = At(t.line);
        long long first;
        if (!Int(t, "firstgid", 1, kGidMask, 1, first)) return false;
        s.firstGid = first;
        const std::string src = Get(t, "source");
        if (src.empty()) {
            s.dir = mapDir;
            if (!TilesetBody(t, s)) return false;
        } else {
            const std::string path = (fs::path(mapDir) / src).lexically_normal().string();
            Bytes b;
            std::string err;
            if (!opt.load(path, b, err)) return Error(t.line, "tile set " + src + ": " + err);
            // JSON (.tsj) or XML (.tsx) by the first character, as for the map.
            const std::string text(b.begin(), b.end());
            const size_t first = text.find_first_not_of(" \t\r\n");
            XmlNode root;
            const bool json = first != std::string::npos && text[first] == '{';
            if (!(json ? TmjLevelToTree(text, root, err) : XmlParse(text, root, err)))
                return Error(t.line, "tile set " + src + ": " + err);
            if (root.name != "tileset")
                return Error(t.line, "tile set " + src + " is not a Tiled tile set (<" + root.name + ">)");
            // A second reader for the other document: its messages name that file and its lines,
            // yet land in the same level. Its layer members stay empty, as only TilesetBody is
            // called on it.
            LevelReader sub{opt, out, path, {}, 0, false, {}, {}};
            // The normalized path is what Template compares to find the map's copy of a template's
            // tile set. An embedded set leaves it empty and is never matched there.
            s.file = path;
            s.dir = fs::path(path).parent_path().string();
            s.where = path + ":" + std::to_string(root.line);
            if (!sub.TilesetBody(root, s)) return false;
        }
        // A tile set of other sizes is fine for tile objects; a layer using it is refused
        // when the tiles are laid.
        out.sets.push_back(std::move(s));
        return true;
    }

    // A rectangle of gids as decoded, row by row. x and y are its first cell in the map, before
    // the layer's own offset, and may be negative in an infinite map. A layer of a finite map is a
    // single one at 0, 0.
    struct Chunked {
        std::string name, where;
        long long x = 0, y = 0, w = 0, h = 0;
        std::vector<uint32_t> gids;
    };
    struct Layer {
        std::string name, where;
        long long dx = 0, dy = 0;  // whole cells
        std::vector<Chunked> chunks;
    };
    std::vector<Layer> layers;
    // Counted over all layers together and raised before the cells are decoded, so a map of many
    // large layers is refused before their memory is taken.
    uint64_t cellsRead = 0;
    bool infinite = false;
    std::set<std::string> taken;  // --layer names met

    // With no --layer names every tile layer is wanted. Otherwise case is ignored, and the names
    // met are noted in lower case so that ReadTiledLevel can report those that matched nothing.
    // Groups and object layers are not asked about here.
    bool Wanted(const std::string& name) {
        if (opt.onlyLayers.empty()) return true;
        for (const std::string& n : opt.onlyLayers)
            if (Lower(n) == Lower(name)) {
                taken.insert(Lower(n));
                return true;
            }
        return false;
    }

    // Offsets, visibility, opacity, tint and parallax of a layer or group, with what
    // the groups above it give.
    struct Look {
        double ox = 0, oy = 0;
        bool hidden = false;
    };
    // Starts from the parent's look, so offsets add up and a hidden group hides all below it,
    // whatever a layer inside says. A group at offsetx 32 with a layer at -16 gives 16. Opacity,
    // tint and parallax are not passed on; each is warned about at the element that has it.
    Look LookOf(const XmlNode& l, const Look& parent, const std::string& what) {
        Look k = parent;
        k.ox += Num(l, "offsetx", 0);
        k.oy += Num(l, "offsety", 0);
        if (Get(l, "visible", "1") == "0") k.hidden = true;
        if (const std::string* o = l.Attr("opacity"); o && Num(l, "opacity", 1) != 1)
            Warn(l.line, "the opacity " + *o + " of " + what + " left out (drawn opaque)");
        if (const std::string* t = l.Attr("tintcolor"))
            Warn(l.line, "the tint " + *t + " of " + what + " left out");
        if (Num(l, "parallaxx", 1) != 1 || Num(l, "parallaxy", 1) != 1)
            Warn(l.line, "the parallax factor of " + what + " left out (it scrolls with the map)");
        return k;
    }

    bool TileLayer(const XmlNode& l, const Look& look, const std::string& name) {
        const std::string what = "layer " + Quoted(name);
        Layer L;
        L.name = name;
        L.where = At(l.line);
        // Offsets are pixels and must come to whole cells on both axes. With 16 pixel cells, 32
        // moves the layer 2 cells, while 24 is 1.5 cells and drops the whole offset, the other
        // axis included. The bound of 65536 also keeps the conversion to whole numbers in range.
        const double cx = look.ox / out.tileSize, cy = look.oy / out.tileSize;
        if (look.ox != 0 || look.oy != 0) {
            if (cx == std::floor(cx) && cy == std::floor(cy) && std::abs(cx) <= 65536 && std::abs(cy) <= 65536) {
                L.dx = (long long)cx;
                L.dy = (long long)cy;
            } else {
                Warn(l.line, "the offset " + std::to_string(look.ox) + ", " + std::to_string(look.oy) + " of " + what +
                                 " left out (not whole cells)");
            }
        }
        WarnProperties(l, what);
        const XmlNode* data = nullptr;
        for (const XmlNode& d : l.children)
            if (d.name == "data") data = &d;
        if (!data) return Error(l.line, what + " has no data");
        std::string err;
        if (!infinite) {
            Chunked c;
            c.w = out.width;
            c.h = out.height;
            cellsRead += uint64_t(c.w) * uint64_t(c.h);
            if (cellsRead > kMaxChunkCells)
                return Error(l.line, "the tile layers hold more than " + std::to_string(kMaxChunkCells) +
                                         " cells in all, more than a Kado map can be made of (take fewer with --layer)");
            if (!DecodeTiledData(*data, c.w, c.h, c.gids, err)) return Error(data->line, what + ": " + err);
            L.chunks.push_back(std::move(c));
        } else {
            // The encoding and compression stand on <data> and hold for all its chunks, which is
            // why DecodeTiledCells is called directly here.
            const std::string enc = Get(*data, "encoding"), comp = Get(*data, "compression");
            for (const XmlNode& ch : data->children) {
                if (ch.name != "chunk") continue;
                Chunked c;
                if (!Int(ch, "x", -(1 << 24), 1 << 24, 0, c.x) || !Int(ch, "y", -(1 << 24), 1 << 24, 0, c.y) ||
                    !Int(ch, "width", 1, 1 << 12, 0, c.w) || !Int(ch, "height", 1, 1 << 12, 0, c.h))
                    return false;
                cellsRead += uint64_t(c.w) * uint64_t(c.h);
                if (cellsRead > kMaxChunkCells)
                    return Error(ch.line, "the chunks of the infinite map hold more than " +
                                              std::to_string(kMaxChunkCells) + " cells, more than a Kado map can show");
                if (!DecodeTiledCells(ch, enc, comp, c.w, c.h, c.gids, err))
                    return Error(ch.line, what + ": " + err);
                L.chunks.push_back(std::move(c));
            }
        }
        layers.push_back(std::move(L));
        return true;
    }

    // An object made from a template (a .tx file): the template's object with what the
    // instance gives over it, its tile renumbered into the map's tile sets. False (and a
    // warning) when there is no template or it cannot be used.
    std::map<std::string, XmlNode> templates;
    // Builds in `merged` the object that an instance stands for: the template's object first, then
    // the instance's attributes, properties and shape over it. The tile sets of the map must have
    // been read, since a template's gid is turned into the map's numbers through out.sets.
    bool Template(const XmlNode& o, XmlNode& merged) {
        const std::string tx = Get(o, "template");
        if (tx.empty()) return false;
        const std::string path = (fs::path(file).parent_path() / tx).lexically_normal().string();
        const std::string label = "object " + Get(o, "id", "?");
        auto it = templates.find(path);
        // Templates are read once and kept by path. One that fails is kept as an empty node, so it
        // is warned about once; its later uses find no object in it and return false without
        // loading the file again.
        if (it == templates.end()) {
            Bytes b;
            std::string err;
            XmlNode root;
            if (opt.load(path, b, err)) {
                // JSON (.tj) or XML (.tx) by the first character.
                const std::string text(b.begin(), b.end());
                const size_t first = text.find_first_not_of(" \t\r\n");
                const bool json = first != std::string::npos && text[first] == '{';
                if (!(json ? TmjLevelToTree(text, root, err) : XmlParse(text, root, err))) root = XmlNode{};
                else if (root.name != "template") err = "not a Tiled template";
                if (!err.empty()) root = XmlNode{};
            }
            if (!err.empty()) Warn(o.line, "the template " + tx + " of " + label + " cannot be read (" + err + "): left out");
            it = templates.emplace(path, root).first;
        }
        const XmlNode& t = it->second;
        const XmlNode* tobj = nullptr;
        const XmlNode* tset = nullptr;
        for (const XmlNode& c : t.children) {
            if (c.name == "object") tobj = &c;
            if (c.name == "tileset") tset = &c;
        }
        if (!tobj) return false;
        merged = *tobj;
        // Messages about the merged object should point at the instance in the map, not at a line
        // of the template file.
        merged.line = o.line;
        auto set = [&](const std::string& k, const std::string& v) {
            for (auto& a : merged.attrs)
                if (a.first == k) {
                    a.second = v;
                    return;
                }
            merged.attrs.emplace_back(k, v);
        };
        // The template's tile, in the numbers of the map's copy of its tile set.
        if (const std::string* g = tobj->Attr("gid"); g && !o.Attr("gid")) {
            long long gid = 0, first = 1;
            ToInt(*g, 0, 0xFFFFFFFFll, gid);
            if (tset) ToInt(Get(*tset, "firstgid", "1"), 1, kGidMask, first);
            const std::string src =
                tset ? (fs::path(path).parent_path() / Get(*tset, "source")).lexically_normal().string() : "";
            const TiledTileset* mine = nullptr;
            for (const TiledTileset& s : out.sets)
                if (!src.empty() && s.file == src) mine = &s;
            // The flip bits are kept and only the id moves. With the template's set starting at 1
            // and the map's copy at 101, gid 5 is the set's tile 4 and becomes 101 + 5 - 1 = 105.
            if (mine) {
                set("gid", std::to_string((uint32_t(gid) & ~kGidMask) | uint32_t(mine->firstGid + (long long)(uint32_t(gid) & kGidMask) - first)));
            } else {
                Warn(o.line, "the tile of template " + tx + " (" + label + ") is of a tile set the map does not hold: left out");
                merged.attrs.erase(std::remove_if(merged.attrs.begin(), merged.attrs.end(), [](auto& a) { return a.first == "gid"; }),
                                   merged.attrs.end());
            }
        }
        for (const auto& [k, v] : o.attrs)
            if (k != "template") set(k, v);
        // Properties: the template's, then the instance's over them; a shape of the
        // instance replaces the template's.
        XmlNode props;
        props.name = "properties";
        // All shapes of the instance are kept. Those of the template count only when the instance
        // has nothing but properties, so the two are never mixed.
        std::vector<XmlNode> shapes;
        for (const XmlNode* from : {tobj, &o})
            for (const XmlNode& c : from->children) {
                if (c.name == "properties") {
                    for (const XmlNode& p : c.children) {
                        // Properties are matched by name. As the template comes first in the loop,
                        // a property of the instance replaces the template's of that name and a
                        // new one is added at the end.
                        auto same = std::find_if(props.children.begin(), props.children.end(),
                                                 [&](const XmlNode& q) { return Get(q, "name") == Get(p, "name"); });
                        if (same != props.children.end()) *same = p;
                        else props.children.push_back(p);
                    }
                } else if (from == &o || std::none_of(o.children.begin(), o.children.end(),
                                                      [](const XmlNode& k) { return k.name != "properties"; })) {
                    shapes.push_back(c);
                }
            }
        merged.children = shapes;
        if (!props.children.empty()) merged.children.push_back(props);
        return true;
    }

    // Adds the objects of one layer to out.objects, all layers into the same list. The layer's
    // name survives only as the mark for a layer called "lights", in any case of letters.
    void ObjectLayer(const XmlNode& g, const std::string& name, const Look& look) {
        const bool lights = Lower(name) == "lights";
        WarnProperties(g, "object layer " + Quoted(name));
        for (const XmlNode& instance : g.children) {
            if (instance.name != "object") continue;
            XmlNode resolved;
            // Without a usable template the instance is read as it stands. `resolved` must live as
            // long as `o`, which may refer to it.
            const XmlNode& o = Template(instance, resolved) ? resolved : instance;
            TiledObject ob;
            ob.where = At(o.line);
            ob.name = Get(o, "name");
            ob.type = Get(o, "type", Get(o, "class"));
            if (Get(o, "visible", "1") == "0") {
                Warn(o.line, "hidden object " + Get(o, "id", "?") + (ob.name.empty() ? "" : " " + Quoted(ob.name)) +
                                 " left out (it is not shown in Tiled)");
                continue;
            }
            // The layer's (and its groups') offsets move its objects.
            ob.x = Num(o, "x", 0) + look.ox;
            ob.y = Num(o, "y", 0) + look.oy;
            ob.width = Num(o, "width", 0);
            ob.height = Num(o, "height", 0);
            ob.lightsLayer = lights;
            long long gid = 0;
            // The flip bits are kept in the gid, so whoever draws the object must mask them off to
            // find its tile. Without a gid it stays 0.
            if (Int(o, "gid", 0, 0xFFFFFFFFll, 0, gid)) ob.gid = uint32_t(gid);
            const std::string label = "object " + Get(o, "id", "?") + (ob.name.empty() ? "" : " " + Quoted(ob.name));
            if (Num(o, "rotation", 0) != 0) Warn(o.line, "the rotation of " + label + " left out");
            for (const XmlNode& c : o.children) {
                if (c.name == "properties") {
                    for (const XmlNode& p : c.children)
                        if (p.name == "property") ob.properties[Get(p, "name")] = Get(p, "value", p.text);
                } else {
                    // An element other than <properties> gives the shape by its name alone, such
                    // as "ellipse" or "polygon"; its points are not read here.
                    ob.shape = c.name;
                }
            }
            out.objects.push_back(std::move(ob));
        }
    }

    // Walks the layers in the order of the document, going into groups where they stand, so
    // `layers` ends up flat with the lowest layer first. Each call stands before `&& ok`, so a
    // layer that fails does not keep the rest from being checked.
    bool Layers(const XmlNode& parent, const Look& look, const std::string& mapDir) {
        bool ok = true;
        for (const XmlNode& c : parent.children) {
            const std::string name = Get(c, "name");
            if (c.name == "layer") {
                // Layers --layer leaves out are the designer's choice; one it names is
                // taken even when it is hidden.
                if (!Wanted(name)) continue;
                const Look k = LookOf(c, look, "layer " + Quoted(name));
                if (k.hidden && opt.onlyLayers.empty()) {
                    Warn(c.line, "hidden layer " + Quoted(name) + " left out (it is not shown in Tiled)");
                    continue;
                }
                ok = TileLayer(c, k, name) && ok;
            } else if (c.name == "group") {
                const Look k = LookOf(c, look, "group " + Quoted(name));
                WarnProperties(c, "group " + Quoted(name));
                ok = Layers(c, k, mapDir) && ok;
            } else if (c.name == "objectgroup") {
                const Look k = LookOf(c, look, "object layer " + Quoted(name));
                if (k.hidden) {
                    Warn(c.line, "hidden object layer " + Quoted(name) + " left out");
                    continue;
                }
                ObjectLayer(c, name, k);
            } else if (c.name == "imagelayer") {
                Warn(c.line, "image layer " + Quoted(name) + " left out (Kado has one tile layer)");
            } else if (c.name == "properties" || c.name == "tileset" || c.name == "editorsettings") {
                continue;
            } else {
                Warn(c.line, "<" + c.name + "> left out");
            }
        }
        return ok;
    }
};

}  // namespace

// Starts from an empty level, then works in fixed stages: the head of the map, tile sets, layers,
// and the final grid. Problems go to out.errors and out.warnings, and several are gathered before
// a stage gives up.
bool ReadTiledLevel(const XmlNode& root, const TiledReadOptions& opt, TiledLevel& out) {
    out = TiledLevel{};
    out.file = opt.file;
    LevelReader r{opt, out, opt.file, {}, 0, false, {}, {}};
    const std::string mapDir = fs::path(opt.file).parent_path().string();
    if (root.name != "map") {
        r.Error(root.line, "not a Tiled map (the document is <" + root.name + ">)");
        return false;
    }
    const std::string orient = r.Get(root, "orientation", "orthogonal");
    if (orient != "orthogonal")
        r.Error(root.line, std::string(orient == "isometric" ? "an " : "a ") + orient +
                               " map cannot become a Kado map: Kado maps are orthogonal (square cells, drawn row by row)");
    long long w, h, tw, th;
    // Missing sizes count as 0 and pass here, so that the checks below can refuse them with a
    // clearer message. An infinite map needs no width or height, as its size is found from its
    // tiles.
    const bool sized = r.Int(root, "width", 0, 1 << 24, 0, w) && r.Int(root, "height", 0, 1 << 24, 0, h) &&
                       r.Int(root, "tilewidth", 0, 1 << 16, 0, tw) && r.Int(root, "tileheight", 0, 1 << 16, 0, th);
    if (sized && (tw != th || (tw != 16 && tw != 32)))
        r.Error(root.line, "the map's tiles are " + std::to_string(tw) + " x " + std::to_string(th) +
                               " pixels: Kado maps have 16 or 32 pixel cells (kado16, kado32)");
    r.infinite = r.Get(root, "infinite", "0") == "1";
    if (sized && !r.infinite) {
        if (w < 1 || h < 1)
            r.Error(root.line, "a map of " + std::to_string(w) + " x " + std::to_string(h) + " cells has no cells");
        else if (w > kTiledMaxWidth || h > kTiledMaxHeight)
            r.Error(root.line, "a map of " + std::to_string(w) + " x " + std::to_string(h) +
                                   " cells is too large: Kado maps are at most " + std::to_string(kTiledMaxWidth) +
                                   " cells wide and " + std::to_string(kTiledMaxHeight) + " high");
    }
    // Nothing goes on from a bad head: the tile size set below is a divisor in TileLayer, and the
    // width and height are the size it decodes.
    if (!out.errors.empty()) return false;
    if (!sized) return false;
    out.tileSize = int(tw);
    out.width = int(w);
    out.height = int(h);
    if (const std::string* bg = root.Attr("backgroundcolor"))
        r.Warn(root.line, "the background colour " + *bg + " left out (empty cells are colour 0)");
    r.WarnProperties(root, "the map");

    // Tile sets come before any layer because Template looks them up while objects are read. They
    // are sorted afterwards by first gid, the order SetOf depends on, since the file need not list
    // them so.
    bool ok = true;
    for (const XmlNode& c : root.children)
        if (c.name == "tileset") ok = r.Tileset(c, mapDir) && ok;
    std::sort(out.sets.begin(), out.sets.end(), [](auto& a, auto& b) { return a.firstGid < b.firstGid; });
    ok = r.Layers(root, {}, mapDir) && ok;
    for (const std::string& n : opt.onlyLayers)
        if (!r.taken.count(Lower(n))) ok = r.Error(root.line, "--layer " + Quoted(n) + ": the map has no tile layer of that name");
    if (!ok) return false;

    // An infinite map is cut to the cells its layers use.
    long long x0 = 0, y0 = 0;
    // The bounds count cells that hold a tile, each with its layer's offset, over all layers
    // together. If tiles lie from column -3 to column 12, the map is 12 + 3 + 1 = 16 wide and x0
    // is -3, so column -3 becomes column 0 below.
    if (r.infinite) {
        long long minX = LLONG_MAX, minY = LLONG_MAX, maxX = LLONG_MIN, maxY = LLONG_MIN;
        for (const auto& L : r.layers)
            for (const auto& c : L.chunks)
                for (long long y = 0; y < c.h; ++y)
                    for (long long x = 0; x < c.w; ++x)
                        if (c.gids[size_t(y * c.w + x)] & kGidMask) {
                            minX = std::min(minX, c.x + x + L.dx);
                            maxX = std::max(maxX, c.x + x + L.dx);
                            minY = std::min(minY, c.y + y + L.dy);
                            maxY = std::max(maxY, c.y + y + L.dy);
                        }
        // minX still has its starting value only if no cell held a tile. This must be tested
        // before the subtraction, which would overflow with the starting values.
        if (minX == LLONG_MAX) return r.Error(root.line, "the infinite map has no tiles: there are no cells to make a map of");
        const long long cw = maxX - minX + 1, ch = maxY - minY + 1;
        if (cw > kTiledMaxWidth || ch > kTiledMaxHeight)
            return r.Error(root.line, "the tiles of the infinite map cover " + std::to_string(cw) + " x " +
                                          std::to_string(ch) + " cells: Kado maps are at most " +
                                          std::to_string(kTiledMaxWidth) + " cells wide and " +
                                          std::to_string(kTiledMaxHeight) + " high");
        out.width = int(cw);
        out.height = int(ch);
        x0 = minX;
        y0 = minY;
        r.Warn(root.line, "the infinite map is cut to the " + std::to_string(cw) + " x " + std::to_string(ch) +
                              " cells its tiles cover (from cell " + std::to_string(minX) + ", " + std::to_string(minY) + ")");
    }
    // Each layer becomes a full grid of the map's size, with 0 where no chunk reaches.
    // ComposeLevel indexes all layers with the same cell number and depends on this. Where chunks
    // overlap the later one wins, even with an empty cell.
    for (const auto& L : r.layers) {
        TiledCells cells;
        cells.name = L.name;
        cells.where = L.where;
        cells.gids.assign(size_t(out.width) * size_t(out.height), 0);
        bool cut = false;
        for (const auto& c : L.chunks)
            for (long long y = 0; y < c.h; ++y)
                for (long long x = 0; x < c.w; ++x) {
                    const uint32_t g = c.gids[size_t(y * c.w + x)];
                    const long long mx = c.x + x + L.dx - x0, my = c.y + y + L.dy - y0;
                    if (mx < 0 || my < 0 || mx >= out.width || my >= out.height) {
                        // Empty cells that fall outside are dropped in silence. For an infinite
                        // map that is the rest of each chunk around the used cells, which is no
                        // loss to report.
                        cut = cut || (g & kGidMask);
                        continue;
                    }
                    cells.gids[size_t(my) * size_t(out.width) + size_t(mx)] = g;
                }
        if (cut) r.Warn(0, "layer " + Quoted(L.name) + ": tiles its offset moves off the map left out");
        out.layers.push_back(std::move(cells));
    }
    return true;
}

namespace {

// The editor's interface greys: palette index and 6-bit level.
constexpr std::pair<int, uint8_t> kInterfaceGreys[] = {{167, 43}, {169, 35}, {172, 23}, {246, 63}};

const TiledTileset* SetOf(const TiledLevel& level, uint32_t gid) {
    const TiledTileset* s = nullptr;
    for (const TiledTileset& t : level.sets)
        if (t.firstGid <= gid) s = &t;
    return s;
}

// The picture of one tile, or null when the tile does not exist.
bool TilePixel(const TiledTileset& s, long long id, int px, int py, const uint8_t*& p) {
    // A picture smaller than the area asked for has no pixel past its edge; callers then leave
    // that spot as it was. The pointer goes into the tile set's own pixels and lasts only as long
    // as they do.
    if (s.collection) {
        auto it = s.images.find(id);
        if (it == s.images.end() || px >= it->second.width || py >= it->second.height) return false;
        p = it->second.At(px, py);
        return true;
    }
    if (id < 0 || id >= s.count || s.columns <= 0) return false;
    const long long col = id % s.columns, row = id / s.columns;
    // With margin 1, spacing 2, 16 pixel tiles and 8 columns, tile 10 is column 2 of row 1 and
    // starts at x = 1 + 2 * 18 = 37, y = 1 + 18 = 19.
    const long long x = s.margin + col * (s.tileW + s.spacing) + px, y = s.margin + row * (s.tileH + s.spacing) + py;
    if (x >= s.sheet.width || y >= s.sheet.height) return false;
    p = s.sheet.At(int(x), int(y));
    return true;
}

}  // namespace

// Lays the tiles of one cell over each other, the first in `stack` lowest, into a square of the
// map's cell size. The result has only fully opaque and fully clear pixels, because a Kado pixel
// is either a palette colour or empty. Gids that are 0 or in no tile set are skipped.
RgbaImage ComposeStack(const TiledLevel& level, const std::vector<uint32_t>& stack) {
    const int ts = level.tileSize;
    RgbaImage img;
    img.width = img.height = ts;
    std::vector<double> acc(size_t(ts) * ts * 4, 0.0);  // premultiplied
    for (uint32_t g : stack) {
        const uint32_t gid = g & kGidMask;
        const TiledTileset* s = SetOf(level, gid);
        if (!gid || !s) continue;
        const long long id = gid - s->firstGid;
        // Tiled flips the diagonal first, then horizontally, then vertically.
        for (int y = 0; y < ts; ++y)
            for (int x = 0; x < ts; ++x) {
                // For each pixel of the result this finds the one it comes from, so the flips are
                // undone in reverse: vertical, horizontal, then diagonal. With the horizontal and
                // diagonal bits on a 16 pixel tile, the result's 0, 0 becomes 15, 0 and then 0,
                // 15: the lower left corner moves to the upper left, a quarter turn clockwise.
                int sx = x, sy = y;
                if (g & kGidFlipV) sy = ts - 1 - sy;
                if (g & kGidFlipH) sx = ts - 1 - sx;
                if (g & kGidFlipD) std::swap(sx, sy);
                const uint8_t* p = nullptr;
                if (!TilePixel(*s, id, sx, sy, p)) continue;
                const double a = p[3] / 255.0;
                double* d = &acc[(size_t(y) * ts + x) * 4];
                // The colours in acc are already multiplied by their alpha. White at alpha 128
                // over nothing stores 128 with alpha 0.502, and the division at the end gives 255
                // back instead of a darkened 128.
                for (int k = 0; k < 3; ++k) d[k] = p[k] * a + d[k] * (1 - a);
                d[3] = a + d[3] * (1 - a);
            }
    }
    img.pixels.assign(acc.size(), 0);
    for (size_t i = 0; i < acc.size(); i += 4) {
        // Pixels less than half covered stay 0 in all four bytes, colour included. Empty pictures
        // are therefore byte for byte equal, which the search for the blank tile in ComposeLevel
        // relies on. Layers add up before this test: two at alpha 0.4 give 0.4 + 0.4 * 0.6 = 0.64
        // and count as opaque.
        if (acc[i + 3] < 0.5) continue;
        for (int k = 0; k < 3; ++k)
            img.pixels[i + k] = uint8_t(std::clamp(std::lround(acc[i + k] / acc[i + 3]), 0l, 255l));
        img.pixels[i + 3] = 255;
    }
    return img;
}

// One tile in its own size, with its flips applied and its alpha kept as it is, unlike
// ComposeStack. A gid of 0, or a tile that does not exist, gives an image with no size.
RgbaImage TiledTilePicture(const TiledLevel& level, uint32_t g) {
    RgbaImage img;
    const uint32_t gid = g & kGidMask;
    const TiledTileset* s = gid ? SetOf(level, gid) : nullptr;
    if (!s) return img;
    const long long id = gid - s->firstGid;
    int w = s->tileW, h = s->tileH;
    if (s->collection) {
        auto it = s->images.find(id);
        if (it == s->images.end()) return img;
        w = it->second.width;
        h = it->second.height;
    } else if (id >= s->count) {
        return img;
    }
    // A diagonal flip turns the picture on its side.
    const bool d = g & kGidFlipD;
    // A 16 x 32 tile with the diagonal bit gives a 32 x 16 picture. The loop walks the turned
    // size, so the two flips mirror in that size and the swap comes last to get back to the tile's
    // own axes.
    img.width = d ? h : w;
    img.height = d ? w : h;
    img.pixels.assign(size_t(w) * size_t(h) * 4, 0);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            int sx = x, sy = y;
            if (g & kGidFlipV) sy = img.height - 1 - sy;
            if (g & kGidFlipH) sx = img.width - 1 - sx;
            if (d) std::swap(sx, sy);
            const uint8_t* p = nullptr;
            if (TilePixel(*s, id, sx, sy, p)) std::copy(p, p + 4, &img.pixels[(size_t(y) * img.width + x) * 4]);
        }
    return img;
}

namespace {

// The animation of a tile, when it has one of two frames or more that all exist.
const std::vector<std::pair<long long, long long>>* AnimationOf(const TiledTileset& s, long long id) {
    auto it = s.animations.find(id);
    if (it == s.animations.end() || it->second.size() < 2) return nullptr;
    // One missing frame discards the whole animation, and the tile is then drawn as its own
    // picture. The frames named here can be composed without a further check.
    for (const auto& [fid, ms] : it->second)
        if (s.collection ? !s.images.count(fid) : fid >= s.count) return nullptr;
    return &it->second;
}

// Different tiles counted before a level is refused without the exact number.
constexpr size_t kMaxCounted = 4096;

// The flip bits of the cell's gid go with every frame, so an animated tile stays turned the same
// way throughout.
uint32_t FrameGid(uint32_t g, const TiledTileset& s, long long fid) {
    return (g & ~kGidMask) | uint32_t(s.firstGid + fid);
}

// Goes through the cells once, making a tile for each new stack of gids, then renumbers the tiles
// so that an empty one comes first and fills in the chains and cells. When the animations need too
// many tiles it calls itself with `animate` false. That second call makes no chains, so it cannot
// do so again, and it starts `out` afresh.
bool ComposeLevel(const TiledLevel& level, TiledComposed& out, std::vector<std::string>& errors, bool animate) {
    out = TiledComposed{};
    out.width = level.width;
    out.height = level.height;
    out.tileSize = level.tileSize;
    const size_t n = size_t(level.width) * size_t(level.height);
    // The key is the cell's gids from the lowest layer up, flips included, so each different stack
    // is composed only once.
    std::map<std::vector<uint32_t>, int> stacks;        // stack -> tile
    // Different stacks can look alike, for instance when an opaque tile hides what lies under it,
    // and then share a tile. Animation frames are kept out of this map: each tile has one `next`
    // and one `speed`, so a still cell sharing a frame would start to move.
    std::map<std::vector<uint8_t>, int> pictures;       // picture -> tile (of the still ones)
    std::vector<std::set<std::string>> layersOf;        // the layers each tile is made of
    std::vector<int> cellTile(n, 0);
    std::set<std::string> missing, told;
    struct Chain {
        std::vector<int> tiles;
        int speed = 0;
    };
    std::vector<Chain> chains;
    bool ok = true;
    // The only way a tile is added in the cell loop; it keeps layersOf as long as out.tiles, so
    // one number serves both.
    auto add = [&](const RgbaImage& img) {
        out.tiles.push_back(img);
        layersOf.emplace_back();
        return int(out.tiles.size() - 1);
    };
    for (size_t i = 0; i < n; ++i) {
        std::vector<uint32_t> stack;
        std::vector<const TiledTileset*> sets;
        std::set<std::string> names;
        for (const TiledCells& L : level.layers) {
            // The hexagonal turn means nothing on an orthogonal map. Left in, it would make equal
            // stacks look different.
            const uint32_t g = L.gids[i] & ~kGidRotHex;
            if (!(g & kGidMask)) continue;
            const TiledTileset* s = SetOf(level, g & kGidMask);
            const long long id = s ? (long long)(g & kGidMask) - s->firstGid : -1;
            const bool exists = s && (s->collection ? s->images.count(id) > 0 : id < s->count);
            if (!exists) {
                const std::string what = s ? "tile id " + std::to_string(id) + " of tile set " + s->name
                                           : "gid " + std::to_string(g & kGidMask) + " (no tile set holds it)";
                // A tile missing from many cells is reported once a layer, with the first cell
                // that uses it.
                if (missing.insert(L.name + what).second)
                    errors.push_back(L.where + ": layer \"" + L.name + "\", cell " + std::to_string(i % level.width) +
                                     "," + std::to_string(i / level.width) + ": " + what + " does not exist");
                ok = false;
                continue;
            }
            if (!s->collection && (s->tileW != level.tileSize || s->tileH != level.tileSize)) {
                if (missing.insert("set" + s->where).second)
                    errors.push_back(L.where + ": layer \"" + L.name + "\" uses tile set " + s->name + ", whose tiles are " +
                                     std::to_string(s->tileW) + " x " + std::to_string(s->tileH) +
                                     " pixels: Kado maps have 16 or 32 pixel cells, and this map's are " +
                                     std::to_string(level.tileSize));
                ok = false;
            } else if (s->collection) {
                const RgbaImage& im = s->images.at(id);
                if ((im.width != level.tileSize || im.height != level.tileSize) &&
                    missing.insert("size" + std::to_string(g)).second) {
                    errors.push_back(s->where + ": tile id " + std::to_string(id) + " of tile set " + s->name + " is " +
                                     std::to_string(im.width) + " x " + std::to_string(im.height) +
                                     " pixels: a tile of a Kado map is one cell (" + std::to_string(level.tileSize) +
                                     " x " + std::to_string(level.tileSize) + ")");
                    ok = false;
                }
            }
            stack.push_back(g);
            sets.push_back(s);
            names.insert(L.name);
        }
        // After the first error no more pictures are made, but the scan goes on so that other
        // missing or wrongly sized tiles are reported too.
        if (!ok) continue;
        auto it = stacks.find(stack);
        if (it == stacks.end()) {
            // Tiled shows an animated tile's first frame at first.
            std::vector<uint32_t> still = stack;
            std::vector<size_t> animated;
            for (size_t k = 0; k < stack.size(); ++k)
                if (const auto* a = AnimationOf(*sets[k], (stack[k] & kGidMask) - sets[k]->firstGid)) {
                    still[k] = FrameGid(stack[k], *sets[k], a->front().first);
                    animated.push_back(k);
                }
            int t;
            // Every stack with an animated tile gets a chain of its own, since the frames are
            // drawn together with what lies around them. An animation of 4 frames over two
            // different grounds makes 8 tiles.
            if (animated.size() == 1 && animate) {
                // One animated tile in the cell: a chain of the stack's pictures, one a frame.
                const size_t k = animated[0];
                const TiledTileset& s = *sets[k];
                const long long id = (stack[k] & kGidMask) - s.firstGid;
                const auto& frames = *AnimationOf(s, id);
                Chain c;
                long long total = 0;
                for (const auto& [fid, ms] : frames) {
                    std::vector<uint32_t> f = stack;
                    f[k] = FrameGid(stack[k], s, fid);
                    c.tiles.push_back(add(ComposeStack(level, f)));
                    total += ms;
                }
                // The engine steps a chain every speed + 1 frames of 1/70 s.
                const double ms = double(total) / double(frames.size());
                // 100 ms is 7 engine frames, stored as speed 6. 120 ms is 8.4, rounded to 8 and
                // stored as 7, so each picture shows 8 / 70 s, or 114 ms, and a note says so. The
                // clamp covers a duration of 0, which would give -1, and anything over 256 / 70 s,
                // about 3.7 seconds.
                c.speed = int(std::clamp(std::lround(ms * 70.0 / 1000.0) - 1, 0l, 255l));
                const double shown = (c.speed + 1) * 1000.0 / 70.0;
                const std::string tile = "tile id " + std::to_string(id) + " of tile set " + s.name;
                bool same = true;
                for (const auto& fr : frames) same = same && fr.second == frames.front().second;
                // The same tile may occur in many stacks; `told` keeps it to one message.
                if (told.insert("a" + tile).second) {
                    if (!same)
                        out.warnings.push_back(s.where + ": the frames of " + tile +
                                               " have different durations: each shows " + std::to_string(std::lround(shown)) +
                                               " ms (a Kado animation has one speed)");
                    else if (std::abs(shown - ms) >= 0.5)
                        out.notes.push_back(s.where + ": the frames of " + tile + " take " + std::to_string(std::lround(shown)) +
                                            " ms instead of " + std::to_string(std::lround(ms)) +
                                            " (the engine steps in 1/70 s)");
                }
                // The cell holds the tile of the first frame, and the chain leads on from there.
                t = c.tiles.front();
                chains.push_back(std::move(c));
            } else {
                if (animated.size() > 1 && animate) {
                    std::string list;
                    for (size_t k : animated)
                        list += (list.empty() ? "" : " and ") + ("tile id " + std::to_string((stack[k] & kGidMask) - sets[k]->firstGid) +
                                                                 " of tile set " + sets[k]->name);
                    if (told.insert(list).second)
                        out.warnings.push_back(level.file + ": the animations of " + list + ", laid over each other at cell " +
                                               std::to_string(i % level.width) + "," + std::to_string(i / level.width) +
                                               ", cannot run in one Kado tile: their first frames are shown");
                }
                // None or several animated tiles, or animation turned off: the cell gets one still
                // picture, with each animated tile at its first frame.
                const RgbaImage img = ComposeStack(level, still);
                auto pit = pictures.find(img.pixels);
                if (pit == pictures.end()) {
                    t = add(img);
                    pictures[img.pixels] = t;
                } else {
                    t = pit->second;
                }
            }
            it = stacks.emplace(stack, t).first;
        }
        layersOf[size_t(it->second)].insert(names.begin(), names.end());
        cellTile[i] = it->second;
        // Far beyond what a tile set holds: the count is told as a bound, and a huge map
        // of different cells costs no more.
        if (out.tiles.size() > kMaxCounted || stacks.size() > 16 * kMaxCounted) {
            if (animate && !chains.empty()) {
                // The second call resets `out`, which also drops warnings about animations that
                // are now left out. The warning about leaving them out must therefore be added
                // after it.
                if (!ComposeLevel(level, out, errors, false)) return false;
                out.warnings.push_back(level.file + ": the animations left out: with a tile for every frame the level "
                                       "needs more than " + std::to_string(kMaxCounted) +
                                       " tiles, a Kado tile set holds 256");
                return true;
            }
            errors.push_back(level.file + ": the visible layers laid over each other make more than " +
                             std::to_string(kMaxCounted) + " different tiles, a Kado tile set holds 256. Take fewer "
                             "layers with --layer NAME");
            return false;
        }
    }
    if (!ok) return false;
    // The empty picture first, so that the stored extra row and column (tile 0) show
    // nothing; with animations tile 0 must be one, since no chain can go through it.
    std::vector<uint8_t> blank(size_t(level.tileSize) * level.tileSize * 4, 0);
    // Tiles were numbered in the order they were met. newOf maps those numbers to the final ones,
    // while chains, cellTile and stacks keep the old numbers until the end.
    std::vector<int> newOf(out.tiles.size());
    const auto b = pictures.find(blank);
    if (b != pictures.end()) {
        // The blank tile goes to 0 and those before it move up by one: with the blank at 3, tiles
        // 0, 1, 2, 3, 4 become 1, 2, 3, 0, 4.
        for (size_t k = 0, next = 1; k < newOf.size(); ++k) newOf[k] = int(k) == b->second ? 0 : int(next++);
        out.emptyTile = 0;
    } else if (!chains.empty()) {
        // No blank picture exists but one is needed, so all tiles move up by one and an empty tile
        // goes in front. This costs one of the 256 places, which is why the limit is tested only
        // afterwards.
        for (size_t k = 0; k < newOf.size(); ++k) newOf[k] = int(k + 1);
        RgbaImage empty;
        empty.width = empty.height = level.tileSize;
        empty.pixels = blank;
        out.tiles.insert(out.tiles.begin(), empty);
        layersOf.insert(layersOf.begin(), std::set<std::string>{});
        out.emptyTile = 0;
    } else {
        for (size_t k = 0; k < newOf.size(); ++k) newOf[k] = int(k);
    }
    if (out.tiles.size() > 256 && !chains.empty()) {
        // The chains do not fit: the level still, each animated tile its first frame.
        const size_t needed = out.tiles.size();
        if (!ComposeLevel(level, out, errors, false)) return false;
        out.warnings.push_back(level.file + ": the animations left out: with a tile for every frame the level needs " +
                               std::to_string(needed) + " tiles, a Kado tile set holds 256 (animated tiles show their "
                               "first frame)");
        return true;
    }
    // The tile numbers stored below are single bytes, so nothing past this point may exceed 256
    // tiles. The counts by layer show which one to leave out; a tile made from several layers
    // counts for each of them.
    if (out.tiles.size() > 256) {
        std::map<std::string, int> count;  // a layer -> the tiles it is part of
        for (const auto& s : layersOf)
            for (const std::string& l : s) ++count[l];
        std::string list;
        for (const auto& [l, c] : count) list += (list.empty() ? "" : ", ") + ("\"" + l + "\"") + " (" + std::to_string(c) + ")";
        errors.push_back(level.file + ": the visible layers laid over each other make " + std::to_string(out.tiles.size()) +
                         " different tiles, a Kado tile set holds 256; tiles made with each layer: " + list +
                         ". Take fewer layers with --layer NAME");
        return false;
    }
    // Only in this case do the pictures still have to be moved. An inserted empty tile has already
    // put the others in their places, and without either the numbers did not change.
    if (b != pictures.end()) {
        std::vector<RgbaImage> sorted(out.tiles.size());
        for (size_t k = 0; k < newOf.size(); ++k) sorted[size_t(newOf[k])] = std::move(out.tiles[k]);
        out.tiles = std::move(sorted);
    }
    // 0 means that a tile is in no chain, which is why tile 0 must never be part of one.
    out.next.assign(out.tiles.size(), 0);
    out.speed.assign(out.tiles.size(), 0);
    for (const Chain& c : chains)
        for (size_t k = 0; k < c.tiles.size(); ++k) {
            const int t = newOf[size_t(c.tiles[k])];
            // The remainder closes the ring: frames that became tiles 5, 6 and 7 lead from 5 to 6,
            // to 7 and back to 5. Every tile of the chain carries the same speed.
            out.next[size_t(t)] = uint8_t(newOf[size_t(c.tiles[(k + 1) % c.tiles.size()])]);
            out.speed[size_t(t)] = uint8_t(c.speed);
        }
    out.cells.resize(n);
    for (size_t i = 0; i < n; ++i) out.cells[i] = uint8_t(newOf[size_t(cellTile[i])]);
    // A lookup by these keys needs the stack in the same form: lowest layer first, empty layers
    // skipped, flips kept and the hexagonal bit cleared.
    for (const auto& [stack, t] : stacks) out.tileOfStack[stack] = uint8_t(newOf[size_t(t)]);
    return true;
}

}  // namespace

bool ComposeTiledLevel(const TiledLevel& level, TiledComposed& out, std::vector<std::string>& errors, bool animate) {
    return ComposeLevel(level, out, errors, animate);
}

// Chooses one palette for all the tiles and rewrites them as palette indexes. Index 0 is kept for
// clear pixels; the other places hold the four greys and up to 251 colours of the tiles. Colours
// are handled throughout as 18-bit keys, with red in the top 6 bits, then green, then blue.
void PaletteTiles(const std::vector<RgbaImage>& tiles, TiledPictures& out) {
    out = TiledPictures{};
    // The engine's palette has 6-bit levels: colours are counted as it will show them.
    auto key = [](const uint8_t* p) { return uint32_t(Level8To6(p[0])) << 12 | uint32_t(Level8To6(p[1])) << 6 | Level8To6(p[2]); };
    // Clear pixels are not counted, so their colour bytes take no place in the palette.
    std::map<uint32_t, uint64_t> used;  // colour -> pixels
    for (const RgbaImage& t : tiles)
        for (size_t i = 0; i + 3 < t.pixels.size(); i += 4)
            if (t.pixels[i + 3]) ++used[key(&t.pixels[i])];
    out.colours = int(used.size());
    // The editor draws its panels with four greys at fixed places; they stay, and tiles
    // of those colours use them.
    out.palette = {};
    std::vector<bool> fixed(256, false);
    for (const auto& [at, level] : kInterfaceGreys) {
        out.palette[at] = {level, level, level};
        fixed[at] = true;
    }
    auto isFixed = [&](uint32_t c) {
        for (const auto& [at, level] : kInterfaceGreys)
            if (c == (uint32_t(level) << 12 | uint32_t(level) << 6 | level)) return true;
        return false;
    };
    // Of 256 places, index 0 and the four greys are taken, which leaves 251.
    size_t free = 255 - std::size(kInterfaceGreys);
    std::vector<Rgb> colours;  // 6-bit levels
    size_t own = 0;
    // Colours equal to one of the greys need no place of their own, so they do not count against
    // the free ones.
    for (const auto& [c, n] : used) own += !isFixed(c);
    if (own <= free) {
        for (const auto& [c, n] : used)
            if (!isFixed(c)) colours.push_back({uint8_t(c >> 12), uint8_t(c >> 6 & 63), uint8_t(c & 63)});
    } else {
        // libimagequant picks the colours for all opaque pixels of all tiles.
        std::vector<uint8_t> rgba;
        for (const auto& [c, n] : used) {
            const uint8_t px[4] = {Level6To8(uint8_t(c >> 12)), Level6To8(uint8_t(c >> 6 & 63)), Level6To8(uint8_t(c & 63)), 255};
            // Each colour a few times by its share, so that common colours weigh more.
            const uint64_t times = std::min<uint64_t>(1 + n / 16, 64);
            for (uint64_t k = 0; k < times; ++k) rgba.insert(rgba.end(), px, px + 4);
        }
        const int width = 256;
        while (rgba.size() % (width * 4)) rgba.insert(rgba.end(), rgba.end() - 4, rgba.end());
        liq_attr* attr = liq_attr_create();
        liq_set_max_colors(attr, int(free));
        liq_image* img = liq_image_create_rgba(attr, rgba.data(), width, int(rgba.size() / (width * 4)), 0);
        liq_result* res = nullptr;
        if (img && liq_image_quantize(img, attr, &res) == LIQ_OK) {
            const liq_palette* pal = liq_get_palette(res);
            std::set<uint32_t> seen;
            for (unsigned k = 0; k < pal->count; ++k) {
                const Rgb c{Level8To6(pal->entries[k].r), Level8To6(pal->entries[k].g), Level8To6(pal->entries[k].b)};
                const uint32_t key6 = uint32_t(c.r) << 12 | uint32_t(c.g) << 6 | c.b;
                // The quantizer works in 8-bit levels, so several of its colours can become one at
                // 6 bits, or match a grey. Such repeats are skipped, as they would waste places.
                if (!isFixed(key6) && seen.insert(key6).second) colours.push_back(c);
            }
        }
        // `pal` belongs to the result, so this may come only after its entries have been copied.
        if (res) liq_result_destroy(res);
        if (img) liq_image_destroy(img);
        liq_attr_destroy(attr);
    }
    // Colour k of the list goes to the k-th free place from 1 on.
    std::vector<int> places;  // palette index of every usable colour
    for (int i = 1, k = 0; i < 256; ++i) {
        if (fixed[size_t(i)]) {
            places.push_back(i);
        } else if (size_t(k) < colours.size()) {
            out.palette[size_t(i)] = colours[size_t(k++)];
            places.push_back(i);
        }
    }
    int distinct = 0;
    for (const auto& [c, n] : used) (void)n, ++distinct;
    // Counts the colours that have a palette entry: the chosen ones and those equal to a grey.
    // With 300 colours, none of them grey, and 251 chosen, 49 are reported as merged. When
    // everything fits the difference is 0.
    const int kept = int(colours.size()) + int(std::count_if(used.begin(), used.end(), [&](auto& u) { return isFixed(u.first); }));
    out.merged = std::max(0, distinct - kept);
    std::unordered_map<uint32_t, uint8_t> index;
    // Finds the usable place with the smallest squared distance in 6-bit levels and remembers it
    // for each colour, so the search runs once per colour and not once per pixel. A colour that is
    // in the palette has distance 0 and is kept exactly; of equal distances the lowest index wins.
    auto nearest = [&](uint32_t c) {
        auto it = index.find(c);
        if (it != index.end()) return it->second;
        const int r = int(c >> 12), g = int(c >> 6 & 63), b = int(c & 63);
        int best = places.empty() ? 0 : places[0];
        long bestD = LONG_MAX;
        for (int i : places) {
            const Rgb& p = out.palette[size_t(i)];
            const long d = long(r - p.r) * (r - p.r) + long(g - p.g) * (g - p.g) + long(b - p.b) * (b - p.b);
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        index[c] = uint8_t(best);
        return uint8_t(best);
    };
    for (const RgbaImage& t : tiles) {
        // Filled with 0 first, so clear pixels need no step of their own. The index tiles keep the
        // order of `tiles`, and numbers that refer to those still hold.
        Bytes px(size_t(t.width) * t.height, 0);
        for (size_t i = 0; i < px.size(); ++i)
            if (t.pixels[i * 4 + 3]) px[i] = nearest(key(&t.pixels[i * 4]));
        out.tiles.push_back(std::move(px));
    }
}

}  // namespace fmt
