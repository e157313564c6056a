// Tiled's Wang sets read from TSX and TSJ tile sets, and written back into a TSX.
#include "formats/terrain_tiled.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "formats/bytes.h"

namespace fmt {
namespace {

// 64 MiB, the limit ImportTiledTerrain hands to ReadFile.
constexpr size_t kTilesetMaxBytes = size_t(64) << 20;

// Line of a byte offset in the text (1-based).
int LineAt(const std::string& text, ptrdiff_t off) {
    // An unknown offset gives 0, which is no real line; TerrainFromTiled then names the place by
    // its path instead.
    if (off < 0) return 0;
    const size_t end = std::min(text.size(), size_t(off));
    return 1 + int(std::count(text.begin(), text.begin() + long(end), '\n'));
}

// The number must reach to the end of the string: "12x" fails because strtoll stops at the x. Too
// large a number is clamped by strtoll to the limit of long long, which the range check then
// rejects. v is written on success alone, so a caller's default survives a failure.
bool WholeNumber(const char* s, long long lo, long long hi, int& v) {
    if (!s || !*s) return false;
    char* end = nullptr;
    const long long n = std::strtoll(s, &end, 10);
    if (*end || n < lo || n > hi) return false;
    v = int(n);
    return true;
}

bool Probability(const char* s, double& p) {
    if (!s || !*s) return false;
    char* end = nullptr;
    p = std::strtod(s, &end);
    // isfinite turns away "inf" and "nan", which strtod accepts. Zero passes. p may already be
    // overwritten when this returns false, so callers give up then.
    return !*end && std::isfinite(p) && p >= 0;
}

// ---- TSX ------------------------------------------------------------------------------

// The document and its <tileset> element; errors name the line.
bool LoadTsx(const std::string& text, const std::string& file, unsigned options, pugi::xml_document& doc,
             pugi::xml_node& ts, std::string& err) {
    // The callers choose the options: reading needs the defaults, while TsxWithTerrain also keeps
    // the declaration and comments. With the encoding fixed to UTF-8 the parser's offsets count
    // bytes of the text, which LineAt relies on.
    pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    if (!r) {
        err = file + " line " + std::to_string(LineAt(text, r.offset)) + ": " + r.description();
        return false;
    }
    ts = doc.child("tileset");
    // Well-formed XML of another sort gets here: it parses, but its root is not a tile set.
    if (!ts) {
        err = file + ": no <tileset> element (a Tiled tile set, .tsx, expected)";
        return false;
    }
    return true;
}

// Reads a TSX in one pass over the parsed tree, with Read as the way in and Set for a single Wang
// set. It holds references to the caller's text and results, so it must not outlive them. Fail
// sets the error and returns false, ready to be returned on; Note records something skipped and
// reading goes on.
struct TsxReader {
    const std::string& text;
    const std::string& file;
    WangTileset& out;
    std::string& err;

    std::string At(pugi::xml_node n) const { return file + " line " + std::to_string(LineAt(text, n.offset_debug())); }
    bool Fail(pugi::xml_node n, const std::string& m) {
        err = At(n) + ": " + m;
        return false;
    }
    void Note(pugi::xml_node n, const std::string& m) { out.notes.push_back(At(n) + ": " + m); }
    // Attributes and children a reader does not use are named, never dropped silently.
    void Rest(pugi::xml_node n, std::initializer_list<const char*> attrs, std::initializer_list<const char*> kids) {
        // The names are compared as std::string, since two char pointers would compare by address.
        // Of the children, just elements count; text between them brings no note.
        for (pugi::xml_attribute a : n.attributes())
            if (std::none_of(attrs.begin(), attrs.end(), [&](const char* k) { return std::string(k) == a.name(); }))
                Note(n, std::string("<") + n.name() + "> attribute " + a.name() + " left out");
        for (pugi::xml_node c : n.children())
            if (c.type() == pugi::node_element &&
                std::none_of(kids.begin(), kids.end(), [&](const char* k) { return std::string(k) == c.name(); }))
                Note(c, std::string("<") + c.name() + "> in <" + n.name() + "> left out");
    }

