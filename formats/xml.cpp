#include "formats/xml.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_set>

#include <pugixml.hpp>

#include "formats/tiled_text.h"

namespace fmt {

// ---- XML reader ------------------------------------------------------------------------
// pugixml does the markup. It is asked for every node it knows (comments, processing
// instructions, the declaration, the document type, whitespace) and for the values as
// written, so that what a map file cannot take is refused here, in document order, with
// the line: a document type (but Tiled's own DOCTYPE line), instructions, unknown entities, nesting deeper than 64.

const std::string* XmlNode::Attr(const std::string& key) const {
    for (const auto& a : attrs)
        if (a.first == key) return &a.second;
    return nullptr;
}

namespace {

constexpr int kMaxDepth = 64;

using tiled_text::HexDigit;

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

bool XmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The line of each byte offset.
class LineTable {
public:
    explicit LineTable(const std::string& s) {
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
    const std::vector<char>& buf;
    LineTable lines;
    size_t limit;  // only what lies before a syntax error is looked at
    std::string err;

    TreeReader(const std::string& text, const std::vector<char>& b, size_t lim) : buf(b), lines(text), limit(lim) {}

    bool Fail(size_t offset, const std::string& m) {
        if (err.empty()) err = "line " + std::to_string(lines.At(offset)) + ": " + m;
        return false;
    }
    // Offset of a name or value; `fallback` for pugixml's empty strings, which are not in the text.
    size_t Off(const char* p, size_t fallback) const {
        return p >= buf.data() && p < buf.data() + buf.size() ? size_t(p - buf.data()) : fallback;
    }
    size_t NodeOff(pugi::xml_node n, size_t fallback) const {
        const size_t name = Off(n.name(), SIZE_MAX);
        return name != SIZE_MAX ? name : Off(n.value(), fallback);
    }

    // At raw[k] == '&': one entity or character reference appended to out.
    bool Entity(const char* raw, size_t n, size_t& k, size_t at, std::string& out) {
        const char* semi = static_cast<const char*>(std::memchr(raw + k, ';', n - k));
        if (!semi || size_t(semi - raw) - k > 12) return Fail(at + k, "unterminated entity");
        const std::string ent(raw + k + 1, semi);
        static const std::map<std::string, char> named = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        auto it = named.find(ent);
        if (it != named.end()) {
            out += it->second;
        } else if (ent.size() > 1 && ent[0] == '#') {
            const bool hex = ent[1] == 'x';
            const std::string digits = ent.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8) return Fail(at + k, "bad character reference &" + ent + ";");
            uint32_t cp = 0;
            for (char c : digits) {
                const int d = hex ? HexDigit(c) : c >= '0' && c <= '9' ? c - '0' : -1;
                if (d < 0) return Fail(at + k, "bad character reference &" + ent + ";");
                cp = cp * (hex ? 16 : 10) + uint32_t(d);
            }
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
        const size_t at = Off(raw, fallback);
        size_t n = std::strlen(raw);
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

    bool Element(pugi::xml_node n, XmlNode& out, int depth) {
        const size_t at = Off(n.name(), 0) - 1;  // its '<'
        if (depth > kMaxDepth) return Fail(at, "elements nested too deeply");
        out.name = n.name();
        out.line = lines.At(at);
        std::unordered_set<std::string_view> seen;
        for (pugi::xml_attribute a : n.attributes()) {
            const size_t aat = Off(a.name(), at);
            // The attribute a syntax error stopped in has no value yet.
            if (aat >= limit || Off(a.value(), SIZE_MAX) == SIZE_MAX) break;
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
                if (!Element(c, out.children.back(), depth + 1)) return false;
                break;
            case pugi::node_pcdata:
                if (!Decode(c.value(), cat, false, out.text)) return false;
                break;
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
        found = false;
        bool first = true;
        for (pugi::xml_node c : d.children()) {
            const size_t at = NodeOff(c, 0);
            if (at >= limit) break;
            switch (c.type()) {
            case pugi::node_declaration:
                if (!first || at != bom + 2) return Fail(at, "processing instructions are not supported");
                break;
            case pugi::node_pi: return Fail(at, "processing instructions are not supported");
            case pugi::node_doctype: {
                // Tiled 1.0-1.2 start their maps and tile sets with a DOCTYPE line naming
                // their DTD; Tiled reads it and ignores it, and so do we. One with
                // declarations of its own (entities) is still refused.
                const std::string v = c.value();
                const std::string name = v.substr(0, v.find_first_of(" \t\r\n"));
                if (found || v.find('[') != std::string::npos || (name != "map" && name != "tileset"))
                    return Fail(at, "document types are not supported");
                break;
            }
            case pugi::node_comment: break;
            case pugi::node_pcdata:
            case pugi::node_cdata: {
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
    root = XmlNode{};
    // pugixml ends its strings with NUL: a NUL in the text would end the document early.
    if (const size_t nul = text.find('\0'); nul != std::string::npos) {
        err = "line " + std::to_string(LineTable(text).At(nul)) + ": a NUL byte (XML has no character 0)";
        return false;
    }
    // The tree costs some hundred bytes an element or attribute: a document of millions
    // of them (what no map needs: its cells are text) is refused before it is built.
    size_t tags = 0, attrs = 0;
    for (size_t i = 0; i < text.size(); ++i) {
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
    const size_t bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    pugi::xml_document doc;
    const unsigned options = pugi::parse_fragment | pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi |
                             pugi::parse_declaration | pugi::parse_doctype | pugi::parse_ws_pcdata;
    pugi::xml_parse_result res = doc.load_buffer_inplace(buf.data(), buf.size(), options, pugi::encoding_utf8);
    // A '<' that is the last byte, after text, is dropped by pugixml without a word.
    if (res && !text.empty() && text.back() == '<') {
        res.status = pugi::status_unrecognized_tag;
        res.offset = std::ptrdiff_t(text.size() - 1);
    }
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
        if (!what.empty()) what[0] = char(std::tolower(static_cast<unsigned char>(what[0])));
        size_t reportAt = errorAt;
        if (res.status == pugi::status_end_element_mismatch) {
            // At a closing tag pugixml points at its name; else the document ended.
            size_t e = errorAt;
            while (e < text.size() && e - errorAt < 64 && !XmlSpace(text[e]) && text[e] != '>') ++e;
            if (errorAt >= 2 && text.compare(errorAt - 2, 2, "</") == 0 && e > errorAt) {
                what += " (</" + text.substr(errorAt, e - errorAt) + "> closes an element of another name)";
            } else {
                what += " (an element is not closed at the end of the document)";
                reportAt = text.size();
            }
        }
        r.Fail(reportAt, what);
        err = r.err;
        return false;
    }
    if (!found) {
        r.Fail(text.size(), "no element in the document");
        err = r.err;
        return false;
    }
    return true;
}

namespace {
void PutTree(pugi::xml_node parent, const XmlNode& n) {
    pugi::xml_node e = parent.append_child(n.name.c_str());
    for (const auto& [k, v] : n.attrs) e.append_attribute(k.c_str()) = v.c_str();
    if (!n.text.empty()) e.append_child(pugi::node_pcdata).set_value(n.text.c_str());
    for (const XmlNode& c : n.children) PutTree(e, c);
}
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};
}  // namespace

std::string XmlText(const XmlNode& root) {
    pugi::xml_document doc;
    PutTree(doc, root);
    StringWriter w;
    doc.save(w, "  ");
    return w.out;
}

}  // namespace fmt
