// check DIR: what a designer should fix in a project before shipping it.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>

#include "formats/dat.h"
#include "formats/map.h"
#include "formats/tmj.h"
#include "formats/xas.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "tools/trvtool/check_project.h"
#include "tools/trvtool/util.h"

namespace trvtool {
namespace {

// One finding. The texts keep the code page 437 bytes of the DOS names and become UTF-8 only when
// Check prints them.
struct Problem {
    std::string file;
    // 0 means that the finding has no line. Both output forms then leave the number out, which
    // works because ObjectList counts lines from 1.
    int line = 0;  // for OBJECTS.TXT
    // The kind is printed only in the JSON form; the text form shows file, line and message.
    std::string kind, message;
};

// One object type as the editor loads it from OBJECTS.TXT.
struct ObjectType {
    std::string line;  // as written
    int lineNo = 0;
    std::string name;  // display name: the line cut to 16, upper case
};

// Changes only the ASCII letters a to z, so code page 437 letters above 127 keep their byte value
// and the result does not depend on the locale.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Holds what the steps share, and each step builds on earlier ones. Settings fills cfg, Libraries
// opens current from it, GuessTileSize needs both to settle tileSize, and ObjectList fills types
// from current. Map runs last, once per map, and reads all of these. The steps report through Add
// and go on, so one run can list many findings.
struct Checker {
    Project pr;
    // In pixels. 0 means not known yet; GuessTileSize makes it nonzero before anything multiplies
    // by it or compares with it.
    int tileSize = 0;
    std::vector<Problem> problems;
    KadoCfg cfg;
    // The library named by cfg, kept even when it could not be opened. Test ok before a lookup in
    // its entries.
    Library current;
    bool objectsTxt = false;
    std::string objectsFile = "OBJECTS.TXT";
    // The position is the type number: type n of a .dat is types[n - 1]. Only accepted lines are
    // stored, so an index here is not a line index.
    std::vector<ObjectType> types;

    void Add(const std::string& file, const std::string& kind, const std::string& message, int line = 0) {
        problems.push_back({file, line, kind, message});
    }

    // A name that is there but is no file (a FIFO, a device): the programs open only
    // regular files, so it counts as missing for them; it is named here, never skipped.
    std::string Special(const std::string& dosName) const {
        // An empty name would make Path name the project directory itself, so it is answered
        // without asking the platform.
        const std::string kind = dosName.empty() ? "" : plat::fileKind(pr.Path(dosName));
        // A directory gives an empty string too, so NotAFile stays silent about it and the caller
        // decides what to report.
        return kind == "file" || kind == "directory" ? "" : kind;
    }
    // Returns true when it has added the finding, which tells the caller not to add its own
    // message about a missing file for the same name.
    bool NotAFile(const std::string& file, const std::string& what, const std::string& dosName) {
        const std::string kind = Special(dosName);
        if (kind.empty()) return false;
        Add(file, "not-a-file", (what.empty() ? "" : what + " " + fmt::BaseName(pr.Path(dosName)) + " ") + "is a " +
                                    kind + ", not a file: the editor and the engine refuse it like a missing file");
        return true;
    }

    std::string Where(const Library* lib, bool inLib) const {
        if (!inLib) return "file";
        return "in " + (lib && !lib->name.empty() ? lib->name : std::string("no library"));
    }

    // A resource's bytes, or a problem saying why it is missing.
    bool Resource(const std::string& file, const std::string& what, const Library* lib, bool inLib,
                  const std::string& name, fmt::Bytes& out) {
        std::string where, err;
        // The reasons are sorted out only after the fetch has failed, so a resource that can be
        // read costs no further tests.
        if (FetchResource(pr, lib, inLib, name, out, where, err)) return true;
        // Has to come before the general message for loose files, or a FIFO would be reported as
        // not found. Library resources skip it because their name is no path.
        if (!inLib && NotAFile(file, what, name)) return false;
        if (!inLib)
            Add(file, "missing-resource", what + " " + name + ": file not found in the project directory");
        else if (!lib || !lib->ok)
            Add(file, "missing-resource", what + " " + name + " is a library resource, but there is no usable library");
        else
            Add(file, "missing-resource", what + " " + name + " is not in " + lib->name + " (" + err + ")");
        return false;
    }

