/*
 * Converts between Tiled's JSON and the XmlNode tree that Tiled's XML form gives. Reading takes
 * two steps: ParseJson drives nlohmann's event parser through TreeBuilder into a Json tree that
 * knows its lines, then a converter walks that tree. TmjToTree uses Converter, which refuses
 * unexpected shapes; TmjLevelToTree uses LevelConverter, which keeps or passes over more of them.
 * TmjWrite goes the other way, from the tree to text, with Lay doing the layout. Both readers
 * report the first problem met, as "line N: what".
 */
#include "formats/tmj.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace fmt {

namespace {

// ---- reading: nlohmann-json's parser into a tree that keeps lines and order ------------

struct Json {
    // Null is the default kind, so a fresh Json already stands for a JSON null.
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    // Keeping the digits as written means that large gids and decimals reach the attributes
    // without a trip through a binary number.
    std::string text;  // a number as written, or a string's characters
    std::vector<Json> items;
    // Members in document order (two lists: a vector of pairs would need Json complete).
    std::vector<std::string> keys;
    // values[i] belongs to keys[i]. While a document is being parsed, keys is one longer between a
    // member's name and its value.
    std::vector<Json> values;
    int line = 0;

    // A linear search, fit for the few members of a Tiled object. TreeBuilder refuses doubled
    // names, so the first match is the one match. The pointer looks into this node and lasts as
    // long as its values are not changed.
    const Json* Get(const std::string& k) const {
        for (size_t n = 0; n < keys.size(); ++n)
            if (keys[n] == k) return &values[n];
        return nullptr;
    }
    bool Scalar() const { return kind != Array && kind != Object; }
};

// The text as the parser's input, counting what it has read: each event of the parser
// then knows where its token ends.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // The counter belongs to the caller and is shared by every copy of the iterator, so it goes on
    // counting when the parser works on a copy of its own.
    CountingIterator(const char* p, size_t* read) : p_(p), read_(read) {}
    reference operator*() const { return *p_; }
    CountingIterator& operator++() {
        ++p_;
        ++*read_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        // Goes through the prefix form, so that one step is counted once.
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return p_ == o.p_; }
    bool operator!=(const CountingIterator& o) const { return p_ != o.p_; }

private:
    const char* p_;
    size_t* read_;
};

// Builds the tree from the parser's events. Refuses what the parser allows and a map
// file has no use for: a member given twice, nesting deeper than 64.
class TreeBuilder {
public:
    using Basic = nlohmann::json;

    // Both arguments are kept as references, so the text and the counter must outlive the builder.
    // The offsets of the line feeds are gathered in rising order here, which is what LineOf's
    // binary search needs.
    TreeBuilder(const std::string& s, const size_t& read) : s_(s), read_(read) {
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] == '\n') ends_.push_back(i);
    }

    bool null() { return Value(Json{}, TokenEnd()); }
    bool boolean(bool v) {
        Json j;
        j.kind = Json::Bool;
        j.b = v;
        return Value(std::move(j), TokenEnd());
    }
    // The parsed values are ignored in all three number events: NumberValue cuts the number's own
    // characters out of the text instead.
    bool number_integer(Basic::number_integer_t) { return NumberValue(); }
    bool number_unsigned(Basic::number_unsigned_t) { return NumberValue(); }
    bool number_float(Basic::number_float_t, const Basic::string_t&) { return NumberValue(); }
    bool string(Basic::string_t& v) {
        Json j;
        j.kind = Json::String;
        j.text = std::move(v);
        return Value(std::move(j), TokenEnd());
    }
    bool binary(Basic::binary_t&) { return Fail(TokenEnd(), "binary data"); }
    bool start_object(size_t) { return Open(Json::Object); }
    bool start_array(size_t) { return Open(Json::Array); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(Basic::string_t& k) {
        // The top frame is the object this key belongs to, because a key event comes only directly
        // inside an object. Its value follows as the next event and is appended by Place, which
        // keeps the two lists in step.
        Frame& f = stack_.back();
        // The set takes a copy of the name before it is moved into the node below; the other order
        // would store an emptied string. Each open object has its own set, so the same name in
        // different objects is fine.
        if (!f.keys.insert(k).second) return Fail(TokenEnd(), "member \"" + k + "\" given twice");
        f.node->keys.push_back(std::move(k));
        return true;
    }
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& ex) {
        // The library's own words, after its "[json.exception...] parse error at line L,
        // column C: ", with its line in our form.
        std::string what = ex.what();
        if (const size_t b = what.find("] "); what.rfind("[json.exception.", 0) == 0 && b != std::string::npos)
            what.erase(0, b + 2);
        size_t line = 0;
        if (what.rfind("parse error", 0) == 0) {
            if (const size_t at = what.find(" at line "); at != std::string::npos)
                line = std::strtoul(what.c_str() + at + 9, nullptr, 10);
            if (const size_t c = what.find(": "); c != std::string::npos) what.erase(0, c + 2);
        }
        // The token it quotes can be the rest of the file (a string never closed).
        if (const size_t q = what.find("last read: '"); q != std::string::npos && what.size() - q > 60) {
            // The token starts 12 characters after q, so its first 40 characters stay (up to q +
            // 52) and the rest up to the closing quote becomes "...". With a token of 100
            // characters, end - q is 112 and 60 characters are replaced.
            const size_t end = what.find("'", q + 12);
            if (end != std::string::npos && end - q > 60) what.replace(q + 52, end - q - 52, "...");
        }
        if (err_.empty()) err_ = "line " + std::to_string(line ? line : LineOf(TokenEnd())) + ": " + what;
        return false;
    }

    // Where the top value ends: a number's end is the one character the parser reads past it.
    size_t End() const { return root_.kind == Json::Number ? NumberEnd() : read_; }
    int LineOf(size_t offset) const {
        return 1 + int(std::lower_bound(ends_.begin(), ends_.end(), offset) - ends_.begin());
    }
    const std::string& Error() const { return err_; }
    Json& Root() { return root_; }

