/*
 * Converts a map with its object data and lights to a TMX document and back, and builds the tile
 * set documents and sheet images that go with it. Writing fills a pugixml tree, then adds the
 * whitespace and serialises it in one last step. Reading goes from text to a pugixml tree, from
 * there to plain XmlNode elements, and from those to a TmxImport; trees made from JSON join at
 * that last step. A reading error ends the work, and the first message recorded is the one
 * returned. Writer and reader share property names, layer names and the bottom-left placement of
 * pictured objects, so a change to one side needs the same change to the other.
 */
#include "formats/tmx.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_set>

#include <pugixml.hpp>

namespace fmt {

// ---- XML reader ------------------------------------------------------------------------
// pugixml does the markup. It is asked for every node it knows (comments, processing
// instructions, the declaration, the document type, whitespace) and for the values as
// written, so that what a map file cannot take is refused here, in document order, with
// the line: a document type, instructions, unknown entities, nesting deeper than 64.

const std::string* XmlNode::Attr(const std::string& key) const {
    // A linear scan in document order. The pointer leads into attrs, so it is good only until that
    // vector changes; null tells a missing attribute from one that is present but empty.
    for (const auto& a : attrs)
        if (a.first == key) return &a.second;
    return nullptr;
}

namespace {

// The root element has depth 0 and the test is depth > 64, so 64 levels below the root pass and
// the next one fails. This also bounds the recursion of TreeReader::Element.
constexpr int kMaxDepth = 64;

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit. Character references and the
// .hex properties both rely on the -1 to spot bad input.
int HexDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Picks the length from the size of cp and does not check cp itself: Entity has already refused 0,
// surrogates and values above 0x10FFFF. For 0x20AC the third case applies: 0xE0|2, 0x80|2 and
// 0x80|0x2C give the bytes E2 82 AC.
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

// The four characters XML counts as white space. std::isspace would also accept vertical tab and
// form feed, and it depends on the locale.
bool XmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The line of each byte offset.
class LineTable {
public:
    explicit LineTable(const std::string& s) {
        // The offsets of the line ends are stored in ascending order, which the binary search in
        // At needs.
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] == '\n') ends_.push_back(i);
    }
    int At(size_t offset) const {
        return 1 + int(std::lower_bound(ends_.begin(), ends_.end(), offset) - ends_.begin());
    }

private:
    std::vector<size_t> ends_;
};

// pugixml's tree (parsed in place in a copy of the text, so every name and value points
// at its offset) turned into XmlNode.
struct TreeReader {
    // The very buffer pugixml parsed in place; it must outlive this reader, because Off turns
    // pointers into offsets by comparing them with its start.
    const std::vector<char>& buf;
    LineTable lines;
    // SIZE_MAX when there was no syntax error, so that nothing is cut off.
    size_t limit;  // only what lies before a syntax error is looked at
    std::string err;

    // The line table is built from the untouched text, not from b: pugixml writes terminators into
    // its buffer, and a line end straight after an element name would be overwritten and no longer
    // counted.
    TreeReader(const std::string& text, const std::vector<char>& b, size_t lim) : buf(b), lines(text), limit(lim) {}

    // Keeps the first message and ignores later ones. It returns false so that a caller can report
    // and leave in one statement.
    bool Fail(size_t offset, const std::string& m) {
        if (err.empty()) err = "line " + std::to_string(lines.At(offset)) + ": " + m;
        return false;
    }
    // Offset of a name or value; `fallback` for pugixml's empty strings, which are not in the text.
    size_t Off(const char* p, size_t fallback) const {
        return p >= buf.data() && p < buf.data() + buf.size() ? size_t(p - buf.data()) : fallback;
    }
    // Elements, instructions and the declaration are located by their name, text and comments by
    // their value. For an element the result is the byte after its '<'; for a declaration it is
    // the byte after "<?".
    size_t NodeOff(pugi::xml_node n, size_t fallback) const {
        const size_t name = Off(n.name(), SIZE_MAX);
        return name != SIZE_MAX ? name : Off(n.value(), fallback);
    }

    // At raw[k] == '&': one entity or character reference appended to out.
    bool Entity(const char* raw, size_t n, size_t& k, size_t at, std::string& out) {
        // On success k ends up behind the ';', and on failure it stays on the '&'. The search
        // stops at n, so a reference cut off by a syntax error counts as unterminated.
        const char* semi = static_cast<const char*>(std::memchr(raw + k, ';', n - k));
        // The distance from '&' to ';' may be at most 12, so a stray '&' far ahead of an unrelated
        // ';' is reported as unterminated and not as an unknown entity with a long name.
        if (!semi || size_t(semi - raw) - k > 12) return Fail(at + k, "unterminated entity");
        const std::string ent(raw + k + 1, semi);
        static const std::map<std::string, char> named = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        auto it = named.find(ent);
        if (it != named.end()) {
            out += it->second;
        } else if (ent.size() > 1 && ent[0] == '#') {
            // Only a lower-case x marks hexadecimal, as XML has it. A bare "&#;" fails the length
            // test and is reported as an unknown entity.
            const bool hex = ent[1] == 'x';
            const std::string digits = ent.substr(hex ? 2 : 1);
            // Eight digits are the most that fit cp without overflow in either base: FFFFFFFF in
            // hexadecimal, 99999999 in decimal. The range test after the loop can therefore trust
            // the value.
            if (digits.empty() || digits.size() > 8) return Fail(at + k, "bad character reference &" + ent + ";");
            uint32_t cp = 0;
            for (char c : digits) {
                const int d = hex ? HexDigit(c) : c >= '0' && c <= '9' ? c - '0' : -1;
                if (d < 0) return Fail(at + k, "bad character reference &" + ent + ";");
                // "&#x41;" runs 0*16+4 = 4, then 4*16+1 = 65, which is 'A'.
                cp = cp * (hex ? 16 : 10) + uint32_t(d);
            }
            // These are numbers that name no character: zero, whatever lies past the end of
            // Unicode, and the surrogate halves, which have no valid UTF-8 form.
            if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return Fail(at + k, "bad character reference &" + ent + ";");
            AppendUtf8(out, cp);
        } else {
            return Fail(at + k, "unknown entity &" + ent + ";");
        }
        k = size_t(semi - raw) + 1;
        return true;
    }

