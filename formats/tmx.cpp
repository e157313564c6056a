#include "formats/tmx.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace fmt {

// ---- XML reader ------------------------------------------------------------------------

const std::string* XmlNode::Attr(const std::string& key) const {
    for (const auto& a : attrs)
        if (a.first == key) return &a.second;
    return nullptr;
}

namespace {

constexpr int kMaxDepth = 64;

struct XmlParser {
    const std::string& s;
    size_t i = 0;
    int line = 1;
    std::string err;

    explicit XmlParser(const std::string& text) : s(text) {}

    bool Fail(const std::string& m) {
        if (err.empty()) err = "line " + std::to_string(line) + ": " + m;
        return false;
    }
    bool At(const char* lit) const { return s.compare(i, std::strlen(lit), lit) == 0; }
    bool End() const { return i >= s.size(); }
    void Advance(size_t n) {
        for (size_t k = 0; k < n && i < s.size(); ++k, ++i)
            if (s[i] == '\n') ++line;
    }
    static bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void SkipSpace() {
        while (!End() && Space(s[i])) Advance(1);
    }
    static bool NameStart(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
               (static_cast<unsigned char>(c) >= 0x80);
    }
    static bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    bool Name(std::string& out) {
        if (End() || !NameStart(s[i])) return Fail("expected a name");
        size_t st = i;
        while (!End() && NameChar(s[i])) ++i;
        out = s.substr(st, i - st);
        return true;
    }

    // At '&': one entity or character reference appended to out.
    bool Entity(std::string& out) {
        size_t semi = s.find(';', i);
        if (semi == std::string::npos || semi - i > 12) return Fail("unterminated entity");
        std::string ent = s.substr(i + 1, semi - i - 1);
        static const std::map<std::string, char> named = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        auto it = named.find(ent);
        if (it != named.end()) {
            out += it->second;
        } else if (ent.size() > 1 && ent[0] == '#') {
            const bool hex = ent[1] == 'x';
            const std::string digits = ent.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8) return Fail("bad character reference &" + ent + ";");
            uint32_t cp = 0;
            for (char c : digits) {
                const int d = hex ? HexDigit(c) : c >= '0' && c <= '9' ? c - '0' : -1;
                if (d < 0) return Fail("bad character reference &" + ent + ";");
                cp = cp * (hex ? 16 : 10) + uint32_t(d);
            }
            if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return Fail("bad character reference &" + ent + ";");
            AppendUtf8(out, cp);
        } else {
            return Fail("unknown entity &" + ent + ";");
        }
        Advance(semi - i + 1);
        return true;
    }

    bool AttrValue(std::string& out) {
        if (End() || (s[i] != '"' && s[i] != '\'')) return Fail("expected a quoted attribute value");
        const char q = s[i];
        Advance(1);
        out.clear();
        while (true) {
            if (End()) return Fail("unterminated attribute value");
            char c = s[i];
            if (c == q) break;
            if (c == '<') return Fail("'<' in an attribute value");
            if (c == '&') {
                if (!Entity(out)) return false;
                continue;
            }
            // Line ends and tabs in attributes read as spaces, as in every XML reader.
            out += (c == '\n' || c == '\t' || c == '\r') ? ' ' : c;
            Advance(1);
        }
        Advance(1);
        return true;
    }

    bool Comment() {  // at "<!--"
        size_t e = s.find("-->", i + 4);
        if (e == std::string::npos) return Fail("unterminated comment");
        Advance(e + 3 - i);
        return true;
    }

    // Whitespace and comments between elements at the top level.
    bool Misc() {
        while (true) {
            SkipSpace();
            if (At("<!--")) {
                if (!Comment()) return false;
            } else if (At("<!DOCTYPE") || At("<!doctype")) {
                return Fail("document types are not supported");
            } else if (At("<?")) {
                return Fail("processing instructions are not supported");
            } else {
                return true;
            }
        }
    }