private:
    // One open list or object. The node pointer leads into its parent's vector, which could move
    // its elements when it grows. It stays good because values are added to the innermost open
    // container alone: a parent gets its next element after this frame is closed.
    struct Frame {
        Json* node;
        std::unordered_set<std::string> keys;
    };

    // The offset of the last character of the token just read.
    size_t TokenEnd() const { return read_ ? read_ - 1 : 0; }
    // The parser learns that a number is over by reading the character after it, which is then
    // already counted. For "12," the count is 3 and the comma is taken off, giving 2. At the end
    // of the text there is nothing more to read: the last character is a digit, as in every JSON
    // number, and the count stands.
    size_t NumberEnd() const {
        size_t e = read_;
        if (e > 0 && e <= s_.size() && !(s_[e - 1] >= '0' && s_[e - 1] <= '9')) --e;
        return e;
    }
    bool NumberValue() {
        const size_t e = NumberEnd();
        // Walks back from the end over characters a number can have. In "[10,-2.5e3]" the end is
        // 10 and the walk stops after the comma, at 4, giving "-2.5e3". The second test in the
        // loop is for a zero byte, which strchr would find as the end of its own list.
        size_t b = e;
        while (b > 0 && std::strchr("0123456789+-.eE", s_[b - 1]) && s_[b - 1]) --b;
        Json j;
        j.kind = Json::Number;
        j.text = s_.substr(b, e - b);
        return Value(std::move(j), b);
    }
    bool Fail(size_t offset, const std::string& m) {
        if (err_.empty()) err_ = "line " + std::to_string(LineOf(offset)) + ": " + m;
        return false;
    }
    // Places a value; returns where it went.
    Json* Place(Json&& v, size_t offset) {
        // A value may have up to 64 containers around it. The limit also bounds the recursion of
        // the converters, which go into nested groups and class values.
        if (stack_.size() > 64) {
            Fail(offset, "nested too deeply");
            return nullptr;
        }
        // Each value costs some hundred bytes in the tree: a layer's cells are one each, so
        // this is a map of about half a million cells with both layers (700 x 700), far
        // beyond a real one.
        if (++values_ > kTmjMaxValues) {
            Fail(offset, "more than " + std::to_string(kTmjMaxValues) + " values, more than any map needs");
            return nullptr;
        }
        // For a list or an object the offset is that of its opening bracket, so messages name the
        // line it begins on.
        v.line = LineOf(offset);
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json* parent = stack_.back().node;
        // An object's key was appended when its own event came, so the value pushed here lands at
        // the same index as its name.
        std::vector<Json>& list = parent->kind == Json::Array ? parent->items : parent->values;
        list.push_back(std::move(v));
        return &list.back();
    }
    bool Value(Json&& v, size_t offset) { return Place(std::move(v), offset) != nullptr; }
    bool Open(Json::Kind kind) {
        Json j;
        j.kind = kind;
        // The empty container is placed in the tree first and filled there, through the pointer
        // kept in its frame. When Place refuses it, no frame is pushed and the parser is told to
        // stop.
        Json* at = Place(std::move(j), TokenEnd());
        if (!at) return false;
        stack_.push_back({at, {}});
        return true;
    }
    bool Close() {
        // The node is already in its place in the tree; only the frame and its set of names go.
        // The parser has checked that the brackets match.
        stack_.pop_back();
        return true;
    }

    const std::string& s_;
    const size_t& read_;
    std::vector<size_t> ends_;
    std::vector<Frame> stack_;
    Json root_;
    std::string err_;
    size_t values_ = 0;
};

bool ParseJson(const std::string& s, Json& out, std::string& err) {
    // One counter joins the iterators, which raise it, and the builder, which reads it to find
    // where tokens are.
    size_t read = 0;
    TreeBuilder b(s, read);
    CountingIterator first(s.data(), &read), last(s.data() + s.size(), &read);
    // Not strict: what follows the value is judged here, in our words.
    const bool ok = nlohmann::json::sax_parse(first, last, &b, nlohmann::json::input_format_t::json, false);
    if (!ok) {
        err = b.Error().empty() ? "line " + std::to_string(b.LineOf(read)) + ": not JSON" : b.Error();
        return false;
    }
    // After a list or an object this is the offset just behind its closing bracket. For "{} x" it
    // is 2, the blank is skipped, and the x at offset 3 is refused.
    size_t e = b.End();
    while (e < s.size() && (s[e] == ' ' || s[e] == '\t' || s[e] == '\r' || s[e] == '\n')) ++e;
    if (e < s.size()) {
        err = "line " + std::to_string(b.LineOf(e)) + ": content after the end of the document";
        return false;
    }
    // Reached on success alone, so a refused text leaves the caller's tree as it was.
    out = std::move(b.Root());
    return true;
}

// ---- JSON tree -> TMX tree ---------------------------------------------------------------