    // Adds the finding itself and returns false, so callers can chain it after Resource with &&
    // and look at x only when both succeeded.
    bool Xas(const std::string& file, const std::string& what, const std::string& name, const fmt::Bytes& b,
             fmt::Xas& x) {
        std::string err;
        if (fmt::XasRead(b, x, err)) return true;
        Add(file, "bad-resource", what + " " + name + " cannot be read: " + err +
                                      " (the engine refuses it or stops with a read error)");
        return false;
    }

    void Settings() {
        // Asked before Exists, so that a FIFO or device is reported and not passed over as an
        // absent settings file, which is no problem in itself.
        if (NotAFile("kado.cfg", "", "kado.cfg")) return;
        if (!pr.Exists("kado.cfg")) return;
        fmt::Bytes b;
        std::string err;
        const std::string file = pr.Shown("kado.cfg");
        if (!pr.ReadLoose("kado.cfg", b, err) || !ParseKadoCfg(b, cfg, err)) {
            Add(file, "settings", err);
            // The parser writes names as it goes, so a file that ends after its first name has
            // already replaced mapFile. The reset brings back all defaults, and with present false
            // SettingsResources has nothing to check.
            cfg = KadoCfg{};
        }
    }

    void Libraries() {
        // The finding is put on the file the designer has to edit: kado.cfg if it chose the
        // library, else the default library name itself.
        const std::string file = cfg.present ? pr.Shown("kado.cfg") : cfg.dfpFile;
        current = pr.OpenLibrary(cfg.dfpFile);
        if (!current.ok) {
            // The branch is empty because NotAFile has added the finding. The chain yields one
            // finding for one unusable library.
            if (NotAFile(file, "library", cfg.dfpFile)) {
            } else if (!pr.Exists(cfg.dfpFile))
                Add(file, "missing-resource",
                    cfg.present ? "library " + cfg.dfpFile + " not found (the editor stops: " +
                                      Quoted("File not found:" + cfg.dfpFile) + ")"
                                : "not found (the editor stops: \"ERROR - File not found:KADO.DFP\")");
            else
                Add(current.file, "bad-resource", "not a usable resource library: " + current.err);
        }
        // Only for a project that uses another library. The comparison ignores case because
        // "kado.dfp" is the same file, and its absence was already reported above.
        if (Upper(cfg.dfpFile) != "KADO.DFP" && !pr.Exists("KADO.DFP"))
            Add("KADO.DFP", "missing-resource",
                "not found: the editor needs its own library in the project directory (\"ERROR - File not found:KADO.DFP\")");
    }

    // Settles the size in this order: the --tilesize option, the first map whose tile set tells a
    // size, the tile set of cfg, and last 16.
    void GuessTileSize(const std::vector<std::string>& maps) {
        if (tileSize) return;
        // Gives 0 for whatever goes wrong and reports nothing, because Tiles and SettingsResources
        // fetch these tile sets again and add the findings there.
        auto from = [&](const Library* lib, bool inLib, const std::string& name) {
            fmt::Bytes b;
            fmt::Xas x;
            std::string where, err;
            if (name.empty() || !FetchResource(pr, lib, inLib, name, b, where, err) || !fmt::XasRead(b, x, err)) return 0;
            return TileSizeOf(x);
        };
        for (const std::string& mf : maps) {
            fmt::Bytes b;
            fmt::MapData m;
            std::string err;
            if (!pr.ReadLoose(mf, b, err) || !fmt::ReadMap(b, m, err)) continue;
            // The tile set has to be looked up in the library this map makes current, which need
            // not be the one from kado.cfg.
            const Library lib = MapLibrary(pr, m, current);
            // The assignment is meant: a nonzero size is stored and ends the search, while 0 moves
            // on to the next map.
            if ((tileSize = from(&lib, m.tiles.lib, m.tiles.name))) return;
        }
        if ((tileSize = from(&current, cfg.blockDFP, cfg.blockFile))) return;
        tileSize = 16;
    }

