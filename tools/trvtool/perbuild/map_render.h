// Map pictures drawn by the engine itself, once per tile size. The same declarations
// exist in trv::trv16 and trv::trv32 (each engine build compiles map_render.cpp).
#pragma once

#include <string>
#include <vector>

#include "formats/png.h"

namespace trv {

struct MapRenderRequest {
    std::string map;       // the map file (a plain file)
    bool view = false;     // true: the 320x200 frame at (x, y); false: the whole map
    int x = 0, y = 0;      // the view's top-left map pixel (clamped as the engine does)
    std::string colormap;  // a COLOR.MAP file; empty: the library's, then the directory's
};

// Renders with the engine's own LoadMap, map_calculate and UpdateMap, headless. The
// resources the map names are looked up from the current directory, as the engine
// does. false with a message on failure; `notes` collects what could not be found.
#define TRV_MAP_RENDER_DECLS                                                                    \
    bool RenderMap(const MapRenderRequest& req, fmt::IndexedImage& out, std::vector<std::string>& notes, \
                   std::string& err);

// Inside an engine build its own namespace is inline (engine/trv_vars.h) and is reopened so.
#if defined(TRV_TILESIZE) && TRV_TILESIZE == 16
inline namespace trv16 {
#else
namespace trv16 {
#endif
TRV_MAP_RENDER_DECLS
}
#if defined(TRV_TILESIZE) && TRV_TILESIZE == 32
inline namespace trv32 {
#else
namespace trv32 {
#endif
TRV_MAP_RENDER_DECLS
}

#undef TRV_MAP_RENDER_DECLS

}  // namespace trv