std::string ScalarText(const Json& v) {
    // Numbers and strings both give their text, so 5 and "5" look the same afterwards. Where the
    // difference matters, the kind has to be tested before this is called.
    switch (v.kind) {
    case Json::Bool: return v.b ? "true" : "false";
    case Json::Null: return "";
    default: return v.text;
    }
}

// Members whose value is a number: only a JSON number gives one (the TMX rules read
// attribute text, which would take "+49", " 49" or "0x1p4" too).
bool NumberMember(const std::string& k) {
    // The test goes by name alone, whatever element the member is in: "id" counts for layers and
    // objects alike. Custom properties do not pass through it, as their values are checked against
    // their declared type.
    static const char* const names[] = {"width",       "height",      "tilewidth", "tileheight", "x",        "y",
                                        "id",          "gid",         "firstgid",  "nextobjectid", "nextlayerid",
                                        "opacity",     "rotation",    "compressionlevel", "offsetx", "offsety",
                                        "parallaxx",   "parallaxy",   "startx",    "starty"};
    for (const char* n : names)
        if (k == n) return true;
    return false;
}

// The strict conversion. Each method returns false as soon as something does not fit, callers pass
// that on at once, and err keeps the first message. Elements are built as local nodes and appended
// when complete.
struct Converter {
    std::string err;
    bool Fail(int line, const std::string& m) {
        if (err.empty()) err = "line " + std::to_string(line) + ": " + m;
        return false;
    }
    bool Scalar(const std::string& k, const Json& m, XmlNode& n) {
        // With "width": 20 the attribute is "20"; with "width": "20" the map is refused on that
        // member's line.
        if (NumberMember(k) && m.kind != Json::Number) return Fail(m.line, k + " must be a JSON number");
        n.attrs.emplace_back(k, ScalarText(m));
        return true;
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
                // A list or an object is refused here even as the value, so properties of a class
                // type do not get through this converter.
                if (!m.Scalar()) return Fail(m.line, "property member " + k + " of a kind the map file has no use for");
                n.attrs.emplace_back(k, ScalarText(m));
            }
            // A property's value is of its type: a number for int and float, true or false
            // for bool.
            const Json* type = p.Get("type");
            const Json* value = p.Get("value");
            // A property without a type has "" here and skips the checks below, as does one
            // without a value. An int property with the value "5" in quotes is refused.
            const std::string t = type ? ScalarText(*type) : "";
            if (value && (t == "int" || t == "float") && value->kind != Json::Number)
                return Fail(value->line, "the value of an " + t + " property must be a JSON number");
            if (value && t == "bool" && value->kind != Json::Bool)
                return Fail(value->line, "the value of a bool property must be true or false");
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
            // The skip list names what the caller converts itself or leaves out. Such a member
            // gets no attribute, but if its name calls for a number, a string, a boolean or null
            // is still refused.
            if (std::find(skip.begin(), skip.end(), k) != skip.end()) {
                if (NumberMember(k) && m.Scalar() && m.kind != Json::Number)
                    return Fail(m.line, k + " must be a JSON number");
                continue;
            }
            if (k == "properties") {
                if (!Properties(m, n)) return false;
            } else if (m.Scalar()) {
                if (!Scalar(k, m, n)) return false;
            } else {
                // Only the name and the line are carried over, not the contents: enough for a
                // later reader to say what it met and where.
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
                // JSON marks the shape with a boolean member, TMX with an empty child element. A
                // member that is false adds nothing, which leaves the object a rectangle.
                if (f->kind == Json::Bool && f->b) {
                    XmlNode c;
                    c.name = shape;
                    c.line = f->line;
                    n.children.push_back(c);
                }
            }
        if (!Members(o, n, {"point", "ellipse", "rotation", "visible"})) return false;
        // Members has checked by now that a rotation given is a number. The comparison is on its
        // text, so a plain 0 passes and 90 is refused.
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
            // Position, opacity, visibility and id are dropped here. The data with its encoding
            // and compression is turned into an element of its own below.
            if (!Members(l, n, {"type", "data", "encoding", "compression", "x", "y", "opacity", "visible", "id"}))
                return false;
            const Json* data = l.Get("data");
            const Json* enc = l.Get("encoding");
            if (data) {
                XmlNode d;
                d.name = "data";
                d.line = data->line;
                // A layer that names no encoding is taken as a list of numbers. With any encoding
                // other than csv the string is handed on undecoded, together with the encoding's
                // name.
                if (enc && ScalarText(*enc) != "csv") {
                    d.attrs.emplace_back("encoding", ScalarText(*enc));
                    // base64, decoded by the caller
                    if (data->kind != Json::String) return Fail(data->line, "layer data in base64 must be a string");
                    d.text = data->text;
                } else if (data->kind != Json::Array) {
                    return Fail(data->line, "layer data must be a list of numbers");
                } else {
                    d.attrs.emplace_back("encoding", "csv");
                    // The cells are joined into the comma text that TMX uses: [1,0,3] becomes
                    // "1,0,3". Each number's own characters are used, so a gid with high flip bits
                    // set keeps all its digits.
                    for (size_t k = 0; k < data->items.size(); ++k) {
                        const Json& g = data->items[k];
                        if (g.kind != Json::Number) return Fail(g.line, "layer data must be a list of numbers");
                        if (k) d.text += ',';
                        d.text += g.text;
                    }
                }
                // An empty string is how a layer can say that it is not compressed, so it gives no
                // attribute.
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
            // A layer of another type becomes an empty element named after its type, without its
            // members or any layers inside it.
            n.name = t.empty() ? "layer of no type" : t;
        }
        map.children.push_back(n);
        return true;
    }

    bool Map(const Json& v, XmlNode& root) {
        if (v.kind != Json::Object) return Fail(v.line, "not a Tiled map (the document is not a JSON object)");
        root.name = "map";
        root.line = v.line;
        // A document without a type is accepted as a map; one that gives another type, such as
        // "tileset", is refused.
        if (const Json* t = v.Get("type"); t && ScalarText(*t) != "map")
            return Fail(v.line, "not a Tiled map (type \"" + ScalarText(*t) + "\")");
        for (size_t e = 0; e < v.keys.size(); ++e) {
            const std::string& k = v.keys[e];
            const Json& m = v.values[e];
            if (k == "type" || k == "editorsettings") continue;
            // TMX writes this flag as 1 or 0. A value that is not a boolean goes to the scalar
            // branch further down with its own text.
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
                    // Only the scalar members are taken, such as the first gid and the source of a
                    // tile set kept in its own file. Lists and objects inside the set are passed
                    // over.
                    for (size_t e = 0; e < t.keys.size(); ++e)
                        if (t.values[e].Scalar() && !Scalar(t.keys[e], t.values[e], n)) return false;
                    root.children.push_back(n);
                }
            } else if (k == "layers") {
                // Children are appended in the order of the JSON members, so layers can stand
                // before tile sets in this tree. The order among the layers themselves is kept.
                if (m.kind != Json::Array) return Fail(m.line, "layers must be a list");
                for (const Json& l : m.items)
                    if (!Layer(l, root)) return false;
            } else if (m.Scalar()) {
                if (!Scalar(k, m, root)) return false;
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

// ---- writing: the TMX tree as nlohmann-json values, laid out as Tiled writes its JSON --

using Ordered = nlohmann::ordered_json;

std::string AttrOr(const XmlNode& n, const char* k, const std::string& def = "") {
    // The default is for an attribute that is absent; one that is there but empty gives the empty
    // text.
    const std::string* a = n.Attr(k);
    return a ? *a : def;
}

// A number of the tree as a JSON number; what is not one stays its text.
Ordered Number(const std::string& t) {
    // The whole text must be used up for a number to count. "12" becomes an integer. "1.5" stops
    // the integer reading at the point and is read again as a double. "12px" and "" stay text.
    long long i;
    if (auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), i); ec == std::errc() && p == t.data() + t.size())
        return i;
    // The text forms of infinity and NaN can be read as doubles, but JSON has no number for them,
    // so the finite test leaves them as text.
    double d;
    if (auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
        ec == std::errc() && p == t.data() + t.size() && std::isfinite(d))
        return d;
    return t;
}