    bool Element(XmlNode& node, int depth) {
        if (depth > kMaxDepth) return Fail("elements nested too deeply");
        node.line = line;
        Advance(1);  // '<'
        if (!Name(node.name)) return false;
        while (true) {
            const size_t before = i;
            SkipSpace();
            if (End()) return Fail("unterminated tag <" + node.name + ">");
            if (At("/>")) {
                Advance(2);
                return true;
            }
            if (s[i] == '>') {
                Advance(1);
                break;
            }
            if (i == before) return Fail("expected a space between attributes in <" + node.name + ">");
            std::string key, value;
            if (!Name(key)) return false;
            SkipSpace();
            if (End() || s[i] != '=') return Fail("expected '=' after attribute " + key);
            Advance(1);
            SkipSpace();
            if (!AttrValue(value)) return false;
            if (node.Attr(key)) return Fail("attribute " + key + " given twice in <" + node.name + ">");
            node.attrs.emplace_back(key, value);
        }
        // Content.
        while (true) {
            if (End()) return Fail("element <" + node.name + "> is not closed");
            char c = s[i];
            if (c == '<') {
                if (At("</")) {
                    Advance(2);
                    std::string name;
                    if (!Name(name)) return false;
                    if (name != node.name)
                        return Fail("</" + name + "> closes <" + node.name + "> (line " + std::to_string(node.line) +
                                    ")");
                    SkipSpace();
                    if (End() || s[i] != '>') return Fail("expected '>' after </" + name);
                    Advance(1);
                    return true;
                }
                if (At("<!--")) {
                    if (!Comment()) return false;
                    continue;
                }
                if (At("<![CDATA[")) {
                    size_t e = s.find("]]>", i + 9);
                    if (e == std::string::npos) return Fail("unterminated CDATA section");
                    node.text += s.substr(i + 9, e - i - 9);
                    Advance(e + 3 - i);
                    continue;
                }
                if (At("<!") || At("<?")) return Fail("unsupported markup inside <" + node.name + ">");
                node.children.emplace_back();
                if (!Element(node.children.back(), depth + 1)) return false;
                continue;
            }
            if (c == '&') {
                if (!Entity(node.text)) return false;
                continue;
            }
            node.text += c;
            Advance(1);
        }
    }
};

}  // namespace

bool XmlParse(const std::string& text, XmlNode& root, std::string& err) {
    XmlParser p(text);
    root = XmlNode{};
    if (p.At("\xEF\xBB\xBF")) p.Advance(3);  // a byte order mark
    if (p.At("<?xml")) {
        size_t e = text.find("?>", p.i);
        if (e == std::string::npos) {
            err = "line 1: unterminated XML declaration";
            return false;
        }
        p.Advance(e + 2 - p.i);
    }
    bool ok = p.Misc();
    if (ok && (p.End() || p.s[p.i] != '<'))
        ok = p.Fail(p.End() ? "no element in the document" : "text before the first element");
    if (ok) ok = p.Element(root, 0);
    if (ok) ok = p.Misc();
    if (ok && !p.End()) ok = p.Fail("content after the end of the document");
    if (!ok) err = p.err;
    return ok;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string XmlEscape(const std::string& s) {
    std::string o;
    for (char c : s) {
        switch (c) {
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '&': o += "&amp;"; break;
        case '"': o += "&quot;"; break;
        case '\'': o += "&apos;"; break;
        default: o += c;
        }
    }
    return o;
}

// ---- TMX writer ----------------------------------------------------------------------------

namespace {

struct Prop {
    std::string name, type, value;  // type empty: string
};

bool Printable(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

std::string Hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string o;
    for (unsigned char c : s) {
        o += d[c >> 4];
        o += d[c & 15];
    }
    return o;
}

// A text property: as it is when it is plain printable ASCII, else its bytes in hex.
void TextProp(std::vector<Prop>& props, const std::string& name, const std::string& bytes) {
    if (Printable(bytes))
        props.push_back({name, "", bytes});
    else
        props.push_back({name + ".hex", "", Hex(bytes)});
}
void BoolProp(std::vector<Prop>& props, const std::string& name, bool v) {
    props.push_back({name, "bool", v ? "true" : "false"});
}
void IntProp(std::vector<Prop>& props, const std::string& name, long long v) {
    props.push_back({name, "int", std::to_string(v)});
}

void PutProps(std::string& o, const std::vector<Prop>& props, const std::string& indent) {
    if (props.empty()) return;
    o += indent + "<properties>\n";
    for (const Prop& p : props) {
        o += indent + " <property name=\"" + XmlEscape(p.name) + "\"";
        if (!p.type.empty()) o += " type=\"" + p.type + "\"";
        o += " value=\"" + XmlEscape(p.value) + "\"/>\n";
    }
    o += indent + "</properties>\n";
}

std::string TrimSpaces(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

void PutCsv(std::string& o, uint32_t w, uint32_t h, const std::vector<uint8_t>& cells, int offset, bool zeroEmpty) {
    o += "  <data encoding=\"csv\">\n";
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t v = cells[size_t(y) * w + x];
            o += (zeroEmpty && v == 0) ? "0" : std::to_string(v + offset);
            if (x + 1 < w || y + 1 < h) o += ',';
        }
        o += '\n';
    }
    o += "</data>\n";
}

}  // namespace

