/*
 * Turns a parsed Tiled map tree into the map and object data structures, refusing whatever it
 * cannot carry over exactly instead of dropping it. TmxRead parses the text and hands the tree to
 * TmxReadTree, which reads the map's own attributes and properties, then gathers the tile sets,
 * and only then walks the layers, because a gid means nothing until the tile sets are known.
 * Properties pass through Props, where each typed getter marks what it used, so a final check can
 * refuse leftovers. The first failure is kept in Reader2 and copied to the caller. Output is
 * filled in along the way, so after a false return it may be partly filled and must be discarded.
 */
#include "formats/tmx.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <unordered_set>

#include "formats/tiled_text.h"

namespace fmt {

using tiled_text::HexDigit;
using tiled_text::Lower;
using tiled_text::Printable;

// ---- TMX reader --------------------------------------------------------------------------

namespace {

bool ParseWhole(const std::string& t, long long lo, long long hi, long long& v) {
    return ParseWholeNumber(t, lo, hi, v);
}

// Object positions: Tiled may write fractions when snapping is off; they round to the
// nearest pixel.
bool ParseCoord(const std::string& t, long long lo, long long hi, long long& v) {
    // An empty string is refused up front; after that the end pointer must have moved and must sit
    // on the terminator, so "12px" fails. The isfinite test stops "nan" and "inf", which strtod
    // accepts.
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    if (errno != 0 || end == t.c_str() || *end != '\0' || !std::isfinite(d)) return false;
    // Rounds before the range test, so the limits apply to the whole pixel that is stored. Halves
    // go up: 2.5 gives 3, and -2.5 gives -2.
    d = std::floor(d + 0.5);
    if (d < double(lo) || d > double(hi)) return false;
    v = (long long)d;
    return true;
}

// Decodes pairs of hex digits into bytes, high digit first: "4b61" gives 4 * 16 + 11 = 75 and 6 *
// 16 + 1 = 97, the text "Ka". An empty string decodes to an empty one and an odd length is
// refused. On a bad digit, out keeps the bytes decoded so far, so use it only after a true return.
bool Unhex(const std::string& t, std::string& out) {
    if (t.size() % 2) return false;
    out.clear();
    for (size_t k = 0; k < t.size(); k += 2) {
        int v = 0;
        for (int j = 0; j < 2; ++j) {
            char c = t[k + j];
            const int d = HexDigit(c);
            if (d < 0) return false;
            v = v * 16 + d;
        }
        out += char(v);
    }
    return true;
}

// The properties of one element, keyed by name. The getters of Reader2 look entries up by the
// names they expect, so the order in the document does not matter.
struct Props {
    struct P {
        std::string type, value;
        int line = 0;
        // Set by the getter that looks the property up, even if its value then turns out bad.
        // NoneLeft reports entries where it is still false.
        bool used = false;
    };
    std::map<std::string, P> items;
    std::string where;  // "map", "object 12", ...
};

// Gathers the properties of a node without judging their types or values; that is left to the
// getters. Only direct children are searched, so the properties of an object do not mix with those
// of its layer. A node without properties leaves the list empty and succeeds.
bool ReadProps(const XmlNode& node, Props& out, std::string& err) {
    for (const XmlNode& c : node.children) {
        if (c.name != "properties") continue;
        for (const XmlNode& p : c.children) {
            if (p.name != "property") {
                err = "line " + std::to_string(p.line) + ": unexpected <" + p.name + "> in the properties of " + out.where;
                return false;
            }
            const std::string* name = p.Attr("name");
            if (!name) {
                err = "line " + std::to_string(p.line) + ": a property without a name";
                return false;
            }
            Props::P v;
            v.line = p.line;
            if (const std::string* t = p.Attr("type")) v.type = *t;
            if (const std::string* val = p.Attr("value"))
                v.value = *val;
            else
                v.value = p.text;  // multi-line strings are written as text
            // A repeated name is an error, not a silent overwrite, and this holds across several
            // properties elements of the same node too.
            if (out.items.count(*name)) {
                err = "line " + std::to_string(p.line) + ": property " + *name + " given twice in " + out.where;
                return false;
            }
            out.items[*name] = v;
        }
    }
    return true;
}

// Typed access to attributes and properties, with one shared error text. An optional value that is
// absent is a success and leaves the output as it was, except in AttrCoord, which gives 0; callers
// therefore set their defaults before the call.
struct Reader2 {
    std::string err;
    bool json = false;  // the tree came from Tiled's JSON: messages speak of its members
    // An element of the tree in the words of the file it came from.
    std::string El(const std::string& name) const {
        // In XML wording the name is put in angle brackets. For JSON the table gives a phrase, so
        // "data" becomes "the layer data", and a name not in the table is shown in quotes.
        if (!json) return "<" + name + ">";
        static const std::pair<const char*, const char*> words[] = {
            {"map", "the map"},           {"layer", "the tile layer"}, {"objectgroup", "the object layer"},
            {"object", "the object"},     {"data", "the layer data"},  {"property", "the property"},
            {"tileset", "the tile set"}, {"properties", "the properties"}};
        for (const auto& [el, word] : words)
            if (name == el) return word;
        return "\"" + name + "\"";
    }
    std::string Data() const { return json ? "layer data" : "CSV data"; }
    // Returns false every time, so callers can write "return Fail(...)". Only the first message is
    // kept, as it is nearest the cause. A line of 0 or less leaves out the "line N" prefix.
    bool Fail(int line, const std::string& m) {
        if (err.empty()) err = (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + m;
        return false;
    }

    // Reads a text from NAME or from NAME.hex. Having both is refused because nothing says which
    // one should win. Absence is a success with found false, which lets the caller tell a missing
    // text from an empty one.
    bool Text(Props& ps, const std::string& name, std::string& out, size_t maxLen, bool& found) {
        found = false;
        auto it = ps.items.find(name);
        auto hx = ps.items.find(name + ".hex");
        if (it != ps.items.end() && hx != ps.items.end())
            return Fail(it->second.line, ps.where + " has both " + name + " and " + name + ".hex");
        // The hex form skips the printable test, since carrying other bytes is its purpose. Its
        // declared type is not looked at.
        if (hx != ps.items.end()) {
            hx->second.used = true;
            if (!Unhex(hx->second.value, out))
                return Fail(hx->second.line, "property " + name + ".hex of " + ps.where + " is not hexadecimal bytes");
        } else if (it != ps.items.end()) {
            it->second.used = true;
            // Tiled leaves the type out for plain strings, so an empty type counts as a string
            // here. The other getters accept an empty type as well, and then judge by the value
            // alone.
            if (it->second.type != "" && it->second.type != "string")
                return Fail(it->second.line, "property " + name + " of " + ps.where + " must be a string");
            out = it->second.value;
            if (!Printable(out))
                return Fail(it->second.line, "property " + name + " of " + ps.where +
                                                 " holds characters a map file cannot keep (use printable ASCII, "
                                                 "or " + name + ".hex with the bytes)");
        } else {
            return true;
        }
        // Measures the decoded bytes, not the hex digits: a 12-byte name written as 24 digits
        // still fits a limit of 12.
        if (out.size() > maxLen)
            return Fail(0, "property " + name + " of " + ps.where + " is longer than " + std::to_string(maxLen) +
                               " characters");
        found = true;
        return true;
    }
    bool Text(Props& ps, const std::string& name, std::string& out, size_t maxLen) {
        bool found;
        return Text(ps, name, out, maxLen, found);
    }

    // Accepts exactly "true" and "false"; "1", "0" and "True" are errors.
    bool Bool(Props& ps, const std::string& name, bool& out) {
        auto it = ps.items.find(name);
        if (it == ps.items.end()) return true;
        it->second.used = true;
        const std::string& v = it->second.value;
        if ((it->second.type != "bool" && it->second.type != "") || (v != "true" && v != "false"))
            return Fail(it->second.line, "property " + name + " of " + ps.where + " must be true or false");
        out = v == "true";
        return true;
    }

    // The range is part of the parse, so a true return with found set means that out lies within
    // lo..hi. The template below relies on this when it narrows the number.
    bool Int(Props& ps, const std::string& name, long long lo, long long hi, long long& out, bool& found) {
        found = false;
        auto it = ps.items.find(name);
        if (it == ps.items.end()) return true;
        it->second.used = true;
        if ((it->second.type != "int" && it->second.type != "") || !ParseWhole(it->second.value, lo, hi, out))
            return Fail(it->second.line, "property " + name + " of " + ps.where + " must be a whole number from " +
                                             std::to_string(lo) + " to " + std::to_string(hi));
        found = true;
        return true;
    }
    // Stores into a field of the caller's type and leaves it untouched when the property is
    // absent. The cast loses nothing as long as lo..hi fits T, so keep the limits in step with the
    // field: 0..255 for a byte, 0..65535 for 16 bits.
    template <typename T>
    bool Int(Props& ps, const std::string& name, long long lo, long long hi, T& out) {
        long long v;
        bool found;
        if (!Int(ps, name, lo, hi, v, found)) return false;
        if (found) out = T(v);
        return true;
    }

    // Call this after every getter for the same element has run, otherwise good properties are
    // reported as unknown. It catches misspelt names, which would otherwise quietly leave a
    // default in place.
    bool NoneLeft(const Props& ps) {
        for (const auto& [name, p] : ps.items)
            if (!p.used) return Fail(p.line, "unknown property " + name + " of " + ps.where);
        return true;
    }

    // With required false, a missing attribute succeeds and v is not written, so the caller must
    // have initialised it.
    bool AttrInt(const XmlNode& n, const char* key, long long lo, long long hi, long long& v, bool required = true) {
        const std::string* a = n.Attr(key);
        if (!a) return required ? Fail(n.line, El(n.name) + " has no " + key) : true;
        if (!ParseWhole(*a, lo, hi, v))
            return Fail(n.line, std::string(key) + " of " + El(n.name) + " must be a whole number from " +
                                    std::to_string(lo) + " to " + std::to_string(hi));
        return true;
    }
    bool AttrCoord(const XmlNode& n, const char* key, long long lo, long long hi, long long& v) {
        const std::string* a = n.Attr(key);
        if (!a) {
            v = 0;  // Tiled leaves out zero sizes
            return true;
        }
        if (!ParseCoord(*a, lo, hi, v))
            return Fail(n.line, std::string(key) + " of " + El(n.name) + " must be a number from " + std::to_string(lo) +
                                    " to " + std::to_string(hi));
        return true;
    }
};

// One tile set of the map, reduced to where its gids start and what it is used for. With both
// flags false it is a set of ordinary tiles.
struct TilesetRef {
    long long firstGid = 0;
    bool blockTypes = false;
    bool objects = false;  // the object pictures
};

// Compares without regard to case, but only s is lowered, so tail must be given in lower case.
// "L1-BlockTypes.TSX" ends with "blocktypes.tsx". The size test comes first because the
// subtraction would wrap for a shorter s.
bool EndsWithI(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == tail;
}

}  // namespace

bool TmxRead(const std::string& xml, TmxImport& out, std::string& err) {
    out = TmxImport{};
    XmlNode root;
    if (!XmlParse(xml, root, err)) return false;
    return TmxReadTree(root, out, err);
}

// Also callable directly with a tree that did not come through TmxRead, so it clears out itself.
bool TmxReadTree(const XmlNode& root, TmxImport& out, std::string& err, TreeSyntax syntax) {
    out = TmxImport{};
    Reader2 r;
    r.json = syntax == TreeSyntax::Json;
    // Every failing exit goes through here, because the messages collect in r.err and the caller
    // sees only err.
    auto done = [&](bool ok) {
        if (!ok) err = r.err;
        return ok;
    };
    if (root.name != "map") return done(r.Fail(root.line, "not a Tiled map (the document is " + r.El(root.name) + ")"));
    if (const std::string* o = root.Attr("orientation"); !o || *o != "orthogonal")
        return done(r.Fail(root.line, "only orthogonal maps can become map files"));
    if (const std::string* inf = root.Attr("infinite"); inf && *inf != "0")
        return done(r.Fail(root.line, "infinite maps cannot become map files (Map > Map Properties > Infinite off)"));
    // These are filled by the AttrInt calls below, whose || chain stops at the first failure; none
    // is used unless all four succeeded.
    long long w, h, tw, th;
    if (!r.AttrInt(root, "width", 1, 65536, w) || !r.AttrInt(root, "height", 1, 65536, h) ||
        !r.AttrInt(root, "tilewidth", 1, 1024, tw) || !r.AttrInt(root, "tileheight", 1, 1024, th))
        return done(false);
    // Cells must be square, which is why tw alone serves later for both axes when pixels are
    // turned into cells.
    if (tw != th || (tw != 16 && tw != 32))
        return done(r.Fail(root.line, "tiles must be 16 x 16 or 32 x 32 pixels (this map's are " + std::to_string(tw) +
                                          " x " + std::to_string(th) + ")"));
    // Computed in 64 bits, since 65536 x 65536 cells would overflow 32. For 500 x 400 cells the
    // figure is 2 * 200000 + 1000 = 401000. Doing this before the cell arrays are allocated also
    // keeps a huge declared size from claiming memory.
    if (2 * uint64_t(w) * uint64_t(h) + 1000 > MapStoreMax)
        return done(r.Fail(root.line, "a map of " + std::to_string(w) + " x " + std::to_string(h) +
                                          " cells is too large for the engine"));
    out.tileSize = int(tw);
    MapData& m = out.map;
    // The map file stores the last cell index, not the count: 100 columns are kept as 99. This is
    // also how the largest accepted width, 65536, fits in 16 bits.
    m.width = uint16_t(w - 1);
    m.height = uint16_t(h - 1);
    m.hasSettings = true;
    m.hasLights = true;
    const size_t cells = size_t(w) * size_t(h);
    // Both arrays get their full size now, so the layer loop can write by index. A map without a
    // blocktypes layer keeps these zeros.
    m.tile.assign(cells, 0);
    m.block.assign(cells, 0);

    Props mp;
    mp.where = "the map";
    if (!ReadProps(root, mp, r.err)) return done(false);
    MapSettings& s = m.settings;
    if (!r.Text(mp, "title", s.title, 30)) return done(false);
    // The title is a fixed field of 30 characters, so a shorter one is filled up with spaces. The
    // read above has already refused longer ones, so nothing is cut here.
    s.title.resize(30, ' ');
    // Absent properties keep the values MapData starts with. NoneLeft has to stay last in this
    // chain, after all the names have been looked up.
    if (!r.Bool(mp, "use_copper", s.useCopper) || !r.Int(mp, "copper_top", 0, 255, s.copperTop) ||
        !r.Int(mp, "copper_bottom", 0, 255, s.copperBottom) || !r.Bool(mp, "copper_reverse", s.copperReverse) ||
        !r.Bool(mp, "force_height", s.forceHeight) || !r.Int(mp, "copper_height", 0, 65535, s.copperHeight) ||
        !r.Bool(mp, "use_layer", s.useLayer) || !r.Bool(mp, "full_layer", s.fullLayer) ||
        !r.Bool(mp, "multiple_speeds", s.multipleSpeeds) || !r.Int(mp, "layer_picture", 0, 255, s.layerNr) ||
        !r.Text(mp, "library", m.library, 255) || !r.Text(mp, "tiles", m.tiles.name, 255) ||
        !r.Bool(mp, "tiles_in_library", m.tiles.lib) || !r.Text(mp, "parallax", m.parallax.name, 255) ||
        !r.Bool(mp, "parallax_in_library", m.parallax.lib) || !r.Text(mp, "palette", m.palette.name, 255) ||
        !r.Bool(mp, "palette_in_library", m.palette.lib) || !r.NoneLeft(mp))
        return done(false);
    // The trailer is not carried in the TMX, so the standard one is put in, without its
    // terminating zero.
    m.trailer.assign(MapTrailer, MapTrailer + std::strlen(MapTrailer));

    // Tile sets: the block-type one by its name, the tiles by the other.
    std::vector<TilesetRef> sets;
    bool haveTiles = false, haveBlocks = false, seenTiles = false, seenBlocks = false, seenObjects = false,
         seenLights = false;
    // A separate pass ahead of the layers, so a tile set may stand anywhere among the map's
    // children.
    for (const XmlNode& c : root.children) {
        if (c.name != "tileset") continue;
        TilesetRef t;
        if (!r.AttrInt(c, "firstgid", 1, 0x0FFFFFFF, t.firstGid)) return done(false);
        const std::string* src = c.Attr("source");
        const std::string* name = c.Attr("name");
        // A source file name decides when there is one; the name attribute counts only for a set
        // embedded in the map. Both the XML and the JSON file endings are recognised. A set that
        // matches neither this nor the objects test is taken as ordinary tiles.
        t.blockTypes = (src && (EndsWithI(*src, "blocktypes.tsx") || EndsWithI(*src, "blocktypes.tsj"))) ||
                       (!src && name && Lower(*name) == "blocktypes");
        t.objects = (src && (EndsWithI(*src, "objects.tsx") || EndsWithI(*src, "objects.tsj"))) ||
                    (!src && name && Lower(*name) == "objects");
        sets.push_back(t);
    }
    // The lookup below searches from the highest first gid down, which finds the owner only in a
    // sorted list.
    std::sort(sets.begin(), sets.end(), [](auto& a, auto& b) { return a.firstGid < b.firstGid; });
    // The tile set a gid belongs to, and its first gid; local ids above 255 name nothing.
    enum Kind { kTiles, kBlocks, kObjects };
    auto kindOf = [](const TilesetRef& t) { return t.objects ? kObjects : t.blockTypes ? kBlocks : kTiles; };
    // Finds the last set starting at or below gid, then checks that it is of the wanted kind. With
    // sets at 1, 257 and 513, gid 300 belongs to the one at 257 and gives id 43, which is valid in
    // the blocktypes layer and refused in the tiles layer. Object pictures stop at id 254 because
    // the type is id + 1 and must fit a byte. The id may be written even when the result is false.
    auto local = [&](long long gid, Kind kind, long long& id) {
        for (size_t k = sets.size(); k-- > 0;)
            if (gid >= sets[k].firstGid) {
                id = gid - sets[k].firstGid;
                const bool fits = k + 1 == sets.size() || gid < sets[k + 1].firstGid;
                return kindOf(sets[k]) == kind && fits && id <= (kind == kObjects ? 254 : 255);
            }
        return false;
    };
    // An objects set satisfies neither flag, so a tiles layer cannot pass with the object pictures
    // alone.
    for (const auto& t : sets)
        if (!t.objects) (t.blockTypes ? haveBlocks : haveTiles) = true;

    for (const XmlNode& c : root.children) {
        if (c.name == "properties" || c.name == "tileset" || c.name == "editorsettings") continue;
        if (c.name == "layer") {
            const std::string* name = c.Attr("name");
            const std::string lname = name ? *name : "";
            const bool blocks = lname == "blocktypes";
            if (lname != "tiles" && !blocks)
                return done(r.Fail(c.line, "unknown tile layer \"" + lname +
                                               "\" (a map file has the layers tiles and blocktypes)"));
            if ((blocks ? seenBlocks : seenTiles))
                return done(r.Fail(c.line, "a second layer named " + lname));
            (blocks ? seenBlocks : seenTiles) = true;
            if (!(blocks ? haveBlocks : haveTiles))
                return done(r.Fail(c.line, std::string("no ") + (blocks ? "blocktypes" : "tiles") +
                                               " tile set for layer " + lname));
            long long lw, lh;
            if (!r.AttrInt(c, "width", 1, 65536, lw) || !r.AttrInt(c, "height", 1, 65536, lh)) return done(false);
            // The layer size has to match because cells are stored by running index; another width
            // would shift each row after the first.
            if (lw != w || lh != h) return done(r.Fail(c.line, "layer " + lname + " is not the size of the map"));
            const XmlNode* data = nullptr;
            for (const XmlNode& d : c.children) {
                if (d.name == "data") {
                    data = &d;
                } else if (d.name != "properties") {
                    return done(r.Fail(d.line, "unexpected " + r.El(d.name) + " in layer " + lname));
                }
            }
            if (!data) return done(r.Fail(c.line, "layer " + lname + " has no data"));
            const std::string* enc = data->Attr("encoding");
            // Compression is refused even beside a csv encoding, since the text is read directly
            // as decimal numbers.
            if (!enc || *enc != "csv" || data->Attr("compression"))
                return done(r.Fail(data->line, "layer " + lname +
                                                   ": only CSV layer data can be read (in Tiled: Map > Map Properties "
                                                   "> Tile Layer Format: CSV)"));
            if (!data->children.empty())
                return done(r.Fail(data->children[0].line, "unexpected " + r.El(data->children[0].name) + " in " + r.Data()));
            std::vector<uint8_t>& dst = blocks ? m.block : m.tile;
            size_t n = 0;
            const std::string& t = data->text;
            size_t p = 0;
            // Each turn reads one number and then an optional comma, with white space allowed
            // around both. A comma after the last number is accepted, because the loop then ends
            // at the end of the text. Two commas in a row leave no digits between them and fail as
            // a bad number.
            while (true) {
                while (p < t.size() && (t[p] == ' ' || t[p] == '\n' || t[p] == '\r' || t[p] == '\t')) ++p;
                if (p >= t.size()) break;
                size_t q = p;
                while (q < t.size() && t[q] >= '0' && t[q] <= '9') ++q;
                long long gid;
                // Ten digits are enough for the largest 32-bit gid, 4294967295; longer runs are
                // refused before parsing.
                if (q == p || q - p > 10 || !ParseWhole(t.substr(p, q - p), 0, 0xFFFFFFFFll, gid))
                    return done(r.Fail(data->line, "layer " + lname + ": bad number in the " + r.Data()));
                // Must come before the store below, as it is what keeps the index inside the
                // array.
                if (n >= cells) return done(r.Fail(data->line, "layer " + lname + " has more cells than the map"));
                // Cells run row by row from the top: in a map 20 wide, number 45 is at 5,2.
                const uint32_t x = uint32_t(n % size_t(w)), y = uint32_t(n / size_t(w));
                const std::string at = " at cell " + std::to_string(x) + "," + std::to_string(y);
                // Tiled keeps flip and rotation flags in the top three bits of a gid, so
                // 2147483649 is tile 1 flipped. The test comes before the lookup so that the
                // message names the real cause instead of an unknown gid.
                if (gid & 0xE0000000ll)
                    return done(r.Fail(data->line, "layer " + lname + ": a flipped or rotated tile" + at +
                                                       " (map files have no flipped tiles)"));
                // Gid 0 is Tiled's empty cell. It skips the lookup and is stored as 0, the same
                // value the first tile of the set gives.
                long long id = 0;
                if (gid != 0 && !local(gid, blocks ? kBlocks : kTiles, id))
                    return done(r.Fail(data->line, "layer " + lname + ": gid " + std::to_string(gid) + at +
                                                       " is not in the " + (blocks ? "blocktypes" : "tiles") +
                                                       " tile set"));
                dst[n++] = uint8_t(id);
                p = q;
                while (p < t.size() && (t[p] == ' ' || t[p] == '\n' || t[p] == '\r' || t[p] == '\t')) ++p;
                if (p < t.size()) {
                    if (t[p] != ',') return done(r.Fail(data->line, "layer " + lname + ": bad character in the " + r.Data()));
                    ++p;
                }
            }
            // Too many cells were caught in the loop, so only a short layer can fail here.
            if (n != cells)
                return done(r.Fail(data->line, "layer " + lname + " has " + std::to_string(n) + " cells, the map " +
                                                   std::to_string(cells)));
            continue;
        }
        if (c.name == "objectgroup") {
            const std::string* name = c.Attr("name");
            const std::string gname = name ? *name : "";
            if (gname != "objects" && gname != "lights")
                return done(r.Fail(c.line, "unknown object layer \"" + gname +
                                               "\" (a map file has the object layers objects and lights)"));
            bool& seen = gname == "objects" ? seenObjects : seenLights;
            if (seen) return done(r.Fail(c.line, "a second object layer named " + gname));
            seen = true;
            Props gp;
            gp.where = "layer " + gname;
            if (!ReadProps(c, gp, r.err)) return done(false);
            bool hasPlayer = false;
            if (gname == "objects") {
                // The presence of "dat" is noted apart from its value, since an explicit false
                // differs from no statement at all when hasDat is set below.
                bool dat = false, datGiven = gp.items.count("dat") != 0;
                if (!r.Bool(gp, "dat", dat)) return done(false);
                // Stops at the first missing number. With "type 1" and "type 3" given, only the
                // first is read and NoneLeft then refuses "type 3", so a gap cannot silently
                // renumber types. These names must be in the list before the objects are read, as
                // objects may refer to them by name.
                for (int k = 1; k <= 255; ++k) {
                    std::string n;
                    bool found;
                    if (!r.Text(gp, "type " + std::to_string(k), n, 12, found)) return done(false);
                    if (!found) break;
                    out.dat.names.push_back(n);
                }
                if (!r.NoneLeft(gp)) return done(false);
                // An explicit "dat" decides, which lets an object data file without types or
                // objects survive. Without it, having type names is enough.
                out.hasDat = datGiven ? dat : !out.dat.names.empty();
            } else if (!r.NoneLeft(gp)) {
                return done(false);
            }
            for (const XmlNode& ob : c.children) {
                if (ob.name == "properties") continue;
                if (ob.name != "object") return done(r.Fail(ob.line, "unexpected " + r.El(ob.name) + " in layer " + gname));
                // Mend: a rotation was dropped without a word in the TMX form (the JSON form
                // refused it); the map file has no room for it, so both refuse it.
                if (const std::string* rot = ob.Attr("rotation"); rot && *rot != "0")
                    return done(r.Fail(ob.line, "rotated objects cannot be kept in a map file"));
                Props op;
                op.where = "the object on line " + std::to_string(ob.line);
                if (!ReadProps(ob, op, r.err)) return done(false);
                bool point = false;
                // A point or an ellipse is only noted, since placed objects and the player start
                // keep just a position. Other shapes, such as polygons, are refused.
                for (const XmlNode& sh : ob.children) {
                    if (sh.name == "properties") continue;
                    if (sh.name == "point" || sh.name == "ellipse") {
                        point = true;
                        continue;
                    }
                    return done(r.Fail(sh.line, "objects of a map file are rectangles, not " + r.El(sh.name)));
                }
                // Tile objects: the object pictures, placed by their bottom-left corner.
                long long pictureType = 0;
                if (const std::string* g = ob.Attr("gid")) {
                    long long gid, id;
                    if (!ParseWhole(*g, 1, 0xFFFFFFFFll, gid) || (gid & 0xE0000000ll))
                        return done(r.Fail(ob.line, "gid of the object on line " + std::to_string(ob.line) +
                                                        " is not a tile of the objects tile set (flipped tiles "
                                                        "cannot be kept)"));
                    // The layer name is tested first, so a tile object among the lights is refused
                    // whatever its gid.
                    if (gname != "objects" || !local(gid, kObjects, id))
                        return done(r.Fail(ob.line, "tile object with gid " + *g + " on line " +
                                                        std::to_string(ob.line) + ": only the objects tile set's "
                                                        "pictures can stand for placed objects"));
                    pictureType = id + 1;
                }
                // Tiled has used both attribute names for this; "type" is preferred when both are
                // present.
                const std::string* typeAttr = ob.Attr("type");
                if (!typeAttr) typeAttr = ob.Attr("class");
                const std::string type = typeAttr ? *typeAttr : "";
                long long x, y, ow, oh;
                if (!r.AttrCoord(ob, "x", -(1ll << 31), (1ll << 31) - 1, x) ||
                    !r.AttrCoord(ob, "y", -(1ll << 31), (1ll << 31) - 1, y) ||
                    !r.AttrCoord(ob, "width", 0, 65535, ow) || !r.AttrCoord(ob, "height", 0, 65535, oh))
                    return done(false);
                // Has to precede the range test and every use of y. A picture 32 high placed at y
                // 96 has its top edge at 64.
                if (pictureType) y -= oh;  // the top edge, as the map file keeps it
                const bool inRange16 = x >= -32768 && x <= 32767 && y >= -32768 && y <= 32767;
                if (type != "player_start" && !inRange16)
                    return done(r.Fail(ob.line, "the object on line " + std::to_string(ob.line) +
                                                    " lies beyond map pixel -32768..32767"));
                if (gname == "lights") {
                    if (point) return done(r.Fail(ob.line, "a light must be a rectangle"));
                    MapLight l;
                    bool rx = false, ry = false, found;
                    long long bright;
                    if (!r.Int(op, "light_type", 0, 255, l.type) || !r.Int(op, "brightness", 0, 65535, bright, found))
                        return done(false);
                    if (!found) return done(r.Fail(ob.line, "the light on line " + std::to_string(ob.line) +
                                                                " has no brightness property"));
                    l.bright = uint16_t(bright);
                    // The default for a light without the property; it must be set before the Bool
                    // call, which leaves it alone when the property is absent.
                    l.subMap = true;
                    if (!r.Bool(op, "moves_with_map", l.subMap) || !r.Bool(op, "x_reversed", rx) ||
                        !r.Bool(op, "y_reversed", ry) || !r.NoneLeft(op))
                        return done(false);
                    // The sizes cannot be negative, so only the far edges need testing against the
                    // upper limit.
                    const long long x2 = x + ow, y2 = y + oh;
                    if (x2 > 32767 || y2 > 32767)
                        return done(r.Fail(ob.line, "the light on line " + std::to_string(ob.line) +
                                                        " reaches past map pixel 32767"));
                    // The map file can hold a light with its corners swapped, while a Tiled
                    // rectangle cannot, so the flags restore the order. With x 10 and width 20,
                    // x_reversed gives x1 = 30 and x2 = 10.
                    l.x1 = int16_t(rx ? x2 : x);
                    l.x2 = int16_t(rx ? x : x2);
                    l.y1 = int16_t(ry ? y2 : y);
                    l.y2 = int16_t(ry ? y : y2);
                    if (m.lights.size() >= 65535) return done(r.Fail(ob.line, "more than 65535 lights"));
                    m.lights.push_back(l);
                    continue;
                }
                // A type_number makes it a placed object, whatever its type says.
                if (type == "player_start" && !op.items.count("type_number")) {
                    if (hasPlayer) return done(r.Fail(ob.line, "a second player start"));
                    if (!r.NoneLeft(op)) return done(false);
                    hasPlayer = true;
                    // Negative pixels have to be caught before dividing, because -5 / 16 is 0 and
                    // would pass as the first column. In the valid case the division rounds down:
                    // pixel 40 with 16-pixel tiles is cell 2.
                    if (x < 0 || y < 0 || x / tw > 65535 || y / tw > 65535)
                        return done(r.Fail(ob.line, "the player start lies outside the map"));
                    m.playerX = uint16_t(x / tw);
                    m.playerY = uint16_t(y / tw);
                    continue;
                }
                DatObject d;
                d.x = int16_t(x);
                d.y = int16_t(y);
                long long number;
                bool found;
                if (!r.Int(op, "type_number", 0, 255, number, found) || !r.NoneLeft(op)) return done(false);
                // The type number is settled in order: an explicit type_number, then a type name,
                // and the picture only when neither is given. An object named "door" therefore
                // keeps its name even if it shows another type's picture.
                if (!found && type.empty() && pictureType) {
                    number = pictureType;  // a picture placed from the objects tile set
                    found = true;
                }
                if (!found) {
                    if (type.empty())
                        return done(r.Fail(ob.line, "the object on line " + std::to_string(ob.line) +
                                                        " has neither a type nor a type_number"));
                    if (!Printable(type) || type.size() > 12)
                        return done(r.Fail(ob.line, "object type \"" + type +
                                                        "\" is not a name the object data file can keep (at most 12 "
                                                        "printable ASCII characters)"));
                    // Type numbers start at 1, so 0 means "not found yet" and also ends the search
                    // at the first match.
                    number = 0;
                    // Names match without regard to case. With the names Lamp and Door, "door"
                    // gives 2.
                    for (size_t k = 0; k < out.dat.names.size() && !number; ++k)
                        if (Lower(DatNameText(out.dat.names[k])) == Lower(type)) number = (long long)(k + 1);
                    if (!number) {
                        if (out.dat.names.size() >= 255) return done(r.Fail(ob.line, "more than 255 object types"));
                        // An undeclared name becomes a new type at the end of the list, so
                        // existing numbers do not move and later objects with the same name find
                        // it.
                        out.dat.names.push_back(type);
                        number = (long long)out.dat.names.size();
                    }
                }
                d.type = uint8_t(number);
                if (out.dat.objects.size() >= 255)
                    return done(r.Fail(ob.line, "more than 255 placed objects (the object data file counts them in one byte)"));
                out.dat.objects.push_back(d);
            }
            // Placed objects can be kept only in the object data file, so having some overrides a
            // "dat" property of false.
            if (!out.dat.objects.empty()) out.hasDat = true;
            continue;
        }
        return done(r.Fail(c.line, "unexpected " + r.El(c.name) + " in the map (a map file holds tile layers and "
                                                              "object layers only)"));
    }
    // Only the tiles layer is required. Without the others the block types stay 0 and there are no
    // lights or placed objects.
    if (!seenTiles) return done(r.Fail(root.line, "the map has no tile layer named tiles"));
    return true;
}

}  // namespace fmt
