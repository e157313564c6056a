#include "formats/tmj.h"

#include <algorithm>
#include <cstring>

namespace fmt {

namespace {

// ---- a strict JSON reader -------------------------------------------------------------

struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    std::string text;  // a number as written, or a string's characters
    std::vector<Json> items;
    // Members in document order (two lists: a vector of pairs would need Json complete).
    std::vector<std::string> keys;
    std::vector<Json> values;
    int line = 0;

    const Json* Get(const std::string& k) const {
        for (size_t n = 0; n < keys.size(); ++n)
            if (keys[n] == k) return &values[n];
        return nullptr;
    }
    bool Scalar() const { return kind != Array && kind != Object; }
};

struct JsonParser {
    const std::string& s;
    size_t i = 0;
    int line = 1;
    std::string err;

    explicit JsonParser(const std::string& t) : s(t) {}

    bool Fail(const std::string& m) {
        if (err.empty()) err = "line " + std::to_string(line) + ": " + m;
        return false;
    }
    void Space() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) {
            if (s[i] == '\n') ++line;
            ++i;
        }
    }
    bool Lit(const char* w) {
        const size_t n = std::strlen(w);
        if (s.compare(i, n, w) != 0) return false;
        i += n;
        return true;
    }
    bool Hex4(uint32_t& v) {
        if (i + 4 > s.size()) return Fail("bad \\u escape");
        v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s[i++];
            const int d = HexDigit(c);
            if (d < 0) return Fail("bad \\u escape");
            v = v * 16 + uint32_t(d);
        }
        return true;
    }
    bool Str(std::string& o) {
        ++i;  // '"'
        o.clear();
        while (true) {
            if (i >= s.size()) return Fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == '"') {
                ++i;
                return true;
            }
            if (c < 0x20) return Fail("control character in a string");
            if (c != '\\') {
                o += char(c);
                ++i;
                continue;
            }
            if (++i >= s.size()) return Fail("unterminated string");
            const char e = s[i++];
            switch (e) {
            case '"': o += '"'; break;
            case '\\': o += '\\'; break;
            case '/': o += '/'; break;
            case 'b': o += '\b'; break;
            case 'f': o += '\f'; break;
            case 'n': o += '\n'; break;
            case 'r': o += '\r'; break;
            case 't': o += '\t'; break;
            case 'u': {
                uint32_t cp;
                if (!Hex4(cp)) return false;
                if (cp >= 0xD800 && cp < 0xDC00) {
                    uint32_t lo;
                    if (!Lit("\\u") || !Hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return Fail("bad surrogate pair");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return Fail("bad surrogate pair");
                }
                AppendUtf8(o, cp);
                break;
            }
            default: return Fail(std::string("bad escape \\") + e);
            }
        }
    }
    bool Num(Json& v) {
        const size_t st = i;
        if (i < s.size() && s[i] == '-') ++i;
        auto digits = [&] {
            const size_t d = i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
            return i > d;
        };
        if (i < s.size() && s[i] == '0')
            ++i;
        else if (!digits())
            return Fail("bad number");
        if (i < s.size() && s[i] == '.') {
            ++i;
            if (!digits()) return Fail("bad number");
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            if (!digits()) return Fail("bad number");
        }
        v.kind = Json::Number;
        v.text = s.substr(st, i - st);
        return true;
    }
    bool Value(Json& v, int depth) {
        if (depth > 64) return Fail("nested too deeply");
        Space();
        v.line = line;
        if (i >= s.size()) return Fail("unexpected end of the document");
        const char c = s[i];
        if (c == '{') {
            v.kind = Json::Object;
            ++i;
            Space();
            if (i < s.size() && s[i] == '}') {
                ++i;
                return true;
            }
            while (true) {
                Space();
                if (i >= s.size() || s[i] != '"') return Fail("expected a member name");
                std::string key;
                if (!Str(key)) return false;
                for (const std::string& k : v.keys)
                    if (k == key) return Fail("member \"" + key + "\" given twice");
                Space();
                if (i >= s.size() || s[i] != ':') return Fail("expected ':'");
                ++i;
                v.keys.push_back(key);
                v.values.emplace_back();
                if (!Value(v.values.back(), depth + 1)) return false;
                Space();
                if (i < s.size() && s[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < s.size() && s[i] == '}') {
                    ++i;
                    return true;
                }
                return Fail("expected ',' or '}'");
            }
        }
        if (c == '[') {
            v.kind = Json::Array;
            ++i;
            Space();
            if (i < s.size() && s[i] == ']') {
                ++i;
                return true;
            }
            while (true) {
                v.items.emplace_back();
                if (!Value(v.items.back(), depth + 1)) return false;
                Space();
                if (i < s.size() && s[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < s.size() && s[i] == ']') {
                    ++i;
                    return true;
                }
                return Fail("expected ',' or ']'");
            }
        }
        if (c == '"') {
            v.kind = Json::String;
            return Str(v.text);
        }
        if (Lit("true")) {
            v.kind = Json::Bool;
            v.b = true;
            return true;
        }
        if (Lit("false")) {
            v.kind = Json::Bool;
            return true;
        }
        if (Lit("null")) return true;
        if (c == '-' || (c >= '0' && c <= '9')) return Num(v);
        return Fail("unexpected character");
    }
};

// ---- JSON tree -> TMX tree ---------------------------------------------------------------

std::string ScalarText(const Json& v) {
    switch (v.kind) {
    case Json::Bool: return v.b ? "true" : "false";
    case Json::Null: return "";
    default: return v.text;
    }
}

struct Converter {
    std::string err;
    bool Fail(int line, const std::string& m) {
        if (err.empty()) err = "line " + std::to_string(line) + ": " + m;
        return false;
    }

    bool Properties(const Json& v, XmlNode& parent) {
        if (v.kind != Json::Array) return Fail(v.line, "properties must be a list");
        XmlNode props;
        props.name = "properties";
        props.line = v.line;
        for (const Json& p : v.items) {
            if (p.kind != Json::Object) return Fail(p.line, "a property must be an object");
            XmlNode n;
            n.name = "property";
            n.line = p.line;
            for (size_t e = 0; e < p.keys.size(); ++e) {
                const std::string& k = p.keys[e];
                const Json& m = p.values[e];
                if (!m.Scalar()) return Fail(m.line, "property member " + k + " of a kind the map file has no use for");
                n.attrs.emplace_back(k, ScalarText(m));
            }
            props.children.push_back(n);
        }
        parent.children.push_back(props);
        return true;
    }

    // Scalars become attributes; properties become <properties>; everything else an
    // element of its own name, which the TMX rules then refuse if they do not know it.
    bool Members(const Json& v, XmlNode& n, const std::vector<std::string>& skip) {
        for (size_t e = 0; e < v.keys.size(); ++e) {
            const std::string& k = v.keys[e];
            const Json& m = v.values[e];
            if (std::find(skip.begin(), skip.end(), k) != skip.end()) continue;
            if (k == "properties") {
                if (!Properties(m, n)) return false;
            } else if (m.Scalar()) {
                n.attrs.emplace_back(k, ScalarText(m));
            } else {
                XmlNode c;
                c.name = k;
                c.line = m.line;
                n.children.push_back(c);
            }
        }
        return true;
    }

    bool Object(const Json& o, XmlNode& group) {
        if (o.kind != Json::Object) return Fail(o.line, "an object must be a JSON object");
        XmlNode n;
        n.name = "object";
        n.line = o.line;
        for (const char* shape : {"point", "ellipse"})
            if (const Json* f = o.Get(shape)) {
                if (f->kind == Json::Bool && f->b) {
                    XmlNode c;
                    c.name = shape;
                    c.line = f->line;
                    n.children.push_back(c);
                }
            }
        if (!Members(o, n, {"point", "ellipse", "rotation", "visible"})) return false;
        if (const Json* rot = o.Get("rotation"); rot && ScalarText(*rot) != "0")
            return Fail(o.line, "rotated objects cannot be kept in a map file");
        group.children.push_back(n);
        return true;
    }

    bool Layer(const Json& l, XmlNode& map) {
        if (l.kind != Json::Object) return Fail(l.line, "a layer must be an object");
        const Json* type = l.Get("type");
        const std::string t = type ? ScalarText(*type) : "";
        XmlNode n;
        n.line = l.line;
        if (t == "tilelayer") {
            n.name = "layer";
            if (!Members(l, n, {"type", "data", "encoding", "compression", "x", "y", "opacity", "visible", "id"}))
                return false;
            const Json* data = l.Get("data");
            const Json* enc = l.Get("encoding");
            if (data) {
                XmlNode d;
                d.name = "data";
                d.line = data->line;
                if (enc && ScalarText(*enc) != "csv") {
                    d.attrs.emplace_back("encoding", ScalarText(*enc));
                } else if (data->kind != Json::Array) {
                    return Fail(data->line, "layer data must be a list of numbers");
                } else {
                    d.attrs.emplace_back("encoding", "csv");
                    for (size_t k = 0; k < data->items.size(); ++k) {
                        const Json& g = data->items[k];
                        if (g.kind != Json::Number) return Fail(g.line, "layer data must be a list of numbers");
                        if (k) d.text += ',';
                        d.text += g.text;
                    }
                }
                if (const Json* c = l.Get("compression"); c && !ScalarText(*c).empty())
                    d.attrs.emplace_back("compression", ScalarText(*c));
                n.children.push_back(d);
            }
        } else if (t == "objectgroup") {
            n.name = "objectgroup";
            if (!Members(l, n, {"type", "objects", "x", "y", "opacity", "visible", "id", "draworder"})) return false;
            if (const Json* objs = l.Get("objects")) {
                if (objs->kind != Json::Array) return Fail(objs->line, "objects must be a list");
                for (const Json& o : objs->items)
                    if (!Object(o, n)) return false;
            }
        } else {
            n.name = t.empty() ? "layer of no type" : t;
        }
        map.children.push_back(n);
        return true;
    }

    bool Map(const Json& v, XmlNode& root) {
        if (v.kind != Json::Object) return Fail(v.line, "not a Tiled map (the document is not a JSON object)");
        root.name = "map";
        root.line = v.line;
        if (const Json* t = v.Get("type"); t && ScalarText(*t) != "map")
            return Fail(v.line, "not a Tiled map (type \"" + ScalarText(*t) + "\")");
        for (size_t e = 0; e < v.keys.size(); ++e) {
            const std::string& k = v.keys[e];
            const Json& m = v.values[e];
            if (k == "type" || k == "editorsettings") continue;
            if (k == "infinite" && m.kind == Json::Bool) {
                root.attrs.emplace_back(k, m.b ? "1" : "0");
            } else if (k == "properties") {
                if (!Properties(m, root)) return false;
            } else if (k == "tilesets") {
                if (m.kind != Json::Array) return Fail(m.line, "tilesets must be a list");
                for (const Json& t : m.items) {
                    if (t.kind != Json::Object) return Fail(t.line, "a tile set must be an object");
                    XmlNode n;
                    n.name = "tileset";
                    n.line = t.line;
                    for (size_t e = 0; e < t.keys.size(); ++e)
                        if (t.values[e].Scalar()) n.attrs.emplace_back(t.keys[e], ScalarText(t.values[e]));
                    root.children.push_back(n);
                }
            } else if (k == "layers") {
                if (m.kind != Json::Array) return Fail(m.line, "layers must be a list");
                for (const Json& l : m.items)
                    if (!Layer(l, root)) return false;
            } else if (m.Scalar()) {
                root.attrs.emplace_back(k, ScalarText(m));
            } else {
                XmlNode c;
                c.name = k;
                c.line = m.line;
                root.children.push_back(c);
            }
        }
        return true;
    }
};

// ---- TMX tree -> JSON text ------------------------------------------------------------------

std::string AttrOr(const XmlNode& n, const char* k, const std::string& def = "") {
    const std::string* a = n.Attr(k);
    return a ? *a : def;
}

struct Out {
    std::string o;
    std::vector<bool> first{true};
    void Key(const std::string& k, const std::string& valueText) {
        Sep();
        o += JsonQuote(k) + ":" + valueText;
    }
    void Sep() {
        if (!first.back()) o += ",";
        first.back() = false;
        o += "\n" + std::string(2 * first.size(), ' ');
    }
    void Open(const std::string& k, char bracket) {
        if (k.empty())
            Sep();
        else
            Key(k, "");
        o += bracket;
        first.push_back(true);
    }
    void Close(char bracket) {
        const bool empty = first.back();
        first.pop_back();
        if (!empty) o += "\n" + std::string(2 * first.size(), ' ');
        o += bracket;
    }
};

void PropsOut(Out& w, const XmlNode& n) {
    for (const XmlNode& c : n.children) {
        if (c.name != "properties") continue;
        w.Open("properties", '[');
        for (const XmlNode& p : c.children) {
            w.Open("", '{');
            const std::string type = AttrOr(p, "type", "string");
            const std::string value = AttrOr(p, "value");
            w.Key("name", JsonQuote(AttrOr(p, "name")));
            w.Key("type", JsonQuote(type));
            w.Key("value", type == "int" || type == "bool" ? value : JsonQuote(value));
            w.Close('}');
        }
        w.Close(']');
    }
}

}  // namespace