    // A value as written, its references resolved; in an attribute line ends and tabs
    // read as spaces, as in every XML reader, and '<' is refused.
    bool Decode(const char* raw, size_t fallback, bool attr, std::string& out) {
        // The result is appended to out, not assigned: an element's text may arrive in several
        // pieces, split by child elements or comments, and they have to join up.
        const size_t at = Off(raw, fallback);
        size_t n = std::strlen(raw);
        // When the value runs into the place of a syntax error, only the part before it is judged,
        // so a fault further on cannot be reported ahead of the syntax error.
        if (at < limit) n = std::min(n, limit - at);
        for (size_t k = 0; k < n;) {
            const char c = raw[k];
            if (attr && c == '<') return Fail(at + k, "'<' in an attribute value");
            if (c == '&') {
                if (!Entity(raw, n, k, at, out)) return false;
                continue;
            }
            out += attr && (c == '\n' || c == '\t' || c == '\r') ? ' ' : c;
            ++k;
        }
        return true;
    }

    // Fills out from n and recurses into child elements. Attributes and children that start at or
    // after the limit end their loops without an error; XmlParse reports the syntax error
    // afterwards.
    bool Element(pugi::xml_node n, XmlNode& out, int depth) {
        const size_t at = Off(n.name(), 0) - 1;  // its '<'
        if (depth > kMaxDepth) return Fail(at, "elements nested too deeply");
        out.name = n.name();
        out.line = lines.At(at);
        // The views point at names inside buf, which outlives this call. A hash set keeps the
        // duplicate check quick for an element with very many attributes.
        std::unordered_set<std::string_view> seen;
        for (pugi::xml_attribute a : n.attributes()) {
            const size_t aat = Off(a.name(), at);
            // The attribute a syntax error stopped in has no value yet.
            if (aat >= limit || Off(a.value(), SIZE_MAX) == SIZE_MAX) break;
            // Decoding comes before the duplicate test, so a repeated attribute whose value is
            // also malformed is reported for its value.
            std::string value;
            if (!Decode(a.value(), aat, true, value)) return false;
            if (!seen.insert(a.name()).second)
                return Fail(aat, std::string("attribute ") + a.name() + " given twice in <" + out.name + ">");
            out.attrs.emplace_back(a.name(), std::move(value));
        }
        for (pugi::xml_node c : n.children()) {
            const size_t cat = NodeOff(c, at);
            if (cat >= limit) break;
            switch (c.type()) {
            case pugi::node_element:
                out.children.emplace_back();
                // The reference to the new child stays valid during the recursion, because the
                // call grows the child's own vectors and not this one.
                if (!Element(c, out.children.back(), depth + 1)) return false;
                break;
            case pugi::node_pcdata:
                // The fourth argument is the element's text buffer: text before and after a child
                // element ends up in one string.
                if (!Decode(c.value(), cat, false, out.text)) return false;
                break;
            // Character data sections are taken as they stand, without resolving references:
            // "&amp;" in one stays five characters.
            case pugi::node_cdata: out.text += c.value(); break;
            case pugi::node_comment: break;
            default: return Fail(cat, "unsupported markup inside <" + out.name + ">");
            }
        }
        return true;
    }

    // The document's own level: at most a declaration first, then comments and
    // whitespace round one element.
    bool Document(const pugi::xml_document& d, size_t bom, XmlNode& root, bool& found) {
        // found is set as soon as the element starts, and it also chooses the wording of a stray
        // text error: text before the element or content after the end.
        found = false;
        bool first = true;
        for (pugi::xml_node c : d.children()) {
            const size_t at = NodeOff(c, 0);
            if (at >= limit) break;
            switch (c.type()) {
            case pugi::node_declaration:
                // The name of the declaration sits two bytes after its '<', so it must be at
                // offset 2, or at 5 behind a byte order mark. White space before it moves it and
                // gets it refused like an instruction.
                if (!first || at != bom + 2) return Fail(at, "processing instructions are not supported");
                break;
            case pugi::node_pi: return Fail(at, "processing instructions are not supported");
            case pugi::node_doctype: return Fail(at, "document types are not supported");
            case pugi::node_comment: break;
            case pugi::node_pcdata:
            case pugi::node_cdata: {
                // Scans up to the terminator or the limit, whichever comes first, and reports the
                // first character that is not white space at its own line.
                const char* v = c.value();
                for (size_t k = 0; v[k] && at + k < limit; ++k)
                    if (!XmlSpace(v[k]))
                        return Fail(at + k, found ? "content after the end of the document" : "text before the first element");
                break;
            }
            case pugi::node_element:
                if (found) return Fail(at, "content after the end of the document");
                found = true;
                if (!Element(c, root, 0)) return false;
                break;
            default: break;
            }
            first = false;
        }
        return true;
    }
};

}  // namespace

bool XmlParse(const std::string& text, XmlNode& root, std::string& err) {
    // Clears what the caller passed in. After a failure root may hold the part read so far, so the
    // result must be checked before the tree is used.
    root = XmlNode{};
    // pugixml ends its strings with NUL: a NUL in the text would end the document early.
    if (const size_t nul = text.find('\0'); nul != std::string::npos) {
        err = "line " + std::to_string(LineTable(text).At(nul)) + ": a NUL byte (XML has no character 0)";
        return false;
    }
    // The tree costs some hundred bytes an element or attribute: a document of millions
    // of them (what no map needs: its cells are text) is refused before it is built.
    size_t tags = 0, attrs = 0;
    // Counts bytes, not markup: closing tags, comments and '=' in text all add up, so "<a></a>"
    // counts as two. That makes the test stricter than the message suggests, but it needs one pass
    // and no memory for a tree.
    for (size_t i = 0; i < text.size(); ++i) {
        // One expression for both limits: a '<' raises the first counter, an '=' the second, and
        // any other character makes the condition false.
        if (text[i] == '<' ? ++tags > kXmlMaxElements : text[i] == '=' && ++attrs > kXmlMaxAttributes) {
            err = "line " + std::to_string(LineTable(text).At(i)) + ": more than " +
                  std::to_string(text[i] == '<' ? kXmlMaxElements : kXmlMaxAttributes) +
                  (text[i] == '<' ? " elements" : " attributes") + ", more than any map needs";
            return false;
        }
    }
    // Parsed in place in a copy that ends in NUL, so that nothing of the text is lost to
    // the terminator pugixml puts in its last byte.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    // The mark is not removed here; only its length is needed, to tell where a declaration at the
    // very start has to lie. compare copes with texts shorter than three bytes.
    const size_t bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    pugi::xml_document doc;
    // No flag asks for references to be resolved or line ends to be converted, so values stay byte
    // for byte at their offsets and Decode does that work. parse_fragment keeps text outside the
    // element visible, so that Document can refuse it.
    const unsigned options = pugi::parse_fragment | pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi |
                             pugi::parse_declaration | pugi::parse_doctype | pugi::parse_ws_pcdata;
    // The nodes of doc point into buf. Both must live until the XmlNode tree is complete, and buf
    // must not be resized after this.
    pugi::xml_parse_result res = doc.load_buffer_inplace(buf.data(), buf.size(), options, pugi::encoding_utf8);
    // A '<' that is the last byte, after text, is dropped by pugixml without a word.
    if (res && !text.empty() && text.back() == '<') {
        res.status = pugi::status_unrecognized_tag;
        res.offset = std::ptrdiff_t(text.size() - 1);
    }
    // The clamp keeps the position inside the text, as buf is one byte longer than it. Without an
    // error the limit is SIZE_MAX.
    const size_t errorAt = res ? SIZE_MAX : std::min(size_t(res.offset), text.size());
    TreeReader r(text, buf, errorAt);
    bool found = false;
    // What lies before a syntax error is judged first: the first fault in the document is told.
    if (!r.Document(doc, bom, root, found)) {
        err = r.err;
        return false;
    }
    if (!res) {
        std::string what = res.description();
        // The message follows "line N: ", so its first letter is made small to match the other
        // errors.
        if (!what.empty()) what[0] = char(std::tolower(static_cast<unsigned char>(what[0])));
        size_t reportAt = errorAt;
        if (res.status == pugi::status_end_element_mismatch) {
            // At a closing tag pugixml points at its name; else the document ended.
            size_t e = errorAt;
            while (e < text.size() && e - errorAt < 64 && !XmlSpace(text[e]) && text[e] != '>') ++e;
            // Both tests are needed before the name is quoted: "</" must stand right before the
            // reported place, and at least one name character must follow. The loop above cuts a
            // very long name at 64 bytes.
            if (errorAt >= 2 && text.compare(errorAt - 2, 2, "</") == 0 && e > errorAt) {
                what += " (</" + text.substr(errorAt, e - errorAt) + "> closes an element of another name)";
            } else {
                what += " (an element is not closed at the end of the document)";
                reportAt = text.size();
            }
        }
        // Document succeeded, so r holds no earlier message and this one is kept. Going through r
        // adds the line number.
        r.Fail(reportAt, what);
        err = r.err;
        return false;
    }
    if (!found) {
        // Reached by an empty text, or by one with nothing but a declaration, comments and white
        // space.
        r.Fail(text.size(), "no element in the document");
        err = r.err;
        return false;
    }
    return true;
}