    // The start map as the editor opens it: a name that is not there is tried as a save
    // writes it, its extension replaced by ".map" (a map saved as "JOB" or "JOB.LVL" is
    // JOB.map on disk).
    bool StartMapFound() const {
        // A start map flagged as a library resource is searched in current only, any other in the
        // project directory only.
        auto found = [&](const std::string& name) {
            return cfg.mapDFP ? current.ok && fmt::DfpFind(current.entries, name) >= 0 : pr.Exists(name);
        };
        const std::string& name = cfg.mapFile;
        if (name.empty()) return false;
        if (found(name)) return true;
        // A dot counts as an extension only after the last separator. In "SUB.DIR\JOB" the dot is
        // at 3 and the separator at 7, so the name tried is "SUB.DIR\JOB.map", not "SUB.map".
        const size_t dir = name.find_last_of("\\/:"), dot = name.rfind('.');
        const bool hasExtension = dot != std::string::npos && (dir == std::string::npos || dot > dir);
        const std::string saved = (hasExtension ? name.substr(0, dot) : name) + ".map";
        // For "GAME.MAP" the saved name is "GAME.map", the same name apart from case. It was tried
        // above, so there is no second lookup.
        return Upper(saved) != Upper(name) && found(saved);
    }

    void SettingsResources() {
        // Without a kado.cfg the cfg names are just defaults that the project never asked for, so
        // their absence is not reported.
        if (!cfg.present) return;
        const std::string file = pr.Shown("kado.cfg");
        fmt::Bytes b;
        if (!StartMapFound())
            Add(file, "missing-resource", "start map " + cfg.mapFile + " not found (" + Where(&current, cfg.mapDFP) +
                                              "): the editor starts with an empty map");
        fmt::Xas x;
        // Each && guards the next step: an empty name is skipped, and b is parsed only if Resource
        // has filled it. Every resource thus gets at most one finding.
        if (!cfg.blockFile.empty() && Resource(file, "tile set", &current, cfg.blockDFP, cfg.blockFile, b))
            Xas(file, "tile set", cfg.blockFile, b, x);
        if (!cfg.paraFile.empty() && Resource(file, "parallax pictures", &current, cfg.paraDFP, cfg.paraFile, b))
            Xas(file, "parallax pictures", cfg.paraFile, b, x);
        // Only a short palette is a finding: 767 bytes are reported, 768 or more pass.
        if (!cfg.palFile.empty() && Resource(file, "palette", &current, cfg.palDFP, cfg.palFile, b) && b.size() < 768)
            Add(file, "bad-resource", "palette " + cfg.palFile + " is " + std::to_string(b.size()) +
                                          " bytes; the engine reads 768 and stops with a read error");
    }

