// terrain import / export / check, and map terrain: terrain sets without the editor.
#include <filesystem>
#include <iostream>

#include "formats/map.h"
#include "formats/terrain.h"
#include "formats/terrain_tiled.h"
#include "tools/trvtool/check_project.h"
#include "tools/trvtool/util.h"

namespace trvtool {
namespace {

// Works on terrain sets from the command line: importing them from a Tiled tile set, exporting
// them into one, listing combinations that have no tile, and painting a map with them. The
// commands share small helpers for options, reading and messages, and leave through Fail at the
// first error. Those that write a file call Save only when the result is complete, so an earlier
// error leaves the target as it was. The offset is added on import and subtracted on export, so
// the same N undoes itself. The map command loads the map, finds its terrain file, fills a brush
// from the map's tiles, collects cell changes and applies them before saving.
bool OffsetOption(const Parsed& p, int& offset, std::string& err) {
    offset = 0;
    if (!p.Has("--offset")) return true;
    long long v = 0;
    // The upper bound of 1 << 29 keeps the value within an int for the cast below.
    if (!ParseInt(p.Get("--offset"), -255, 1 << 29, v)) {
        err = "--offset takes a whole number (Kado tile = Tiled tile id + offset)";
        return false;
    }
    offset = int(v);
    return true;
}

// The path and the parser's message are joined by a space alone, so the message has to read on
// from the file name.
bool ReadTerrain(const std::string& path, fmt::TerrainFile& tf, std::string& err) {
    fmt::Bytes data;
    if (!Load(path, data, err)) return false;
    if (!fmt::TerrainRead(std::string(data.begin(), data.end()), tf, err)) {
        err = path + " " + err;
        return false;
    }
    return true;
}

// Goes to standard error, which keeps warnings out of anything written to standard output.
void Warn(const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) std::cerr << "trvtool: warning: " << w << "\n";
}

void Summary(const fmt::TerrainFile& tf) {
    for (const fmt::TerrainSet& s : tf.sets)
        std::cout << s.name << ": " << fmt::TerrainKindName(s.kind) << " set, " << s.terrains.size() << " terrains, "
                  << s.tiles.size() << " tiles\n";
}

int TerrainImport(const Args& args) {
    Parsed p;
    std::string err;
    const std::string usage = " (usage: trvtool terrain import TILESET.tsx|tsj OUT.terrain [--offset N])";
    if (!ParseArgs(args, {{"--offset", 1}}, 2, 2, p, err)) return Fail(err + usage);
    int offset = 0;
    if (!OffsetOption(p, offset, err)) return Fail(err);
    fmt::Bytes data;
    if (!Load(p.pos[0], data, err)) return Fail(err);
    const std::string file = fmt::BaseName(p.pos[0]);
    fmt::WangTileset ts;
    if (!fmt::ReadTiledTileset(std::string(data.begin(), data.end()), file, ts, err)) return Fail(err);
    std::vector<std::string> warnings;
    // The callback turns a Tiled tile id into a Kado tile number: with --offset 1, id 0 becomes
    // tile 1.
    const fmt::TerrainFile tf = fmt::TerrainFromTiled(ts, file, [&](int id) { return id + offset; }, warnings);
    Warn(warnings);
    // Not an error: the output is still written, with the heading line and whatever TerrainWrite
    // gives for no sets.
    if (ts.wangsets.empty()) std::cerr << "trvtool: note: " << file << " has no Wang sets\n";
    const std::string text = "# Terrain sets from the Wang sets of " + file + "\n" + fmt::TerrainWrite(tf);
    if (!Save(p.pos[1], fmt::Bytes(text.begin(), text.end()), err)) return Fail(err);
    // Summary prints to standard output, so it is left out when OUT is "-" and cannot mix with the
    // terrain text.
    if (p.pos[1] != "-") Summary(tf);
    return 0;
}

int TerrainExport(const Args& args) {
    Parsed p;
    std::string err;
    const std::string usage = " (usage: trvtool terrain export TERRAIN TILESET.tsx [OUT.tsx] [--offset N])";
    if (!ParseArgs(args, {{"--offset", 1}}, 2, 3, p, err)) return Fail(err + usage);
    int offset = 0;
    if (!OffsetOption(p, offset, err)) return Fail(err);
    fmt::TerrainFile tf;
    if (!ReadTerrain(p.pos[0], tf, err)) return Fail(err);
    fmt::Bytes data;
    if (!Load(p.pos[1], data, err)) return Fail(err);
    std::string out;
    std::vector<std::string> warnings;
    // The callback is the reverse of the one for import: with --offset 1, Kado tile 5 becomes
    // Tiled id 4.
    if (!fmt::TsxWithTerrain(std::string(data.begin(), data.end()), fmt::BaseName(p.pos[1]), tf,
                             [&](int tile) { return tile - offset; }, out, warnings, err))
        return Fail(err);
    Warn(warnings);
    // Without a third argument this replaces the tile set that was read, which works because its
    // whole text is already in memory.
    if (!Save(p.pos.size() > 2 ? p.pos[2] : p.pos[1], fmt::Bytes(out.begin(), out.end()), err)) return Fail(err);
    return 0;
}

int TerrainCheck(const Args& args) {
    Parsed p;
    std::string err;
    if (!ParseArgs(args, {{"--set", 1}, {"--limit", 1}}, 1, 1, p, err))
        return Fail(err + " (usage: trvtool terrain check TERRAIN [--set NAME] [--limit N])");
    long long limit = 100;
    if (p.Has("--limit") && !ParseInt(p.Get("--limit"), 0, 1000000, limit))
        return Fail("--limit takes a whole number 0..1000000");
    fmt::TerrainFile tf;
    if (!ReadTerrain(p.pos[0], tf, err)) return Fail(err);
    // An unknown set is refused here; otherwise the loop below would skip every set and the
    // command would succeed with no output.
    if (p.Has("--set") && !tf.Find(p.Get("--set"))) return Fail(p.pos[0] + ": no set \"" + p.Get("--set") + "\"");
    for (const fmt::TerrainSet& s : tf.sets) {
        // Compares addresses, not names, so if two sets had the same name only the one Find
        // returns would be listed.
        if (p.Has("--set") && &s != tf.Find(p.Get("--set"))) continue;
        uint64_t total = 0;
        // The list stops at the limit while total counts every missing combination. With --limit 2
        // and 5 missing, two are printed and then "... and 3 more"; with --limit 0 only the counts
        // appear.
        const std::vector<fmt::WangId> missing = fmt::TerrainMissing(s, size_t(limit), total);
        std::cout << s.name << ": " << fmt::TerrainKindName(s.kind) << " set, " << s.terrains.size() << " terrains, "
                  << s.tiles.size() << " tiles";
        // Tested before total, so that a set without terrains is not reported as having a tile for
        // every combination.
        if (s.terrains.empty()) {
            std::cout << ", no terrains\n";
            continue;
        }
        if (!total) {
            std::cout << ", every combination has a tile\n";
            continue;
        }
        std::cout << ", " << total << (total == 1 ? " combination" : " combinations")
                  << " without a tile (the brush takes the nearest):\n";
        for (const fmt::WangId& id : missing) std::cout << "  " << fmt::WangText(s, id) << "\n";
        if (total > missing.size()) std::cout << "  ... and " << (total - missing.size()) << " more\n";
        // Tile ids number the terrains from 1, so terrains[k] appears in them as k + 1. Sets with
        // nothing missing have left the loop already; there each terrain is on some tile anyway.
        for (size_t k = 0; k < s.terrains.size(); k++) {
            bool used = false;
            for (const fmt::TerrainTile& t : s.tiles)
                for (uint8_t v : t.id) used = used || v == k + 1;
            if (!used) std::cout << "  terrain " << s.terrains[k].name << " is on no tile\n";
        }
    }
    return 0;
}

// The terrain file of the map's tile set, found as the editor finds it: NAME.terrain
// beside the map (the project directory), else in the map's library.
bool FindTerrain(const std::string& mapPath, const fmt::MapData& m, fmt::TerrainFile& tf, std::string& shown,
                 std::string& err) {
    namespace fs = std::filesystem;
    // The terrain file's name is derived from the tile set's name, so without one there is nothing
    // to search for.
    if (m.tiles.name.empty()) {
        err = mapPath + ": the map names no tile set (give --terrain FILE)";
        return false;
    }
    const std::string name = fmt::TerrainFileName(m.tiles.name);
    std::error_code ec;
    // Made absolute first, because a bare "GAME.MAP" has an empty parent path.
    const std::string dir = fs::absolute(mapPath, ec).parent_path().string();
    // Each directory is tried completely, loose file and then library, before the next. A terrain
    // file in the library found from the map's directory therefore wins over a loose one in the
    // current directory.
    for (const std::string& d : {dir, std::string(".")}) {
        Project pr{d};
        fmt::Bytes data;
        if (pr.Exists(name)) {
            shown = pr.Path(name);
            // Once a file is found, failing to read it ends the search with that error instead of
            // falling back to another copy. The same holds for a library entry and for a parse
            // error below.
            if (!pr.ReadLoose(name, data, err)) return false;
        } else {
            const Library lib = MapLibrary(pr, m, pr.OpenLibrary("KADO.DFP"));
            // A directory with no usable library is passed over, not reported.
            if (!lib.ok) continue;
            bool found = false;
            // The names are tried in the order given and the first one present is used.
            for (const std::string& ln : fmt::TerrainLibraryNames(m.tiles.name)) {
                const int at = fmt::DfpFind(lib.entries, ln);
                if (at < 0) continue;
                if (!fmt::DfpExtract(lib.data, lib.entries[size_t(at)], data, err)) return false;
                // Names both the entry and its library, so later messages show where the terrain
                // came from.
                shown = ln + " (" + lib.file + ")";
                found = true;
                break;
            }
            if (!found) continue;
        }
        if (!fmt::TerrainRead(std::string(data.begin(), data.end()), tf, err)) {
            err = shown + " " + err;
            return false;
        }
        return true;
    }
    err = "no terrain file " + name + " for the tile set " + m.tiles.name + " (beside the map or in its library; or give --terrain FILE)";
    return false;
}

// Reads v[0] to v[3], so the caller must pass at least four values; --region has exactly four, and
// --fill has the terrain as a fifth. X and Y may be 0, W and H may not, so an accepted rectangle
// is never empty.
bool Region(const std::vector<std::string>& v, long long r[4], std::string& err, const std::string& what) {
    for (int i = 0; i < 4; i++)
        if (!ParseInt(v[size_t(i)], i < 2 ? 0 : 1, 65535, r[i])) {
            err = what + " takes X Y W H: whole numbers, W and H at least 1";
            return false;
        }
    return true;
}

int MapTerrain(const Args& args) {
    Parsed p;
    std::string err;
    const std::string usage =
        " (usage: trvtool map terrain MAP --set NAME (--fill X Y W H TERRAIN | --retile [--region X Y W H]) "
        "[--terrain FILE] [--out OUT.map])";
    // The numbers are how many values each option takes, and the code below indexes the values
    // relying on them.
    if (!ParseArgs(args, {{"--set", 1}, {"--fill", 5}, {"--retile", 0}, {"--region", 4}, {"--terrain", 1}, {"--out", 1}},
                   1, 1, p, err))
        return Fail(err + usage);
    if (!p.Has("--set")) return Fail("--set NAME is needed" + usage);
    // Both may be given together; the fill is then done first and the retile works on its result.
    if (!p.Has("--fill") && !p.Has("--retile")) return Fail("nothing to do: give --fill or --retile" + usage);
    if (p.Has("--region") && !p.Has("--retile")) return Fail("--region goes with --retile" + usage);
    fmt::Bytes data;
    if (!Load(p.pos[0], data, err)) return Fail(err);
    fmt::MapData m;
    if (!fmt::ReadMap(data, m, err)) return Fail(p.pos[0] + ": " + err);
    fmt::TerrainFile tf;
    std::string shown;
    if (p.Has("--terrain")) {
        shown = p.Get("--terrain");
        if (!ReadTerrain(shown, tf, err)) return Fail(err);
    } else if (!FindTerrain(p.pos[0], m, tf, shown, err)) {
        return Fail(err);
    }
    // Points into tf, which therefore has to stay alive and unchanged while the set is in use.
    const fmt::TerrainSet* set = tf.Find(p.Get("--set"));
    if (!set) {
        std::string names;
        for (const auto& s : tf.sets) names += (names.empty() ? "" : ", ") + s.name;
        return Fail(shown + ": no set \"" + p.Get("--set") + "\" (" + (names.empty() ? "it has none" : "sets: " + names) + ")");
    }
    // The map stores its highest column and row numbers, not counts: a width of 99 means 100
    // columns.
    const int cols = m.width + 1, rows = m.height + 1;
    fmt::TerrainBrush brush(*set);
    // The brush has to be filled from the map before painting or retiling. The map itself stays
    // unchanged until the collected changes are applied further down.
    brush.Load(cols, rows, [&](int x, int y) { return m.Tile(uint32_t(x), uint32_t(y)); });
    std::vector<fmt::CellChange> changes;
    if (p.Has("--fill")) {
        const auto& v = p.opt.at("--fill");
        long long r[4];
        if (!Region(v, r, err, "--fill")) return Fail(err);
        // A terrain of the set by name, or "empty" for none.
        int t = set->Find(v[4]);
        if (!t && Lower(v[4]) != "empty") {
            std::string names;
            for (const auto& tr : set->terrains) names += (names.empty() ? "" : ", ") + tr.name;
            return Fail("set \"" + set->name + "\" has no terrain \"" + v[4] + "\" (terrains: " + names + ", or empty)");
        }
        std::vector<std::pair<int, int>> cells;
        // Cuts the rectangle at the map's right and bottom edges: on 100 columns, X 95 with W 10
        // paints columns 95 to 99.
        for (long long y = r[1]; y < r[1] + r[3] && y < rows; y++)
            for (long long x = r[0]; x < r[0] + r[2] && x < cols; x++) cells.push_back({int(x), int(y)});
        // Happens when X or Y lies beyond the last column or row. Failing here avoids saving a map
        // with nothing painted.
        if (cells.empty()) return Fail("--fill: the rectangle lies outside the map (" + std::to_string(cols) + " x " +
                                       std::to_string(rows) + " cells)");
        brush.Paint(cells, uint8_t(t), changes);
    }
    if (p.Has("--retile")) {
        // Covers the whole map unless --region replaces the values.
        long long r[4] = {0, 0, cols, rows};
        if (p.Has("--region") && !Region(p.opt.at("--region"), r, err, "--region")) return Fail(err);
        brush.Retile(int(r[0]), int(r[1]), int(r[2]), int(r[3]), changes);
    }
    // Changes come in order; a cell changed twice ends as its last change says.
    const std::vector<uint8_t> before = m.tile;
    for (const fmt::CellChange& c : changes) m.tile[m.Index(uint32_t(c.x), uint32_t(c.y))] = c.tile;
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); i++) changed += before[i] != m.tile[i];
    // Without --out the input map is overwritten, and it is saved even when no cell changed.
    const std::string out = p.Has("--out") ? p.Get("--out") : p.pos[0];
    if (!Save(out, fmt::WriteMap(m), err)) return Fail(err);
    std::cout << out << ": " << changed << (changed == 1 ? " cell" : " cells") << " changed (set " << set->name << ")\n";
    return 0;
}