// ---- TMX writer ----------------------------------------------------------------------------
// The documents are pugixml trees, laid out as Tiled lays out its files (one element a
// line, one space of indent a level, the CSV rows at the start of their lines).

namespace {

struct Prop {
    std::string name, type, value;  // type empty: string
};

// Accepts space to '~'. The empty string passes, so an empty name is written as a plain property
// and not as .hex.
bool Printable(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// Two lower-case digits a byte, the high half first, which Unhex reads back: the bytes 01 FF
// become "01ff".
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
    // A reader finds exactly one of the two names. The title "Caf" followed by the byte E9 is
    // written as title.hex with the value 436166e9, which keeps the byte whatever its character
    // set.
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

// Appends without looking for an attribute of the same name, so a key must be set once per
// element. The text goes in unescaped; pugixml escapes it when the document is saved.
void Set(pugi::xml_node n, const char* key, const std::string& value) {
    n.append_attribute(key).set_value(value.c_str());
}
void Set(pugi::xml_node n, const char* key, long long value) { Set(n, key, std::to_string(value)); }

void PutProps(pugi::xml_node parent, const std::vector<Prop>& props) {
    // An empty list leaves no <properties> element behind. Otherwise the properties keep the order
    // of the list.
    if (props.empty()) return;
    pugi::xml_node ps = parent.append_child("properties");
    for (const Prop& p : props) {
        pugi::xml_node e = ps.append_child("property");
        Set(e, "name", p.name);
        if (!p.type.empty()) Set(e, "type", p.type);
        Set(e, "value", p.value);
    }
}

// Takes spaces off the end alone; leading ones belong to the title and stay.
std::string TrimSpaces(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Changes ASCII letters and leaves all other bytes alone, independent of the locale. Type names
// and tile set file names are compared through this.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// cells holds w * h values row by row. Cells 0 5 over 1 0 with offset 1 give "1,6," and "2,1";
// with zeroEmpty they give "0,6," and "2,0", where gid 0 is Tiled's empty cell.
void PutCsv(pugi::xml_node layer, uint32_t w, uint32_t h, const std::vector<uint8_t>& cells, int offset,
            bool zeroEmpty) {
    pugi::xml_node data = layer.append_child("data");
    Set(data, "encoding", "csv");
    std::string t = "\n";
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t v = cells[size_t(y) * w + x];
            t += (zeroEmpty && v == 0) ? "0" : std::to_string(v + offset);
            // A comma follows each cell but the last of the whole grid, so a row ends in a comma
            // before its line end, except for the bottom row.
            if (x + 1 < w || y + 1 < h) t += ',';
        }
        t += '\n';
    }
    data.append_child(pugi::node_pcdata).set_value(t.c_str());
}

// Line ends and indents between the elements; an object layer without objects still
// opens and closes, as Tiled writes it.
void Indent(pugi::xml_node n, int depth) {
    // The child elements are gathered first, because the loop below inserts text nodes among them.
    // depth is the indent of n itself; its children get one space more.
    std::vector<pugi::xml_node> kids;
    for (pugi::xml_node c : n.children())
        if (c.type() == pugi::node_element) kids.push_back(c);
    // An element without child elements keeps its content untouched, which is what protects the
    // CSV text inside <data>.
    if (kids.empty()) {
        if (!n.first_child() && std::strcmp(n.name(), "objectgroup") == 0)
            n.append_child(pugi::node_pcdata).set_value(("\n" + std::string(size_t(depth), ' ')).c_str());
        return;
    }
    const std::string inner = "\n" + std::string(size_t(depth) + 1, ' ');
    for (pugi::xml_node c : kids) {
        // The line end and indent go in front of the child, and then the child's own content is
        // laid out one level deeper.
        n.insert_child_before(pugi::node_pcdata, c).set_value(inner.c_str());
        Indent(c, depth + 1);
    }
    // Puts the closing tag of n on a line of its own, under its opening tag.
    n.append_child(pugi::node_pcdata).set_value(("\n" + std::string(size_t(depth), ' ')).c_str());
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    // pugixml may deliver the document in several blocks, so each one is added to the end.
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// A new document: the declaration, then the root element `name`.
pugi::xml_node NewDocument(pugi::xml_document& doc, const char* name) {
    // The returned handle refers to memory owned by doc, so doc has to outlive its use. The line
    // end after the declaration is a text node because saving adds no layout of its own.
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    Set(decl, "version", "1.0");
    Set(decl, "encoding", "UTF-8");
    doc.append_child(pugi::node_pcdata).set_value("\n");
    return doc.append_child(name);
}

// Adds whitespace nodes to the tree, so it must run once, after the last element is in place; a
// second call would double the line ends.
std::string Saved(pugi::xml_document& doc, pugi::xml_node root) {
    Indent(root, 0);
    doc.append_child(pugi::node_pcdata).set_value("\n");
    StringWriter w;
    // Raw format writes just what the tree holds. An indenting format would add a second layout on
    // top of the one from Indent.
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return w.out;
}

}  // namespace

// e.map must point to a map. e.dat may be null, which gives an objects layer with no placed
// objects and dat set to false.
std::string TmxWrite(const TmxExport& e) {
    const MapData& m = *e.map;
    // The map stores its size less one: 99 means 100 columns. Widening before the addition lets
    // 65535 become 65536 and not wrap to 0.
    const uint32_t w = uint32_t(m.width) + 1, h = uint32_t(m.height) + 1;
    const int ts = e.tileSize;
    pugi::xml_document doc;
    pugi::xml_node map = NewDocument(doc, "map");

    // Object ids: the player start, the objects, then the lights.
    const size_t nObjects = e.dat ? e.dat->objects.size() : 0;
    // With 3 objects and 2 lights, the start takes id 1, the objects 2 to 4 and the lights 5 and
    // 6, so the next free id is 2 + 3 + 2 = 7.
    const size_t nextId = 2 + nObjects + m.lights.size();
    Set(map, "version", "1.8");
    Set(map, "tiledversion", "1.8.2");
    Set(map, "orientation", "orthogonal");
    Set(map, "renderorder", "right-down");
    Set(map, "width", w);
    Set(map, "height", h);
    Set(map, "tilewidth", ts);
    Set(map, "tileheight", ts);
    Set(map, "infinite", "0");
    // The four layers below use the ids 1 to 4; a further layer would have to raise this number.
    Set(map, "nextlayerid", "5");
    Set(map, "nextobjectid", (long long)nextId);

    const MapSettings& s = m.settings;
    // TmxReadTree looks these up by exactly these names and refuses a property it does not know,
    // so a new one has to be added there as well.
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
    PutProps(map, props);

    // The reader recognises the kind of a tile set by the end of its source name, not by its first
    // gid: for a round trip the block type file has to end in blocktypes.tsx and the object file
    // in objects.tsx.
    auto tileset = [&](int firstGid, const std::string& source) {
        pugi::xml_node t = map.append_child("tileset");
        Set(t, "firstgid", firstGid);
        Set(t, "source", source);
    };
    tileset(kTmxTilesFirstGid, e.tilesTsx);
    tileset(kTmxBlockFirstGid, e.blockTsx);
    if (!e.objectsTsx.empty()) tileset(kTmxObjectsFirstGid, e.objectsTsx);

    auto layer = [&](int id, const char* name) {
        pugi::xml_node l = map.append_child("layer");
        Set(l, "id", id);
        Set(l, "name", name);
        Set(l, "width", w);
        Set(l, "height", h);
        return l;
    };
    // Tile 0 is a picture like the others and gets a real gid, so zeroEmpty is false. For block
    // types 0 is written as an empty cell, and the reader turns gid 0 back into 0.
    PutCsv(layer(1, "tiles"), w, h, m.tile, kTmxTilesFirstGid, false);
    pugi::xml_node blocks = layer(2, "blocktypes");
    Set(blocks, "opacity", "0.7");
    PutCsv(blocks, w, h, m.block, kTmxBlockFirstGid, true);

    // Placed objects.
    pugi::xml_node group = map.append_child("objectgroup");
    Set(group, "id", 3);
    Set(group, "name", "objects");
    std::vector<Prop> gprops;
    std::vector<std::string> typeText;  // display name of each type, index from 1
    // Object types count from 1, so slot 0 is filled to let a type number index the list directly.
    typeText.push_back("");
    // Keeps the difference between object data that is present but empty and none at all, which
    // the list of types alone could not show.
    BoolProp(gprops, "dat", e.dat != nullptr);
    if (e.dat) {
        for (size_t k = 0; k < e.dat->names.size(); ++k) {
            const std::string& raw = e.dat->names[k];
            const std::string text = DatNameText(raw);
            std::string padded = text;
            // The stored name is plain only if its text padded with NULs to 12 bytes gives back
            // the raw bytes exactly. Other bytes behind the text would be lost, so such a name
            // goes out in hex, all of it.
            padded.resize(12, '\0');
            const bool plain = Printable(text) && padded == raw;
            if (plain)
                gprops.push_back({"type " + std::to_string(k + 1), "", text});
            else
                gprops.push_back({"type " + std::to_string(k + 1) + ".hex", "", Hex(raw)});
            // A type written in hex gets a blank display name, which makes its objects fall back
            // to type_number.
            typeText.push_back(plain ? text : "");
        }
    }
    PutProps(group, gprops);
    pugi::xml_node start = group.append_child("object");
    Set(start, "id", 1);
    Set(start, "name", "player start");
    Set(start, "type", "player_start");
    // The start is kept in whole cells and written in pixels; the reader divides by the tile size
    // to get the cell back.
    Set(start, "x", (long long)(uint32_t(m.playerX) * ts));
    Set(start, "y", (long long)(uint32_t(m.playerY) * ts));
    Set(start, "width", ts);
    Set(start, "height", ts);
    size_t id = 2;
    for (size_t k = 0; k < nObjects; ++k, ++id) {
        const DatObject& ob = e.dat->objects[k];
        // A type number beyond the list of names gives an empty name, so the object is still
        // written, identified by its number.
        const std::string name = ob.type < typeText.size() ? typeText[ob.type] : "";
        // The type goes by name, unless the name does not tell the number (no name, or
        // an earlier type of the same name).
        bool byName = !name.empty() && Lower(name) != "player_start";
        // The reader takes the first type whose name matches without regard to case. With the
        // types "coin" and "Coin", an object of type 2 would come back as type 1, so it gets a
        // type_number instead. A type number past the list has no name, so the loop does not run
        // for it.
        for (size_t j = 1; byName && j < ob.type; ++j)
            if (Lower(typeText[j]) == Lower(name)) byName = false;
        // Without a known picture size the object is drawn as one cell.
        int pw = ts, ph = ts;
        const bool pictured = ob.type >= 1 && ob.type < e.objectSizes.size() && e.objectSizes[ob.type].first > 0;
        if (pictured) {
            pw = e.objectSizes[ob.type].first;
            ph = e.objectSizes[ob.type].second;
        }
        // A tile object shows the picture; Tiled places it by its bottom-left corner.
        const bool tile = pictured && !e.objectsTsx.empty();
        pugi::xml_node o = group.append_child("object");
        Set(o, "id", (long long)id);
        Set(o, "name", name);
        Set(o, "type", name);
        // The picture of type 1 has local id 0, so the type less one is added to the first gid;
        // the reader adds the one back.
        if (tile) Set(o, "gid", kTmxObjectsFirstGid + ob.type - 1);
        Set(o, "x", ob.x);
        // An object at y 100 with a picture 24 high is written at 124, and the reader takes the
        // height off again. The same height must go into the height attribute below for this to
        // hold.
        Set(o, "y", ob.y + (tile ? ph : 0));
        Set(o, "width", pw);
        Set(o, "height", ph);
        // The reader prefers this property to the type attribute, which makes it decisive when the
        // name is blank or ambiguous.
        if (!byName) PutProps(o, {{"type_number", "int", std::to_string(ob.type)}});
    }

    // Lights.
    pugi::xml_node lights = map.append_child("objectgroup");
    Set(lights, "id", 4);
    Set(lights, "name", "lights");
    Set(lights, "color", "#ffe060");
    for (const MapLight& l : m.lights) {
        // A rectangle cannot have a negative size, so the smaller corner is written and a flag
        // records the swap. x1 = 50 and x2 = 20 become x 20, width 30 and x_reversed, from which
        // the reader restores 50 and 20.
        const bool rx = l.x2 < l.x1, ry = l.y2 < l.y1;
        const int x = rx ? l.x2 : l.x1, y = ry ? l.y2 : l.y1;
        const int lw = std::abs(int(l.x2) - int(l.x1)), lh = std::abs(int(l.y2) - int(l.y1));
        pugi::xml_node o = lights.append_child("object");
        // Carries on from the counter of the object loop, so the ids stay unique in the whole map.
        Set(o, "id", (long long)id++);
        Set(o, "type", "light");
        Set(o, "x", x);
        Set(o, "y", y);
        Set(o, "width", lw);
        Set(o, "height", lh);
        std::vector<Prop> lp;
        IntProp(lp, "light_type", l.type);
        IntProp(lp, "brightness", l.bright);
        BoolProp(lp, "moves_with_map", l.subMap);
        // Written when true and left out otherwise; the reader starts both flags at false.
        if (rx) BoolProp(lp, "x_reversed", true);
        if (ry) BoolProp(lp, "y_reversed", true);
        PutProps(o, lp);
    }
    return Saved(doc, map);
}

// ---- TMX reader --------------------------------------------------------------------------

namespace {

bool ParseWhole(const std::string& t, long long lo, long long hi, long long& v) {
    return ParseWholeNumber(t, lo, hi, v);
}

// Object positions: Tiled may write fractions when snapping is off; they round to the
// nearest pixel.
bool ParseCoord(const std::string& t, long long lo, long long hi, long long& v) {
    if (t.empty()) return false;
    // strtod reports an overflow through errno but does not clear an old value, so it has to be
    // reset first.
    errno = 0;
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    // The whole text must be a number: "12px" leaves characters over and fails. strtod also
    // accepts "inf" and "nan", which isfinite turns away.
    if (errno != 0 || end == t.c_str() || *end != '\0' || !std::isfinite(d)) return false;
    // Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2. The range is tested after
    // rounding, on the value that is stored.
    d = std::floor(d + 0.5);
    if (d < double(lo) || d > double(hi)) return false;
    v = (long long)d;
    return true;
}

// The inverse of Hex, taking both letter cases. An odd length cannot be whole bytes and is
// refused; after a bad digit out may hold the bytes decoded before it.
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
        // Set by the typed getters of Reader2. What is still unset when NoneLeft runs is reported
        // as an unknown property.
        bool used = false;
    };
    std::map<std::string, P> items;
    std::string where;  // "map", "object 12", ...
};