Ordered Properties(const XmlNode& n) {
    Ordered list = Ordered::array();
    for (const XmlNode& c : n.children) {
        if (c.name != "properties") continue;
        for (const XmlNode& p : c.children) {
            // TMX leaves the type out for a text property; the JSON form names it.
            const std::string type = AttrOr(p, "type", "string");
            const std::string value = AttrOr(p, "value");
            Ordered o = Ordered::object();
            o["name"] = AttrOr(p, "name");
            o["type"] = type;
            // An int is written as a JSON number if its text is one, and a bool as a JSON boolean
            // if it is exactly true or false. Other text is kept, not dropped.
            if (type == "int")
                o["value"] = Number(value);
            else if (type == "bool" && (value == "true" || value == "false"))
                o["value"] = value == "true";
            else
                o["value"] = value;
            list.push_back(std::move(o));
        }
    }
    return list;
}
void PutProperties(Ordered& o, const XmlNode& n) {
    for (const XmlNode& c : n.children)
        if (c.name == "properties") {
            // Properties gathers all <properties> children of n in one list, so the first one
            // found is enough to write the member. An element without any gets no member at all.
            o["properties"] = Properties(n);
            return;
        }
}

// Tiled's layout: a member or an element a line, two spaces of indent a level, no space
// after the colon, lists of plain values (the layer data) on one line.
std::string Scalar(const Ordered& v) { return v.dump(-1, ' ', false, Ordered::error_handler_t::replace); }

// Appends v to o; depth is the level v's own brackets stand at. An object whose one member a is
// [1,2] takes three lines at depth 0: the brace, then two spaces and "a":[1,2], then the closing
// brace.
void Lay(const Ordered& v, std::string& o, int depth) {
    const bool object = v.is_object();
    if (!object && !v.is_array()) {
        // Bytes that are not valid UTF-8 are written as the replacement character. The library's
        // default would be to throw an exception here.
        o += Scalar(v);
        return;
    }
    // A single list or object among the elements makes the whole list go over several lines. An
    // empty list counts as flat and comes out as [].
    const bool flat = !object && std::all_of(v.begin(), v.end(), [](const Ordered& e) { return e.is_primitive(); });
    o += object ? '{' : '[';
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) o += ',';
        first = false;
        if (!flat) o += "\n" + std::string(size_t(2 * (depth + 1)), ' ');
        // The name goes through Scalar as a string value, which puts it in quotes and escapes it.
        if (object) o += Scalar(Ordered(it.key())) + ":";
        Lay(*it, o, depth + 1);
    }
    // The test on first keeps an empty object together as {} with no line break between the
    // braces.
    if (!flat && !first) o += "\n" + std::string(size_t(2 * depth), ' ');
    o += object ? '}' : ']';
}


