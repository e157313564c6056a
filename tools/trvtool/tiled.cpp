// map export and map import: a map file and its .dat to and from a Tiled map (TMX).
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "formats/dat.h"
#include "formats/map.h"
#include "formats/palette.h"
#include "formats/tiled_data.h"
#include "formats/tmj.h"
#include "formats/tmx.h"
#include "formats/xas.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "tools/trvtool/check_project.h"
#include "tools/trvtool/tiled_level.h"
#include "tools/trvtool/util.h"

namespace trvtool {
namespace {

namespace fs = std::filesystem;

// Tells the user of something the command works around. The text goes to stderr and the run goes
// on, where Fail hands back the exit code the caller returns.
void Note(const std::string& m) { std::cerr << "trvtool: note: " << m << "\n"; }

// The project directory: the current one, as the engine does, unless what the map names
// is not there but beside the map.
std::string ProjectDirFor(const std::string& mapPath, const fmt::MapData& m) {
    // The path is made absolute first: a bare GAME.MAP has no parent path, and an empty directory
    // would stand for the current one.
    const std::string beside = plat::host::nameOf(fs::absolute(plat::host::pathOf(mapPath)).parent_path());
    std::vector<std::string> names;
    if (!m.library.empty()) names.push_back(m.library);
    // Loose resources count here by their own names; one marked lib lies inside the library, so
    // the library's name already speaks for it.
    for (const fmt::MapResource* r : {&m.tiles, &m.palette})
        if (!r->lib && !r->name.empty()) names.push_back(r->name);
    Project here{""}, there{beside};
    // The first name found in either place decides. For each name the current directory is asked
    // first, so a library present in both places gives the current one.
    for (const std::string& n : names) {
        if (here.Exists(n)) return "";
        if (there.Exists(n)) return beside;
    }
    // Nothing was found in either place: the current directory stays, and the lookups that follow
    // tell what is missing.
    return "";
}

// The palette the map names, else the editor's, else a generic one.
std::vector<fmt::Rgb> MapPalette(const Project& pr, const Library& lib, const fmt::MapData& m) {
    fmt::Bytes b;
    std::string where, err;
    fmt::Palette pal;
    // The fetch and the parse must both succeed. The && chain stops at the first failure, so err
    // holds the reason of the step that failed when the note below prints it.
    if (!m.palette.name.empty() && FetchResource(pr, &lib, m.palette.lib, m.palette.name, b, where, err) &&
        fmt::ColRead(b, pal, err))
        return fmt::PaletteTo8(pal);
    if (!m.palette.name.empty()) Note("palette " + m.palette.name + " (" + where + "): " + err);
    // Opened apart from the map's library, since palette.col is wanted from KADO.DFP whatever
    // library the map names.
    const Library own = pr.OpenLibrary("KADO.DFP");
    if (FetchResource(pr, &own, true, "palette.col", b, where, err) && fmt::ColRead(b, pal, err)) {
        Note("the tile set picture uses the editor's palette (palette.col of KADO.DFP)");
        return fmt::PaletteTo8(pal);
    }
    Note("no palette found: the tile set picture uses a generic palette");
    return GenericPalette();
}

// Outputs may go into a directory of their own ("tiled/game.tmx").
bool MakeParent(const std::string& path, std::string& err) {
    // A bare file name has an empty parent and needs no directory. An error from is_directory only
    // counts as "not there": create_directories then meets the same trouble and gives the reason.
    std::error_code ec;
    const fs::path parent = plat::host::pathOf(path).parent_path();
    if (parent.empty() || fs::is_directory(parent, ec)) return true;
    // Makes every missing level of the path. Its return value is no measure of success, being
    // false also when nothing had to be made, so ec alone decides.
    fs::create_directories(parent, ec);
    if (ec) err = plat::host::nameOf(parent) + ": " + ec.message();
    return !ec;
}

// The TMX, or the same tree in Tiled's JSON form.
std::string TiledText(const fmt::TmxExport& ex, bool json) {
    // The JSON form is made from the XML text parsed back, so there is one writer for the content
    // and a change to TmxWrite reaches both forms.
    const std::string xml = fmt::TmxWrite(ex);
    if (!json) return xml;
    fmt::XmlNode root;
    std::string err;
    fmt::XmlParse(xml, root, err);  // our own output
    return fmt::TmjWrite(root);
}

// Everything is read and built in memory before the output directory is made and the files are
// saved. A bad option, map or .dat ends the command; a missing palette, tile set or object picture
// only makes the result plainer.
int MapExport(const Args& args) {
    Parsed p;
    std::string err;
    if (!ParseArgs(args, {{"--tilesize", 1}, {"--dir", 1}}, 2, 2, p, err))
        return Fail(err + " (usage: trvtool map export MAP OUT.tmx [--tilesize 16|32] [--dir DIR])");
    // 0 means no size was asked for; the choice of ts further down relies on that.
    int forced = 0;
    if (!TileSizeOption(p, forced, err)) return Fail(err);
    const std::string mapPath = p.pos[0], outPath = p.pos[1];
    const bool json = EndsWith(outPath, ".tmj") || EndsWith(outPath, ".json");
    if (!EndsWith(outPath, ".tmx") && !json)
        return Fail(outPath + ": the Tiled map must be named *.tmx (or *.tmj for Tiled's JSON format)");

    fmt::Bytes data;
    if (!Load(mapPath, data, err)) return Fail(err);
    fmt::MapData m;
    if (!fmt::ReadMap(data, m, err)) return Fail(mapPath + ": " + err);
    if (!m.hasSettings) Note(mapPath + " stores no settings block; the map imported back will have one");

    // The .dat beside the map, found as the editor finds it (case ignored).
    fmt::DatFile dat;
    bool hasDat = false;
    // GAME.MAP looks for GAME.dat. No such file is normal and leaves hasDat false, but one that is
    // there and cannot be read or decoded ends the export, since its objects would be absent from
    // the Tiled map.
    const std::string datName = WithoutExtension(mapPath) + ".dat";
    if (plat::fileExists(datName)) {
        fmt::Bytes db;
        // The last argument of ReadFile caps the .dat at 1 MiB (1 << 20 bytes).
        if (!fmt::ReadFile(plat::resolveForRead(datName), db, err, 1 << 20) || !fmt::DecodeDat(db, dat, err))
            return Fail(datName + ": " + err);
        hasDat = true;
    }

    // An explicit --dir wins outright; ProjectDirFor is asked only without it.
    Project pr{p.Has("--dir") ? p.Get("--dir") : ProjectDirFor(mapPath, m)};
    KadoCfg cfg;
    if (pr.Exists("kado.cfg")) {
        fmt::Bytes cb;
        // A kado.cfg that fails costs a note and no more: cfg is used below in whatever state it
        // is then.
        if (!pr.ReadLoose("kado.cfg", cb, err) || !ParseKadoCfg(cb, cfg, err)) Note("kado.cfg: " + err);
    }
    // Two libraries are in play. current is the one kado.cfg selects and gives the object
    // pictures; lib, chosen for this map, gives its tile set and palette. Swapping them would look
    // names up in the wrong place.
    const Library current = pr.OpenLibrary(cfg.dfpFile);
    const Library lib = MapLibrary(pr, m, current);

    fmt::Xas xas;
    bool haveTiles = false;
    {
        // Fetching and decoding happen inside the else-if condition, so haveTiles becomes true
        // only after both worked. xas may be used only under that flag.
        fmt::Bytes tb;
        std::string where;
        if (m.tiles.name.empty())
            Note("the map names no tile set: tiles are shown by number");
        else if (!FetchResource(pr, &lib, m.tiles.lib, m.tiles.name, tb, where, err) || !fmt::XasRead(tb, xas, err))
            Note("tile set " + m.tiles.name + " (" + where + "): " + err + "; tiles are shown by number");
        else
            haveTiles = true;
    }
    // The order of trust is --tilesize, then the tile set's pictures, then 16. A TileSizeOf result
    // of 0 also falls through to 16.
    int ts = forced;
    if (!ts && haveTiles) ts = TileSizeOf(xas);
    if (!ts) {
        ts = 16;
        Note("tile size not known from the tile set: 16 (use --tilesize 32 for kado32's maps)");
    }

    // Object pictures: the first picture of each type's XAS resource, as the editor shows it.
    std::vector<std::pair<int, int>> sizes(dat.names.size() + 1, {0, 0});
    // Object types count from 1, so entry 0 stays unused: three names make four entries, and
    // names[0] goes to index 1. A width of 0 marks a type without a picture.
    std::vector<fmt::XasFrame> pictures(dat.names.size() + 1);
    for (size_t k = 0; k < dat.names.size(); ++k) {
        fmt::Bytes ob;
        fmt::Xas ox;
        std::string where, e2;
        // A type whose picture is missing, broken or empty keeps its 0 x 0 entry and is exported
        // without one. e2 takes the reason so that err is left alone.
        if (FetchResource(pr, &current, true, fmt::DatNameText(dat.names[k]), ob, where, e2) &&
            fmt::XasRead(ob, ox, e2) && !ox.frames.empty() && ox.frames[0].width > 0 && ox.frames[0].height > 0) {
            sizes[k + 1] = {ox.frames[0].width, ox.frames[0].height};
            pictures[k + 1] = ox.frames[0];
        }
    }
    const bool anyPicture = std::any_of(sizes.begin(), sizes.end(), [](auto& s) { return s.first > 0; });

    if (!MakeParent(outPath, err)) return Fail(err);
    // base keeps the directory and names the files to write; stem drops it and is what the files
    // call each other. tiled/game.tmx gives base tiled/game and stem game, so the references hold
    // when the directory is moved.
    const std::string base = WithoutExtension(outPath);
    const std::string stem = fmt::BaseName(base);
    fmt::TmxExport ex;
    // ex only points at m and dat, so both must live until TiledText has run. A null dat stands
    // for a map without one.
    ex.map = &m;
    ex.dat = hasDat ? &dat : nullptr;
    ex.tileSize = ts;
    ex.tilesTsx = stem + "-tiles.tsx";
    ex.blockTsx = stem + "-blocktypes.tsx";
    ex.objectSizes = sizes;
    // The same condition guards the writing of this .tsx further down; the two must agree, or the
    // map would name a tile set that was not written.
    if (anyPicture) ex.objectsTsx = stem + "-objects.tsx";

    std::vector<plat::SaveChange> files;
    // Only collects contents in memory. The paths added here reach the disk together in
    // saveTogether, so a failed picture leaves no half export.
    auto add = [&files](const std::string& path, const std::string& text) { files.push_back({path, text, false}); };
    auto AddPng = [&](const std::string& path, const fmt::IndexedImage& img) {
        fmt::Bytes b;
        if (!fmt::EncodePngTransparent0(img, b, err)) return false;
        add(path, std::string(b.begin(), b.end()));
        return true;
    };
    // With neither tiles nor object pictures nothing needs colours, so the palette search and its
    // notes are skipped.
    const std::vector<fmt::Rgb> palette =
        haveTiles || anyPicture ? MapPalette(pr, lib, m) : std::vector<fmt::Rgb>{};
    // Without a tile set a sheet of numbers takes its place, so the map's reference to the tiles
    // picture holds either way.
    const fmt::IndexedImage tilesImg = haveTiles ? fmt::TilesSheet(&xas, ts, palette) : fmt::NumberedSheet(ts);
    std::vector<fmt::TsxImage> objectImages;
    for (size_t k = 1; k < pictures.size(); ++k) {
        const fmt::XasFrame& f = pictures[k];
        if (!f.width) continue;
        fmt::IndexedImage img = fmt::MakeImage(f.width, f.height);
        img.palette = palette;
        // The pixels are copied only if their count is width times height; otherwise the picture
        // stays as MakeImage made it, and the size told in the tile set still fits.
        if (f.pixels.size() == img.pixels.size()) img.pixels = f.pixels;
        const std::string file = stem + "-object" + std::to_string(k) + ".png";
        if (!AddPng(base + "-object" + std::to_string(k) + ".png", img)) return Fail(err);
        // Tile ids in the collection count from 0 and types from 1, so type 3 is tile 2. A type
        // without a picture leaves a gap in the ids and does not shift those after it.
        objectImages.push_back({int(k - 1), f.width, f.height, file});
    }
    if (anyPicture) add(base + "-objects.tsx", fmt::TsxWriteCollection("objects", objectImages));
    // source is written even when the map names no tile set; palette only when there is a name to
    // write.
    std::vector<std::pair<std::string, std::string>> tprops = {{"source", m.tiles.name}};
    if (!m.palette.name.empty()) tprops.push_back({"palette", m.palette.name});
    if (!AddPng(base + "-tiles.png", tilesImg)) return Fail(err);
    add(base + "-tiles.tsx", fmt::TsxWrite("tiles", stem + "-tiles.png", ts, haveTiles ? &xas : nullptr, tprops));
    if (!AddPng(base + "-blocktypes.png", fmt::NumberedSheet(ts))) return Fail(err);
    add(base + "-blocktypes.tsx", fmt::TsxWrite("blocktypes", stem + "-blocktypes.png", ts, nullptr, {}));
    add(outPath, TiledText(ex, json));
    // The map and its tile sets are one commit: a failure leaves every old file, never a
    // map beside tile sets of another export.
    if (!plat::saveTogether(plat::saveJournalName(outPath), files, err)) return Fail(err);
    return 0;
}

constexpr size_t kTiledMaxFile = size_t(64) << 20;

// The layers of an exported map as CSV, whatever form Tiled saved them in.
bool ExportLayersAsCsv(fmt::XmlNode& root, std::string& err) {
    // Works on the tree in place and looks only at layers directly under the map element; one
    // nested in a group is not touched here.
    for (fmt::XmlNode& l : root.children) {
        if (l.name != "layer") continue;
        for (fmt::XmlNode& d : l.children) {
            // Plain CSV is passed over as it is. Data with no encoding, another encoding or a
            // compression attribute goes through DecodeTiledData.
            const std::string* enc = d.Attr("encoding");
            if (d.name != "data" || (enc && *enc == "csv" && !d.Attr("compression"))) continue;
            const std::string* w = l.Attr("width");
            const std::string* h = l.Attr("height");
            long long lw = 0, lh = 0;
            // Sizes the exact reader refuses are left to it.
            if (!w || !h || !ParseInt(*w, 1, 65536, lw) || !ParseInt(*h, 1, 65536, lh)) continue;
            std::vector<uint32_t> gids;
            std::string why;
            if (!fmt::DecodeTiledData(d, lw, lh, gids, why)) {
                err = "line " + std::to_string(d.line) + ": layer " + (l.Attr("name") ? *l.Attr("name") : "") + ": " + why;
                return false;
            }
            // A comma follows each gid but the last, also at the end of a row. Six gids in a layer
            // 3 wide become "1,2,3," and "4,5,6" on two lines. lw is at least 1 by the ParseInt
            // range, so the remainder is defined.
            std::string csv = "\n";
            for (size_t k = 0; k < gids.size(); ++k) {
                csv += std::to_string(gids[k]);
                if (k + 1 < gids.size()) csv += ',';
                if ((k + 1) % size_t(lw) == 0) csv += '\n';
            }
            // The old attributes and child elements must go along with the text: a leftover
            // compression, or the tile elements of the XML form, would contradict the CSV.
            d.attrs.clear();
            d.attrs.emplace_back("encoding", "csv");
            d.children.clear();
            d.text = csv;
        }
    }
    return true;
}

// A file goes one of two ways. A map without a blocktypes tile set is handed to ImportTiledLevel,
// whose result ends the command; a map with one is rebuilt here through TmxReadTree and WriteMap.
int MapImport(const Args& args) {
    Parsed p;
    std::string err;
    // --layer may be given again and again: taken out before the other options.
    Args rest;
    LevelImport li;
    for (size_t k = 0; k < args.size(); ++k) {
        // From "--" on, the mark itself included, everything goes to ParseArgs unread, so a file
        // that is really called --layer can still be given.
        if (args[k] == "--") {
            rest.insert(rest.end(), args.begin() + long(k), args.end());
            break;
        }
        // The next argument is taken as the name whatever it looks like. A --layer in last place
        // has none, goes on to rest, and is refused by the checks below.
        if (args[k] == "--layer" && k + 1 < args.size()) li.layers.push_back(args[++k]);
        else rest.push_back(args[k]);
    }
    const std::string usage =
        " (usage: trvtool map import IN.tmx OUT.map [--layer NAME]... [--strict] [--player TYPE] [--tiles F.XAS "
        "--palette F.COL])";
    if (!ParseArgs(rest, {{"--strict", 0}, {"--player", 1}, {"--layer", 1}, {"--tiles", 1}, {"--palette", 1}}, 2, 2, p, err))
        return Fail(err + usage);
    // Comparing the two flags catches exactly the case of one without the other.
    if (p.Has("--tiles") != p.Has("--palette"))
        return Fail("--tiles and --palette go together: the tile set and the palette its pictures are in" + usage);
    if (p.Has("--layer")) return Fail("option --layer needs 1 value" + usage);
    const std::string in = p.pos[0], outPath = p.pos[1];
    li.in = in;
    li.out = outPath;
    li.strict = p.Has("--strict");
    // Set only when given, so that the default of LevelImport stands otherwise.
    if (p.Has("--player")) li.player = p.Get("--player");
    if (p.Has("--tiles")) {
        li.tiles = p.Get("--tiles");
        li.palette = p.Get("--palette");
    }
    fmt::Bytes data;
    // At most 64 MB, the CSV of a map of about 8 million cells; the largest real
    // maps are a small part of that, and the tree of a file beyond it would be gigabytes.
    if (!fmt::ReadFile(in, data, err, kTiledMaxFile)) return Fail(err);
    fmt::TmxImport im;
    // JSON or XML by the first character, whatever the file is called.
    const std::string text(data.begin(), data.end());
    // Leading blanks and line ends are skipped. A file of nothing else gives npos and takes the
    // XML branch.
    const size_t first = text.find_first_not_of(" \t\r\n");
    fmt::XmlNode root;
    if (first != std::string::npos && (text[first] == '{' || text[first] == '[')) {
        // A failure of this first reader is not final: if it fails, or the tree is a map export,
        // TmjToTree below reads the same text anew and its error is the one reported.
        if (fmt::TmjLevelToTree(text, root, err) && root.name == "map" && !IsKadoExport(root))
            return ImportTiledLevel(root, li);
        // The order matters: the layers are turned to CSV before TmxReadTree sees the tree. The
        // XML branch does the same.
        if (!fmt::TmjToTree(text, root, err) || !ExportLayersAsCsv(root, err) || !fmt::TmxReadTree(root, im, err, fmt::TreeSyntax::Json))
            return Fail(in + ": " + err);
    } else {
        if (!fmt::XmlParse(text, root, err)) return Fail(in + ": " + err);
        // A level of the designer's own goes its own way; a map export wrote (also as
        // Tiled saved it again, in any layer format) comes back byte for byte.
        if (root.name == "map" && !IsKadoExport(root)) return ImportTiledLevel(root, li);
        if (!ExportLayersAsCsv(root, err) || !fmt::TmxReadTree(root, im, err)) return Fail(in + ": " + err);
    }
    // These options would change a level, and this way changes nothing, so they are refused where
    // they would be silently ignored. --strict is let through.
    if (!li.layers.empty() || p.Has("--player") || p.Has("--tiles"))
        return Fail(in + ": --layer, --player and --tiles are for levels drawn in Tiled; this map is in the form "
                    "map export writes, and comes back as it was exported");
    fmt::Bytes dat;
    // Encoded before anything is written, so objects that do not fit the .dat format leave the
    // disk untouched.
    if (im.hasDat && !fmt::EncodeDat(im.dat, dat, err)) return Fail(in + ": " + err);
    // Both files go beside each other, named as the editor names them.
    const std::string datPath = WithoutExtension(outPath) + ".dat";
    if (!MakeParent(outPath, err)) return Fail(err);
    // As the editor saves: a file whose name matches ignoring case is replaced.
    const std::string mapHost = plat::resolveForWrite(outPath);
    const fmt::Bytes map = fmt::WriteMap(im.map);
    if (im.hasDat) {
        // The map and its .dat are one commit, as the editor saves them: a full disk or a
        // .dat that cannot be replaced leaves both old, never a new map beside an old .dat.
        const std::string datHost = plat::resolveForWrite(datPath);
        if (!plat::saveTogether(plat::saveJournalName(mapHost),
                                {{mapHost, std::string(map.begin(), map.end())}, {datHost, std::string(dat.begin(), dat.end())}},
                                err))
            return Fail(err);
        return 0;
    }
    // A single file needs no joint commit.
    if (!Save(mapHost, map, err)) return Fail(err);
    if (plat::fileExists(datPath)) {
        Note(datPath + " is left as it was, though the Tiled map has no objects: the editor will load it with the map");
    }
    return 0;
}

// The constructor of this namespace-scope object enters the command, its help and its handler. In
// the gids told below, 256 tiles take 1 to 256, so tile 0 is gid 1 and block type 5 is gid 262. An
// option changed in MapExport must be changed here and in its usage message too.
Registrar r1({"map", "export", "MAP OUT.tmx [--tilesize N] [--dir DIR]",
              "write a map and its objects as a Tiled map (.tmx or .tmj) with its tile sets",
              "Writes OUT.tmx and beside it OUT-tiles.tsx/.png (the map's tile set, 256 tiles in\n"
              "the map's palette, colour 0 transparent, animations kept) and\n"
              "OUT-blocktypes.tsx/.png (256 numbered tiles for the block types).\n"
              "\n"
              "  layer tiles          every stored cell, (width+1) x (height+1): tile n is gid n+1\n"
              "  layer blocktypes     each cell's block type v as gid 257+v (type 0: empty)\n"
              "  objects              the player start (type player_start) and the placed\n"
              "                       objects of the .dat beside the map (type: the type's name)\n"
              "  lights               rectangles with light_type, brightness, moves_with_map\n"
              "  map properties       title, copper and parallax settings, library, resources\n"
              "\n"
              "Resources are found as the engine finds them: from the current directory, or\n"
              "the map's directory when the map's library or files are there.\n"
              "  --tilesize 16|32  the cell size (default: from the tile set's pictures)\n"
              "  --dir DIR         look the resources up from DIR\n"
              "OUT.tmj writes the same map in Tiled's JSON format (the tile sets stay .tsx).\n"
              "`trvtool map import` reads either back to the same map and .dat bytes.\n"
              "Example: trvtool map export GAME.MAP tiled/game.tmx\n",
              &MapExport});

// The options stand in three places that must agree: this text, the usage string in MapImport and
// the list it gives to ParseArgs.
Registrar r2({"map", "import", "IN.tmx OUT.map [--layer NAME]... [--strict] [--player TYPE] [--tiles F.XAS --palette F.COL]",
              "write a map file (and its .dat) from a Tiled map or a level drawn in Tiled",
              "Reads a Tiled map (TMX, or Tiled's JSON format).\n"
              "\n"
              "A map in the form `trvtool map export` writes (its layers tiles and\n"
              "blocktypes, the object layers objects and lights, the map properties), also\n"
              "as Tiled saved it again in any layer format, comes back as OUT.map, and OUT.dat\n"
              "beside it when the map has objects, byte for byte. Maps drawn in Tiled with the\n"
              "exported tile sets work too: missing properties take their defaults, objects\n"
              "may name their type instead of giving type_number. Anything else in that form\n"
              "(other layers, flipped tiles, unknown properties) is refused with its line.\n"
              "\n"
              "Any other orthogonal map of 16 or 32 pixel tiles is a level drawn in Tiled: its\n"
              "visible tile layers are laid over each other into one, and beside OUT.map come\n"
              "OUT.XAS (a tile set of the pictures that makes), OUT.COL (its palette), OUT.CMAP\n"
              "(the colour map) and OUT.dat (objects of the project's OBJECTS.TXT types).\n"
              "Every feature left out is a warning with the file and line; a summary line ends\n"
              "the import. Refused, with every problem named and nothing written: other\n"
              "orientations and tile sizes, maps wider than 250 cells, more than 256 tiles.\n"
              "  --layer NAME    take only this tile layer (again for more; case ignored)\n"
              "  --strict        refuse the level when there is any warning\n"
              "  --player TYPE   the object type of the player start (default player_start)\n"
              "  --tiles F.XAS --palette F.COL\n"
              "                  use this tile set (and the palette of its pictures) instead of\n"
              "                  making one: every picture must be one of its tiles, pixel for pixel\n"
              "Example: trvtool map import tiled/game.tmx GAME.MAP\n"
              "         trvtool map import levels/forest.tmx FOREST.MAP --layer Ground\n",
              &MapImport});

}  // namespace
}  // namespace trvtool