    bool Read() {
        pugi::xml_document doc;
        pugi::xml_node ts;
        if (!LoadTsx(text, file, pugi::parse_default, doc, ts, err)) return false;
        out.name = ts.attribute("name").value();
        for (pugi::xml_node t : ts.children("tile")) {
            int id = 0;
            // pugixml gives an empty string for a missing attribute and WholeNumber rejects that,
            // so one test covers both a missing and a malformed id.
            if (!WholeNumber(t.attribute("id").value(), 0, (1ll << 29), id)) return Fail(t, "<tile> without a tile id");
            // A tile without the attribute gets no entry in the map, and TerrainFromTiled then
            // leaves the default of TerrainTile in place.
            if (t.attribute("probability")) {
                double p = 1;
                if (!Probability(t.attribute("probability").value(), p))
                    return Fail(t, "probability \"" + std::string(t.attribute("probability").value()) + "\"");
                out.probability[id] = p;
            }
        }
        for (pugi::xml_node ws : ts.children("wangsets")) {
            for (pugi::xml_node s : ws.children()) {
                if (s.type() != pugi::node_element) continue;
                if (std::string(s.name()) != "wangset") {
                    Note(s, std::string("<") + s.name() + "> in <wangsets> left out");
                    continue;
                }
                if (!Set(s)) return false;
            }
        }
        return true;
    }