    // Builds types in the order of the accepted lines. A rejected line takes no number: if the
    // second of three names is refused, the third becomes type 2, and Objects compares the .dat
    // files with that numbering.
    void ObjectList() {
        if (NotAFile("OBJECTS.TXT", "", "OBJECTS.TXT")) return;
        if (!pr.Exists("OBJECTS.TXT")) return;
        // Set before the read, so a list that exists but cannot be read is not reported again by
        // Objects as having no OBJECTS.TXT.
        objectsTxt = true;
        objectsFile = pr.Shown("OBJECTS.TXT");
        fmt::Bytes b;
        std::string err;
        if (!pr.ReadLoose("OBJECTS.TXT", b, err)) {
            Add(objectsFile, "object-list", err);
            return;
        }
        std::string text(b.begin(), b.end());
        // Byte 1A hex is the DOS end-of-file mark in text files; whatever follows it is not part
        // of the list.
        const size_t eof = text.find('\x1a');
        if (eof != std::string::npos) text.resize(eof);
        size_t pos = 0;
        int lineNo = 0, named = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            // A last line without a newline still counts. pos then becomes size + 1, which ends
            // the loop.
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            ++lineNo;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > 255) line.resize(255);
            // Skipped lines were already counted in lineNo, so the numbers in messages match what
            // a text editor shows.
            if (line.empty() || line[0] == ' ' || line[0] == ';') continue;
            // Counts refused lines as well, so the library name hint at the end also appears when
            // no line was accepted.
            ++named;
            // The limit applies to accepted types, not to lines. With 50 stored, the next named
            // line gives this one finding and ends the reading.
            if (types.size() >= 50) {
                Add(objectsFile, "object-list", "more than 50 object types: the editor reads no further lines", lineNo);
                break;
            }
            if (line.size() > 12) {
                Add(objectsFile, "object-list",
                    Quoted(line) + " is longer than 12 characters, so it names no library resource", lineNo);
                continue;
            }
            if (!current.ok) {
                Add(objectsFile, "object-list", Quoted(line) + " cannot be found: there is no usable library", lineNo);
                continue;
            }
            const int k = fmt::DfpFind(current.entries, line);
            fmt::Bytes pic;
            if (k < 0 || !fmt::DfpExtract(current.data, current.entries[size_t(k)], pic, err)) {
                Add(objectsFile, "object-list", Quoted(line) + " names no resource of " + current.name, lineNo);
                continue;
            }
            fmt::Xas x;
            // Only the first picture decides, and each of its sides must be 1 to 255 pixels.
            if (!fmt::XasRead(pic, x, err) || x.frames.empty() || x.frames[0].width == 0 ||
                x.frames[0].height == 0 || x.frames[0].width > 255 || x.frames[0].height > 255) {
                Add(objectsFile, "object-list",
                    Quoted(line) + " in " + current.name + " is not an XAS file with a picture", lineNo);
                continue;
            }
            std::string name = line.substr(0, 16);
            types.push_back({line, lineNo, Upper(name)});
        }
        // This comparison is case-sensitive on purpose, unlike the one in Libraries: "KADO.DFP"
        // triggers the hint and "kado.dfp" does not. Without a kado.cfg the default name is the
        // upper case one, so the hint applies there too.
        if (tileSize == 16 && current.ok && cfg.dfpFile == "KADO.DFP" && named > 0)
            Add(objectsFile, "object-list",
                "kado16 offers no objects while the library is named exactly \"KADO.DFP\": name it in another "
                "case in kado.cfg (kado.dfp) or use a project library");
    }

    void Lights(const std::string& file, const fmt::MapData& m) {
        // Map size in pixels: 100 cells of 16 give 1600. The product is formed in long long so
        // that large sizes cannot overflow int.
        const long long W = (long long)m.width * tileSize, H = (long long)m.height * tileSize;
        for (size_t k = 0; k < m.lights.size(); ++k) {
            const fmt::MapLight& l = m.lights[k];
            const std::string id = "light " + std::to_string(k + 1) + " (" + std::to_string(l.x1) + "," +
                                   std::to_string(l.y1) + ")-(" + std::to_string(l.x2) + "," + std::to_string(l.y2) + ")";
            // The corners may be stored in either order. (50,10)-(20,40) becomes x 20 to 50 and y
            // 10 to 40, which the tests below rely on.
            const int x1 = std::min(l.x1, l.x2), x2 = std::max(l.x1, l.x2);
            const int y1 = std::min(l.y1, l.y2), y2 = std::max(l.y1, l.y2);
            // A light without area ends here, so it does not get a second finding for its position
            // or brightness.
            if (x1 == x2 || y1 == y2) {
                Add(file, "light", id + " has no area: the engine leaves it out");
                continue;
            }
            // A subMap light is measured against the map in pixels, any other against the 320x200
            // screen.
            const long long w = l.subMap ? W : 320, h = l.subMap ? H : 200;
            // Only a light wholly outside is reported. One from x -10 to 0 ends before the first
            // column and is a finding; one from -10 to 1 still touches it and passes.
            if (x2 <= 0 || y2 <= 0 || x1 >= w || y1 >= h)
                Add(file, "light-outside",
                    id + (l.subMap ? " lies outside the map (0,0)-(" + std::to_string(W) + "," + std::to_string(H) + ")"
                                   : " is a screen light outside the 320x200 screen"));
            if (l.bright > 31)
                Add(file, "light", id + " has brightness " + std::to_string(l.bright) +
                                       "; the editor's light dialog accepts 0..31");
        }
    }