std::string TmxWrite(const TmxExport& e) {
    const MapData& m = *e.map;
    const uint32_t w = uint32_t(m.width) + 1, h = uint32_t(m.height) + 1;
    const int ts = e.tileSize;
    std::string o;
    o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

    // Object ids: the player start, the objects, then the lights.
    const size_t nObjects = e.dat ? e.dat->objects.size() : 0;
    const size_t nextId = 2 + nObjects + m.lights.size();
    o += "<map version=\"1.8\" tiledversion=\"1.8.2\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"" +
         std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" tilewidth=\"" + std::to_string(ts) +
         "\" tileheight=\"" + std::to_string(ts) + "\" infinite=\"0\" nextlayerid=\"5\" nextobjectid=\"" +
         std::to_string(nextId) + "\">\n";

    const MapSettings& s = m.settings;
    std::vector<Prop> props;
    // The editor pads titles with spaces to 30; the padding comes back on import.
    TextProp(props, "title", TrimSpaces(s.title));
    BoolProp(props, "use_copper", s.useCopper);
    IntProp(props, "copper_top", s.copperTop);
    IntProp(props, "copper_bottom", s.copperBottom);
    BoolProp(props, "copper_reverse", s.copperReverse);
    BoolProp(props, "force_height", s.forceHeight);
    IntProp(props, "copper_height", s.copperHeight);
    BoolProp(props, "use_layer", s.useLayer);
    BoolProp(props, "full_layer", s.fullLayer);
    BoolProp(props, "multiple_speeds", s.multipleSpeeds);
    IntProp(props, "layer_picture", s.layerNr);
    TextProp(props, "library", m.library);
    TextProp(props, "tiles", m.tiles.name);
    BoolProp(props, "tiles_in_library", m.tiles.lib);
    TextProp(props, "parallax", m.parallax.name);
    BoolProp(props, "parallax_in_library", m.parallax.lib);
    TextProp(props, "palette", m.palette.name);
    BoolProp(props, "palette_in_library", m.palette.lib);
    PutProps(o, props, " ");

    o += " <tileset firstgid=\"" + std::to_string(kTmxTilesFirstGid) + "\" source=\"" + XmlEscape(e.tilesTsx) + "\"/>\n";
    o += " <tileset firstgid=\"" + std::to_string(kTmxBlockFirstGid) + "\" source=\"" + XmlEscape(e.blockTsx) + "\"/>\n";
    if (!e.objectsTsx.empty())
        o += " <tileset firstgid=\"" + std::to_string(kTmxObjectsFirstGid) + "\" source=\"" + XmlEscape(e.objectsTsx) +
             "\"/>\n";

    const std::string size = " width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"";
    o += " <layer id=\"1\" name=\"tiles\"" + size + ">\n";
    PutCsv(o, w, h, m.tile, kTmxTilesFirstGid, false);
    o += " </layer>\n";
    o += " <layer id=\"2\" name=\"blocktypes\"" + size + " opacity=\"0.7\">\n";
    PutCsv(o, w, h, m.block, kTmxBlockFirstGid, true);
    o += " </layer>\n";

    // Placed objects.
    o += " <objectgroup id=\"3\" name=\"objects\">\n";
    std::vector<Prop> gprops;
    std::vector<std::string> typeText;  // display name of each type, index from 1
    typeText.push_back("");
    BoolProp(gprops, "dat", e.dat != nullptr);
    if (e.dat) {
        for (size_t k = 0; k < e.dat->names.size(); ++k) {
            const std::string& raw = e.dat->names[k];
            const std::string text = DatNameText(raw);
            std::string padded = text;
            padded.resize(12, '\0');
            const bool plain = Printable(text) && padded == raw;
            if (plain)
                gprops.push_back({"type " + std::to_string(k + 1), "", text});
            else
                gprops.push_back({"type " + std::to_string(k + 1) + ".hex", "", Hex(raw)});
            typeText.push_back(plain ? text : "");
        }
    }
    PutProps(o, gprops, "  ");
    o += "  <object id=\"1\" name=\"player start\" type=\"player_start\" x=\"" + std::to_string(uint32_t(m.playerX) * ts) +
         "\" y=\"" + std::to_string(uint32_t(m.playerY) * ts) + "\" width=\"" + std::to_string(ts) + "\" height=\"" +
         std::to_string(ts) + "\"/>\n";
    size_t id = 2;
    for (size_t k = 0; k < nObjects; ++k, ++id) {
        const DatObject& ob = e.dat->objects[k];
        const std::string name = ob.type < typeText.size() ? typeText[ob.type] : "";
        // The type goes by name, unless the name does not tell the number (no name, or
        // an earlier type of the same name).
        bool byName = !name.empty() && Lower(name) != "player_start";
        for (size_t j = 1; byName && j < ob.type; ++j)
            if (Lower(typeText[j]) == Lower(name)) byName = false;
        int pw = ts, ph = ts;
        const bool pictured = ob.type >= 1 && ob.type < e.objectSizes.size() && e.objectSizes[ob.type].first > 0;
        if (pictured) {
            pw = e.objectSizes[ob.type].first;
            ph = e.objectSizes[ob.type].second;
        }
        // A tile object shows the picture; Tiled places it by its bottom-left corner.
        const bool tile = pictured && !e.objectsTsx.empty();
        o += "  <object id=\"" + std::to_string(id) + "\" name=\"" + XmlEscape(name) + "\" type=\"" +
             XmlEscape(name) + "\"" + (tile ? " gid=\"" + std::to_string(kTmxObjectsFirstGid + ob.type - 1) + "\"" : "") +
             " x=\"" + std::to_string(ob.x) + "\" y=\"" + std::to_string(ob.y + (tile ? ph : 0)) + "\" width=\"" +
             std::to_string(pw) + "\" height=\"" + std::to_string(ph) + "\"";
        if (byName) {
            o += "/>\n";
        } else {
            o += ">\n";
            PutProps(o, {{"type_number", "int", std::to_string(ob.type)}}, "   ");
            o += "  </object>\n";
        }
    }
    o += " </objectgroup>\n";

    // Lights.
    o += " <objectgroup id=\"4\" name=\"lights\" color=\"#ffe060\">\n";
    for (const MapLight& l : m.lights) {
        const bool rx = l.x2 < l.x1, ry = l.y2 < l.y1;
        const int x = rx ? l.x2 : l.x1, y = ry ? l.y2 : l.y1;
        const int lw = std::abs(int(l.x2) - int(l.x1)), lh = std::abs(int(l.y2) - int(l.y1));
        o += "  <object id=\"" + std::to_string(id++) + "\" type=\"light\" x=\"" + std::to_string(x) + "\" y=\"" +
             std::to_string(y) + "\" width=\"" + std::to_string(lw) + "\" height=\"" + std::to_string(lh) + "\">\n";
        std::vector<Prop> lp;
        IntProp(lp, "light_type", l.type);
        IntProp(lp, "brightness", l.bright);
        BoolProp(lp, "moves_with_map", l.subMap);
        if (rx) BoolProp(lp, "x_reversed", true);
        if (ry) BoolProp(lp, "y_reversed", true);
        PutProps(o, lp, "   ");
        o += "  </object>\n";
    }
    o += " </objectgroup>\n";
    o += "</map>\n";
    return o;
}