// ---- a Tiled JSON level -> the TMX tree of the same level ----------------------------------
// Every member is kept, in the shape Tiled's XML form gives it, so that one reader
// serves both: scalars as attributes (true and false of layers as 1 and 0), lists
// and objects as the elements TMX has for them.

struct LevelConverter {
    // Set by the first failure. Few things fail in this converter: a document, layer, tile set or
    // chunk that is no object, a document type it does not know, and layer data of the wrong kind.
    // Odd entries in other lists are skipped.
    std::string err;
    bool Fail(int line, const std::string& m) {
        if (err.empty()) err = "line " + std::to_string(line) + ": " + m;
        return false;
    }

    // Booleans become TMX's 1 and 0, while ScalarText would give true and false. A value of
    // another kind keeps its text.
    static std::string Flag(const Json& v) { return v.kind == Json::Bool ? (v.b ? "1" : "0") : ScalarText(v); }

    static XmlNode Node(const char* name, int line) {
        XmlNode n;
        n.name = name;
        n.line = line;
        return n;
    }

    // Tiled's properties: a list of {name, type, propertytype, value}; a class value is
    // an object of members, which become properties of their own.
    void Properties(const Json& list, XmlNode& parent) {
        XmlNode props = Node("properties", list.line);
        for (const Json& p : list.items) {
            if (p.kind != Json::Object) continue;
            XmlNode n = Node("property", p.line);
            for (size_t e = 0; e < p.keys.size(); ++e) {
                // Scalar members become attributes. An object as the value becomes a nested
                // <properties> inside this <property>, the way TMX holds a class value.
                const Json& m = p.values[e];
                if (m.Scalar()) n.attrs.emplace_back(p.keys[e], ScalarText(m));
                else if (p.keys[e] == "value" && m.kind == Json::Object) ClassMembers(m, n);
            }
            props.children.push_back(std::move(n));
        }
        parent.children.push_back(std::move(props));
    }
    void ClassMembers(const Json& obj, XmlNode& parent) {
        XmlNode props = Node("properties", obj.line);
        // The JSON object gives members and values but no types, so none are written.
        // {"hp":5,"pos":{"x":1}} becomes a property hp with the value 5 and a property pos that
        // holds its own <properties> with x. A member that is a list keeps only its name.
        for (size_t e = 0; e < obj.keys.size(); ++e) {
            XmlNode n = Node("property", obj.values[e].line);
            n.attrs.emplace_back("name", obj.keys[e]);
            if (obj.values[e].Scalar()) n.attrs.emplace_back("value", ScalarText(obj.values[e]));
            else if (obj.values[e].kind == Json::Object) ClassMembers(obj.values[e], n);
            props.children.push_back(std::move(n));
        }
        parent.children.push_back(std::move(props));
    }

    // Scalars as attributes, properties as <properties>, other members as empty elements
    // of their name (so that what is there is seen and can be told).
    void Members(const Json& v, XmlNode& n, const std::vector<std::string>& skip) {
        for (size_t e = 0; e < v.keys.size(); ++e) {
            const std::string& k = v.keys[e];
            const Json& m = v.values[e];
            // Skipped members are not looked at in any way here; the caller either converts them
            // itself or lets them go.
            if (std::find(skip.begin(), skip.end(), k) != skip.end()) continue;
            if (k == "properties" && m.kind == Json::Array) Properties(m, n);
            else if (m.Scalar()) n.attrs.emplace_back(k, k == "visible" || k == "infinite" ? Flag(m) : ScalarText(m));
            else n.children.push_back(Node(k.c_str(), m.line));
        }
    }

    // Used for a whole layer and for a single chunk. A string goes in as it is, for the reader of
    // the tree to decode. A list is joined with commas, so [7,0] gives "7,0", and is refused when
    // the layer says base64.
    bool Cells(const Json& data, const Json* enc, XmlNode& into) {
        if (data.kind == Json::String) {
            into.text = data.text;
        } else if (data.kind == Json::Array) {
            if (enc && ScalarText(*enc) == "base64") return Fail(data.line, "layer data in base64 must be a string");
            for (size_t k = 0; k < data.items.size(); ++k) {
                if (data.items[k].kind != Json::Number) return Fail(data.items[k].line, "layer data must be a list of numbers");
                if (k) into.text += ',';
                into.text += data.items[k].text;
            }
        } else {
            return Fail(data.line, "layer data must be a list of numbers or a base64 string");
        }
        return true;
    }

    bool TileLayer(const Json& l, XmlNode& n) {
        Members(l, n, {"type", "data", "chunks", "encoding", "compression"});
        const Json* enc = l.Get("encoding");
        const Json* comp = l.Get("compression");
        // The layer's line is a stand-by for layers that have chunks and no data member; with data
        // present, its own line replaces this one.
        XmlNode d = Node("data", l.line);
        const std::string encoding = enc ? ScalarText(*enc) : "csv";
        d.attrs.emplace_back("encoding", encoding);
        if (comp && !ScalarText(*comp).empty()) d.attrs.emplace_back("compression", ScalarText(*comp));
        if (const Json* data = l.Get("data")) {
            d.line = data->line;
            if (!Cells(*data, enc, d)) return false;
        }
        // An infinite map has its cells in chunks. They become children of the same <data>
        // element, and the encoding and compression given once on the layer hold for each of them.
        if (const Json* chunks = l.Get("chunks"); chunks && chunks->kind == Json::Array) {
            for (const Json& c : chunks->items) {
                if (c.kind != Json::Object) return Fail(c.line, "a chunk must be an object");
                XmlNode ch = Node("chunk", c.line);
                // The chunk's position and size become its attributes, which the reader needs to
                // put its cells in the right place.
                Members(c, ch, {"data"});
                if (const Json* data = c.Get("data"))
                    if (!Cells(*data, enc, ch)) return false;
                d.children.push_back(std::move(ch));
            }
        }
        // The element is added even when the layer has neither data nor chunks, so a tile layer
        // has a <data> child in every case.
        n.children.push_back(std::move(d));
        return true;
    }