// out.where must be set beforehand, since the messages name the owner by it. Several <properties>
// children are read as one set, and a name repeated across them is refused.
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
            // A missing type stays empty, and the getters accept that in place of the type they
            // expect.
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

// The property getters treat an absent property as success and leave the target as it was, so a
// value set beforehand acts as the default. They mark a property as used before checking it.
struct Reader2 {
    std::string err;
    bool json = false;  // the tree came from Tiled's JSON: messages speak of its members
    // An element of the tree in the words of the file it came from.
    std::string El(const std::string& name) const {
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
    bool Fail(int line, const std::string& m) {
        // A line of 0 or less means the place is not known, and the message then goes without a
        // line number.
        if (err.empty()) err = (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + m;
        return false;
    }

    // Looks for both the plain name and the .hex name. The printable test applies to the plain
    // form alone; hex is the way for other bytes to get in. maxLen counts decoded bytes, not hex
    // digits.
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

    // found tells an absent property from one holding a value, for callers without a sensible
    // default. out has a meaning only when found is true.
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
        // v is left unset when the property is absent and is read only if found. The caller must
        // give limits that fit T, because the cast below does not check.
        long long v;
        bool found;
        if (!Int(ps, name, lo, hi, v, found)) return false;
        if (found) out = T(v);
        return true;
    }

    // Call it after the last getter for ps, otherwise valid properties are reported as unknown.
    // The map is sorted, so with several unknown ones the first by name is told, not the first in
    // the document.
    bool NoneLeft(const Props& ps) {
        for (const auto& [name, p] : ps.items)
            if (!p.used) return Fail(p.line, "unknown property " + name + " of " + ps.where);
        return true;
    }

    // With required set to false, a missing attribute counts as success and v keeps its old value.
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

struct TilesetRef {
    long long firstGid = 0;
    bool blockTypes = false;
    bool objects = false;  // the object pictures
};

bool EndsWithI(const std::string& s, const std::string& tail) {
    // tail has to be given in lower case, as only s is converted. A name with something in front,
    // such as "my_BlockTypes.tsx", matches too.
    return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == tail;
}

}  // namespace

bool TmxRead(const std::string& xml, TmxImport& out, std::string& err) {
    out = TmxImport{};
    XmlNode root;
    if (!XmlParse(xml, root, err)) return false;
    return TmxReadTree(root, out, err);
}

// Works in a fixed order: map attributes, map properties, all tile sets, then the layers in
// document order. The tile sets come first because the cells and pictures of the layers are
// resolved through them. After a failure out may be partly filled.
bool TmxReadTree(const XmlNode& root, TmxImport& out, std::string& err, TreeSyntax syntax) {
    out = TmxImport{};
    Reader2 r;
    r.json = syntax == TreeSyntax::Json;
    // Hands the message to the caller on failure and passes the result through, so that each exit
    // is a single statement.
    auto done = [&](bool ok) {
        if (!ok) err = r.err;
        return ok;
    };
    if (root.name != "map") return done(r.Fail(root.line, "not a Tiled map (the document is " + r.El(root.name) + ")"));
    if (const std::string* o = root.Attr("orientation"); !o || *o != "orthogonal")
        return done(r.Fail(root.line, "only orthogonal maps can become map files"));
    if (const std::string* inf = root.Attr("infinite"); inf && *inf != "0")
        return done(r.Fail(root.line, "infinite maps cannot become map files (Map > Map Properties > Infinite off)"));
    long long w, h, tw, th;
    // 65536 is the largest size because the map keeps it less one in 16 bits.
    if (!r.AttrInt(root, "width", 1, 65536, w) || !r.AttrInt(root, "height", 1, 65536, h) ||
        !r.AttrInt(root, "tilewidth", 1, 1024, tw) || !r.AttrInt(root, "tileheight", 1, 1024, th))
        return done(false);
    if (tw != th || (tw != 16 && tw != 32))
        return done(r.Fail(root.line, "tiles must be 16 x 16 or 32 x 32 pixels (this map's are " + std::to_string(tw) +
                                          " x " + std::to_string(th) + ")"));
    // Two bytes a cell, one for the tile and one for the block type. The sum is made in 64 bits,
    // as 2 * 65536 * 65536 does not fit in 32, and it is tested before the cell arrays are
    // allocated.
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
    // A map without a blocktypes layer keeps these zeros; the tiles layer is required and checked
    // at the end.
    m.block.assign(cells, 0);

    Props mp;
    mp.where = "the map";
    if (!ReadProps(root, mp, r.err)) return done(false);
    MapSettings& s = m.settings;
    if (!r.Text(mp, "title", s.title, 30)) return done(false);
    // Text has already refused more than 30 bytes, so this can only pad and not cut.
    s.title.resize(30, ' ');
    // The chain stops at the first failure. NoneLeft has to stay last, after all the known names
    // have been marked as used.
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
        // The upper limit keeps first gids clear of the three top bits, which mark flipped tiles
        // in a cell.
        if (!r.AttrInt(c, "firstgid", 1, 0x0FFFFFFF, t.firstGid)) return done(false);
        const std::string* src = c.Attr("source");
        const std::string* name = c.Attr("name");
        // The name attribute counts only for a set without a source, that is, one embedded in the
        // map. A set that matches neither special name is taken as the tiles.
        t.blockTypes = (src && (EndsWithI(*src, "blocktypes.tsx") || EndsWithI(*src, "blocktypes.tsj"))) ||
                       (!src && name && Lower(*name) == "blocktypes");
        t.objects = (src && (EndsWithI(*src, "objects.tsx") || EndsWithI(*src, "objects.tsj"))) ||
                    (!src && name && Lower(*name) == "objects");
        sets.push_back(t);
    }
    // The document may list the sets in another order; local needs them ascending by first gid.
    std::sort(sets.begin(), sets.end(), [](auto& a, auto& b) { return a.firstGid < b.firstGid; });
    // The tile set a gid belongs to, and its first gid; local ids above 255 name nothing.
    enum Kind { kTiles, kBlocks, kObjects };
    auto kindOf = [](const TilesetRef& t) { return t.objects ? kObjects : t.blockTypes ? kBlocks : kTiles; };
    // Walks down from the highest first gid; the first set starting at or below gid owns it. With
    // sets at 1 and 257, gid 300 belongs to the second with local id 43. It returns false if that
    // set is of another kind or the id is too high.
    auto local = [&](long long gid, Kind kind, long long& id) {
        for (size_t k = sets.size(); k-- > 0;)
            if (gid >= sets[k].firstGid) {
                id = gid - sets[k].firstGid;
                const bool fits = k + 1 == sets.size() || gid < sets[k + 1].firstGid;
                // Object ids stop at 254 because the type is the id plus one and has to fit in a
                // byte.
                return kindOf(sets[k]) == kind && fits && id <= (kind == kObjects ? 254 : 255);
            }
        return false;
    };
    // An objects set counts for neither flag, so a map with nothing else is told that the set for
    // its layer is missing.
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
            // Checked before the cells are read, to give one clear message in place of a complaint
            // about the first gid.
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
                    return done(r.Fail(d.line, "unexpected " + r.El(d.name) + " in layer " + lname));
                }
            }
            if (!data) return done(r.Fail(c.line, "layer " + lname + " has no data"));
            const std::string* enc = data->Attr("encoding");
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
            // Each pass reads one number, then white space, then a comma or the end. A comma after
            // the last number does no harm, while "1,,2" fails at the second comma because no
            // digits are found there.
            while (true) {
                while (p < t.size() && (t[p] == ' ' || t[p] == '\n' || t[p] == '\r' || t[p] == '\t')) ++p;
                if (p >= t.size()) break;
                size_t q = p;
                while (q < t.size() && t[q] >= '0' && t[q] <= '9') ++q;
                long long gid;
                // The largest gid, 4294967295, has ten digits, so a longer run is refused before
                // it is converted.
                if (q == p || q - p > 10 || !ParseWhole(t.substr(p, q - p), 0, 0xFFFFFFFFll, gid))
                    return done(r.Fail(data->line, "layer " + lname + ": bad number in the " + r.Data()));
                // Tested before the write below, so surplus numbers cannot run past the end of
                // dst.
                if (n >= cells) return done(r.Fail(data->line, "layer " + lname + " has more cells than the map"));
                // In a map 10 wide, n = 23 is the cell 3,2.
                const uint32_t x = uint32_t(n % size_t(w)), y = uint32_t(n / size_t(w));
                const std::string at = " at cell " + std::to_string(x) + "," + std::to_string(y);
                // Has to come before the lookup: with a flag bit set, the gid would look like a
                // huge number that is in no set, and the message would mislead.
                if (gid & 0xE0000000ll)
                    return done(r.Fail(data->line, "layer " + lname + ": a flipped or rotated tile" + at +
                                                       " (map files have no flipped tiles)"));
                // Gid 0, Tiled's empty cell, skips the lookup and is stored as 0 in both layers.
                long long id = 0;
                if (gid != 0 && !local(gid, blocks ? kBlocks : kTiles, id))
                    return done(r.Fail(data->line, "layer " + lname + ": gid " + std::to_string(gid) + at +
                                                       " is not in the " + (blocks ? "blocktypes" : "tiles") +
                                                       " tile set"));
                // local has limited id to 255, so the cast loses nothing.
                dst[n++] = uint8_t(id);
                p = q;
                while (p < t.size() && (t[p] == ' ' || t[p] == '\n' || t[p] == '\r' || t[p] == '\t')) ++p;
                if (p < t.size()) {
                    if (t[p] != ',') return done(r.Fail(data->line, "layer " + lname + ": bad character in the " + r.Data()));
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
                // Names must be numbered from 1 without a gap. With type 1 and type 3 given, the
                // loop stops at 2, and type 3 is then refused as an unknown property.
                for (int k = 1; k <= 255; ++k) {
                    std::string n;
                    bool found;
                    if (!r.Text(gp, "type " + std::to_string(k), n, 12, found)) return done(false);
                    if (!found) break;
                    out.dat.names.push_back(n);
                }
                if (!r.NoneLeft(gp)) return done(false);
                // An explicit dat property decides; without one, listed type names imply object
                // data. Placed objects set the flag in any case once the layer is read.
                out.hasDat = datGiven ? dat : !out.dat.names.empty();
            } else if (!r.NoneLeft(gp)) {
                return done(false);
            }
            for (const XmlNode& ob : c.children) {
                if (ob.name == "properties") continue;
                if (ob.name != "object") return done(r.Fail(ob.line, "unexpected " + r.El(ob.name) + " in layer " + gname));
                Props op;
                op.where = "the object on line " + std::to_string(ob.line);
                if (!ReadProps(ob, op, r.err)) return done(false);
                bool point = false;
                for (const XmlNode& sh : ob.children) {
                    if (sh.name == "properties") continue;
                    // The shape is noted and not refused: a point or ellipse can stand for the
                    // place of an object, but a light needs a rectangle.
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
                    // A flipped picture is refused, as the object data built here has just a type
                    // and a position to keep.
                    if (!ParseWhole(*g, 1, 0xFFFFFFFFll, gid) || (gid & 0xE0000000ll))
                        return done(r.Fail(ob.line, "gid of the object on line " + std::to_string(ob.line) +
                                                        " is not a tile of the objects tile set (flipped tiles "
                                                        "cannot be kept)"));
                    if (gname != "objects" || !local(gid, kObjects, id))
                        return done(r.Fail(ob.line, "tile object with gid " + *g + " on line " +
                                                        std::to_string(ob.line) + ": only the objects tile set's "
                                                        "pictures can stand for placed objects"));
                    // Local id 0 is the picture of type 1. Zero therefore stays free to mean that
                    // the object has no picture.
                    pictureType = id + 1;
                }
                const std::string* typeAttr = ob.Attr("type");
                // Either attribute name is accepted; type wins if both are there.
                if (!typeAttr) typeAttr = ob.Attr("class");
                const std::string type = typeAttr ? *typeAttr : "";
                long long x, y, ow, oh;
                // The limits are wider than 16 bits for the player start, which is kept in cells:
                // cell 65535 at 32 pixels a cell lies at pixel 2097120. Other types are held to 16
                // bits below.
                if (!r.AttrCoord(ob, "x", -(1ll << 31), (1ll << 31) - 1, x) ||
                    !r.AttrCoord(ob, "y", -(1ll << 31), (1ll << 31) - 1, y) ||
                    !r.AttrCoord(ob, "width", 0, 65535, ow) || !r.AttrCoord(ob, "height", 0, 65535, oh))
                    return done(false);
                // Uses the height written in the document and comes before the range test, so the
                // test judges the position that is kept.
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
                    // A light without a brightness is refused, not guessed; the other light
                    // properties have defaults.
                    if (!found) return done(r.Fail(ob.line, "the light on line " + std::to_string(ob.line) +
                                                                " has no brightness property"));
                    l.bright = uint16_t(bright);
                    // The default for a light without moves_with_map; it has to be set before the
                    // getter, which leaves it alone when the property is absent.
                    l.subMap = true;
                    if (!r.Bool(op, "moves_with_map", l.subMap) || !r.Bool(op, "x_reversed", rx) ||
                        !r.Bool(op, "y_reversed", ry) || !r.NoneLeft(op))
                        return done(false);
                    const long long x2 = x + ow, y2 = y + oh;
                    // The corner is in range, but adding a size of up to 65535 can leave it, so
                    // the far corner is tested before the casts to 16 bits.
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
                    // Whole division puts a start dragged off the grid into the cell holding its
                    // corner: pixel 40 with tiles of 16 gives cell 2.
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
                // The type number is looked for in this order: type_number, then the picture if
                // there is no type text, then the type text. A pictured object with a type is
                // therefore judged by the type, not by what it shows.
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
                    // Zero serves as "not found" and ends the search loop once it changes, so the
                    // first matching name wins.
                    number = 0;
                    for (size_t k = 0; k < out.dat.names.size() && !number; ++k)
                        if (Lower(DatNameText(out.dat.names[k])) == Lower(type)) number = (long long)(k + 1);
                    if (!number) {
                        if (out.dat.names.size() >= 255) return done(r.Fail(ob.line, "more than 255 object types"));
                        // A name not listed becomes a new type at the end of the list, so the
                        // numbers of the existing types do not move and later objects with this
                        // name find it.
                        out.dat.names.push_back(type);
                        number = (long long)out.dat.names.size();
                    }
                }
                d.type = uint8_t(number);
                // Tested before the object is added, so the list stops at 255 entries.
                if (out.dat.objects.size() >= 255)
                    return done(r.Fail(ob.line, "more than 255 placed objects (the object data file counts them in one byte)"));
                out.dat.objects.push_back(d);
            }
            if (!out.dat.objects.empty()) out.hasDat = true;
            continue;
        }
        return done(r.Fail(c.line, "unexpected " + r.El(c.name) + " in the map (a map file holds tile layers and "
                                                              "object layers only)"));
    }
    // The tiles layer is the one required layer; block types, objects and lights may be missing.
    if (!seenTiles) return done(r.Fail(root.line, "the map has no tile layer named tiles"));
    return true;
}