// ---- TMX reader --------------------------------------------------------------------------

namespace {

bool ParseWhole(const std::string& t, long long lo, long long hi, long long& v) {
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long r = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || end == t.c_str() || *end != '\0' || r < lo || r > hi) return false;
    v = r;
    return true;
}

// Object positions: Tiled may write fractions when snapping is off; they round to the
// nearest pixel.
bool ParseCoord(const std::string& t, long long lo, long long hi, long long& v) {
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    if (errno != 0 || end == t.c_str() || *end != '\0' || !std::isfinite(d)) return false;
    d = std::floor(d + 0.5);
    if (d < double(lo) || d > double(hi)) return false;
    v = (long long)d;
    return true;
}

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

struct Props {
    struct P {
        std::string type, value;
        int line = 0;
        bool used = false;
    };
    std::map<std::string, P> items;
    std::string where;  // "map", "object 12", ...
};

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
            if (out.items.count(*name)) {
                err = "line " + std::to_string(p.line) + ": property " + *name + " given twice in " + out.where;
                return false;
            }
            out.items[*name] = v;
        }
    }
    return true;
}

struct Reader2 {
    std::string err;
    bool Fail(int line, const std::string& m) {
        if (err.empty()) err = (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + m;
        return false;
    }

    bool Text(Props& ps, const std::string& name, std::string& out, size_t maxLen, bool& found) {
        found = false;
        auto it = ps.items.find(name);
        auto hx = ps.items.find(name + ".hex");
        if (it != ps.items.end() && hx != ps.items.end())
            return Fail(it->second.line, ps.where + " has both " + name + " and " + name + ".hex");
        if (hx != ps.items.end()) {
            hx->second.used = true;
            if (!Unhex(hx->second.value, out))
                return Fail(hx->second.line, "property " + name + ".hex of " + ps.where + " is not hexadecimal bytes");
        } else if (it != ps.items.end()) {
            it->second.used = true;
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
    template <typename T>
    bool Int(Props& ps, const std::string& name, long long lo, long long hi, T& out) {
        long long v;
        bool found;
        if (!Int(ps, name, lo, hi, v, found)) return false;
        if (found) out = T(v);
        return true;
    }

    bool NoneLeft(const Props& ps) {
        for (const auto& [name, p] : ps.items)
            if (!p.used) return Fail(p.line, "unknown property " + name + " of " + ps.where);
        return true;
    }

    bool AttrInt(const XmlNode& n, const char* key, long long lo, long long hi, long long& v, bool required = true) {
        const std::string* a = n.Attr(key);
        if (!a) return required ? Fail(n.line, "<" + n.name + "> has no " + key) : true;
        if (!ParseWhole(*a, lo, hi, v))
            return Fail(n.line, std::string(key) + " of <" + n.name + "> must be a whole number from " +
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
            return Fail(n.line, std::string(key) + " of <" + n.name + "> must be a number from " + std::to_string(lo) +
                                    " to " + std::to_string(hi));
        return true;
    }
};

struct TilesetRef {
    long long firstGid = 0;
    bool blockTypes = false;
    bool objects = false;  // the object pictures
};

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

bool TmxReadTree(const XmlNode& root, TmxImport& out, std::string& err) {
    out = TmxImport{};
    Reader2 r;
    auto done = [&](bool ok) {
        if (!ok) err = r.err;
        return ok;
    };
    if (root.name != "map") return done(r.Fail(root.line, "not a Tiled map (the document is <" + root.name + ">)"));
    if (const std::string* o = root.Attr("orientation"); !o || *o != "orthogonal")
        return done(r.Fail(root.line, "only orthogonal maps can become map files"));
    if (const std::string* inf = root.Attr("infinite"); inf && *inf != "0")
        return done(r.Fail(root.line, "infinite maps cannot become map files (Map > Map Properties > Infinite off)"));
    long long w, h, tw, th;
    if (!r.AttrInt(root, "width", 1, 65536, w) || !r.AttrInt(root, "height", 1, 65536, h) ||
        !r.AttrInt(root, "tilewidth", 1, 1024, tw) || !r.AttrInt(root, "tileheight", 1, 1024, th))
        return done(false);
    if (tw != th || (tw != 16 && tw != 32))
        return done(r.Fail(root.line, "tiles must be 16 x 16 or 32 x 32 pixels (this map's are " + std::to_string(tw) +
                                          " x " + std::to_string(th) + ")"));
    if (2 * uint64_t(w) * uint64_t(h) + 1000 > MapStoreMax)
        return done(r.Fail(root.line, "a map of " + std::to_string(w) + " x " + std::to_string(h) +
                                          " cells is too large for the engine"));
    out.tileSize = int(tw);
    MapData& m = out.map;
    m.width = uint16_t(w - 1);
    m.height = uint16_t(h - 1);
    m.hasSettings = true;
    m.hasLights = true;
    const size_t cells = size_t(w) * size_t(h);
    m.tile.assign(cells, 0);
    m.block.assign(cells, 0);

    Props mp;
    mp.where = "the map";
    if (!ReadProps(root, mp, r.err)) return done(false);
    MapSettings& s = m.settings;
    if (!r.Text(mp, "title", s.title, 30)) return done(false);
    s.title.resize(30, ' ');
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
    m.trailer.assign(MapTrailer, MapTrailer + std::strlen(MapTrailer));

    // Tile sets: the block-type one by its name, the tiles by the other.
    std::vector<TilesetRef> sets;
    bool haveTiles = false, haveBlocks = false, seenTiles = false, seenBlocks = false, seenObjects = false,
         seenLights = false;
    for (const XmlNode& c : root.children) {
        if (c.name != "tileset") continue;
        TilesetRef t;
        if (!r.AttrInt(c, "firstgid", 1, 0x0FFFFFFF, t.firstGid)) return done(false);
        const std::string* src = c.Attr("source");
        const std::string* name = c.Attr("name");
        t.blockTypes = (src && (EndsWithI(*src, "blocktypes.tsx") || EndsWithI(*src, "blocktypes.tsj"))) ||
                       (!src && name && Lower(*name) == "blocktypes");
        t.objects = (src && (EndsWithI(*src, "objects.tsx") || EndsWithI(*src, "objects.tsj"))) ||
                    (!src && name && Lower(*name) == "objects");
        sets.push_back(t);
    }
    std::sort(sets.begin(), sets.end(), [](auto& a, auto& b) { return a.firstGid < b.firstGid; });
    // The tile set a gid belongs to, and its first gid; local ids above 255 name nothing.
    enum Kind { kTiles, kBlocks, kObjects };
    auto kindOf = [](const TilesetRef& t) { return t.objects ? kObjects : t.blockTypes ? kBlocks : kTiles; };
    auto local = [&](long long gid, Kind kind, long long& id) {
        for (size_t k = sets.size(); k-- > 0;)
            if (gid >= sets[k].firstGid) {
                id = gid - sets[k].firstGid;
                const bool fits = k + 1 == sets.size() || gid < sets[k + 1].firstGid;
                return kindOf(sets[k]) == kind && fits && id <= (kind == kObjects ? 254 : 255);
            }
        return false;
    };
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
            if (lw != w || lh != h) return done(r.Fail(c.line, "layer " + lname + " is not the size of the map"));
            const XmlNode* data = nullptr;
            for (const XmlNode& d : c.children) {
                if (d.name == "data") {
                    data = &d;
                } else if (d.name != "properties") {
                    return done(r.Fail(d.line, "unexpected <" + d.name + "> in layer " + lname));
                }
            }
            if (!data) return done(r.Fail(c.line, "layer " + lname + " has no data"));
            const std::string* enc = data->Attr("encoding");
            if (!enc || *enc != "csv" || data->Attr("compression"))
                return done(r.Fail(data->line, "layer " + lname +
                                                   ": only CSV layer data can be read (in Tiled: Map > Map Properties "
                                                   "> Tile Layer Format: CSV)"));
            if (!data->children.empty())
                return done(r.Fail(data->children[0].line, "unexpected <" + data->children[0].name + "> in CSV data"));
            std::vector<uint8_t>& dst = blocks ? m.block : m.tile;
            size_t n = 0;
            const std::string& t = data->text;
            size_t p = 0;
            while (true) {
                while (p < t.size() && (t[p] == ' ' || t[p] == '\n' || t[p] == '\r' || t[p] == '\t')) ++p;
                if (p >= t.size()) break;
                size_t q = p;
                while (q < t.size() && t[q] >= '0' && t[q] <= '9') ++q;
                long long gid;
                if (q == p || q - p > 10 || !ParseWhole(t.substr(p, q - p), 0, 0xFFFFFFFFll, gid))
                    return done(r.Fail(data->line, "layer " + lname + ": bad number in the CSV data"));
                if (n >= cells) return done(r.Fail(data->line, "layer " + lname + " has more cells than the map"));
                const uint32_t x = uint32_t(n % size_t(w)), y = uint32_t(n / size_t(w));
                const std::string at = " at cell " + std::to_string(x) + "," + std::to_string(y);
                if (gid & 0xE0000000ll)
                    return done(r.Fail(data->line, "layer " + lname + ": a flipped or rotated tile" + at +
                                                       " (map files have no flipped tiles)"));
                long long id = 0;
                if (gid != 0 && !local(gid, blocks ? kBlocks : kTiles, id))
                    return done(r.Fail(data->line, "layer " + lname + ": gid " + std::to_string(gid) + at +
                                                       " is not in the " + (blocks ? "blocktypes" : "tiles") +
                                                       " tile set"));
                dst[n++] = uint8_t(id);
                p = q;
                while (p < t.size() && (t[p] == ' ' || t[p] == '\n' || t[p] == '\r' || t[p] == '\t')) ++p;
                if (p < t.size()) {
                    if (t[p] != ',') return done(r.Fail(data->line, "layer " + lname + ": bad character in the CSV data"));
                    ++p;
                }
            }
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
                bool dat = false, datGiven = gp.items.count("dat") != 0;
                if (!r.Bool(gp, "dat", dat)) return done(false);
                for (int k = 1; k <= 255; ++k) {
                    std::string n;
                    bool found;
                    if (!r.Text(gp, "type " + std::to_string(k), n, 12, found)) return done(false);
                    if (!found) break;
                    out.dat.names.push_back(n);
                }
                if (!r.NoneLeft(gp)) return done(false);
                out.hasDat = datGiven ? dat : !out.dat.names.empty();
            } else if (!r.NoneLeft(gp)) {
                return done(false);
            }
            for (const XmlNode& ob : c.children) {
                if (ob.name == "properties") continue;
                if (ob.name != "object") return done(r.Fail(ob.line, "unexpected <" + ob.name + "> in layer " + gname));
                Props op;
                op.where = "the object on line " + std::to_string(ob.line);
                if (!ReadProps(ob, op, r.err)) return done(false);
                bool point = false;
                for (const XmlNode& sh : ob.children) {
                    if (sh.name == "properties") continue;
                    if (sh.name == "point" || sh.name == "ellipse") {
                        point = true;
                        continue;
                    }
                    return done(r.Fail(sh.line, "objects of a map file are rectangles, not <" + sh.name + ">"));
                }
                // Tile objects: the object pictures, placed by their bottom-left corner.
                long long pictureType = 0;
                if (const std::string* g = ob.Attr("gid")) {
                    long long gid, id;
                    if (!ParseWhole(*g, 1, 0xFFFFFFFFll, gid) || (gid & 0xE0000000ll))
                        return done(r.Fail(ob.line, "gid of the object on line " + std::to_string(ob.line) +
                                                        " is not a tile of the objects tile set (flipped tiles "
                                                        "cannot be kept)"));
                    if (gname != "objects" || !local(gid, kObjects, id))
                        return done(r.Fail(ob.line, "tile object with gid " + *g + " on line " +
                                                        std::to_string(ob.line) + ": only the objects tile set's "
                                                        "pictures can stand for placed objects"));
                    pictureType = id + 1;
                }
                const std::string* typeAttr = ob.Attr("type");
                if (!typeAttr) typeAttr = ob.Attr("class");
                const std::string type = typeAttr ? *typeAttr : "";
                long long x, y, ow, oh;
                if (!r.AttrCoord(ob, "x", -(1ll << 31), (1ll << 31) - 1, x) ||
                    !r.AttrCoord(ob, "y", -(1ll << 31), (1ll << 31) - 1, y) ||
                    !r.AttrCoord(ob, "width", 0, 65535, ow) || !r.AttrCoord(ob, "height", 0, 65535, oh))
                    return done(false);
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
                    l.subMap = true;
                    if (!r.Bool(op, "moves_with_map", l.subMap) || !r.Bool(op, "x_reversed", rx) ||
                        !r.Bool(op, "y_reversed", ry) || !r.NoneLeft(op))
                        return done(false);
                    const long long x2 = x + ow, y2 = y + oh;
                    if (x2 > 32767 || y2 > 32767)
                        return done(r.Fail(ob.line, "the light on line " + std::to_string(ob.line) +
                                                        " reaches past map pixel 32767"));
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
                    number = 0;
                    for (size_t k = 0; k < out.dat.names.size() && !number; ++k)
                        if (Lower(DatNameText(out.dat.names[k])) == Lower(type)) number = (long long)(k + 1);
                    if (!number) {
                        if (out.dat.names.size() >= 255) return done(r.Fail(ob.line, "more than 255 object types"));
                        out.dat.names.push_back(type);
                        number = (long long)out.dat.names.size();
                    }
                }
                d.type = uint8_t(number);
                if (out.dat.objects.size() >= 255)
                    return done(r.Fail(ob.line, "more than 255 placed objects (the object data file counts them in one byte)"));
                out.dat.objects.push_back(d);
            }
            if (!out.dat.objects.empty()) out.hasDat = true;
            continue;
        }
        return done(r.Fail(c.line, "unexpected <" + c.name + "> in the map (a map file holds tile layers and "
                                                              "object layers only)"));
    }
    if (!seenTiles) return done(r.Fail(root.line, "the map has no tile layer named tiles"));
    return true;
}

