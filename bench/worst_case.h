// Projects for the frame benchmarks, made from the demo project (its real tile set,
// objects, parallax and colour map): an empty 15 x 15 map, and the worst case the editor
// meets. Also used by bench_worst_map, which writes the worst case into a directory so
// it can be opened in the editor itself.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/ui/kado.h"
#include "platform/platform.h"

namespace bench {

using namespace trv;

#ifndef TRV_BUILD_DIR
#define TRV_BUILD_DIR "."
#endif

inline std::string DemoDir() { return std::string(TRV_BUILD_DIR) + (Kado16 ? "/demo/kado16" : "/demo/kado32"); }

// The editor and the engine release their blocks before the platform forgets them.
inline void ResetAll() {
    ResetEditor();
    ResetWorld();
    ResetResources();
    ResetJoystick();
    ResetScript();
    ResetCore();
    ResetSystem();
    plat::reset();
}

// The worst case: 250 x 200 cells, every cell an animated tile, half of them in the
// foreground (with their block type shown by the overlay), copper sky and the full
// parallax layer at several speeds, 8 lights the size of the screen, and as many
// objects as a map holds (250 in kado16), all in view at the player start.
// Needs the tile set and the objects loaded (GetXAS, Init_Aliens).
inline void BuildWorstMap() {
    MapWidth = 250;
    MapHeight = 200;
    NewMap();
    std::vector<uint8_t> animated, any;
    for (int i = 1; i < 256; ++i) {
        if (!tiles[i].data) continue;
        any.push_back(uint8_t(i));
        if (tiles[i].A_Frame != 0) animated.push_back(uint8_t(i));
    }
    if (animated.empty()) animated = any;
    if (animated.empty()) animated.push_back(1);
    for (int y = 0; y <= MapHeight; ++y)
        for (int x = 0; x <= MapWidth; ++x) {
            SetMapPos(int16_t(x), int16_t(y), mapF_Frame, animated[size_t(x * 7 + y * 3) % animated.size()]);
            SetMapPos(int16_t(x), int16_t(y), mapBitFlag, uint8_t((x + y) % 2 ? 3 : 0));
        }
    PlayerStartX = 100;
    PlayerStartY = 100;
    UseCopper = true;
    CopperTop = 25;
    CopperBottom = 41;
    ForceHight = false;
    CopperRevers = false;
    UseLayer = FullLayer = MultipleSpeeds = true;
    LayerNR = 0;
    InitCopper();
    MapTitle = "WORST CASE";
    while (MapTitle.length() < 30) MapTitle += " ";
    // The lights go into the document, so the saved map has them (the preview alone
    // would show them but save none).
    DocRemoveAllLights();
    LSourceA = 0;
    for (int k = 0; k < 8; ++k) {
        DocAddLight(0, 0, 320, 200, uint16_t(8 + 2 * k), false, 0);
        ++LSourceA;
    }
    const int viewX = PlayerStartX * tilesize - 160, viewY = PlayerStartY * tilesize - 100;
    AlienAmount = 0;
    for (int n = 1; n <= ObjectCapacity && nrAlien > 0; ++n) {
        ++AlienAmount;
        MapAlien[n] = {int16_t(viewX + (n * 37) % 300), int16_t(viewY + (n * 53) % 180),
                       uint8_t(1 + n % nrAlien)};
    }
}

inline void WriteCfg(const std::string& map) {
    std::string b;
    for (const std::string& s : {map, std::string("kado.dfp"), std::string("TILES.XAS"),
                                 std::string("PARALLAX.XAS"), std::string("PALETTE.COL")}) {
        b += char(s.size());
        b += s;
    }
    b += std::string("\0\0\0\1", 4);  // map, tiles, palette from files; parallax from the library
    std::ofstream("kado.cfg", std::ios::binary) << b;
}

// In the current directory (a copy of the demo): loads the tile set and the objects,
// builds the worst case and saves it as WORST.MAP and WORST.dat. False on failure.
inline bool WriteWorstMap() {
    static bool ok;
    ok = false;
    RunProgram([] {
        DFPFile = "kado.dfp";
        if (!USEFILE("kado.dfp")) Halt(1);
        GetXAS(false, "TILES.XAS", tiles);
        Init_Aliens();
        BuildWorstMap();
        ok = SaveMap("WORST.MAP");
        Halt_Error = "";
    });
    return ok;
}

// A fresh copy of the demo project in a temporary directory, made the current one,
// with kado.cfg naming the map to open ("" an empty 15 x 15 map; "GAME.MAP" the demo's;
// "WORST.MAP" the worst case, written here first). Removed by the destructor.
struct Project {
    std::string dir, old;
    bool ok = false;
    explicit Project(const std::string& map) {
        char tmpl[] = "/tmp/kado_bench_XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        old = std::filesystem::current_path();
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(DemoDir(), ec)) {
            std::string n = e.path().filename();
            std::filesystem::copy(e.path(), dir + "/" + n, ec);
        }
        std::filesystem::current_path(dir);
        WriteCfg(map.empty() ? "EMPTY.MAP" : map);
        ok = std::filesystem::exists("KADO.DFP") && std::filesystem::exists("TILES.XAS");
        if (ok && map == "WORST.MAP") {
            ResetAll();
            ok = WriteWorstMap();
            ResetAll();
        }
    }
    ~Project() {
        if (dir.empty()) return;
        std::filesystem::current_path(old);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace bench