// ---- tile sets -----------------------------------------------------------------------------

namespace {
// A tile set document as Tiled 1.8 writes its head.
pugi::xml_node NewTileset(pugi::xml_document& doc, const std::string& name, int w, int h, long long count,
                          int columns) {
    // count and columns are written as given. A set cut from one sheet has 16 columns here, a
    // collection of single images has 0.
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

std::string TsxWrite(const std::string& name, const std::string& imageFile, int ts, const Xas* xas,
                     const std::vector<std::pair<std::string, std::string>>& properties) {
    pugi::xml_document doc;
    // The set describes a sheet of 16 by 16 tiles, the layout that TilesSheet and NumberedSheet
    // draw.
    pugi::xml_node set = NewTileset(doc, name, ts, ts, 256, 16);
    std::vector<Prop> props;
    for (const auto& [k, v] : properties) TextProp(props, k, v);
    PutProps(set, props);
    pugi::xml_node image = set.append_child("image");
    Set(image, "source", imageFile);
    Set(image, "width", 16 * ts);
    Set(image, "height", 16 * ts);
    if (xas) {
        // Frames past the 256th have no tile in the set, so neither they nor chains leading to
        // them are written.
        const size_t n = std::min<size_t>(xas->frames.size(), 256);
        bool animated = false;
        // No animation is written at all when each next value is 0 or 1; one larger value anywhere
        // switches it on for the whole set.
        for (size_t k = 0; k < n; ++k) animated = animated || xas->frames[k].next > 1;
        // Each animated tile steps along its chain: every speed+1 frames the tile shows the
        // next frame of the one it shows now. Only chains that come back to the tile repeat.
        for (size_t k = 0; animated && k < n; ++k) {
            if (xas->frames[k].next == 0) continue;
            std::vector<size_t> chain{k};
            size_t c = xas->frames[k].next;
            // With 4 leading to 5, 5 to 6 and 6 to 4, tile 4 gets the chain 4, 5, 6 and tile 5
            // gets 5, 6, 4. The size limit ends a walk caught in a loop that does not include k,
            // as when 1 leads to 2 and 2 and 3 lead to each other.
            while (c != k && c < n && chain.size() <= 256) {
                chain.push_back(c);
                c = xas->frames[c].next;
            }
            // Drops chains that ran out of the set or got stuck elsewhere, and a tile that leads
            // to itself, which would show one unchanging picture.
            if (c != k || chain.size() < 2) continue;
            // Speed counts frames at 70 a second: speed 6 gives 7 * 1000 / 70 = 100 ms, speed 0
            // gives 14 ms after rounding. The speed of the starting tile serves for the whole
            // chain.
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
    // Starting at 1 keeps the tile size positive for an empty list. Otherwise the set takes the
    // largest width and the largest height, which may come from different images.
    int w = 1, h = 1;
    for (const TsxImage& im : images) {
        w = std::max(w, im.width);
        h = std::max(h, im.height);
    }
    pugi::xml_document doc;
    pugi::xml_node set = NewTileset(doc, name, w, h, (long long)images.size(), 0);
    pugi::xml_node grid = set.append_child("grid");
    Set(grid, "orientation", "orthogonal");
    Set(grid, "width", "1");
    Set(grid, "height", "1");
    for (const TsxImage& im : images) {
        pugi::xml_node tile = set.append_child("tile");
        // Ids are written as given and may have gaps, so the tile count is the number of images
        // and not the highest id plus one.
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
    // Brings the palette to 256 entries, filling up a shorter one and cutting a longer one.
    // Without frames the sheet keeps the picture MakeImage made.
    img.palette.resize(256);
    if (!xas) return img;
    for (size_t k = 0; k < xas->frames.size() && k < 256; ++k) {
        const XasFrame& f = xas->frames[k];
        // Tile 35 at 16 pixels goes to column 3, row 2, so its corner is at 48,32.
        const int ox = int(k % 16) * ts, oy = int(k / 16) * ts;
        // A frame larger than the cell is clipped so that it does not draw into its neighbours; a
        // smaller one leaves the rest of the cell as it was.
        for (int y = 0; y < f.height && y < ts; ++y)
            for (int x = 0; x < f.width && x < ts; ++x) {
                // Rows in the source are f.width apart, also when the frame is clipped. The test
                // below guards against pixel data shorter than the stated size.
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
    // The digit box uses entry 3, which is black like entry 0. The separate index keeps the box
    // opaque in a picture saved with entry 0 transparent.
    img.palette = {{0, 0, 0}, {255, 255, 255}, {255, 224, 96}, {0, 0, 0}};
    img.palette.resize(256);
    // One sheet pixel a glyph dot at 16 pixels a tile, two at 32.
    const int scale = ts / 16;
    for (int k = 0; k < 256; ++k) {
        const int ox = (k % 16) * ts, oy = (k / 16) * ts;
        for (int i = 0; i < ts; ++i) {  // a frame round the cell
            img.At(ox + i, oy) = img.At(ox + i, oy + ts - 1) = 2;
            img.At(ox, oy + i) = img.At(ox + ts - 1, oy + i) = 2;
        }
        const std::string digits = std::to_string(k);
        // A digit takes 3 dots and a gap of one; the gap after the last is taken off. "255" at
        // scale 1 is 3 * 4 - 1 = 11 wide, so it starts 2 pixels into a cell of 16, and its 5 rows
        // start at 5.
        const int gw = 4 * scale, width = int(digits.size()) * gw - scale;
        int x0 = ox + (ts - width) / 2;
        const int y0 = oy + (ts - 5 * scale) / 2;
        // White digits on a dark box read on any tile.
        for (int y = y0 - scale; y < y0 + 6 * scale; ++y)
            for (int x = x0 - scale; x < x0 + width + scale; ++x) img.At(x, y) = 3;
        for (char d : digits) {
            // Fifteen characters, three a row from the top, where '1' is a lit dot. The loops
            // below enlarge each dot to scale by scale pixels.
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

// The CRC that PNG chunks carry, worked out bit by bit without a table, which is enough for the
// five bytes it is used on.
uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // The bracket is all ones when the lowest bit is set and zero when it is not, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

// PNG stores its numbers with the high byte first. Widening before the shift keeps a top byte of
// 128 or more from overflowing a signed int.
uint32_t BigEndian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

bool EncodePngTransparent0(const IndexedImage& img, Bytes& out, std::string& err) {
    Bytes png;
    if (!EncodePng(img, png, err)) return false;
    // Walk the chunks to the end of PLTE and put a one-entry tRNS there.
    size_t p = 8;
    // A chunk is a length, a type, its data and a CRC. The 12 bytes are the three fixed fields, so
    // the type can be read before the length is known to fit.
    while (p + 12 <= png.size()) {
        const uint32_t len = BigEndian(&png[p]);
        const bool plte = std::memcmp(&png[p + 4], "PLTE", 4) == 0;
        const size_t next = p + 12 + len;
        // A chunk that claims to reach past the end stops the walk, which then ends in the error
        // below.
        if (next > png.size()) break;
        if (plte) {
            // A data length of 1, the type, and alpha 0 for palette entry 0. PNG treats entries
            // beyond the list as opaque. The chunk must come after PLTE and before the image data,
            // so it goes in directly behind the palette.
            const uint8_t chunk[9] = {0, 0, 0, 1, 't', 'R', 'N', 'S', 0};
            // The CRC covers the type and the data but not the length, hence the start at byte 4
            // and the five bytes.
            const uint32_t crc = Crc32(chunk + 4, 5);
            Bytes t(chunk, chunk + 9);
            for (int k = 3; k >= 0; --k) t.push_back(uint8_t(crc >> (8 * k)));
            // Copies all up to the end of the palette's CRC, then the new chunk, then the rest
            // unchanged; the CRCs of the other chunks stay valid because each covers its own chunk
            // alone.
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
