/*
 * Turns one map, with its lights and optional placed objects, into a TMX document and returns it
 * as text. TmxWrite fills a single pugixml tree from top to bottom: map attributes and properties,
 * tile set references, two CSV layers, then one object group for the placed things and one for the
 * lights. The object type names are gathered before the objects are written, because the object
 * loop uses them to choose between a name and a number. One id counter runs on through both groups
 * and has to agree with the next id written at the top.
 */
#include "formats/tmx.h"

#include <algorithm>

#include <pugixml.hpp>

#include "formats/tiled_text.h"
#include "formats/tiled_xmlout.h"

namespace fmt {

// ---- TMX writer ----------------------------------------------------------------------------
// The documents are pugixml trees, laid out as Tiled lays out its files (one element a
// line, one space of indent a level, the CSV rows at the start of their lines).

using namespace xmlout;
using tiled_text::Lower;
using tiled_text::Printable;

namespace {

std::string TrimSpaces(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Writes the cells row by row, so the vector must hold at least w * h bytes. With w = 2, h = 2,
// offset 1 and cells 0, 1, 2, 3 the text is a line "1,2," and a line "3,4".
void PutCsv(pugi::xml_node layer, uint32_t w, uint32_t h, const std::vector<uint8_t>& cells, int offset,
            bool zeroEmpty) {
    pugi::xml_node data = layer.append_child("data");
    Set(data, "encoding", "csv");
    std::string t = "\n";
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t v = cells[size_t(y) * w + x];
            // Tiled reads gid 0 as an empty cell. With zeroEmpty a stored 0 becomes such a hole;
            // without it, 0 is a real tile and is written as the first gid of its set.
            t += (zeroEmpty && v == 0) ? "0" : std::to_string(v + offset);
            // The comma also ends each row but the last, since the list runs on across line
            // breaks.
            if (x + 1 < w || y + 1 < h) t += ',';
        }
        t += '\n';
    }
    data.append_child(pugi::node_pcdata).set_value(t.c_str());
}

}  // namespace

