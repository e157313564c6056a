/*
 * Builds XML documents with pugixml and turns them into text. NewDocument starts the tree, Set and
 * PutProps fill it, and the property helpers collect Prop entries for PutProps to write. Saved
 * comes last: it adds the white space to the tree itself as text nodes and then prints the tree
 * raw. It changes the document, so a second call on the same one would indent it twice.
 */
#include "formats/tiled_xmlout.h"

#include <cstring>

#include "formats/tiled_text.h"

namespace fmt::xmlout {

using tiled_text::Printable;

namespace {

// Line ends and indents between the elements; an object layer without objects still
// opens and closes, as Tiled writes it.
void Indent(pugi::xml_node n, int depth) {
    std::vector<pugi::xml_node> kids;
    for (pugi::xml_node c : n.children())
        if (c.type() == pugi::node_element) kids.push_back(c);
    // An element without element children is left as it is, so text it holds gets no added blanks.
    if (kids.empty()) {
        if (!n.first_child() && std::strcmp(n.name(), "objectgroup") == 0)
            n.append_child(pugi::node_pcdata).set_value(("\n" + std::string(size_t(depth), ' ')).c_str());
        return;
    }
    const std::string inner = "\n" + std::string(size_t(depth) + 1, ' ');
    for (pugi::xml_node c : kids) {
        // The recursion goes in after the line break is placed, one level deeper: children of the
        // root get one space, their children two.
        n.insert_child_before(pugi::node_pcdata, c).set_value(inner.c_str());
        Indent(c, depth + 1);
    }
    n.append_child(pugi::node_pcdata).set_value(("\n" + std::string(size_t(depth), ' ')).c_str());
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

}  // namespace

std::string Hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string o;
    // The bytes are read unsigned, since a negative char would index outside the digits. Byte 0xC3
    // gives "c3".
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

void Set(pugi::xml_node n, const char* key, const std::string& value) {
    n.append_attribute(key).set_value(value.c_str());
}
void Set(pugi::xml_node n, const char* key, long long value) { Set(n, key, std::to_string(value)); }

void PutProps(pugi::xml_node parent, const std::vector<Prop>& props) {
    if (props.empty()) return;
    pugi::xml_node ps = parent.append_child("properties");
    for (const Prop& p : props) {
        pugi::xml_node e = ps.append_child("property");
        Set(e, "name", p.name);
        if (!p.type.empty()) Set(e, "type", p.type);
        Set(e, "value", p.value);
    }
}

// A new document: the declaration, then the root element `name`.
pugi::xml_node NewDocument(pugi::xml_document& doc, const char* name) {
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    Set(decl, "version", "1.0");
    Set(decl, "encoding", "UTF-8");
    doc.append_child(pugi::node_pcdata).set_value("\n");
    return doc.append_child(name);
}

std::string Saved(pugi::xml_document& doc, pugi::xml_node root) {
    Indent(root, 0);
    doc.append_child(pugi::node_pcdata).set_value("\n");
    StringWriter w;
    // Raw format keeps pugixml from adding breaks of its own to those Indent placed.
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return w.out;
}

}  // namespace fmt::xmlout