    void Object(const Json& o, XmlNode& group) {
        XmlNode n = Node("object", o.line);
        // Rotation, visibility and gid are all kept as attributes, for the reader of the tree to
        // judge.
        for (size_t e = 0; e < o.keys.size(); ++e) {
            const std::string& k = o.keys[e];
            const Json& m = o.values[e];
            if (k == "properties" && m.kind == Json::Array) Properties(m, n);
            else if ((k == "point" || k == "ellipse") && m.kind == Json::Bool) {
                // TMX shows these shapes by the presence of an empty element, so a member that is
                // false must add none.
                if (m.b) n.children.push_back(Node(k.c_str(), m.line));
            } else if (k == "visible") n.attrs.emplace_back(k, Flag(m));
            else if (m.Scalar()) n.attrs.emplace_back(k, ScalarText(m));
            else n.children.push_back(Node(k.c_str(), m.line));  // polygon, polyline, text
        }
        group.children.push_back(std::move(n));
    }

    bool Layer(const Json& l, XmlNode& parent) {
        if (l.kind != Json::Object) return Fail(l.line, "a layer must be an object");
        const Json* type = l.Get("type");
        const std::string t = type ? ScalarText(*type) : "";
        XmlNode n = Node("layer", l.line);
        if (t == "tilelayer") {
            if (!TileLayer(l, n)) return false;
        } else if (t == "objectgroup") {
            n.name = "objectgroup";
            Members(l, n, {"type", "objects"});
            if (const Json* objs = l.Get("objects"); objs && objs->kind == Json::Array)
                for (const Json& o : objs->items)
                    if (o.kind == Json::Object) Object(o, n);
        } else if (t == "group") {
            n.name = "group";
            // Inner layers become children of the group's element, so the tree nests as the
            // document does and the group's own offset or visibility stays on its node. A failure
            // inside any inner layer ends the whole conversion.
            Members(l, n, {"type", "layers"});
            if (const Json* ls = l.Get("layers"); ls && ls->kind == Json::Array)
                for (const Json& c : ls->items)
                    if (!Layer(c, n)) return false;
        } else {
            // The element's name tells the reader which type was met, for instance "layer of type
            // none" when the member is missing.
            n.name = t == "imagelayer" ? "imagelayer" : "layer of type " + (t.empty() ? std::string("none") : t);
            Members(l, n, {"type"});
        }
        parent.children.push_back(std::move(n));
        return true;
    }

    // Wang sets as TSX holds them, for what reads a tile set's terrains: <wangset> with
    // its <wangcolor>s and <wangtile tileid wangid="a,b,...">s.
    XmlNode WangSets(const Json& list) {
        XmlNode sets = Node("wangsets", list.line);
        for (const Json& w : list.items) {
            if (w.kind != Json::Object) continue;
            XmlNode set = Node("wangset", w.line);
            Members(w, set, {"colors", "wangtiles"});
            // Members gives an empty element for each list or object it does not know. Those are
            // removed here so that, apart from properties, the set holds just the colours and
            // tiles added below.
            set.children.erase(std::remove_if(set.children.begin(), set.children.end(),
                                              [](const XmlNode& c) { return c.name != "properties"; }),
                               set.children.end());
            if (const Json* cs = w.Get("colors"); cs && cs->kind == Json::Array)
                for (const Json& c : cs->items) {
                    if (c.kind != Json::Object) continue;
                    XmlNode col = Node("wangcolor", c.line);
                    Members(c, col, {});
                    set.children.push_back(std::move(col));
                }
            if (const Json* ts = w.Get("wangtiles"); ts && ts->kind == Json::Array)
                for (const Json& tile : ts->items) {
                    if (tile.kind != Json::Object) continue;
                    XmlNode wt = Node("wangtile", tile.line);
                    for (size_t e = 0; e < tile.keys.size(); ++e) {
                        const Json& m = tile.values[e];
                        if (m.Scalar()) {
                            wt.attrs.emplace_back(tile.keys[e], ScalarText(m));
                        } else if (m.kind == Json::Array) {
                            std::string joined;
                            // A list becomes the comma text of a TSX attribute: a wangid of
                            // [0,1,0,2,0,0,0,0] is written as "0,1,0,2,0,0,0,0".
                            for (size_t k = 0; k < m.items.size(); ++k) joined += (k ? "," : "") + ScalarText(m.items[k]);
                            wt.attrs.emplace_back(tile.keys[e], joined);
                        }
                    }
                    set.children.push_back(std::move(wt));
                }
            sets.children.push_back(std::move(set));
        }
        return sets;
    }