    void Tiles(const std::string& file, const fmt::MapData& m, const Library& lib) {
        if (m.tiles.name.empty()) return;
        fmt::Bytes b;
        fmt::Xas x;
        // The order matters: Xas may parse b only after Resource has filled it. Whichever fails
        // has added its finding, and without pictures no tile can be checked.
        if (!Resource(file, "tile set", &lib, m.tiles.lib, m.tiles.name, b) || !Xas(file, "tile set", m.tiles.name, b, x))
            return;
        // 0 means that the set has no square picture of 16 or 32 pixels and so tells no size; that
        // is no mismatch.
        if (const int own = TileSizeOf(x); own && own != tileSize)
            Add(file, "bad-resource", "tile set " + m.tiles.name + " has " + std::to_string(own) + " x " +
                                          std::to_string(own) + " pictures, but kado" + std::to_string(tileSize) +
                                          " draws cells of " + std::to_string(tileSize));
        // Tile numbers start at 0, so 40 pictures cover tiles 0 to 39. Pictures past the 256th are
        // not counted.
        const size_t have = std::min<size_t>(x.frames.size(), 256);
        // Gathering by tile number gives one finding per tile instead of one per cell, and the
        // ordered map lists them by rising number.
        std::map<int, std::pair<size_t, size_t>> missing;  // tile -> count, first cell index
        for (size_t i = 0; i < m.tile.size(); ++i)
            if (m.tile[i] >= have) {
                auto it = missing.find(m.tile[i]);
                if (it == missing.end())
                    missing[m.tile[i]] = {1, i};
                else
                    ++it->second.first;
            }
        for (const auto& [t, use] : missing) {
            // Rows are stored with width + 1 cells. In a map 20 wide a row takes 21, so index 45
            // is column 45 % 21 = 3 in row 45 / 21 = 2. Dividing by the width alone would name the
            // wrong cell.
            const size_t row = size_t(m.width) + 1;
            Add(file, "tile-without-picture",
                "tile " + std::to_string(t) + " has no picture in " + m.tiles.name + " (" + std::to_string(have) +
                    " pictures); " + std::to_string(use.first) + (use.first == 1 ? " cell, at " : " cells, first at ") +
                    std::to_string(use.second % row) + "," + std::to_string(use.second / row));
        }
    }