// ---- tile sets -----------------------------------------------------------------------------

std::string TsxWrite(const std::string& name, const std::string& imageFile, int ts, const Xas* xas,
                     const std::vector<std::pair<std::string, std::string>>& properties) {
    std::string o = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    o += "<tileset version=\"1.8\" tiledversion=\"1.8.2\" name=\"" + XmlEscape(name) + "\" tilewidth=\"" +
         std::to_string(ts) + "\" tileheight=\"" + std::to_string(ts) + "\" tilecount=\"256\" columns=\"16\">\n";
    std::vector<Prop> props;
    for (const auto& [k, v] : properties) TextProp(props, k, v);
    PutProps(o, props, " ");
    o += " <image source=\"" + XmlEscape(imageFile) + "\" width=\"" + std::to_string(16 * ts) + "\" height=\"" +
         std::to_string(16 * ts) + "\"/>\n";
    if (xas) {
        const size_t n = std::min<size_t>(xas->frames.size(), 256);
        bool animated = false;
        for (size_t k = 0; k < n; ++k) animated = animated || xas->frames[k].next > 1;
        // Each animated tile steps along its chain: every speed+1 frames the tile shows the
        // next frame of the one it shows now. Only chains that come back to the tile repeat.
        for (size_t k = 0; animated && k < n; ++k) {
            if (xas->frames[k].next == 0) continue;
            std::vector<size_t> chain{k};
            size_t c = xas->frames[k].next;
            while (c != k && c < n && chain.size() <= 256) {
                chain.push_back(c);
                c = xas->frames[c].next;
            }
            if (c != k || chain.size() < 2) continue;
            const int ms = int(std::lround((xas->frames[k].speed + 1) * 1000.0 / 70.0));
            o += " <tile id=\"" + std::to_string(k) + "\">\n  <animation>\n";
            for (size_t f : chain)
                o += "   <frame tileid=\"" + std::to_string(f) + "\" duration=\"" + std::to_string(ms) + "\"/>\n";
            o += "  </animation>\n </tile>\n";
        }
    }
    o += "</tileset>\n";
    return o;
}