    // The set is built in a local and added to out at the very end, so a failure half way leaves
    // no partial set behind.
    bool Set(pugi::xml_node s) {
        TiledWangSet w;
        w.line = LineAt(text, s.offset_debug());
        w.name = s.attribute("name").value();
        w.type = s.attribute("type").value();
        // -1 is allowed and stands for no tile; TerrainFromTiled looks up ids from 0 on. A missing
        // attribute leaves the default.
        if (s.attribute("tile") && !WholeNumber(s.attribute("tile").value(), -1, 1ll << 29, w.tile))
            return Fail(s, "tile \"" + std::string(s.attribute("tile").value()) + "\" of a Wang set");
        // The older form is an error, not a note: without its colours the set would come out empty
        // or wrong.
        if (s.child("edgecolor") || s.child("cornercolor"))
            return Fail(s, "Wang set \"" + w.name +
                               "\" is in the form of Tiled before 1.5 (edge and corner colours): open and save the "
                               "tile set in a newer Tiled first");
        // Called after the check for the older form, so that those files get the one clear error
        // rather than a list of skipped elements.
        Rest(s, {"name", "type", "tile"}, {"wangcolor", "wangtile"});
        for (pugi::xml_node c : s.children("wangcolor")) {
            TiledWangColor col;
            col.name = c.attribute("name").value();
            col.color = c.attribute("color").value();
            if (c.attribute("tile") && !WholeNumber(c.attribute("tile").value(), -1, 1ll << 29, col.tile))
                return Fail(c, "tile \"" + std::string(c.attribute("tile").value()) + "\" of a Wang colour");
            if (c.attribute("probability") && !Probability(c.attribute("probability").value(), col.probability))
                return Fail(c, "probability \"" + std::string(c.attribute("probability").value()) + "\"");
            Rest(c, {"name", "color", "tile", "probability"}, {});
            w.colors.push_back(col);
        }
        for (pugi::xml_node t : s.children("wangtile")) {
            TiledWangTile wt;
            // Kept with the tile because TerrainFromTiled writes its warnings later, when the XML
            // document is gone.
            wt.line = LineAt(text, t.offset_debug());
            if (!WholeNumber(t.attribute("tileid").value(), 0, 1ll << 29, wt.tileid))
                return Fail(t, "<wangtile> without a tile id");
            const std::string id = t.attribute("wangid").value();
            // rfind with position 0 looks at the start alone, so this tests for the prefix "0x".
            if (id.rfind("0x", 0) == 0)
                return Fail(t, "wang id " + id + " is in the form of Tiled before 1.5: open and save the tile set in a newer Tiled first");
            std::stringstream ss(id);
            std::string part;
            int n = 0;
            while (std::getline(ss, part, ',')) {
                int v = 0;
                // The count is tested before the part is stored, so a ninth number fails instead
                // of writing past the array. An empty part, as in "1,,2", fails in WholeNumber.
                if (n >= 8 || !WholeNumber(part.c_str(), 0, 255, v)) return Fail(t, "wang id \"" + id + "\": eight numbers 0..255 expected");
                wt.wangid[size_t(n++)] = v;
            }
            // Catches too few numbers, and with them a missing wangid: an empty string yields no
            // parts and n stays 0.
            if (n != 8) return Fail(t, "wang id \"" + id + "\": eight numbers expected");
            for (const char* flip : {"hflip", "vflip", "dflip"})
                if (t.attribute(flip) && std::string(t.attribute(flip).value()) != "0" &&
                    std::string(t.attribute(flip).value()) != "false")
                    Note(t, std::string("flipped Wang tile (") + flip + ") left out: the engine has no mirrored cells");
            w.tiles.push_back(wt);
        }
        out.wangsets.push_back(w);
        return true;
    }
};

// ---- TSJ ------------------------------------------------------------------------------

using nlohmann::json;

// Takes JSON integers alone: 3 passes, while 3.0 and "3" do not. As in WholeNumber, v stays
// untouched on failure.
bool JsonInt(const json& j, long long lo, long long hi, int& v) {
    if (!j.is_number_integer()) return false;
    const long long n = j.get<long long>();
    if (n < lo || n > hi) return false;
    v = int(n);
    return true;
}

bool JsonProbability(const json& j, double& p) {
    if (!j.is_number()) return false;
    p = j.get<double>();
    return std::isfinite(p) && p >= 0;
}

// Fills the same structure as TsxReader. JSON values carry no line numbers, so a path such as
// wangsets[0].wangtiles[3] goes into where, and line keeps its default.
bool ReadTsj(const std::string& text, const std::string& file, WangTileset& out, std::string& err) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        std::string m = e.what();
        // The library's messages start with a tag in square brackets. The text after the first "]
        // " is kept, or the whole message when there is none.
        const size_t at = m.find("] ");
        err = file + ": " + (at == std::string::npos ? m : m.substr(at + 2));
        return false;
    }
    // Returns false so that a caller can write "return fail(...)". note, below, has no result: the
    // reading goes on.
    auto fail = [&](const std::string& where, const std::string& m) {
        err = file + ": " + where + ": " + m;
        return false;
    };
    auto note = [&](const std::string& where, const std::string& m) { out.notes.push_back(file + ": " + where + ": " + m); };
    auto rest = [&](const json& o, const std::string& where, std::initializer_list<const char*> keys) {
        for (auto it = o.begin(); it != o.end(); ++it)
            if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; }))
                note(where, "member \"" + it.key() + "\" left out");
    };
    // A missing type is accepted; one that is present must be "tileset".
    if (!doc.is_object() || (doc.contains("type") && doc["type"] != "tileset"))
        return fail("top", "not a Tiled tile set (a JSON object of type \"tileset\" expected)");
    // A name that is not a string is passed over rather than refused; TerrainFromTiled later
    // supplies a name for unnamed sets and colours.
    if (doc.contains("name") && doc["name"].is_string()) out.name = doc["name"].get<std::string>();
    if (doc.contains("tiles")) {
        if (!doc["tiles"].is_array()) return fail("tiles", "an array expected");
        for (size_t i = 0; i < doc["tiles"].size(); i++) {
            const json& t = doc["tiles"][i];
            const std::string where = "tiles[" + std::to_string(i) + "]";
            int id = 0;
            // The order of the tests matters: on a const json object, operator[] requires that the
            // key exists, so contains comes first.
            if (!t.is_object() || !t.contains("id") || !JsonInt(t["id"], 0, 1ll << 29, id)) return fail(where, "a tile id expected");
            if (t.contains("probability")) {
                double p = 1;
                if (!JsonProbability(t["probability"], p)) return fail(where, "probability: a number of at least 0 expected");
                out.probability[id] = p;
            }
        }
    }
    // A tile set without Wang sets is valid and gives an empty list; the tile probabilities have
    // been read by then.
    if (!doc.contains("wangsets")) return true;
    if (!doc["wangsets"].is_array()) return fail("wangsets", "an array expected");
    for (size_t i = 0; i < doc["wangsets"].size(); i++) {
        const json& s = doc["wangsets"][i];
        const std::string where = "wangsets[" + std::to_string(i) + "]";
        if (!s.is_object()) return fail(where, "an object expected");
        TiledWangSet w;
        w.where = where;
        if (s.contains("name") && s["name"].is_string()) w.name = s["name"].get<std::string>();
        if (s.contains("type") && s["type"].is_string()) w.type = s["type"].get<std::string>();
        if (s.contains("tile") && !JsonInt(s["tile"], -1, 1ll << 29, w.tile)) return fail(where, "tile: a tile id expected");
        // Same rule as in the TSX reader: the older form stops the import instead of giving a set
        // without colours.
        if (s.contains("edgecolors") || s.contains("cornercolors"))
            return fail(where, "Wang set \"" + w.name + "\" is in the form of Tiled before 1.5: open and save the tile set in a newer Tiled first");
        rest(s, where, {"name", "type", "tile", "colors", "wangtiles"});
        if (s.contains("colors")) {
            if (!s["colors"].is_array()) return fail(where + ".colors", "an array expected");
            for (size_t k = 0; k < s["colors"].size(); k++) {
                const json& c = s["colors"][k];
                const std::string cw = where + ".colors[" + std::to_string(k) + "]";
                if (!c.is_object()) return fail(cw, "an object expected");
                TiledWangColor col;
                if (c.contains("name") && c["name"].is_string()) col.name = c["name"].get<std::string>();
                if (c.contains("color") && c["color"].is_string()) col.color = c["color"].get<std::string>();
                if (c.contains("tile") && !JsonInt(c["tile"], -1, 1ll << 29, col.tile)) return fail(cw, "tile: a tile id expected");
                if (c.contains("probability") && !JsonProbability(c["probability"], col.probability))
                    return fail(cw, "probability: a number of at least 0 expected");
                rest(c, cw, {"name", "color", "tile", "probability"});
                w.colors.push_back(col);
            }
        }
        if (s.contains("wangtiles")) {
            if (!s["wangtiles"].is_array()) return fail(where + ".wangtiles", "an array expected");
            for (size_t k = 0; k < s["wangtiles"].size(); k++) {
                const json& t = s["wangtiles"][k];
                TiledWangTile wt;
                wt.where = where + ".wangtiles[" + std::to_string(k) + "]";
                if (!t.is_object() || !t.contains("tileid") || !JsonInt(t["tileid"], 0, 1ll << 29, wt.tileid))
                    return fail(wt.where, "a tile id expected");
                // The size is settled here, so the loop below can index the eight numbers without
                // a further test.
                if (!t.contains("wangid") || !t["wangid"].is_array() || t["wangid"].size() != 8)
                    return fail(wt.where, "wangid: eight numbers expected");
                for (size_t p = 0; p < 8; p++)
                    if (!JsonInt(t["wangid"][p], 0, 255, wt.wangid[p])) return fail(wt.where, "wangid: eight numbers 0..255 expected");
                // A flag counts when it is the JSON value true; a missing one or false brings no
                // note.
                for (const char* flip : {"hflip", "vflip", "dflip"})
                    if (t.contains(flip) && t[flip] == true)
                        note(wt.where, std::string("flipped Wang tile (") + flip + ") left out: the engine has no mirrored cells");
                w.tiles.push_back(wt);
            }
        }
        out.wangsets.push_back(w);
    }
    return true;
}