    // Compares two numberings: the type names stored in the .dat and the types ObjectList took
    // from OBJECTS.TXT. The editor goes by number, so a name found at another position is a
    // finding too.
    void Objects(const std::string& mapFile, const std::string& datName, const fmt::MapData& m) {
        fmt::Bytes b;
        fmt::DatFile d;
        std::string err;
        const std::string file = pr.Shown(datName);
        if (!pr.ReadLoose(datName, b, err) || !fmt::DecodeDat(b, d, err)) {
            Add(file, "map-load", "does not load: " + err + " (the editor stops with a read error)");
            return;
        }
        // With no list there is nothing to compare with. Only placed objects matter then, since
        // they are what a save would lose.
        if (!objectsTxt) {
            if (!d.objects.empty())
                Add(file, "object-list", std::to_string(d.objects.size()) +
                                             " placed objects, but there is no OBJECTS.TXT: the editor does not load "
                                             "them, and saving " + mapFile + " drops them");
            return;
        }
        if (d.names.size() > 50)
            Add(file, "size-limit", std::to_string(d.names.size()) + " object types; the editor keeps 50");
        // Names are matched by position: if the .dat has A, B and the list has B, A, both are
        // reported. The size test has to come before types[k] is read.
        for (size_t k = 0; k < d.names.size(); ++k) {
            const std::string name = Upper(fmt::DatNameText(d.names[k]));
            const std::string id = "object type " + std::to_string(k + 1) + " (" + name + ")";
            if (k >= types.size())
                Add(file, "unknown-object-type",
                    id + " is not in " + objectsFile + ", which has " + std::to_string(types.size()) + " types");
            else if (Upper(types[k].name.substr(0, 12)) != name)
                Add(file, "unknown-object-type",
                    id + " is " + types[k].line + " in " + objectsFile + " (line " + std::to_string(types[k].lineNo) +
                        "): its objects show as that");
        }
        const size_t capacity = tileSize == 16 ? 250 : 150;
        if (d.objects.size() > capacity)
            Add(file, "size-limit", std::to_string(d.objects.size()) + " placed objects; kado" +
                                        std::to_string(tileSize) + " holds " + std::to_string(capacity));
        const long long W = (long long)m.width * tileSize, H = (long long)m.height * tileSize;
        for (size_t k = 0; k < d.objects.size(); ++k) {
            const fmt::DatObject& o = d.objects[k];
            const std::string id = "object " + std::to_string(k + 1) + " at " + std::to_string(o.x) + "," +
                                   std::to_string(o.y);
            // Types count from 1, and 0 is invalid. With 3 names in the .dat and 2 types in the
            // list, type 4 gets the first message, type 3 the second and type 2 none.
            if (o.type == 0 || o.type > d.names.size())
                Add(file, "unknown-object-type", id + " has type " + std::to_string(o.type) + ", which " + file +
                                                     " does not name");
            else if (o.type > types.size())
                Add(file, "unknown-object-type", id + " has type " + std::to_string(o.type) + ", which " +
                                                     objectsFile + " does not have");
            // Tested apart from the type, so one object can get both findings. Positions are
            // pixels, and W - 1 is the last column inside.
            if (o.x < 0 || o.y < 0 || o.x >= W || o.y >= H) Add(file, "object-outside", id + " lies outside the map");
        }
    }

    void Map(const std::string& file) {
        fmt::Bytes b;
        fmt::MapData m;
        std::string err;
        // A map that does not load gives this one finding; all later checks need its contents.
        if (!pr.ReadLoose(file, b, err) || !fmt::ReadMap(b, m, err)) {
            Add(file, "map-load", "does not load: " + err);
            return;
        }
        const std::string dialog = " is beyond what the editor's size dialog accepts";
        // A size out of range does not end the checks, because the map did load and its resources
        // can still be looked up.
        if (m.width < 1 || m.width > 250) Add(file, "size-limit", "width " + std::to_string(m.width) + dialog + " (1..250)");
        if (m.height < 1 || m.height > 255)
            Add(file, "size-limit", "height " + std::to_string(m.height) + dialog + " (1..255)");
        // Only the library's own state is reported here. MapLibrary then decides which library the
        // lookups below use.
        if (!m.library.empty()) {
            if (NotAFile(file, "library", m.library)) {
            } else if (!pr.Exists(m.library))
                Add(file, "missing-resource", "library " + m.library + " not found; the engine goes on with " +
                                                  (current.name.empty() ? std::string("no library") : current.name));
            else if (Library l = pr.OpenLibrary(m.library); !l.ok)
                Add(file, "bad-resource", "library " + m.library + " is not a usable resource library: " + l.err);
        }
        // If the named file exists but is broken, this is that broken library and not current, so
        // each resource the map takes from a library is reported as well.
        const Library lib = MapLibrary(pr, m, current);
        Tiles(file, m, lib);
        fmt::Xas x;
        // Pictures count from 0, so picture 1 is the second one and a file with a single picture
        // falls short.
        if (!m.parallax.name.empty() && Resource(file, "parallax pictures", &lib, m.parallax.lib, m.parallax.name, b) &&
            Xas(file, "parallax pictures", m.parallax.name, b, x) && x.frames.size() < 2)
            Add(file, "bad-resource", "parallax pictures " + m.parallax.name + " hold " + std::to_string(x.frames.size()) +
                                          " picture(s); the engine shows picture 1 and so needs at least 2");
        if (!m.palette.name.empty() && Resource(file, "palette", &lib, m.palette.lib, m.palette.name, b) && b.size() < 768)
            Add(file, "bad-resource", "palette " + m.palette.name + " is " + std::to_string(b.size()) +
                                          " bytes; the engine reads 768 and stops with a read error");
        // The player start is in cells counted from 0: in a map 20 wide, 19 is the last valid
        // column and 20 is reported.
        if (m.playerX >= m.width || m.playerY >= m.height)
            Add(file, "player-outside", "player start " + std::to_string(m.playerX) + "," + std::to_string(m.playerY) +
                                            " lies outside the map (" + std::to_string(m.width) + " x " +
                                            std::to_string(m.height) + " cells)");
        // COLOR.MAP is looked up in current, not in the map's own library. An unusable current was
        // already reported by Libraries, so it is not repeated for each map.
        if (!m.lights.empty() && current.ok && fmt::DfpFind(current.entries, "COLOR.MAP") < 0)
            Add(file, "missing-resource", "the map has lights, but " + current.name +
                                              " has no COLOR.MAP: the lights black out what they cover");
        Lights(file, m);
        // "GAME.map" gives "GAME.dat". A map without a .dat is no finding; only a name that is a
        // FIFO or device is reported.
        const std::string datName = WithoutExtension(file) + ".dat";
        if (pr.Exists(datName))
            Objects(file, datName, m);
        else
            NotAFile(file, "object data", datName);
    }
};

