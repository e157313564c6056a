/*
 * Brings up the platform layer, runs the engine and then the editor inside RunProgram, and exits
 * with the code RunProgram returns.
 */
#include "editor/ui/kado.h"
#include "platform/platform.h"

static const char* kUsage =
    "Usage: %s [options] [parameters]\n"
    "Tile-map editor for the Torvane engine. Start it in a project directory (one that\n"
    "holds KADO.DFP). F1 tiles, F2 map file menu, F3 objects; docs/designer.md has the rest.\n";

int main(int argc, char** argv) {
    int rc = 0;
    const char* name = trv::Kado16 ? "kado16" : "kado32";
    // On false the process ends with whatever startup left in rc, and plat::shutdown is not
    // called.
    if (!plat::startup(argc, argv, name, kUsage, rc)) return rc;
    rc = trv::RunProgram([] {
        trv::StartTorvane();
        trv::KadoMain();
    });
    plat::shutdown();
    return rc;
}