// A name as the terrain file can hold it: control characters become blanks.
std::string Printable(const std::string& s) {
    // The length stays the same, one blank for one byte. The cast keeps bytes from 0x80 up out of
    // the test, which as signed chars would be below 0x20, so UTF-8 names come through whole.
    std::string o = s;
    for (char& c : o)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return o;
}

bool HexColor(const std::string& c) {
    // Seven characters are # and six digits, nine are # and eight. The size is tested first, so
    // c[0] exists.
    if ((c.size() != 7 && c.size() != 9) || c[0] != '#') return false;
    return std::all_of(c.begin() + 1, c.end(), [](char h) { return std::isxdigit(static_cast<unsigned char>(h)) != 0; });
}

std::string DefaultColor(size_t k) {
    // Tiled's first colours for new terrains.
    static const char* const kColors[] = {"#ff0000", "#00ff00", "#0000ff", "#ff7700", "#00e9ff", "#ff00d8", "#ffff00", "#a000ff"};
    // Starts over after eight: k = 8 gives the first colour again.
    return kColors[k % 8];
}

}  // namespace

// Decides by the first character that is not blank, not by the file name: a { means JSON, anything
// else goes to the XML reader, empty text included. out is cleared first, so results of an earlier
// call do not mix in.
bool ReadTiledTileset(const std::string& text, const std::string& file, WangTileset& out, std::string& err) {
    out = WangTileset{};
    size_t i = 0;
    // The byte order mark and blanks are skipped for this look alone; both readers get the text
    // from its start.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) i++;
    if (i < text.size() && text[i] == '{') return ReadTsj(text, file, out, err);
    TsxReader r{text, file, out, err};
    return r.Read();
}