std::string TsxWriteCollection(const std::string& name, const std::vector<TsxImage>& images) {
    int w = 1, h = 1;
    for (const TsxImage& im : images) {
        w = std::max(w, im.width);
        h = std::max(h, im.height);
    }
    std::string o = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    o += "<tileset version=\"1.8\" tiledversion=\"1.8.2\" name=\"" + XmlEscape(name) + "\" tilewidth=\"" +
         std::to_string(w) + "\" tileheight=\"" + std::to_string(h) + "\" tilecount=\"" + std::to_string(images.size()) +
         "\" columns=\"0\">\n";
    o += " <grid orientation=\"orthogonal\" width=\"1\" height=\"1\"/>\n";
    for (const TsxImage& im : images)
        o += " <tile id=\"" + std::to_string(im.id) + "\">\n  <image width=\"" + std::to_string(im.width) +
             "\" height=\"" + std::to_string(im.height) + "\" source=\"" + XmlEscape(im.file) + "\"/>\n </tile>\n";
    o += "</tileset>\n";
    return o;
}

IndexedImage TilesSheet(const Xas* xas, int ts, const std::vector<Rgb>& palette) {
    IndexedImage img = MakeImage(16 * ts, 16 * ts);
    img.palette = palette;
    img.palette.resize(256);
    if (!xas) return img;
    for (size_t k = 0; k < xas->frames.size() && k < 256; ++k) {
        const XasFrame& f = xas->frames[k];
        const int ox = int(k % 16) * ts, oy = int(k / 16) * ts;
        for (int y = 0; y < f.height && y < ts; ++y)
            for (int x = 0; x < f.width && x < ts; ++x) {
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
    img.palette = {{0, 0, 0}, {255, 255, 255}, {255, 224, 96}, {0, 0, 0}};
    img.palette.resize(256);
    const int scale = ts / 16;
    for (int k = 0; k < 256; ++k) {
        const int ox = (k % 16) * ts, oy = (k / 16) * ts;
        for (int i = 0; i < ts; ++i) {  // a frame round the cell
            img.At(ox + i, oy) = img.At(ox + i, oy + ts - 1) = 2;
            img.At(ox, oy + i) = img.At(ox + ts - 1, oy + i) = 2;
        }
        const std::string digits = std::to_string(k);
        const int gw = 4 * scale, width = int(digits.size()) * gw - scale;
        int x0 = ox + (ts - width) / 2;
        const int y0 = oy + (ts - 5 * scale) / 2;
        // White digits on a dark box read on any tile.
        for (int y = y0 - scale; y < y0 + 6 * scale; ++y)
            for (int x = x0 - scale; x < x0 + width + scale; ++x) img.At(x, y) = 3;
        for (char d : digits) {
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

namespace {

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

uint32_t BigEndian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

bool EncodePngTransparent0(const IndexedImage& img, Bytes& out, std::string& err) {
    Bytes png;
    if (!EncodePng(img, png, err)) return false;
    // Walk the chunks to the end of PLTE and put a one-entry tRNS there.
    size_t p = 8;
    while (p + 12 <= png.size()) {
        const uint32_t len = BigEndian(&png[p]);
        const bool plte = std::memcmp(&png[p + 4], "PLTE", 4) == 0;
        const size_t next = p + 12 + len;
        if (next > png.size()) break;
        if (plte) {
            const uint8_t chunk[9] = {0, 0, 0, 1, 't', 'R', 'N', 'S', 0};
            const uint32_t crc = Crc32(chunk + 4, 5);
            Bytes t(chunk, chunk + 9);
            for (int k = 3; k >= 0; --k) t.push_back(uint8_t(crc >> (8 * k)));
            out.assign(png.begin(), png.begin() + long(next));
            out.insert(out.end(), t.begin(), t.end());
            out.insert(out.end(), png.begin() + long(next), png.end());
            return true;
        }
        p = next;
    }
    err = "PNG without a palette";
    return false;
}

}  // namespace fmt
