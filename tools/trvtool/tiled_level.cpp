/*
 * Turns a level drawn freely in Tiled into a map file and the files it names. The tile layers are
 * composed into one grid of pictures, which either become a new tile set or are looked up pixel
 * for pixel in a given one. Objects are sorted into the player start, lights and the project's
 * object types, matched by name first and by picture second. Errors and warnings gather in lists
 * and are printed before the decision to go on, so one run can show many problems. All contents
 * are encoded in memory first, and one joint save ends the work. The caller asks IsKadoExport
 * first, since an exported map takes another way.
 */
#include "tools/trvtool/tiled_level.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "formats/dat.h"
#include "formats/map.h"
#include "formats/palette.h"
#include "formats/terrain.h"
#include "formats/terrain_tiled.h"
#include "formats/tiled_level.h"
#include "formats/xas.h"
#include "platform/platform.h"
#include "tools/trvtool/check_project.h"
#include "tools/trvtool/commands.h"
#include "tools/trvtool/util.h"

namespace trvtool {

namespace {

namespace fs = std::filesystem;

// The cap holds for each file by itself: those the level reader loads through opt.load, and a tile
// set file read again for its terrains.
constexpr size_t kLevelMaxFile = size_t(64) << 20;

std::string WithoutExt(const std::string& p) {
    // Only the last extension goes: levels/forest.map gives levels/forest, and a.b.map gives a.b.
    const fs::path f(p);
    return (f.parent_path() / f.stem()).string();
}

// The object types of the project as the editor loads them: the lines of OBJECTS.TXT
// whose picture the current library holds (type k is the k-th of them).
struct ObjectTypes {
    // names and pictures grow together: entry i of both is type i + 1, the number a .dat object
    // carries.
    std::vector<std::string> names;  // upper case, as the editor names them
    std::vector<fmt::XasFrame> pictures;  // each type's first picture
    fmt::Palette palette{};          // the project's palette, which the pictures are in
    bool havePalette = false;
    std::string from;                // where OBJECTS.TXT was found, "" for nowhere
};

// Nothing here is an error. Whatever cannot be loaded is left out, and an empty from tells the
// caller that no list was read.
ObjectTypes LoadObjectTypes(const std::string& projectDir) {
    ObjectTypes t;
    Project pr{projectDir};
    if (!pr.Exists("OBJECTS.TXT")) return t;
    KadoCfg cfg;
    fmt::Bytes b;
    std::string err;
    // Without a kado.cfg, cfg stays as constructed, and its library and palette names are used all
    // the same.
    if (pr.Exists("kado.cfg") && pr.ReadLoose("kado.cfg", b, err)) ParseKadoCfg(b, cfg, err);
    const Library lib = pr.OpenLibrary(cfg.dfpFile);
    std::string where;
    // Without the palette the types can still be found by name; only TypeByPicture gives up.
    if (FetchResource(pr, &lib, cfg.palDFP, cfg.palFile, b, where, err) && fmt::ColRead(b, t.palette, err))
        t.havePalette = true;
    if (!pr.ReadLoose("OBJECTS.TXT", b, err)) return t;
    t.from = pr.Shown("OBJECTS.TXT");
    std::string text(b.begin(), b.end());
    // The byte 0x1A is the old DOS end-of-file mark; text behind it is not part of the list.
    if (const size_t eof = text.find('\x1a'); eof != std::string::npos) text.resize(eof);
    // The limit of 50 counts accepted types, not lines, so comments and skipped entries use up no
    // place.
    for (size_t pos = 0; pos < text.size() && t.names.size() < 50;) {
        size_t end = text.find('\n', pos);
        // A last line without a line end runs to the end of the text; pos then passes the size and
        // the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // The carriage return must go before the length test: FOREST01.XAS has 12 characters and
        // passes, but with the return it would be 13 and be skipped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ' ' || line[0] == ';' || line.size() > 12) continue;
        fmt::Bytes pic;
        fmt::Xas x;
        // A line that fails here takes no number. If the second of three lines has no usable
        // picture, the third becomes type 2.
        if (!FetchResource(pr, &lib, true, line, pic, where, err) || !fmt::XasRead(pic, x, err) || x.frames.empty() ||
            x.frames[0].width == 0 || x.frames[0].height == 0 || x.frames[0].width > 255 || x.frames[0].height > 255)
            continue;
        std::string name = line.substr(0, 16);
        // The cast is needed because toupper is undefined for negative values, which a plain char
        // above 127 can be.
        for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        t.names.push_back(name);
        t.pictures.push_back(x.frames[0]);
    }
    return t;
}

// The type whose first picture a tile object shows, pixel for pixel in the project's
// palette (colour 0 transparent): 1.., or 0.
int TypeByPicture(const ObjectTypes& types, const fmt::TiledLevel& level, const fmt::TiledObject& o) {
    // Only tile objects have a picture to compare, and without the project's palette the pixel
    // numbers of the types have no colours.
    if (!o.gid || !types.havePalette) return 0;
    const fmt::RgbaImage img = fmt::TiledTilePicture(level, o.gid);
    // Tiled stretches a tile object to its size: only one shown as it is can match.
    if (!img.width || std::lround(o.width) != img.width || std::lround(o.height) != img.height) return 0;
    for (size_t k = 0; k < types.pictures.size(); ++k) {
        const fmt::XasFrame& f = types.pictures[k];
        // The pixel count is checked along with the size, since the loop below indexes the Tiled
        // picture by the type's pixels.
        if (f.width != img.width || f.height != img.height || f.pixels.size() != size_t(f.width) * f.height) continue;
        bool same = true;
        for (size_t i = 0; same && i < f.pixels.size(); ++i) {
            // Four bytes a pixel, red, green, blue and alpha: pixel 10 starts at byte 40.
            const uint8_t* p = &img.pixels[i * 4];
            const fmt::Rgb& c = types.palette[f.pixels[i]];
            // Colours are compared in the palette's 6 bit levels, so 8 bit shades that fall on the
            // same level count as equal. Pixel value 0 matches only full transparency, any other
            // value only a pixel with some alpha.
            same = f.pixels[i] ? p[3] && fmt::Level8To6(p[0]) == (c.r & 63) && fmt::Level8To6(p[1]) == (c.g & 63) &&
                                     fmt::Level8To6(p[2]) == (c.b & 63)
                               : !p[3];
        }
        // The first type that fits wins if two have the same picture.
        if (same) return int(k + 1);
    }
    return 0;
}

// The type an object names (its type or class, else its name), case ignored, with or
// without the picture's extension: 1.., or 0.
int TypeOf(const ObjectTypes& types, const fmt::TiledObject& o) {
    // The type is tried against the whole list before the name: an object of type tree called rock
    // is a tree if there is such a type, and a rock only otherwise.
    for (const std::string& want : {o.type, o.name}) {
        if (want.empty()) continue;
        const std::string w = Lower(want);
        for (size_t k = 0; k < types.names.size(); ++k) {
            const std::string n = Lower(types.names[k]);
            const size_t dot = n.rfind('.');
            // For TREE.XAS both tree.xas and tree match; only the part after the last dot may be
            // missing.
            if (w == n || (dot != std::string::npos && w == n.substr(0, dot))) return int(k + 1);
        }
    }
    return 0;
}

// The tile of `xas` each composed picture is, pixel for pixel in the palette's levels
// (colour 0 transparent); a picture that is none is refused with its cells.
std::vector<uint8_t> MatchTiles(const fmt::TiledComposed& comp, const fmt::Xas& xas, const fmt::Palette& pal,
                                const std::string& setName, std::vector<std::string>& errors) {
    const int ts = comp.tileSize;
    auto key6 = [](uint8_t r, uint8_t g, uint8_t b) {
        // Bit 18 marks a visible pixel, which keeps opaque black (262144) apart from transparent
        // (0). Full red, level 63, is 262144 + 63 * 4096 = 520192.
        return uint32_t(1) << 18 | uint32_t(fmt::Level8To6(r)) << 12 | uint32_t(fmt::Level8To6(g)) << 6 | fmt::Level8To6(b);
    };
    std::map<std::vector<uint32_t>, int> known;
    // Frames beyond the first 256 are passed over, since the result holds tile numbers in one
    // byte.
    for (size_t k = 0; k < xas.frames.size() && k < 256; ++k) {
        const fmt::XasFrame& f = xas.frames[k];
        if (f.width != ts || f.height != ts || f.pixels.size() != size_t(ts) * ts) continue;
        std::vector<uint32_t> key(f.pixels.size());
        for (size_t i = 0; i < key.size(); ++i) {
            const fmt::Rgb& c = pal[f.pixels[i]];
            // Must build the same number as key6 does from 8 bit colours, or no picture would ever
            // be found.
            key[i] = f.pixels[i] ? (uint32_t(1) << 18 | uint32_t(c.r & 63) << 12 | uint32_t(c.g & 63) << 6 | (c.b & 63)) : 0;
        }
        // emplace keeps an entry that is already there, so of two equal tiles the lower number is
        // used.
        known.emplace(key, int(k));
    }
    // One message for the whole set replaces one for each picture. The zeros returned are not
    // used, because the caller stops on any error.
    if (known.empty()) {
        errors.push_back(setName + ": no tile of it is " + std::to_string(ts) + " x " + std::to_string(ts) +
                         " pixels, the map's cells");
        return std::vector<uint8_t>(comp.tiles.size(), 0);
    }
    std::vector<uint8_t> tile(comp.tiles.size(), 0);
    for (size_t t = 0; t < comp.tiles.size(); ++t) {
        const fmt::RgbaImage& img = comp.tiles[t];
        std::vector<uint32_t> key(size_t(ts) * ts);
        for (size_t i = 0; i < key.size(); ++i) {
            const uint8_t* p = &img.pixels[i * 4];
            // Any alpha above 0 counts as visible, as in TypeByPicture.
            key[i] = p[3] ? key6(p[0], p[1], p[2]) : 0;
        }
        if (auto it = known.find(key); it != known.end()) {
            tile[t] = uint8_t(it->second);
            continue;
        }
        std::string cells;
        int count = 0;
        // Every cell is counted but only the first four are named: seven cells give four places
        // and "(and 3 more)". The position comes from the running index, so index 253 in a map 250
        // wide is cell 3,1.
        for (size_t i = 0; i < comp.cells.size(); ++i)
            if (comp.cells[i] == t && count++ < 4)
                cells += (cells.empty() ? "" : " ") + std::to_string(i % size_t(comp.width)) + "," +
                         std::to_string(i / size_t(comp.width));
        errors.push_back(setName + ": no tile of it is the picture of cell" + (count == 1 ? " " : "s ") + cells +
                         (count > 4 ? " (and " + std::to_string(count - 4) + " more)" : ""));
    }
    return tile;
}

// The Wang sets of the Tiled tile sets as the terrain file of the new tile set: each Tiled
// tile id stands for the Kado tile that the tile alone, unflipped, became. What cannot
// come along is warned.
fmt::TerrainFile TerrainOfLevel(const fmt::TiledLevel& level, const fmt::TiledComposed& comp, const std::string& mapFile,
                                std::vector<std::string>& warnings) {
    fmt::TerrainFile all;
    for (const fmt::TiledTileset& s : level.sets) {
        // 0 means the tile set has no terrains and is passed over. Otherwise the line is kept for
        // the warnings about embedded sets.
        int wangLine = 0;  // its <wangsets> element, in the map or the tile set's file
        for (const fmt::XmlNode& c : s.tree.children)
            if (c.name == "wangsets") wangLine = c.line;
        if (!wangLine) continue;
        const std::string label = s.file.empty() ? mapFile : s.file;
        std::string text, err;
        if (!s.file.empty()) {
            fmt::Bytes b;
            // A tile set that cannot be read again costs its terrains and a warning; the other
            // sets still come along.
            if (!fmt::ReadFile(s.file, b, err, kLevelMaxFile)) {
                warnings.push_back(label + ": the terrains of tile set " + s.name + " left out: " + err);
                continue;
            }
            text.assign(b.begin(), b.end());
        } else {
            text = fmt::XmlText(s.tree);  // embedded in the map: its lines are the tile set's own
        }
        fmt::WangTileset ws;
        if (!fmt::ReadTiledTileset(text, label, ws, err)) {
            warnings.push_back(label + ": the terrains of tile set " + s.name + " left out: " + err);
            continue;
        }
        // The terrain reader says "FILE line N:"; the import's warnings say "FILE:N:". A tile
        // set embedded in the map was read from the tree again, whose lines are not the
        // map's: those warnings point at its <wangsets>.
        std::vector<std::string> said = ws.notes;
        // The tile's global id is looked up as a stack of one: with firstGid 257, id 3 asks for
        // the stack {260}. -1 says that no such stack was composed, so the tile has no counterpart
        // in the new set.
        auto kado = [&](int id) -> int {
            auto it = comp.tileOfStack.find({uint32_t(s.firstGid + id)});
            return it == comp.tileOfStack.end() ? -1 : int(it->second);
        };
        fmt::TerrainFile one = fmt::TerrainFromTiled(ws, label, kado, said);
        // Notes from reading, converting and merging all land in said, so the rewriting below
        // covers the three together.
        fmt::TerrainMerge(all, one, said);
        for (std::string& w : said) {
            const std::string form = label + " line ";
            if (w.rfind(form, 0) == 0) {
                const size_t end = w.find(':', form.size());
                if (end != std::string::npos)
                    w = label + ":" + (s.file.empty() ? std::to_string(wangLine) : w.substr(form.size(), end - form.size())) +
                        w.substr(end);
            }
            warnings.push_back(w);
        }
    }
    return all;
}

}  // namespace


// The mark is the block type tile set: a reference such as game-blocktypes.tsx, or an embedded set
// named blocktypes. When there is a source, the name is not looked at. A level that uses such a
// name for a set of its own is therefore taken for an export.
bool IsKadoExport(const fmt::XmlNode& root) {
    for (const fmt::XmlNode& c : root.children) {
        if (c.name != "tileset") continue;
        const std::string* src = c.Attr("source");
        const std::string* name = c.Attr("name");
        if ((src && (EndsWith(*src, "blocktypes.tsx") || EndsWith(*src, "blocktypes.tsj"))) ||
            (!src && name && Lower(*name) == "blocktypes"))
            return true;
    }
    return false;
}

int ImportTiledLevel(const fmt::XmlNode& root, const LevelImport& li) {
    fmt::TiledReadOptions opt;
    opt.file = li.in;
    opt.onlyLayers = li.layers;
    // The level reader gets to other files only through this function, which puts the size cap on
    // them.
    opt.load = [](const std::string& path, fmt::Bytes& out, std::string& err) {
        return fmt::ReadFile(path, out, err, kLevelMaxFile);
    };
    fmt::TiledLevel level;
    // Once ok is false the later stages are skipped, but the objects are still gone through, so
    // that their warnings show as well.
    bool ok = fmt::ReadTiledLevel(root, opt, level);
    fmt::TiledComposed comp;
    // Starts with the reader's errors; composing and matching add theirs to the same list.
    std::vector<std::string> errors = level.errors;
    const bool own = !li.tiles.empty();
    if (ok) ok = fmt::ComposeTiledLevel(level, comp, errors, !own);
    // --tiles: every picture must be a tile of that set, pixel for pixel.
    fmt::Xas xas;
    fmt::Palette ownPalette{};
    std::vector<uint8_t> ownTile;
    if (ok && own) {
        fmt::Bytes b;
        std::string err;
        // Without the given tile set or palette there is nothing to compare with, so these
        // failures end the import at once and do not join the list.
        if (!Load(li.tiles, b, err) || !fmt::XasRead(b, xas, err)) return Fail(li.tiles + ": " + err);
        if (!LoadAnyPalette(li.palette, ownPalette, err)) return Fail(err);
        ownTile = MatchTiles(comp, xas, ownPalette, li.tiles, errors);
        // MatchTiles returns no verdict of its own: a picture without a tile shows only as an
        // entry in errors.
        ok = errors.empty();
        bool animated = false;
        for (const fmt::TiledTileset& s : level.sets) animated = animated || !s.animations.empty();
        if (animated)
            comp.warnings.push_back(li.in + ": the animations of the Tiled tile sets left out: the tiles of " + li.tiles +
                                    " animate as that set says");
    }
    for (const std::string& n : comp.notes) std::cerr << "trvtool: note: " << n << "\n";

    // Objects: the player start, the lights, and objects of the project's object types
    // (OBJECTS.TXT beside the new map, else in the current directory); every other
    // object is told.
    const std::string outDir = fs::path(li.out).parent_path().string();
    ObjectTypes types = LoadObjectTypes(outDir);
    // An empty outDir has already meant the current directory, so only a named one leads to a
    // second try.
    if (types.from.empty() && !outDir.empty()) types = LoadObjectTypes("");
    fmt::DatFile dat;
    // All types go into the .dat, also those not placed, because an object refers to its type by
    // position in this list.
    dat.names = types.names;
    fmt::MapData m;
    std::vector<std::string> warnings = level.warnings;
    warnings.insert(warnings.end(), comp.warnings.begin(), comp.warnings.end());
    // Counts the player start and the placed objects. Lights are counted from m.lights in the
    // summary.
    int objects = 0;
    bool havePlayer = false;
    for (const fmt::TiledObject& o : level.objects) {
        const std::string type = Lower(o.type), name = Lower(o.name);
        const std::string& shape = o.shape;
        // The properties an object's kind reads; the rest are told.
        std::set<std::string> read;
        // Must be called after the properties have been read: it names those whose key is not in
        // read by then.
        auto told = [&](const std::string& what) {
            std::string list;
            for (const auto& [k, v] : o.properties)
                if (!read.count(k)) list += (list.empty() ? "" : ", ") + k;
            if (!list.empty()) warnings.push_back(o.where + ": properties " + list + " of " + what + " left out");
        };
        // An object with another type is not made the player by its name; the name counts only
        // where the type is empty.
        if (type == Lower(li.player) || (type.empty() && name == Lower(li.player))) {
            if (havePlayer) {
                warnings.push_back(o.where + ": a second player start left out");
                continue;
            }
            const double y = o.gid ? o.y - o.height : o.y;  // tile objects stand on their bottom edge
            // floor, not a cast: x = -5 with 16 pixel cells is cell -1 and is refused, where
            // cutting off the fraction would place it in cell 0. x = 40 is cell 2.
            const long long cx = (long long)std::floor(o.x / level.tileSize), cy = (long long)std::floor(y / level.tileSize);
            if (cx < 0 || cy < 0 || cx >= level.width || cy >= level.height) {
                warnings.push_back(o.where + ": the player start lies outside the map, left out");
                continue;
            }
            // The casts lose nothing, as the cell has just been checked against the map's size.
            m.playerX = uint16_t(cx);
            m.playerY = uint16_t(cy);
            havePlayer = true;
            ++objects;
            told("the player start");
            continue;
        }
        if (o.lightsLayer || type == "lights" || type == "light") {
            // A plain rectangle is one with no tile, no shape name and a real extent both ways.
            if (o.gid || !shape.empty() || o.width <= 0 || o.height <= 0) {
                warnings.push_back(o.where + ": a light that is not a rectangle left out");
                continue;
            }
            // The light's properties as map export writes them; a value out of range is told.
            auto prop = [&](const char* k, long long def, long long hi) {
                // Noted as read before the lookup, so a property with a bad value gets the warning
                // about its value and is not listed again as left out.
                read.insert(k);
                auto it = o.properties.find(k);
                if (it == o.properties.end()) return def;
                // true and false are taken only where the range is 0 to 1; for a brightness they
                // fall through to the warning.
                if (hi == 1 && (it->second == "true" || it->second == "false")) return it->second == "true" ? 1ll : 0ll;
                long long v;
                if (ParseInt(it->second, 0, hi, v)) return v;
                warnings.push_back(o.where + ": the " + k + " \"" + it->second + "\" of a light is not from 0 to " +
                                   std::to_string(hi) + ": " + std::to_string(def) + " is used");
                return def;
            };
            // The far edge is rounded as a sum: x 10.4 with width 10.4 ends at 20.8, so 21, where
            // adding rounded parts would give 20. Lights that touch in Tiled thus keep touching.
            const long long x1 = std::lround(o.x), y1 = std::lround(o.y), x2 = std::lround(o.x + o.width),
                            y2 = std::lround(o.y + o.height);
            if (x1 < -32768 || y1 < -32768 || x2 > 32767 || y2 > 32767) {
                warnings.push_back(o.where + ": a light beyond map pixel -32768..32767 left out");
                continue;
            }
            fmt::MapLight l;
            // A Tiled rectangle has no direction, so the flags bring back corners stored the other
            // way round: a light from 32 to 96 with x_reversed gets x1 = 96 and x2 = 32.
            const bool rx = prop("x_reversed", 0, 1), ry = prop("y_reversed", 0, 1);
            l.x1 = int16_t(rx ? x2 : x1);
            l.y1 = int16_t(ry ? y2 : y1);
            l.x2 = int16_t(rx ? x1 : x2);
            l.y2 = int16_t(ry ? y1 : y2);
            l.type = uint8_t(prop("light_type", 0, 255));
            l.bright = uint16_t(prop("brightness", 16, 65535));
            l.subMap = prop("moves_with_map", 1, 1) != 0;
            if (m.lights.size() >= 65535) {
                warnings.push_back(o.where + ": more than 65535 lights: this one is left out");
                continue;
            }
            m.lights.push_back(l);
            told("a light");
            continue;
        }
        // A named type goes before the picture, so an object may show one type's picture and still
        // be another.
        int k = TypeOf(types, o);
        if (!k) k = TypeByPicture(types, level, o);
        if (k) {
            // A tile object's y is its bottom edge: y 64 with height 32 is placed at 32. Other
            // objects are already given by their top.
            const long long x = std::lround(o.x), y = std::lround(o.gid ? o.y - o.height : o.y);
            if (x < -32768 || x > 32767 || y < -32768 || y > 32767) {
                warnings.push_back(o.where + ": an object beyond map pixel -32768..32767 left out");
            } else if (dat.objects.size() >= 255) {
                warnings.push_back(o.where + ": more than 255 placed objects: this one is left out");
            } else {
                if (!shape.empty() && shape != "point")
                    warnings.push_back(o.where + ": the " + shape + " shape of an object left out (placed at its corner)");
                // The type number fits a byte, since LoadObjectTypes stops at 50. The other casts
                // rest on the range test above.
                dat.objects.push_back({int16_t(x), int16_t(y), uint8_t(k)});
                ++objects;
                told("a placed object");
            }
            continue;
        }
        // What arrives here is none of the three kinds. The warning carries its name, type and
        // shape, so that it can be found in Tiled.
        std::string label = o.name.empty() ? "an object" : "object \"" + o.name + "\"";
        if (!o.type.empty()) label += " of type \"" + o.type + "\"";
        warnings.push_back(o.where + ": " + label + " left out (" +
                           (shape.empty() ? "" : "a " + shape + "; ") +
                           (types.from.empty() ? std::string("there is no OBJECTS.TXT")
                                               : "no object type of " + types.from + " has that name") +
                           ")");
    }

    // The tile sets' terrains come along with a new tile set. Onto an existing one they are
    // told: `trvtool terrain import` brings them to that set's terrain file.
    fmt::TerrainFile terrain;
    // Needs the finished composition, whose tile numbers the terrains refer to, and must come
    // before the warnings are printed and counted.
    if (ok && !own) {
        terrain = TerrainOfLevel(level, comp, li.in, warnings);
    } else if (ok) {
        for (const fmt::TiledTileset& s : level.sets)
            for (const fmt::XmlNode& c : s.tree.children)
                if (c.name == "wangsets")
                    warnings.push_back((s.file.empty() ? li.in : s.file) + ":" + std::to_string(c.line) +
                                       ": the terrains of tile set " + s.name + " left out (the tiles are " + li.tiles +
                                       "'s: trvtool terrain import takes them to its terrain file)");
    }
    // Printed before the verdict, so a refused level shows its warnings beside its errors.
    for (const std::string& w : warnings) std::cerr << "trvtool: warning: " << w << "\n";
    if (!ok) {
        for (const std::string& e : errors) std::cerr << "trvtool: " << e << "\n";
        std::cerr << "trvtool: " << li.in << ": not imported (" << errors.size() << " problem"
                  << (errors.size() == 1 ? "" : "s") << "), nothing written\n";
        return 1;
    }
    // The notes printed earlier are not in this list, so --strict does not stop on them.
    if (li.strict && !warnings.empty())
        return Fail(li.in + ": not imported: --strict and " + std::to_string(warnings.size()) + " warning" +
                    (warnings.size() == 1 ? "" : "s") + ", nothing written");

    fmt::TiledPictures pics;
    // With a given tile set pics stays empty. The frame loop below then adds nothing, and xas is
    // left as loaded.
    if (!own) fmt::PaletteTiles(comp.tiles, pics);

    const std::string base = WithoutExt(li.out);
    const std::string stem = fs::path(base).filename().string();
    // The map gets only the file name, so the directory part of --tiles is dropped.
    const std::string xasName = own ? fs::path(li.tiles).filename().string() : stem + ".XAS";
    const std::string colName = own ? fs::path(li.palette).filename().string() : stem + ".COL";
    const std::string cmapName = stem + ".CMAP";
    // tiles, next and speed run in parallel by tile number, so the animation links need no
    // renumbering.
    for (size_t k = 0; k < pics.tiles.size(); ++k) {
        fmt::XasFrame f;
        f.width = f.height = uint16_t(comp.tileSize);
        f.pixels = pics.tiles[k];
        f.next = comp.next[k];
        f.speed = comp.speed[k];
        xas.frames.push_back(std::move(f));
    }
    fmt::Bytes xasBytes, colBytes, cmapBytes;
    std::string err;
    if (!own) {
        // Worked out from the frames, so it must come after the loop that adds them.
        xas.datamem = fmt::XasDefaultDatamem(xas);
        if (!fmt::XasWrite(xas, xasBytes, err)) return Fail(err);
        fmt::ColWrite(pics.palette, colBytes);
        fmt::ColorMapWrite(fmt::MakeColorMap(pics.palette), cmapBytes);
    }

    m.width = uint16_t(comp.width);
    m.height = uint16_t(comp.height);
    // One more column and row than the map shows: 250 x 100 cells are stored as 251 * 101 = 25351.
    const size_t cells = size_t(m.width + 1) * size_t(m.height + 1);
    m.tile.assign(cells, 0);
    // The block types remain 0 throughout: nothing from the level is put into them.
    m.block.assign(cells, 0);
    for (int y = 0; y < comp.height; ++y)
        for (int x = 0; x < comp.width; ++x) {
            const uint8_t t = comp.cells[size_t(y) * comp.width + x];
            m.tile[m.Index(uint32_t(x), uint32_t(y))] = own ? ownTile[t] : t;
        }
    // The stored extra column and row: the set's empty tile, else 0.
    if (own && comp.emptyTile >= 0) {
        // Only a given set needs this, as its empty tile can have any number; with a new set the
        // border keeps the 0 assigned above. Both loops run through the corner cell.
        for (uint32_t y = 0; y <= m.height; ++y) m.tile[m.Index(m.width, y)] = ownTile[size_t(comp.emptyTile)];
        for (uint32_t x = 0; x <= m.width; ++x) m.tile[m.Index(x, m.height)] = ownTile[size_t(comp.emptyTile)];
    }
    m.hasSettings = true;
    // The title is exactly 30 characters: a longer name is cut, and "forest" is followed by 24
    // spaces.
    m.settings.title = stem.substr(0, 30);
    m.settings.title.resize(30, ' ');
    m.hasLights = true;
    m.tiles.name = xasName;
    m.palette.name = colName;
    const std::string trailer = fmt::MapTrailer;
    m.trailer.assign(trailer.begin(), trailer.end());
    // Takes the fields as they are now, so whatever is to be in the map must be set above this
    // line.
    const fmt::Bytes mapBytes = fmt::WriteMap(m);

    const std::string dir = fs::path(base).parent_path().string();
    // Puts a file name beside the new map and has it resolved for writing, as the map's own path
    // is.
    auto host = [&](const std::string& name) {
        return plat::resolveForWrite(dir.empty() ? name : (fs::path(dir) / name).string());
    };
    const std::string mapHost = plat::resolveForWrite(li.out);
    std::vector<plat::SaveChange> files = {{mapHost, std::string(mapBytes.begin(), mapBytes.end())}};
    if (!own) {
        files.push_back({host(xasName), std::string(xasBytes.begin(), xasBytes.end())});
        files.push_back({host(colName), std::string(colBytes.begin(), colBytes.end())});
        files.push_back({host(cmapName), std::string(cmapBytes.begin(), cmapBytes.end())});
        // No file is written for a level without terrains.
        if (!terrain.sets.empty()) files.push_back({host(fmt::TerrainFileName(xasName)), fmt::TerrainWrite(terrain)});
    }
    // Likewise a .dat is made only for placed objects; a player start alone is stored in the map.
    if (!dat.objects.empty()) {
        fmt::Bytes datBytes;
        if (!fmt::EncodeDat(dat, datBytes, err)) return Fail(err);
        files.push_back({plat::resolveForWrite(base + ".dat"), std::string(datBytes.begin(), datBytes.end())});
    }
    if (!dir.empty()) {
        std::error_code ec;
        // Left until everything is encoded, so a refused or failed import leaves no empty
        // directory behind.
        fs::create_directories(dir, ec);
        if (ec) return Fail(dir + ": " + ec.message());
    }
    // The map and the files it names are one commit.
    if (!plat::saveTogether(plat::saveJournalName(mapHost), files, err)) return Fail(err);
    if (pics.merged)
        std::cerr << "trvtool: note: the tiles have " << pics.colours << " colours; " << pics.merged
                  << " were merged into the nearest of 255 (libimagequant)\n";
    // The old file is not removed, so the user is told of it.
    if (dat.objects.empty() && plat::fileExists(base + ".dat"))
        std::cerr << "trvtool: note: " << base << ".dat is left as it was, though the level brings no placed objects\n";
    if (own)
        std::cerr << "trvtool: note: the map names " << xasName << " and " << colName
                  << " as files of the project directory\n";
    else
        std::cerr << "trvtool: note: colour map " << cmapName << " goes with the palette (LOADCOLORMAP(\"" << cmapName
                  << "\") in autoexec.trv)\n";
    // The summary goes to stdout, while notes, warnings and errors go to stderr. Colours are
    // counted after merging: 300 with 45 merged are told as 255.
    std::cout << li.in << ": " << comp.width << " x " << comp.height << " cells (" << comp.tileSize << " pixels), "
              << comp.tiles.size() << " tiles" << (own ? " of " + xasName : "") << ", "
              << (own ? "" : std::to_string(pics.colours - pics.merged) + " colours, ") << objects
              << " object" << (objects == 1 ? "" : "s") << ", " << m.lights.size() << " light"
              << (m.lights.size() == 1 ? "" : "s") << ", "
              << (terrain.sets.empty() ? std::string()
                                       : std::to_string(terrain.sets.size()) + " terrain set" +
                                             (terrain.sets.size() == 1 ? "" : "s") + " (" +
                                             fmt::TerrainFileName(xasName) + "), ")
              << warnings.size() << " warning"
              << (warnings.size() == 1 ? "" : "s") << "\n";
    return 0;
}

}  // namespace trvtool
