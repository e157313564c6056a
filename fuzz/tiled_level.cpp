// map import's reader of Tiled levels over arbitrary input: a map (TMX, or JSON when it
// starts with '{'), then after a line "----" the tile set file it may name (any .tsx or
// .tsj), then after another the tile set picture (any .png). Whatever is read must lay
// into at most 256 tiles with every cell naming one, in a palette with colour 0 free.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/tiled_level.h"
#include "formats/tmj.h"
#include "formats/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    const size_t a = all.find("\n----\n");
    const size_t b = a == std::string::npos ? a : all.find("\n----\n", a + 6);
    const std::string map = all.substr(0, a);
    const std::string tsx = a == std::string::npos ? "" : all.substr(a + 6, b == std::string::npos ? b : b - a - 6);
    const std::string png = b == std::string::npos ? "" : all.substr(b + 6);

    fmt::XmlNode root;
    std::string err;
    if (!(map.size() && map[0] == '{' ? fmt::TmjLevelToTree(map, root, err) : fmt::XmlParse(map, root, err))) return 0;
    fmt::TiledReadOptions opt;
    opt.file = "f.tmx";
    opt.load = [&](const std::string& path, fmt::Bytes& out, std::string& e) {
        const std::string& s = path.size() >= 4 && path.compare(path.size() - 4, 4, ".png") == 0 ? png : tsx;
        if (s.empty()) {
            e = "not there";
            return false;
        }
        out.assign(s.begin(), s.end());
        return true;
    };
    fmt::TiledLevel level;
    if (!fmt::ReadTiledLevel(root, opt, level)) return 0;
    if (level.width < 1 || level.width > fmt::kTiledMaxWidth || level.height < 1 || level.height > fmt::kTiledMaxHeight)
        __builtin_trap();
    fmt::TiledComposed comp;
    std::vector<std::string> errors;
    if (!fmt::ComposeTiledLevel(level, comp, errors)) return 0;
    if (comp.tiles.size() > 256 || comp.cells.size() != size_t(level.width) * size_t(level.height)) __builtin_trap();
    for (uint8_t c : comp.cells)
        if (c >= comp.tiles.size()) __builtin_trap();
    fmt::TiledPictures pics;
    fmt::PaletteTiles(comp.tiles, pics);
    if (pics.tiles.size() != comp.tiles.size()) __builtin_trap();
    for (size_t t = 0; t < pics.tiles.size(); ++t)
        for (size_t i = 0; i < pics.tiles[t].size(); ++i)
            if ((pics.tiles[t][i] == 0) != (comp.tiles[t].pixels[i * 4 + 3] == 0)) __builtin_trap();
    return 0;
}
