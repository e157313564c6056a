// The Tiled readers of trvtool's map import, pugixml and nlohmann-json under our tree and
// map rules: TMX, and JSON when the input starts with '{'. Whatever they accept must be a
// map the map file reader takes, and must come back the same through the writers: TMX,
// then JSON, then TMX again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/tmj.h"
#include "formats/tmx.h"

namespace {

fmt::Bytes Encoded(const fmt::TmxImport& im) {
    fmt::Bytes out = fmt::WriteMap(im.map);
    fmt::Bytes dat;
    std::string err;
    if (im.hasDat && !fmt::EncodeDat(im.dat, dat, err)) __builtin_trap();  // the reader keeps the counts in range
    out.insert(out.end(), dat.begin(), dat.end());
    out.push_back(im.hasDat);
    return out;
}

std::string Written(const fmt::TmxImport& im) {
    fmt::TmxExport ex;
    ex.map = &im.map;
    ex.dat = im.hasDat ? &im.dat : nullptr;
    ex.tileSize = im.tileSize;
    ex.tilesTsx = "t-tiles.tsx";
    ex.blockTsx = "t-blocktypes.tsx";
    // Every other type with a picture, so both rectangles and tile objects are written.
    ex.objectsTsx = "t-objects.tsx";
    for (size_t k = 0; k <= im.dat.names.size(); ++k) ex.objectSizes.push_back(k % 2 ? std::pair{8, 5} : std::pair{0, 0});
    return fmt::TmxWrite(ex);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    fmt::TmxImport im;
    fmt::XmlNode root;
    std::string err;
    const bool json = size > 0 && data[0] == '{';
    if (json ? !(fmt::TmjToTree(text, root, err) && fmt::TmxReadTree(root, im, err, fmt::TreeSyntax::Json)) : !fmt::TmxRead(text, im, err))
        return 0;
    fmt::MapData back;
    if (!fmt::ReadMap(fmt::WriteMap(im.map), back, err)) __builtin_trap();
    const fmt::Bytes first = Encoded(im);

    const std::string tmx = Written(im);
    fmt::TmxImport again;
    if (!fmt::TmxRead(tmx, again, err) || Encoded(again) != first) __builtin_trap();

    fmt::XmlNode tree, jtree;
    if (!fmt::XmlParse(tmx, tree, err)) __builtin_trap();
    fmt::TmxImport viaJson;
    if (!fmt::TmjToTree(fmt::TmjWrite(tree), jtree, err) || !fmt::TmxReadTree(jtree, viaJson, err, fmt::TreeSyntax::Json) ||
        Encoded(viaJson) != first)
        __builtin_trap();
    return 0;
}