std::string JsonQuote(const std::string& s) {
    std::string o = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            o += '\\';
            o += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            static const char* hex = "0123456789abcdef";
            o += "\\u00";
            o += hex[c >> 4];
            o += hex[c & 15];
        } else {
            o += char(c);
        }
    }
    return o + "\"";
}

bool TmjToTree(const std::string& json, XmlNode& root, std::string& err) {
    JsonParser p(json);
    Json v;
    bool ok = p.Value(v, 0);
    if (ok) {
        p.Space();
        if (p.i < json.size()) ok = p.Fail("content after the end of the document");
    }
    if (!ok) {
        err = p.err;
        return false;
    }
    Converter c;
    root = XmlNode{};
    if (!c.Map(v, root)) {
        err = c.err;
        return false;
    }
    return true;
}

std::string TmjWrite(const XmlNode& m) {
    Out w;
    w.o = "{";
    w.Key("compressionlevel", "-1");
    w.Key("height", AttrOr(m, "height", "0"));
    w.Key("infinite", AttrOr(m, "infinite") == "1" ? "true" : "false");
    w.Open("layers", '[');
    for (const XmlNode& l : m.children) {
        if (l.name != "layer" && l.name != "objectgroup") continue;
        w.Open("", '{');
        if (l.name == "layer") {
            std::string data;
            for (const XmlNode& d : l.children)
                if (d.name == "data")
                    for (char c : d.text)
                        if (c != '\n' && c != '\r' && c != ' ') data += c;
            w.Key("data", "[" + data + "]");
            w.Key("height", AttrOr(l, "height", "0"));
        } else {
            if (l.Attr("color")) w.Key("color", JsonQuote(AttrOr(l, "color")));
            w.Key("draworder", JsonQuote("topdown"));
        }
        w.Key("id", AttrOr(l, "id", "0"));
        w.Key("name", JsonQuote(AttrOr(l, "name")));
        if (l.name == "objectgroup") {
            w.Open("objects", '[');
            for (const XmlNode& o : l.children) {
                if (o.name != "object") continue;
                w.Open("", '{');
                if (o.Attr("gid")) w.Key("gid", AttrOr(o, "gid"));
                w.Key("height", AttrOr(o, "height", "0"));
                w.Key("id", AttrOr(o, "id", "0"));
                w.Key("name", JsonQuote(AttrOr(o, "name")));
                PropsOut(w, o);
                w.Key("rotation", "0");
                w.Key("type", JsonQuote(AttrOr(o, "type")));
                w.Key("visible", "true");
                w.Key("width", AttrOr(o, "width", "0"));
                w.Key("x", AttrOr(o, "x", "0"));
                w.Key("y", AttrOr(o, "y", "0"));
                w.Close('}');
            }
            w.Close(']');
        }
        w.Key("opacity", AttrOr(l, "opacity", "1"));
        PropsOut(w, l);
        w.Key("type", JsonQuote(l.name == "layer" ? "tilelayer" : "objectgroup"));
        w.Key("visible", "true");
        if (l.name == "layer") w.Key("width", AttrOr(l, "width", "0"));
        w.Key("x", "0");
        w.Key("y", "0");
        w.Close('}');
    }
    w.Close(']');
    w.Key("nextlayerid", AttrOr(m, "nextlayerid", "1"));
    w.Key("nextobjectid", AttrOr(m, "nextobjectid", "1"));
    w.Key("orientation", JsonQuote(AttrOr(m, "orientation")));
    PropsOut(w, m);
    w.Key("renderorder", JsonQuote(AttrOr(m, "renderorder", "right-down")));
    w.Key("tiledversion", JsonQuote(AttrOr(m, "tiledversion")));
    w.Key("tileheight", AttrOr(m, "tileheight", "0"));
    w.Open("tilesets", '[');
    for (const XmlNode& t : m.children) {
        if (t.name != "tileset") continue;
        w.Open("", '{');
        w.Key("firstgid", AttrOr(t, "firstgid", "1"));
        w.Key("source", JsonQuote(AttrOr(t, "source")));
        w.Close('}');
    }
    w.Close(']');
    w.Key("tilewidth", AttrOr(m, "tilewidth", "0"));
    w.Key("type", JsonQuote("map"));
    w.Key("version", JsonQuote(AttrOr(m, "version")));
    w.Key("width", AttrOr(m, "width", "0"));
    w.Close('}');
    return w.o + "\n";
}

}  // namespace fmt