    bool Tileset(const Json& t, XmlNode& n) {
        if (t.kind != Json::Object) return Fail(t.line, "a tile set must be an object");
        // The caller has given the node its name already; the line is set here. The members named
        // in the skip list below are converted further on or, like grid and transformations, left
        // out.
        n.line = t.line;
        Members(t, n, {"type", "image", "imagewidth", "imageheight", "transparentcolor", "tiles", "wangsets",
                       "tileoffset", "grid", "terrains", "transformations"});
        if (const Json* img = t.Get("image")) {
            // JSON gives the picture's path and sizes as members of the set itself, while TMX has
            // an <image> child with source, width, height and trans. The sizes and the colour are
            // added if they are there.
            XmlNode i = Node("image", img->line);
            i.attrs.emplace_back("source", ScalarText(*img));
            for (const auto& [from, to] : {std::pair{"imagewidth", "width"}, {"imageheight", "height"}, {"transparentcolor", "trans"}})
                if (const Json* v = t.Get(from)) i.attrs.emplace_back(to, ScalarText(*v));
            n.children.push_back(std::move(i));
        }
        if (const Json* off = t.Get("tileoffset"); off && off->kind == Json::Object) {
            XmlNode o = Node("tileoffset", off->line);
            Members(*off, o, {});
            n.children.push_back(std::move(o));
        }
        if (const Json* w = t.Get("wangsets")) n.children.push_back(WangSets(*w));
        // Only a mark that the set has terrains of this kind, with the line to name in a message;
        // their contents are not carried over.
        if (const Json* w = t.Get("terrains")) n.children.push_back(Node("terraintypes", w->line));
        if (const Json* tiles = t.Get("tiles"); tiles && tiles->kind == Json::Array) {
            for (const Json& tile : tiles->items) {
                if (tile.kind != Json::Object) continue;
                XmlNode e = Node("tile", tile.line);
                // What remains is the tile's id and its other plain members, which become
                // attributes, and its properties. The picture and the animation follow as child
                // elements.
                Members(tile, e, {"image", "imagewidth", "imageheight", "animation", "objectgroup"});
                if (const Json* img = tile.Get("image")) {
                    XmlNode i = Node("image", img->line);
                    i.attrs.emplace_back("source", ScalarText(*img));
                    if (const Json* v = tile.Get("imagewidth")) i.attrs.emplace_back("width", ScalarText(*v));
                    if (const Json* v = tile.Get("imageheight")) i.attrs.emplace_back("height", ScalarText(*v));
                    e.children.push_back(std::move(i));
                }
                if (const Json* a = tile.Get("animation"); a && a->kind == Json::Array) {
                    XmlNode an = Node("animation", a->line);
                    for (const Json& f : a->items) {
                        if (f.kind != Json::Object) continue;
                        XmlNode fr = Node("frame", f.line);
                        // A frame has just scalar members, so {"duration":100,"tileid":3} gives
                        // the two attributes and no children.
                        Members(f, fr, {});
                        an.children.push_back(std::move(fr));
                    }
                    e.children.push_back(std::move(an));
                }
                // The tile's collision shapes are reduced to an empty element that shows they
                // exist.
                if (const Json* og = tile.Get("objectgroup")) e.children.push_back(Node("objectgroup", og->line));
                n.children.push_back(std::move(e));
            }
        }
        return true;
    }

    bool Document(const Json& v, XmlNode& root) {
        if (v.kind != Json::Object) return Fail(v.line, "not a Tiled map (the document is not a JSON object)");
        const Json* type = v.Get("type");
        // A document without a type is read as a map, so a tile set or a template has to name its
        // type to be taken as one.
        const std::string t = type ? ScalarText(*type) : "map";
        root.line = v.line;
        if (t == "tileset") {
            root.name = "tileset";
            // A tile set in a file of its own becomes the root element itself, with the same
            // children as one embedded in a map.
            return Tileset(v, root);
        }
        if (t == "template") {
            // An object template (.tj): its tile set reference and its object.
            root.name = "template";
            if (const Json* s = v.Get("tileset"); s && s->kind == Json::Object) {
                XmlNode n = Node("tileset", s->line);
                Members(*s, n, {});
                root.children.push_back(std::move(n));
            }
            // Object appends to whatever node it is given, so the template's object becomes a
            // direct child of the root.
            if (const Json* o = v.Get("object"); o && o->kind == Json::Object) Object(*o, root);
            return true;
        }
        if (t != "map") return Fail(v.line, "not a Tiled map (type \"" + t + "\")");
        root.name = "map";
        Members(v, root, {"type", "tilesets", "layers", "editorsettings"});
        // Tile sets are appended before layers, whichever comes first in the JSON, which is the
        // order TMX has them in. Each goes through the full conversion, so an embedded set keeps
        // its pictures and animations.
        if (const Json* sets = v.Get("tilesets"); sets && sets->kind == Json::Array)
            for (const Json& s : sets->items) {
                XmlNode n = Node("tileset", s.line);
                if (!Tileset(s, n)) return false;
                root.children.push_back(std::move(n));
            }
        if (const Json* ls = v.Get("layers"); ls && ls->kind == Json::Array)
            for (const Json& l : ls->items)
                if (!Layer(l, root)) return false;
        return true;
    }
};

}  // namespace

std::string JsonQuote(const std::string& s) {
    std::string o = "\"";
    // Bytes from 0x80 up are copied unchanged, so UTF-8 text stays readable. Taken as signed chars
    // they would be below 0x20 and end up as escapes.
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
    Json v;
    if (!ParseJson(json, v, err)) return false;
    Converter c;
    // Cleared once the text has parsed. When the conversion then fails, root can hold the part
    // built so far; when the parsing fails, it is untouched.
    root = XmlNode{};
    if (!c.Map(v, root)) {
        err = c.err;
        return false;
    }
    return true;
}