std::string TmxWrite(const TmxExport& e) {
    const MapData& m = *e.map;
    // The map stores its last column and row, not the counts: a stored width of 63 gives 64
    // columns. Both layers and their CSV loops depend on the counts.
    const uint32_t w = uint32_t(m.width) + 1, h = uint32_t(m.height) + 1;
    const int ts = e.tileSize;
    pugi::xml_document doc;
    pugi::xml_node map = NewDocument(doc, "map");

    // Object ids: the player start, the objects, then the lights.
    const size_t nObjects = e.dat ? e.dat->objects.size() : 0;
    // With 3 objects and 2 lights, ids 1 to 6 are taken and this gives 2 + 3 + 2 = 7, the first
    // free one.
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
    // Layers and object groups share one id range; 1 to 4 are used below, so a further layer means
    // raising this too.
    Set(map, "nextlayerid", "5");
    Set(map, "nextobjectid", (long long)nextId);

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
    PutProps(map, props);

    // A gid less the firstgid of its set is the tile's id inside that set, so the same constants
    // must be used here and wherever gids are written.
    auto tileset = [&](int firstGid, const std::string& source) {
        pugi::xml_node t = map.append_child("tileset");
        Set(t, "firstgid", firstGid);
        Set(t, "source", source);
    };
    tileset(kTmxTilesFirstGid, e.tilesTsx);
    tileset(kTmxBlockFirstGid, e.blockTsx);
    if (!e.objectsTsx.empty()) tileset(kTmxObjectsFirstGid, e.objectsTsx);

    // The returned node is a handle into the tree, so attributes and data added by the caller end
    // up in the document.
    auto layer = [&](int id, const char* name) {
        pugi::xml_node l = map.append_child("layer");
        Set(l, "id", id);
        Set(l, "name", name);
        Set(l, "width", w);
        Set(l, "height", h);
        return l;
    };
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
    // Types count from 1, so a blank entry takes place 0 and typeText can be indexed by the type
    // itself.
    typeText.push_back("");
    // Tells a map without object data from one whose object data is merely empty; both would
    // otherwise give a group with nothing but the player start.
    BoolProp(gprops, "dat", e.dat != nullptr);
    if (e.dat) {
        for (size_t k = 0; k < e.dat->names.size(); ++k) {
            const std::string& raw = e.dat->names[k];
            const std::string text = DatNameText(raw);
            std::string padded = text;
            // The text stands for the raw name only if padding it with zero bytes to 12 gives back
            // the very same bytes. "Door" and eight zeros passes; stray bytes after the text fail
            // the comparison, and the name is then kept as hex so that none are lost.
            padded.resize(12, '\0');
            const bool plain = Printable(text) && padded == raw;
            if (plain)
                gprops.push_back({"type " + std::to_string(k + 1), "", text});
            else
                gprops.push_back({"type " + std::to_string(k + 1) + ".hex", "", Hex(raw)});
            // A name kept as hex is left blank here, which makes its objects carry a type number
            // below.
            typeText.push_back(plain ? text : "");
        }
    }
    PutProps(group, gprops);
    pugi::xml_node start = group.append_child("object");
    Set(start, "id", 1);
    Set(start, "name", "player start");
    Set(start, "type", "player_start");
    // The player position is in tiles and TMX wants pixels: column 5 with 16-pixel tiles gives x =
    // 80.
    Set(start, "x", (long long)(uint32_t(m.playerX) * ts));
    Set(start, "y", (long long)(uint32_t(m.playerY) * ts));
    Set(start, "width", ts);
    Set(start, "height", ts);
    size_t id = 2;
    for (size_t k = 0; k < nObjects; ++k, ++id) {
        const DatObject& ob = e.dat->objects[k];
        // A type beyond the name list gets an empty name and is still exported, by number.
        const std::string name = ob.type < typeText.size() ? typeText[ob.type] : "";
        // The type goes by name, unless the name does not tell the number (no name, or
        // an earlier type of the same name).
        bool byName = !name.empty() && Lower(name) != "player_start";
        // If types 2 and 5 are both called "Crate", type 2 goes by name and type 5 by number; case
        // is ignored. byName is true only for a type inside typeText, which keeps j in range.
        for (size_t j = 1; byName && j < ob.type; ++j)
            if (Lower(typeText[j]) == Lower(name)) byName = false;
        int pw = ts, ph = ts;
        // Sizes are indexed by type as well, and a width of 0 means there is no picture; the
        // object then takes the size of one tile.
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
        // Type 1 is the first tile of the objects set, so type 3 gets the first gid plus 2.
        if (tile) Set(o, "gid", kTmxObjectsFirstGid + ob.type - 1);
        Set(o, "x", ob.x);
        // The stored y is the top edge. A picture 24 high at y = 32 is written with y = 56, while
        // a plain rectangle keeps 32.
        Set(o, "y", ob.y + (tile ? ph : 0));
        Set(o, "width", pw);
        Set(o, "height", ph);
        if (!byName) PutProps(o, {{"type_number", "int", std::to_string(ob.type)}});
    }

    // Lights.
    pugi::xml_node lights = map.append_child("objectgroup");
    Set(lights, "id", 4);
    Set(lights, "name", "lights");
    Set(lights, "color", "#ffe060");
    for (const MapLight& l : m.lights) {
        // A light's second corner may lie left of or above its first, but a rectangle has no
        // direction. For x1 = 50 and x2 = 20 it is written as x = 20, width 30, and the x_reversed
        // property keeps the order of the corners.
        const bool rx = l.x2 < l.x1, ry = l.y2 < l.y1;
        const int x = rx ? l.x2 : l.x1, y = ry ? l.y2 : l.y1;
        const int lw = std::abs(int(l.x2) - int(l.x1)), lh = std::abs(int(l.y2) - int(l.y1));
        pugi::xml_node o = lights.append_child("object");
        // Carries on from the id where the object loop stopped.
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
        if (rx) BoolProp(lp, "x_reversed", true);
        if (ry) BoolProp(lp, "y_reversed", true);
        PutProps(o, lp);
    }
    return Saved(doc, map);
}

}  // namespace fmt
