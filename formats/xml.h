// The XML element tree the Tiled readers work on (TMX and TSX, and Tiled's JSON turned
// into the same shape).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace fmt {

// ---- the XML element tree --------------------------------------------------------

struct XmlNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<XmlNode> children;
    std::string text;  // character data directly inside this element
    int line = 0;

    const std::string* Attr(const std::string& key) const;
};

// Parses with pugixml into the tree: elements, attributes, character data, the five
// named entities and character references, comments, CDATA and an XML declaration. A
// document type (but the plain `<!DOCTYPE map SYSTEM ...>` line of Tiled 1.0-1.2, read and
// ignored), processing instructions other than the declaration, unknown entities,
// a NUL byte and nesting deeper than 64 are refused, as are syntax errors, with the line
// number.
// A document of more than kXmlMaxElements markup items ('<') or kXmlMaxAttributes '='
// is refused before it is parsed: the cells of a map are text, and a tree of millions of
// nodes would take gigabytes.
constexpr size_t kXmlMaxElements = 200000;
constexpr size_t kXmlMaxAttributes = 1000000;
bool XmlParse(const std::string& text, XmlNode& root, std::string& err);

// The tree as an XML document again (for readers that take text, such as the terrain's
// Tiled tile-set reader given a tile set embedded in a map).
std::string XmlText(const XmlNode& root);

}  // namespace fmt