std::string TmjWrite(const XmlNode& m) {
    // An ordered object writes its members in the order they are assigned. The assignments below
    // follow the alphabet, as Tiled's own files do, so a new member belongs at its place in that
    // order.
    Ordered o = Ordered::object();
    o["compressionlevel"] = -1;
    o["height"] = Number(AttrOr(m, "height", "0"));
    o["infinite"] = AttrOr(m, "infinite") == "1";
    Ordered layers = Ordered::array();
    for (const XmlNode& l : m.children) {
        // Layers and object layers share one list in JSON, in the order of the tree. Tile sets
        // have a pass of their own further down, and other elements are not written.
        if (l.name != "layer" && l.name != "objectgroup") continue;
        Ordered j = Ordered::object();
        if (l.name == "layer") {
            Ordered data = Ordered::array();
            for (const XmlNode& d : l.children) {
                if (d.name != "data") continue;
                size_t p = 0;
                while (p < d.text.size()) {
                    size_t q = d.text.find(',', p);
                    if (q == std::string::npos) q = d.text.size();
                    std::string cell;
                    // Breaks and blanks around a cell are left out, and a cell that is then empty
                    // is dropped. "1,2,\n3" gives 1, 2 and 3, and a comma at the very end adds no
                    // cell.
                    for (size_t k = p; k < q; ++k)
                        if (d.text[k] != '\n' && d.text[k] != '\r' && d.text[k] != ' ') cell += d.text[k];
                    if (!cell.empty()) data.push_back(Number(cell));
                    p = q + 1;
                }
            }
            j["data"] = std::move(data);
            j["height"] = Number(AttrOr(l, "height", "0"));
        } else {
            if (l.Attr("color")) j["color"] = AttrOr(l, "color");
            j["draworder"] = "topdown";
        }
        j["id"] = Number(AttrOr(l, "id", "0"));
        j["name"] = AttrOr(l, "name");
        if (l.name == "objectgroup") {
            Ordered objects = Ordered::array();
            for (const XmlNode& ob : l.children) {
                if (ob.name != "object") continue;
                Ordered e = Ordered::object();
                // Written only when the object shows a tile; a gid of 0 in its place would be a
                // statement about a tile where there is none.
                if (ob.Attr("gid")) e["gid"] = Number(AttrOr(ob, "gid"));
                e["height"] = Number(AttrOr(ob, "height", "0"));
                e["id"] = Number(AttrOr(ob, "id", "0"));
                e["name"] = AttrOr(ob, "name");
                PutProperties(e, ob);
                // Rotation and visibility are fixed values and not taken from the tree: TmjToTree
                // refuses a turned object and does not carry visibility over.
                e["rotation"] = 0;
                e["type"] = AttrOr(ob, "type");
                e["visible"] = true;
                e["width"] = Number(AttrOr(ob, "width", "0"));
                e["x"] = Number(AttrOr(ob, "x", "0"));
                e["y"] = Number(AttrOr(ob, "y", "0"));
                objects.push_back(std::move(e));
            }
            j["objects"] = std::move(objects);
        }
        j["opacity"] = Number(AttrOr(l, "opacity", "1"));
        PutProperties(j, l);
        j["type"] = l.name == "layer" ? "tilelayer" : "objectgroup";
        j["visible"] = true;
        if (l.name == "layer") j["width"] = Number(AttrOr(l, "width", "0"));
        j["x"] = 0;
        j["y"] = 0;
        layers.push_back(std::move(j));
    }
    o["layers"] = std::move(layers);
    o["nextlayerid"] = Number(AttrOr(m, "nextlayerid", "1"));
    o["nextobjectid"] = Number(AttrOr(m, "nextobjectid", "1"));
    o["orientation"] = AttrOr(m, "orientation");
    PutProperties(o, m);
    o["renderorder"] = AttrOr(m, "renderorder", "right-down");
    o["tiledversion"] = AttrOr(m, "tiledversion");
    o["tileheight"] = Number(AttrOr(m, "tileheight", "0"));
    Ordered sets = Ordered::array();
    for (const XmlNode& t : m.children) {
        if (t.name != "tileset") continue;
        Ordered s = Ordered::object();
        // Each set is written as a reference, by its first gid and its source file; anything else
        // its element holds stays out of the JSON.
        s["firstgid"] = Number(AttrOr(t, "firstgid", "1"));
        s["source"] = AttrOr(t, "source");
        sets.push_back(std::move(s));
    }
    o["tilesets"] = std::move(sets);
    o["tilewidth"] = Number(AttrOr(m, "tilewidth", "0"));
    o["type"] = "map";
    o["version"] = AttrOr(m, "version");
    o["width"] = Number(AttrOr(m, "width", "0"));
    // Lay is used in place of the library's own indented output, which would put each cell of a
    // layer on a line of its own.
    std::string text;
    Lay(o, text, 0);
    return text + "\n";
}

bool TmjLevelToTree(const std::string& json, XmlNode& root, std::string& err) {
    Json v;
    if (!ParseJson(json, v, err)) return false;
    LevelConverter c;
    // The same steps as TmjToTree with the more lenient converter. The root can come back as a
    // map, a tile set or a template, so the caller has to look at its name.
    root = XmlNode{};
    if (!c.Document(v, root)) {
        err = c.err;
        return false;
    }
    return true;
}

}  // namespace fmt
