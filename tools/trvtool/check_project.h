// A project directory seen as the editor and the engine see it: kado.cfg, the resource
// library, loose files matched ignoring case, and resources looked up by their `lib` flag.
// Shared by `trvtool check` and `trvtool map export`.
#pragma once

#include <string>
#include <vector>

#include "formats/bytes.h"
#include "formats/dfp.h"
#include "formats/map.h"
#include "formats/palette.h"
#include "formats/xas.h"
#include "tools/trvtool/commands.h"

namespace trvtool {

// The editor's settings file, with the editor's defaults for a missing one.
struct KadoCfg {
    bool present = false;
    std::string mapFile = "GAME.MAP", dfpFile = "KADO.DFP", blockFile = "TILES.XAS", paraFile = "PARALLAX.XAS",
                palFile = "PALETTE.COL";
    bool mapDFP = false, blockDFP = false, palDFP = false, paraDFP = true;
};
// Five names (length byte and characters) then four flags; false when it ends early.
bool ParseKadoCfg(const fmt::Bytes& in, KadoCfg& cfg, std::string& err);

struct Library {
    std::string name;  // as named (kado.cfg, a map)
    std::string file;  // the file found, relative to the project
    bool ok = false;
    std::string err;   // why it cannot be used
    fmt::Bytes data;
    std::vector<fmt::DfpEntry> entries;
};

struct Project {
    std::string dir;  // "" or "." for the current directory

    // The host path of a DOS name inside the project (case ignored, "\" a separator).
    std::string Path(const std::string& dosName) const;
    bool Exists(const std::string& dosName) const;
    // The name of the file as it is in the directory (for messages).
    std::string Shown(const std::string& dosName) const;
    bool ReadLoose(const std::string& dosName, fmt::Bytes& out, std::string& err) const;
    // Opens a library and reads its directory; lib.ok tells whether lookups can work.
    Library OpenLibrary(const std::string& name) const;
};

// A resource by the engine's convention: `lib` true looks `name` up in the library
// (upper case, at most 12 characters, the first record of the name), false reads the
// loose file. `where` says where it was looked for, for messages.
bool FetchResource(const Project& pr, const Library* lib, bool inLib, const std::string& name, fmt::Bytes& out,
                   std::string& where, std::string& err);

// The map's library as LoadMap makes it current: the one the map names when it opens,
// else the library that was current (the editor's, from kado.cfg or KADO.DFP).
Library MapLibrary(const Project& pr, const fmt::MapData& m, const Library& current);

// The cell size a tile set is drawn for: its first square 16 or 32 pixel picture; 0 if none.
int TileSizeOf(const fmt::Xas& x);

// `--tilesize 16|32`: ts stays 0 when the option is absent.
bool TileSizeOption(const Parsed& p, int& ts, std::string& err);

// "dir/GAME.map" -> "dir/GAME": the name without the extension of its last part.
using fmt::WithoutExtension;

}  // namespace trvtool