// Turns the Wang sets into terrain sets and has no failure result: what cannot be carried over is
// left out with a warning in most cases. kadoTile maps a Tiled id to a tile number here, and a
// result outside 0 to 255 counts as no tile.
TerrainFile TerrainFromTiled(const WangTileset& ts, const std::string& file, const std::function<int(int)>& kadoTile,
                             std::vector<std::string>& warnings) {
    TerrainFile tf;
    warnings.insert(warnings.end(), ts.notes.begin(), ts.notes.end());
    auto at = [&](int line, const std::string& where) {
        // A line of 0 means the data came from JSON, so the path is named instead.
        return file + (line ? " line " + std::to_string(line) : ": " + where) + ": ";
    };
    std::set<std::string> names;
    for (const TiledWangSet& w : ts.wangsets) {
        TerrainSet s;
        const std::string base = w.name.empty() ? "SET" : Printable(w.name);
        // The number counts the sets kept so far, not those in the file: the first unnamed set is
        // SET1 even when a set before it was left out.
        s.name = w.name.empty() ? "SET" + std::to_string(tf.sets.size() + 1) : base;
        // Two sets of one name would be one set in the file: the later gets a number.
        for (int n = 2; tf.Find(s.name); n++) s.name = base + " " + std::to_string(n);
        // Covers each cause of a new name at once: an empty one, control characters replaced, or a
        // number added.
        if (s.name != w.name)
            warnings.push_back(at(w.line, w.where) + "Wang set \"" + w.name + "\" is called \"" + s.name + "\" here");
        if (w.type == "corner")
            s.kind = TerrainKind::Corner;
        else if (w.type == "edge")
            s.kind = TerrainKind::Edge;
        else if (w.type == "mixed")
            s.kind = TerrainKind::Mixed;
        else {
            warnings.push_back(at(w.line, w.where) + "Wang set \"" + w.name + "\" of type \"" + w.type +
                               "\" left out (corner, edge or mixed expected)");
            continue;
        }
        if (w.tile >= 0) {
            const int k = kadoTile(w.tile);
            // The tile that represents the set is optional, so an id with no counterpart is simply
            // dropped without a warning.
            if (k >= 0 && k <= 255) s.tile = k;
        }
        // The whole set goes, because its tiles name colours by position and cutting the list
        // would leave numbers that point to nothing.
        if (w.colors.size() > size_t(kTerrainMax)) {
            warnings.push_back(at(w.line, w.where) + "Wang set \"" + w.name + "\" has more than " +
                               std::to_string(kTerrainMax) + " colours: left out");
            continue;
        }
        for (size_t k = 0; k < w.colors.size(); k++) {
            const TiledWangColor& c = w.colors[k];
            Terrain t;
            const std::string base = c.name.empty() ? "TERRAIN" + std::to_string(k + 1) : Printable(c.name);
            t.name = base;
            // Names are unique within a set, as set names are within the file: a second "Grass"
            // becomes "Grass 2", a third "Grass 3".
            for (int n = 2; s.Find(t.name); n++) t.name = base + " " + std::to_string(n);
            if (t.name != c.name)
                warnings.push_back(at(w.line, w.where) + "colour " + std::to_string(k + 1) + " (\"" + c.name +
                                   "\") is called \"" + t.name + "\" here");
            // A colour that is not usable costs the terrain its colour, not its place in the list.
            if (HexColor(c.color))
                t.color = c.color;
            else if (!c.color.empty())
                warnings.push_back(at(w.line, w.where) + "colour \"" + c.color + "\" of terrain \"" + t.name +
                                   "\" left out (#rrggbb expected)");
            if (c.tile >= 0) {
                const int kt = kadoTile(c.tile);
                if (kt >= 0 && kt <= 255) t.tile = kt;
            }
            t.probability = c.probability;
            // One terrain for one colour, in the same order: that is what lets the Wang ids be
            // copied below without renumbering, colour k + 1 being terrain k + 1.
            s.terrains.push_back(t);
        }
        // Depends on the kind, which has been set above by now.
        const unsigned mask = s.Mask();
        std::set<int> done;
        for (const TiledWangTile& wt : w.tiles) {
            const int k = kadoTile(wt.tileid);
            if (k < 0 || k > 255) {
                warnings.push_back(at(wt.line, wt.where) + "tile " + std::to_string(wt.tileid) + " of Wang set \"" + w.name +
                                   "\" is not in the Kado tile set: left out");
                continue;
            }
            // The set holds the mapped numbers, so two different Tiled ids that kadoTile sends to
            // the same tile count as duplicates too.
            if (!done.insert(k).second) {
                warnings.push_back(at(wt.line, wt.where) + "tile " + std::to_string(wt.tileid) + " is in Wang set \"" +
                                   w.name + "\" twice: the first kept");
                continue;
            }
            TerrainTile tt;
            tt.tile = k;
            bool bad = false;
            for (int p = 0; p < 8; p++) {
                const int v = wt.wangid[size_t(p)];
                if (!v) continue;
                // Numbers start at 1, so with three terrains 3 is valid and 4 is not. The break
                // leaves the inner loop and the flag then drops the whole tile, since a tile with
                // one position missing would match the wrong places.
                if (v > int(s.terrains.size())) {
                    warnings.push_back(at(wt.line, wt.where) + "tile " + std::to_string(wt.tileid) + " names colour " +
                                       std::to_string(v) + ", which Wang set \"" + w.name + "\" does not have: left out");
                    bad = true;
                    break;
                }
                // Milder than an unknown colour: just this position is dropped and the rest of the
                // tile stays. In a corner set a colour on the top edge is ignored and stays 0.
                if (!(mask & (1u << p))) {
                    warnings.push_back(at(wt.line, wt.where) + "tile " + std::to_string(wt.tileid) + ": the " +
                                       TerrainPosName(p) + " position is not used by " + TerrainKindName(s.kind) +
                                       " sets: left out");
                    continue;
                }
                tt.id[size_t(p)] = uint8_t(v);
            }
            if (bad) continue;
            // Looked up by the Tiled id, not by k, because the map was filled from the file's own
            // ids.
            auto pr = ts.probability.find(wt.tileid);
            if (pr != ts.probability.end()) tt.probability = pr->second;
            s.tiles.push_back(tt);
        }
        tf.sets.push_back(s);
    }
    return tf;
}

