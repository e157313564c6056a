// Tiled's JSON map format (.tmj): the same model as the TMX of formats/tmx.h in the
// other syntax. Both directions go through the TMX element tree, so the rules of what
// is written and what is refused are the TMX ones.
#pragma once

#include <string>

#include "formats/tmx.h"

namespace fmt {

// A JSON string of s (bytes from 0x80 on are passed through: give it UTF-8).
std::string JsonQuote(const std::string& s);

// A TMX tree as written by TmxWrite, in Tiled's JSON form (tile sets stay external
// references, to the same .tsx files).
std::string TmjWrite(const XmlNode& tmx);

// A Tiled JSON map as the TMX tree TmxReadTree reads: map members as attributes, tile
// layers as <layer> with CSV data, object layers as <objectgroup>. Layers of other
// kinds keep their kind as the element name, so the TMX rules refuse them. Strict JSON
// (RFC 8259), nesting at most 64 deep; errors name the line.
// More than kTmjMaxValues values (a map of about half a million cells, both layers) are refused
// as they are met: the tree would take gigabytes.
constexpr size_t kTmjMaxValues = 1000000;
bool TmjToTree(const std::string& json, XmlNode& root, std::string& err);

// A Tiled JSON level, tile set or object template (.tmj, .tsj, .tj) as the tree its XML
// form gives,
// every member kept (group layers, chunks, tile sets with their tiles, objects with
// their shapes), for the reader of levels. The same limits as above.
bool TmjLevelToTree(const std::string& json, XmlNode& root, std::string& err);

}  // namespace fmt
