// Writing Tiled's XML documents (TMX, TSX) with pugixml, laid out as Tiled lays out its
// files (one element a line, one space of indent a level). formats/ only.
#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

namespace fmt::xmlout {

struct Prop {
    std::string name, type, value;  // type empty: string
};

std::string Hex(const std::string& s);
// A text property: as it is when it is plain printable ASCII, else its bytes in hex.
void TextProp(std::vector<Prop>& props, const std::string& name, const std::string& bytes);
void BoolProp(std::vector<Prop>& props, const std::string& name, bool v);
void IntProp(std::vector<Prop>& props, const std::string& name, long long v);
void Set(pugi::xml_node n, const char* key, const std::string& value);
void Set(pugi::xml_node n, const char* key, long long value);
void PutProps(pugi::xml_node parent, const std::vector<Prop>& props);
// A new document: the declaration, then the root element `name`.
pugi::xml_node NewDocument(pugi::xml_document& doc, const char* name);
// The document's text, indented.
std::string Saved(pugi::xml_document& doc, pugi::xml_node root);

}  // namespace fmt::xmlout