// The maps of the directory; `special` gets the *.map names that are neither a file nor
// a directory (FIFOs, devices), which the programs refuse.
std::vector<std::string> MapFiles(const std::string& dir, std::vector<std::string>& special) {
    std::vector<std::string> out;
    std::vector<std::string> names;
    plat::host::list(dir, names);
    for (const std::string& n : names) {
        plat::host::Info st;
        // A bare ".map" has no name before the extension and is left out, as is an entry that stat
        // cannot read.
        if (!EndsWith(n, ".map") || n.size() <= 4 || !plat::host::stat(dir + "/" + n, st)) continue;
        if (st.kind == plat::host::Kind::File)
            out.push_back(n);
        else if (st.kind != plat::host::Kind::Directory)
            special.push_back(n);
    }
    // Besides steady output, the order decides which map GuessTileSize asks first.
    std::sort(out.begin(), out.end());
    std::sort(special.begin(), special.end());
    return out;
}

// Journals of saves the editor has not finished (a crash or a kill while it replaced a
// map and its .dat).
std::vector<std::string> UnfinishedSaves(const std::string& dir) {
    std::vector<std::string> out;
    std::vector<std::string> names;
    plat::host::list(dir, names);
    const std::string tail = ".kado-journal";
    // The name must be longer than the suffix, so a file called just ".kado-journal" is not
    // listed.
    for (const std::string& n : names)
        if (n.size() > tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0) out.push_back(n);
    std::sort(out.begin(), out.end());
    return out;
}

// Names in messages are code page 437 bytes, as the programs keep them.
std::string Utf8(const std::string& s) { return plat::cp437ToUtf8(s); }
// Converts before quoting, so that JsonQuote gets UTF-8 and not code page 437 bytes.
std::string JsonString(const std::string& s) { return fmt::JsonQuote(Utf8(s)); }

