// map import of a level made in Tiled (anything but the form map export writes).
#pragma once

#include <string>
#include <vector>

#include "formats/xml.h"

namespace trvtool {

struct LevelImport {
    std::string in, out;               // the Tiled map, OUT.map
    std::vector<std::string> layers;   // --layer NAME
    bool strict = false;               // --strict: a warning refuses
    std::string player = "player_start";  // --player TYPE
    std::string tiles, palette;        // --tiles FILE.XAS --palette FILE.COL: an existing tile set
};

// Writes OUT.map, its tile set OUT.XAS, palette OUT.COL and colour map OUT.CMAP; prints
// every warning and a summary line. The exit status.
int ImportTiledLevel(const fmt::XmlNode& root, const LevelImport& li);

// True for a map in the form map export writes (its block-type tile set), which is
// read by the exact reader.
bool IsKadoExport(const fmt::XmlNode& root);

}  // namespace trvtool
