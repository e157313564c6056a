// map info and map render.
#include <filesystem>
#include <iostream>
#include <map>

#include "formats/map.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "tools/trvtool/check_project.h"
#include "tools/trvtool/perbuild/map_render.h"
#include "tools/trvtool/util.h"

namespace trvtool {
namespace {

// Drops trailing spaces and zero bytes in any mixture; a title made of nothing else becomes empty.
std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

std::string Resource(const fmt::MapResource& r) {
    if (r.name.empty()) return "(none)";
    return r.name + (r.lib ? " (library)" : " (file)");
}

// The settings are read only when the map has them, so "not stored" is kept apart from "off". The
// height is shown only when the map forces it.
std::string Copper(const fmt::MapData& m) {
    if (!m.hasSettings) return "not stored";
    const fmt::MapSettings& s = m.settings;
    if (!s.useCopper) return "off";
    std::string t = "on, colours " + std::to_string(s.copperTop) + ".." + std::to_string(s.copperBottom);
    if (s.copperReverse) t += ", reversed";
    if (s.forceHeight) t += ", bar height " + std::to_string(s.copperHeight);
    return t;
}

std::string Layer(const fmt::MapData& m) {
    if (!m.hasSettings) return "not stored";
    const fmt::MapSettings& s = m.settings;
    if (!s.useLayer) return "off";
    // A full layer has no single picture to name, so the number is printed only for the single-row
    // form below. Multiple speeds are mentioned only for a full layer.
    if (s.fullLayer) return s.multipleSpeeds ? "full, multiple speeds" : "full";
    return "single row, picture " + std::to_string(s.layerNr);
}

int MapInfo(const Args& args) {
    Parsed p;
    fmt::MapData m;
    // The order matters: p.pos[0] exists only after the arguments have parsed, and the || stops
    // before the read when they have not.
    if (!ParseCommand(args, {}, 1, 1, "map info MAP", p) || !ReadInput(p.pos[0], m, fmt::ReadMap)) return 1;
    std::cout << "width: " << m.width << "\n"
              << "height: " << m.height << "\n"
              << "player_start: " << m.playerX << "," << m.playerY << "\n"
              << "title: " << (m.hasSettings ? TrimRight(m.settings.title) : "") << "\n"
              << "copper: " << Copper(m) << "\n"
              << "layer: " << Layer(m) << "\n"
              << "lights: " << m.lights.size() << "\n"
              << "library: " << (m.library.empty() ? "(none)" : m.library) << "\n"
              << "tiles: " << Resource(m.tiles) << "\n"
              << "parallax: " << Resource(m.parallax) << "\n"
              << "palette: " << Resource(m.palette) << "\n";
    return 0;
}

// The directory the map's resources are looked up from: the current one, as the engine
// does, unless the map's library is not there but beside the map.
std::filesystem::path ProjectDir(const std::string& mapPath, const fmt::MapData& m) {
    namespace fs = std::filesystem;
    // Saved first because the test below moves the whole process to another directory and has to
    // come back.
    const fs::path here = fs::current_path();
    if (m.library.empty() || plat::fileExists(m.library)) return here;
    const fs::path beside = fs::absolute(plat::host::pathOf(mapPath)).parent_path();
    std::error_code ec;
    // The library name is looked up relative to the current directory, so the only way to test it
    // beside the map is to go there. If the change fails, the answer is no and the current
    // directory is used.
    fs::current_path(beside, ec);
    const bool there = !ec && plat::fileExists(m.library);
    // Must run on both outcomes: the caller still resolves relative paths after this returns.
    fs::current_path(here, ec);
    return there ? beside : here;
}

int RenderEach(const Parsed& p);

// The cell size the map's tile set is drawn for, found as the engine finds the tile set
// from dir (the current library from kado.cfg, switched to the map's own); 0 when the
// set cannot be read or has no square 16 or 32 pixel picture.
int MapTileSize(const std::string& dir, const fmt::MapData& m, std::string& where) {
    Project pr{dir};
    KadoCfg cfg;
    std::string err;
    if (pr.Exists("kado.cfg")) {
        fmt::Bytes cb;
        // A configuration that cannot be read or parsed is not an error here. It is reset to the
        // defaults, so no half-parsed values reach the library lookup.
        if (!pr.ReadLoose("kado.cfg", cb, err) || !ParseKadoCfg(cb, cfg, err)) cfg = KadoCfg{};
    }
    const Library current = pr.OpenLibrary(cfg.dfpFile);
    const Library lib = MapLibrary(pr, m, current);
    fmt::Bytes tb;
    fmt::Xas xas;
    // Each step needs the one before it: a name, then the bytes, then a parsed set. A failure
    // returns 0 and drops the message in err, since the caller can still fall back to a default
    // size.
    if (m.tiles.name.empty() || !FetchResource(pr, &lib, m.tiles.lib, m.tiles.name, tb, where, err) ||
        !fmt::XasRead(tb, xas, err))
        return 0;
    where = m.tiles.name + " (" + where + ")";
    return TileSizeOf(xas);
}

// Draws one map, or hands over to RenderEach for --out. Relative paths are made absolute first,
// because the renderer runs with the project directory as the current one. That directory is then
// put back before the notes, the errors and the PNG are written.
int MapRender(const Args& args) {
    namespace fs = std::filesystem;
    Parsed p;
    std::string err;
    const std::string usage = "map render MAP OUT.png [--view X Y] [--tilesize 16|32] [--fast]";
    if (!ParseCommand(args, {{"--view", 2}, {"--tilesize", 1}, {"--colormap", 1}, {"--dir", 1}, {"--out", 1}, {"--fast", 0}},
                      1, size_t(-1), usage, p))
        return 1;
    // With --out all positional arguments are maps, which is why the parser gets no upper limit.
    // The one-map form checks for exactly two on the next line.
    if (p.Has("--out")) return RenderEach(p);
    if (p.pos.size() != 2) return FailUsage(p.pos.size() < 2 ? "missing arguments" : "too many arguments", usage);
    // Zero stands for no --tilesize given; the size is then chosen from the tile set.
    int forced = 0;
    if (!TileSizeOption(p, forced, err)) return Fail(err);
    trv::MapRenderRequest req;
    if (p.Has("--view")) {
        long long x, y;
        const auto& v = p.opt.at("--view");
        // The limits are those of a signed 16-bit number. Negative values are accepted, and the
        // parser takes "-5" as a value, not as an option.
        if (!ParseInt(v[0], -32768, 32767, x) || !ParseInt(v[1], -32768, 32767, y))
            return Fail("--view takes two whole numbers (the view's top-left map pixel)");
        req.view = true;
        req.x = int(x);
        req.y = int(y);
    }
    // Check the file before the engine sees it: the engine ends on a short file.
    fmt::MapData m;
    if (!ReadInput(p.pos[0], m, fmt::ReadMap)) return 1;

    std::error_code ec;
    // Made absolute while the user's directory is still current. Left relative, "maps/a.map" would
    // be looked for below the project directory after the switch. The colour map and the output
    // path need the same treatment.
    req.map = plat::host::nameOf(fs::absolute(plat::host::pathOf(p.pos[0]), ec));
    if (p.Has("--colormap")) req.colormap = plat::host::nameOf(fs::absolute(plat::host::pathOf(p.Get("--colormap")), ec));
    const fs::path out = fs::absolute(plat::host::pathOf(p.pos[1]), ec);
    const fs::path dir = p.Has("--dir") ? plat::host::pathOf(p.Get("--dir")) : ProjectDir(p.pos[0], m);
    // The cell size comes from the tile set, as for map export and check: a kado32 map
    // drawn with 16-pixel cells would be a garbled picture.
    std::string where;
    const int own = MapTileSize(plat::host::nameOf(fs::absolute(dir, ec)), m, where);
    // An explicit size comes first, then the tile set's own. Both can be 0, which leads to the
    // default of 16 below.
    int ts = forced ? forced : own;
    // Only two known sizes can contradict each other. When the tile set could not be read, own is
    // 0 and the forced size is accepted without comparison.
    if (forced && own && own != forced)
        return Fail("tile set " + where + " has " + std::to_string(own) + "-pixel pictures, but --tilesize " +
                    std::to_string(forced) + " draws " + std::to_string(forced) + "-pixel cells");
    if (!ts) {
        ts = 16;
        std::cerr << "trvtool: note: tile size not known from the tile set: 16 (use --tilesize 32 for kado32's "
                     "maps)\n";
    }
    const fs::path here = fs::current_path();
    // The directory is per process, so nothing between here and the restore may return early,
    // apart from the failed change itself, which leaves it where it was.
    fs::current_path(dir, ec);
    if (ec) return Fail(plat::host::nameOf(dir) + ": " + ec.message());

    fmt::IndexedImage img;
    std::vector<std::string> notes;
    // The two sizes are drawn by separate builds of the renderer in their own namespaces. Any size
    // other than 16 goes to the 32-pixel one.
    const bool ok = ts == 16 ? trv::trv16::RenderMap(req, img, notes, err) : trv::trv32::RenderMap(req, img, notes, err);
    fs::current_path(here, ec);
    // Notes are printed whether or not drawing succeeded, so they can help to explain an error.
    for (const std::string& n : notes) std::cerr << "trvtool: note: " << n << "\n";
    if (!ok) return Fail(err);
    if (!fmt::WritePng(plat::host::nameOf(out), img, err, p.Has("--fast") ? fmt::PngEffort::Fast : fmt::PngEffort::Default))
        return Fail(err);
    return 0;
}

// --out DIR MAP...: each map drawn by the one-map form into DIR/NAME.png.
int RenderEach(const Parsed& p) {
    namespace fs = std::filesystem;
    const fs::path outDir = plat::host::pathOf(p.Get("--out"));
    Args shared;  // the other options, passed on to every map
    // Flattens the parsed options back into words: --view with 160 and 0 becomes the three
    // arguments "--view", "160", "0". An option without values adds only its name.
    for (const auto& [name, values] : p.opt)
        if (name != "--out") {
            shared.push_back(name);
            shared.insert(shared.end(), values.begin(), values.end());
        }
    std::map<std::string, std::string> seen;  // picture name (lower case) -> map
    for (const std::string& m : p.pos) {
        // Compared in lower case, so a/LEVEL1.MAP and b/level1.map clash even where the file
        // system would keep the two pictures apart. The file itself is later named with the map's
        // own spelling.
        const std::string png = Lower(plat::host::nameOf(plat::host::pathOf(m).stem())) + ".png";
        if (seen.count(png)) return Fail(m + " and " + seen[png] + " would both be drawn to " + png);
        seen[png] = m;
    }
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec) return Fail(plat::host::nameOf(outDir) + ": " + ec.message());
    int status = 0;
    for (const std::string& m : p.pos) {
        // The "--" makes a map whose name starts with a dash a positional argument. The shared
        // options are inserted in front of it, since after it they would be read as file names.
        Args one = {"--", m, plat::host::nameOf(outDir / plat::host::pathOf(plat::host::nameOf(plat::host::pathOf(m).stem()) + ".png"))};
        one.insert(one.begin(), shared.begin(), shared.end());
        // A failed map does not stop the others; the exit status is 1 if at least one of them
        // failed.
        status |= MapRender(one);
    }
    return status;
}

Registrar r1({"map", "info", "MAP", "show a map file's size, start, look, lights and resources",
              "Reads a map file (TORVANEv1) and prints one `key: value` line each:\n"
              "  width, height      the size in cells\n"
              "  player_start       the player's start cell, as x,y\n"
              "  title              the map's title (trailing spaces dropped)\n"
              "  copper             off, or on with its colours (reversed, forced bar height)\n"
              "  layer              off, single row with its picture, or full (multiple speeds)\n"
              "  lights             the number of stored lights\n"
              "  library            the resource library the map names\n"
              "  tiles, parallax, palette   the names, and whether they are library resources\n"
              "Example: trvtool map info LEVEL1.MAP\n",
              &MapInfo});

Registrar r2({"map", "render", "MAP OUT.png [--view X Y] [--tilesize 16|32] [--fast]",
              "draw a map to an indexed PNG as the engine draws it",
              "Loads the map with the engine's own loader and draws it with the engine's own\n"
              "renderer, headless. The tile set, parallax pictures and palette the map names\n"
              "are found as the engine finds them: from the current directory (or, when the\n"
              "map's library is not there but beside the map, from the map's directory).\n"
              "\n"
              "  --view X Y        the exact 320x200 frame the engine shows with the view's\n"
              "                    top-left corner at map pixel (X, Y), clamped as in the game\n"
              "  (no --view)       the whole map in one picture: cells, lights at their start\n"
              "                    brightness, the placed objects of the .dat beside the map and\n"
              "                    the player start; sky and parallax as each 320x200 piece shows them\n"
              "  --tilesize 16|32  the engine build to draw with (default: the cell size of the\n"
              "                    map's tile set; a tile set of the other size is refused)\n"
              "  --colormap FILE   the colour map for the lights (default: COLOR.MAP from the\n"
              "                    map's library, else from the directory)\n"
              "  --dir DIR         look the resources up from DIR\n"
              "  --out DIR MAP...  several maps at once: DIR/NAME.png for each (NAME: the map's\n"
              "                    file name without its extension)\n"
              "  --fast            the fastest PNG compression: the same pixels, a larger file\n"
              "Pixel values are palette indices; the PNG's colour table is the map's palette.\n"
              "Example: trvtool map render LEVEL1.MAP level1.png --view 160 0 --tilesize 32\n",
              &MapRender});

}  // namespace
}  // namespace trvtool