// Appends the sets of more and replaces none of those already there; a name that is taken gets a
// number. With "Wall" and "Wall 2" present, another "Wall" becomes "Wall 3".
void TerrainMerge(TerrainFile& into, const TerrainFile& more, std::vector<std::string>& warnings) {
    // Taken by value, so the new name does not touch more. Sets added in this loop count as taken
    // for the next ones.
    for (TerrainSet s : more.sets) {
        const std::string base = s.name;
        for (int n = 2; into.Find(s.name); n++) s.name = base + " " + std::to_string(n);
        if (s.name != base) warnings.push_back("terrain set \"" + base + "\" is called \"" + s.name + "\" here");
        into.sets.push_back(s);
    }
}

// Reads, parses, converts and then writes, so a file that cannot be read or parsed leaves outPath
// untouched. Warnings do not stop the writing, and an input without Wang sets still produces a
// file.
bool ImportTiledTerrain(const std::string& tilesetPath, const std::function<int(int)>& kadoTile,
                        const std::string& outPath, std::vector<std::string>& warnings, std::string& err) {
    Bytes data;
    if (!ReadFile(tilesetPath, data, err, kTilesetMaxBytes)) return false;
    WangTileset ts;
    // The name without its folders appears in the messages and in the heading line.
    const std::string file = BaseName(tilesetPath);
    if (!ReadTiledTileset(std::string(data.begin(), data.end()), file, ts, err)) return false;
    const TerrainFile tf = TerrainFromTiled(ts, file, kadoTile, warnings);
    const std::string text = "# Terrain sets from the Wang sets of " + file + "\n" + TerrainWrite(tf);
    return WriteFile(outPath, Bytes(text.begin(), text.end()), err);
}