int Check(const Args& args) {
    Parsed p;
    std::string err;
    if (!ParseCommand(args, {{"--json", 0}, {"--tilesize", 1}}, 1, 1,
                      "check DIR [--json] [--tilesize 16|32]", p))
        return 1;
    // Stays 0 without the option, which tells GuessTileSize to find the size itself.
    int ts = 0;
    if (!TileSizeOption(p, ts, err)) return Fail(err);
    const std::string dir = p.pos[0];
    plat::host::Info st;
    if (!plat::host::stat(dir, st) || st.kind != plat::host::Kind::Directory) return Fail(dir + ": not a directory");

    Checker c;
    c.pr.dir = dir;
    c.tileSize = ts;
    c.Settings();
    c.Libraries();
    std::vector<std::string> specialMaps;
    const std::vector<std::string> maps = MapFiles(dir, specialMaps);
    // Has to run before ObjectList and Map: the kado16 hint, the object capacity and every pixel
    // size depend on tileSize.
    c.GuessTileSize(maps);
    c.SettingsResources();
    c.ObjectList();
    for (const std::string& j : UnfinishedSaves(dir))
        c.Add(j, "unfinished-save",
              "a save that was interrupted: the editor finishes it when it next starts here or loads a map from "
              "here; until then a map and its .dat may not belong together");
    // The result is not needed here; the call is made for the finding it adds. The empty second
    // argument makes the message start with "is a".
    for (const std::string& m : specialMaps) c.NotAFile(m, "", m);
    for (const std::string& m : maps) c.Map(m);

    if (p.Has("--json")) {
        std::cout << "{\"directory\": " << JsonString(dir) << ", \"tilesize\": " << c.tileSize
                  << ", \"maps\": " << maps.size() << ", \"problems\": [";
        for (size_t k = 0; k < c.problems.size(); ++k) {
            const Problem& pb = c.problems[k];
            // The comma goes before each entry but the first, so none trails the last one, which
            // JSON would not allow.
            std::cout << (k ? ",\n  " : "\n  ") << "{\"file\": " << JsonString(pb.file);
            if (pb.line) std::cout << ", \"line\": " << pb.line;
            std::cout << ", \"kind\": " << JsonString(pb.kind) << ", \"message\": " << JsonString(pb.message) << "}";
        }
        // With no findings the array closes on the same line, giving "problems": [].
        std::cout << (c.problems.empty() ? "]}\n" : "\n]}\n");
    } else {
        for (const Problem& pb : c.problems)
            std::cout << Utf8(pb.file) << (pb.line ? ":" + std::to_string(pb.line) : "") << ": " << Utf8(pb.message)
                      << "\n";
        if (c.problems.empty())
            std::cout << dir << ": no problems found (" << maps.size() << (maps.size() == 1 ? " map" : " maps")
                      << ", tile size " << c.tileSize << ")\n";
    }
    // The exit status is the same in both output forms, so a script can rely on it without parsing
    // the text.
    return c.problems.empty() ? 0 : 1;
}

// An object at namespace scope: its constructor runs at program start and hands over the address
// of Check, so nothing in this code calls Check by name.
Registrar r({"check", "", "DIR [--json] [--tilesize 16|32]", "list what to fix in a project before shipping it",
             "Reads a project directory as the editor and the engine do: kado.cfg (when\n"
             "present), the library it names (else KADO.DFP), OBJECTS.TXT, and every *.map\n"
             "with the .dat beside it. File names are matched ignoring case, as on DOS.\n"
             "Prints one line per problem, `FILE: message` (`OBJECTS.TXT:LINE: message`):\n"
             "maps or .dat files that do not load, resources a map or kado.cfg names that the\n"
             "library or the directory lacks, object types of a .dat that OBJECTS.TXT does not\n"
             "have (or has under another number), OBJECTS.TXT lines that name no XAS resource,\n"
             "tile numbers without a picture in the tile set, lights and objects outside the\n"
             "map, sizes beyond what the editor accepts, and names that are a FIFO or a\n"
             "device instead of a file (the programs refuse them like missing files), and\n"
             "saves the editor was interrupted in (it finishes them at its next start).\n"
             "Exit status 0 when there is nothing to fix, 1 otherwise.\n"
             "  --json            the same as one JSON object: {\"problems\": [{\"file\", \"line\",\n"
             "                    \"kind\", \"message\"}, ...]}\n"
             "  --tilesize 16|32  the program the project is for (default: from the tile set)\n"
             "Example: trvtool check demo/kado16\n",
             &Check});

}  // namespace
}  // namespace trvtool
