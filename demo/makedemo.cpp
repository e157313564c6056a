// Builds the demo project's map with the editor's own code: run in the demo directory
// (which already holds KADO.DFP, TILES.XAS, PALETTE.COL and OBJECTS.TXT), it writes
// GAME.MAP with GAME.dat when neither is there, and kado.cfg when it is missing, so a
// designer's edits of the working copy survive rebuilds.
//
//   makedemo16
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/document.h"
#include "editor/kado.h"

using namespace trv;

// Tiles of the set by what they look like: solid pictures for walls and ground, the first
// animation chain for water, a picture with holes for the foreground.
struct TileRoles {
    uint8_t ground = 1, wall = 2, deco = 3, animated = 4, fore = 5;
};

static TileRoles FindRoles() {
    TileRoles r;
    std::vector<int> solid, holed, anim;
    for (int i = 1; i < 256; i++) {
        if (!tiles[i].data) continue;
        if (tiles[i].A_Frame > 1 && tiles[i].A_Frame != i) anim.push_back(i);
        else if (tiles[i].BitFlags & bfSolid) solid.push_back(i);
        else holed.push_back(i);
    }
    if (solid.size() > 0) r.ground = uint8_t(solid[0]);
    if (solid.size() > 1) r.wall = uint8_t(solid[1]);
    if (solid.size() > 2) r.deco = uint8_t(solid[2]);
    if (!anim.empty()) r.animated = uint8_t(anim[0]);
    if (!holed.empty()) r.fore = uint8_t(holed[0]);
    else if (solid.size() > 3) r.fore = uint8_t(solid[3]);
    return r;
}

static void Cell(int x, int y, uint8_t tile, uint8_t type = 0) {
    if (x < 0 || y < 0 || x > MapWidth || y > MapHeight) return;
    SetMapPos(int16_t(x), int16_t(y), mapF_Frame, tile);
    SetMapPos(int16_t(x), int16_t(y), mapBitFlag, type);
}

static void BuildMap() {
    const int W = Kado16 ? 48 : 32, H = Kado16 ? 30 : 20;
    MapWidth = uint16_t(W);
    MapHeight = uint16_t(H);
    NewMap();
    TileRoles t = FindRoles();
    int ground = H - 4;
    for (int x = 0; x < W; x++) {
        // Floor: block type 1 on its surface (what a game walks on), 0 below.
        for (int y = ground; y < H; y++) Cell(x, y, t.ground, y == ground ? 1 : 0);
        Cell(x, ground - 1, 0);
    }
    // A pool of animated water in the floor, walls at both ends, platforms with
    // decorated tops, and foreground pillars the objects pass behind.
    for (int x = W / 2 - 3; x < W / 2 + 3; x++) Cell(x, ground, t.animated, 2);
    for (int y = 0; y < ground; y++) {
        Cell(0, y, t.wall, 0);
        Cell(W - 1, y, t.wall, 0);
    }
    for (int p = 0; p < 4; p++) {
        int px = 4 + p * (W / 5), py = ground - 4 - (p % 2) * 3;
        for (int x = px; x < px + 5; x++) Cell(x, py, t.deco, 1);
    }
    for (int y = ground - 3; y < ground; y++) {
        Cell(W / 3, y, t.fore, 12);
        Cell(2 * W / 3, y, t.fore, 12);
    }

    PlayerStartX = 3;
    PlayerStartY = uint16_t(ground - 2);

    UseCopper = true;
    CopperTop = 25;
    CopperBottom = 41;
    ForceHight = false;
    CopperRevers = false;
    UseLayer = true;
    FullLayer = false;
    MultipleSpeeds = false;
    DocSetLayer(1);
    InitCopper();
    MapTitle = "KADO DEMO";
    while (MapTitle.length() < 30) MapTitle += " ";

    // One light of each type, 0 steady .. 5 fading out.
    const int ts = tilesize;
    for (int type = 0; type <= 5; type++) {
        int x1 = (3 + type * (W - 6) / 6) * ts, y1 = (ground - 6) * ts;
        // Level 16 shows colours as they are: the steady light brightens, the others
        // flicker, pulse above or below it, or flash once and end.
        static const uint16_t kBright[6] = {22, 24, 16, 20, 20, 20};
        uint16_t bright = kBright[type];
        DocAddLight(int16_t(x1), int16_t(y1), int16_t(x1 + 4 * ts), int16_t(y1 + 6 * ts), bright, true,
                    uint8_t(type));
        LSourceA++;
    }

    // Objects: a few of every type from OBJECTS.TXT, standing on the floor.
    AlienAmount = 0;
    for (int k = 1; k <= nrAlien && AlienAmount < AlienCapacity - 2; k++) {
        uint8_t* pic = alienS[k];
        int h = pic ? pic[1] : ts;
        for (int c = 0; c < 2; c++) {
            AlienAmount++;
            int x = (5 + ((k - 1) * 2 + c) * 3) % (W - 2) + 1;
            MapAlien[AlienAmount] = {int16_t(x * ts), int16_t(ground * ts - h), uint8_t(k)};
        }
    }
}

static bool Missing(const char* name) { return !seefile(name); }

static void Body() {
    // kado16 offers no objects while the library is named exactly "KADO.DFP", so the
    // demo names its library in lower case (found all the same).
    DFPFile = "kado.dfp";
    if (!USEFILE("kado.dfp")) {
        std::fprintf(stderr, "makedemo: KADO.DFP not found in this directory\n");
        Halt(1);
    }
    GetXAS(false, "TILES.XAS", tiles);
    Init_Aliens();
    if (Missing("GAME.MAP") && Missing("GAME.dat")) {
        BuildMap();
        if (!SaveMap("GAME.MAP")) {
            std::fprintf(stderr, "makedemo: cannot write GAME.MAP\n");
            Halt(1);
        }
        std::printf("makedemo: wrote GAME.MAP and GAME.dat (%d objects, %d types)\n", AlienAmount, nrAlien);
    }
    if (Missing("kado.cfg")) WriteKadoCfg();
    Halt_Error = "";
}

int main() { return RunProgram(Body); }