Registrar r1({"terrain", "import", "TILESET.tsx|tsj OUT.terrain [--offset N]",
              "take the Wang sets of a Tiled tile set as a terrain file",
              "Reads the Wang sets (Tiled's terrain sets) of a Tiled tile set, TSX or TSJ, and\n"
              "writes them as the terrain file of the Kado tile set whose tiles it shows: one\n"
              "set per Wang set (corner, edge or mixed), its colours as the terrains, each Wang\n"
              "tile as a tile of the set with Tiled's tile probability as its variant's.\n"
              "Tiled tile id N is Kado tile N (the tile sets `map export` writes), or N + offset\n"
              "with --offset. What cannot come along (tiles beyond 255, flipped Wang tiles,\n"
              "properties) is left out with a warning naming the line.\n"
              "The terrain file of the tile set NAME.XAS is NAME.terrain beside it.\n"
              "Example: trvtool terrain import game-tiles.tsx TILES.terrain\n",
              &TerrainImport});

Registrar r2({"terrain", "export", "TERRAIN TILESET.tsx [OUT.tsx] [--offset N]",
              "write a terrain file's sets into a Tiled tile set as Wang sets",
              "Replaces the Wang sets of the TSX with the terrain file's sets, and sets the\n"
              "tiles' probabilities to the variants', so the terrain can be drawn in Tiled's\n"
              "terrain editor and painted in Kado. Everything else in the TSX stays. Writes\n"
              "the TSX in place, or OUT.tsx when given. Kado tile N is Tiled tile id N (N -\n"
              "offset with --offset).\n"
              "Example: trvtool terrain export TILES.terrain game-tiles.tsx\n",
              &TerrainExport});