// Edits the parsed tree rather than writing a new document, so elements and attributes it does not
// deal with are carried over. tiledId is the way back from a tile number here to a Tiled id. out
// is set at the very end, so a failed load leaves it alone.
bool TsxWithTerrain(const std::string& tsx, const std::string& file, const TerrainFile& terrain,
                    const std::function<int(int)>& tiledId, std::string& out, std::vector<std::string>& warnings,
                    std::string& err) {
    pugi::xml_document doc;
    pugi::xml_node ts;
    // pugixml drops the declaration and comments by default; the two extra options keep them for
    // the save below.
    if (!LoadTsx(tsx, file, pugi::parse_default | pugi::parse_declaration | pugi::parse_comments, doc, ts, err))
        return false;
    // Without a usable tilecount this stays -1 and the upper limit in id is not tested.
    int tilecount = -1;
    WholeNumber(ts.attribute("tilecount").value(), 0, 1ll << 29, tilecount);
    // Folds both ways of not belonging into -1: tiledId knows no such tile, or the result lies
    // past the end. With a tilecount of 16, ids 0 to 15 pass.
    auto id = [&](int kado) {
        const int t = tiledId(kado);
        return (t < 0 || (tilecount >= 0 && t >= tilecount)) ? -1 : t;
    };

    // The variants' probabilities on Tiled's <tile> elements (one per tile in Tiled).
    std::map<int, double> prob;
    for (const TerrainSet& s : terrain.sets)
        for (const TerrainTile& t : s.tiles) {
            const int tid = id(t.tile);
            if (tid < 0) continue;
            // emplace leaves an existing entry as it is, so the first set that names a tile
            // decides its probability and later ones that differ bring a warning.
            auto [it, fresh] = prob.emplace(tid, t.probability);
            if (!fresh && it->second != t.probability)
                warnings.push_back(file + ": tile " + std::to_string(t.tile) + " has other probabilities in other sets: " +
                                   "Tiled keeps one, " + std::to_string(it->second));
        }
    for (pugi::xml_node t = ts.child("tile"); t; t = t.next_sibling("tile")) {
        int tid = 0;
        if (!WholeNumber(t.attribute("id").value(), 0, 1ll << 29, tid)) continue;
        auto it = prob.find(tid);
        // 1 is Tiled's default and needs no attribute. A tile that is in none of the sets loses
        // its old probability too, so the file ends up with the values of these sets.
        if (it == prob.end() || it->second == 1) {
            t.remove_attribute("probability");
        } else {
            if (!t.attribute("probability")) t.append_attribute("probability");
            t.attribute("probability").set_value(it->second);
        }
        // What is left in the map after this loop are the tiles without an element, which is
        // exactly what the next loop has to add.
        if (it != prob.end()) prob.erase(it);
    }
    // Tiles that have no element yet get one, in the order of their ids.
    for (const auto& [tid, p] : prob) {
        if (p == 1) continue;
        // Looks for the first element with a higher id: between tiles 2 and 7, tile 5 goes before
        // 7. The map runs in ascending order, so elements added here keep their order as well.
        pugi::xml_node before;
        for (pugi::xml_node t = ts.child("tile"); t; t = t.next_sibling("tile")) {
            int other = 0;
            if (WholeNumber(t.attribute("id").value(), 0, 1ll << 29, other) && other > tid) {
                before = t;
                break;
            }
        }
        // With no higher tile the new element goes before the Wang sets, which follow the tiles in
        // a TSX, or to the end if there are none.
        if (!before) before = ts.child("wangsets");
        pugi::xml_node t = before ? ts.insert_child_before("tile", before) : ts.append_child("tile");
        t.append_attribute("id").set_value(tid);
        t.append_attribute("probability").set_value(p);
    }

    // The new Wang sets take the place of the old ones.
    std::vector<pugi::xml_node> old;
    // Collected before anything is removed, because a removed node cannot lead on to its next
    // sibling.
    for (pugi::xml_node o = ts.child("wangsets"); o; o = o.next_sibling("wangsets")) old.push_back(o);
    // Inserted before the first old element while that still exists to mark the place; the old
    // ones go afterwards.
    pugi::xml_node ws = old.empty() ? ts.append_child("wangsets") : ts.insert_child_before("wangsets", old[0]);
    for (pugi::xml_node o : old) ts.remove_child(o);
    // With no sets to write, the element just made is removed again. The loop below then has
    // nothing to do and does not touch ws.
    if (terrain.sets.empty()) ts.remove_child(ws);
    for (const TerrainSet& s : terrain.sets) {
        pugi::xml_node w = ws.append_child("wangset");
        w.append_attribute("name").set_value(s.name.c_str());
        w.append_attribute("type").set_value(TerrainKindName(s.kind));
        // The test keeps a missing tile away from tiledId. A tile outside the Tiled set also ends
        // as -1, the value for no tile.
        w.append_attribute("tile").set_value(s.tile >= 0 ? id(s.tile) : -1);
        // The order must stay: the numbers in the wangid attributes count these elements from 1.
        for (size_t k = 0; k < s.terrains.size(); k++) {
            const Terrain& t = s.terrains[k];
            pugi::xml_node c = w.append_child("wangcolor");
            c.append_attribute("name").set_value(t.name.c_str());
            // A terrain without a colour gets one of the defaults. The temporary string lives to
            // the end of the statement, long enough for set_value to copy it.
            c.append_attribute("color").set_value(t.color.empty() ? DefaultColor(k).c_str() : t.color.c_str());
            c.append_attribute("tile").set_value(t.tile >= 0 ? id(t.tile) : -1);
            c.append_attribute("probability").set_value(t.probability);
        }
        for (const TerrainTile& t : s.tiles) {
            const int tid = id(t.tile);
            if (tid < 0) {
                warnings.push_back(file + ": tile " + std::to_string(t.tile) + " of set \"" + s.name +
                                   "\" is not in the Tiled tile set: left out");
                continue;
            }
            std::string wid;
            // to_string turns the byte into an int and writes it as a number, not as a character.
            // A corner tile might give "0,1,0,2,0,2,0,1", the form that Set reads back.
            for (int p = 0; p < 8; p++) wid += (p ? "," : "") + std::to_string(t.id[size_t(p)]);
            pugi::xml_node e = w.append_child("wangtile");
            e.append_attribute("tileid").set_value(tid);
            e.append_attribute("wangid").set_value(wid.c_str());
        }
    }
    std::ostringstream o;
    // One blank of indent for a level. The text goes through a stream because pugixml saves to a
    // writer and not to a string.
    doc.save(o, " ", pugi::format_default, pugi::encoding_utf8);
    out = o.str();
    return true;
}

}  // namespace fmt