// The default of 100 in the help text repeats the starting value of limit in TerrainCheck.
Registrar r3({"terrain", "check", "TERRAIN [--set NAME] [--limit N]",
              "list the corner/edge combinations no tile of a terrain set has",
              "Reads a terrain file and, for each set (or the one --set names), lists the\n"
              "combinations of terrains at its corners (or edges, or both) that no tile has:\n"
              "where a painting needs one, the brush takes the nearest tile (the fewest\n"
              "differing corners and edges). At most N are listed (default 100), then a count.\n"
              "Terrains on no tile are named too. A file that cannot be read fails with its line.\n"
              "Example: trvtool terrain check TILES.terrain\n",
              &TerrainCheck});

// Registered under "map" although it sits with the terrain commands, whose ReadTerrain it uses for
// --terrain.
Registrar r4({"map", "terrain", "MAP --set NAME (--fill X Y W H TERRAIN | --retile [--region X Y W H])",
              "paint terrain on a map, or choose its tiles again from their corners",
              "Paints with the terrain brush, as the editor does, without the editor. The terrain\n"
              "file is the one of the map's tile set (NAME.terrain beside the map, else in the\n"
              "map's library), or --terrain FILE. The terrain of every corner and edge is first\n"
              "taken from the map's tiles.\n"
              "  --set NAME                 the terrain set to paint with\n"
              "  --fill X Y W H TERRAIN     paint the cells of the rectangle with TERRAIN (a name\n"
              "                             of the set, or empty to erase); the cells around\n"
              "                             them get the tiles that match\n"
              "  --retile                   choose every cell again from its corners and edges\n"
              "                             (tiles without terrain stay as painted)\n"
              "  --region X Y W H           only the cells of the rectangle (with --retile)\n"
              "  --out OUT.map              write there instead of over MAP\n"
              "Example: trvtool map terrain GAME.MAP --set GROUND --fill 4 20 10 3 GRASS\n",
              &MapTerrain});

}  // namespace
}  // namespace trvtool
