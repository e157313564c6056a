// The terrain brush in the editor: the terrain file of the tile set, T, strokes as undo
// steps of the document, the status line's explanation.
#include <functional>

#include "editor/model/history.h"
#include "editor/ui/terrain.h"
#include "editor/ui/tools.h"
#include "editor_fixture.h"

using namespace trv;

namespace {

const char* kGround =
    "set GROUND corner tile=79\n"
    "terrain GROUND GRASS tile=79\n"
    "terrain GROUND DIRT tile=2\n"
    "tile GROUND 2 ne=DIRT se=DIRT sw=DIRT nw=DIRT\n"
    "tile GROUND 79 ne=GRASS se=GRASS sw=GRASS nw=GRASS\n"
    "tile GROUND 94 ne=GRASS se=GRASS sw=GRASS nw=GRASS probability=0.25\n"
    "tile GROUND 81 ne=DIRT se=GRASS sw=DIRT nw=DIRT\n";

class TerrainTool : public edtest::EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        for (int y = 0; y <= MapHeight; y++)
            for (int x = 0; x <= MapWidth; x++) SetMapPos(int16_t(x), int16_t(y), mapF_Frame, 2);
        BlockFile = "TILES.XAS";
        blockDFP = false;
    }
};

TEST_F(TerrainTool, TheFileOfTheTileSetAndTheKeyT) {
    Write("tiles.terrain", kGround);
    TerrainFrame();
    EXPECT_EQ(TerrainSetNames(), "GROUND");
    EXPECT_FALSE(TerrainActive());
    // T: GRASS, DIRT, EMPTY, then the tiles again.
    const char* want[] = {"TERRAIN GRASS", "TERRAIN DIRT", "TERRAIN EMPTY", ""};
    for (const char* w : want) {
        key[TKey] = true;
        TerrainKeys();
        key[TKey] = false;
        TerrainKeys();
        EXPECT_EQ(TerrainStatus(0, 0, false), w);
    }
    // Another tile set: its own file, here none.
    BlockFile = "OTHER.XAS";
    TerrainFrame();
    EXPECT_EQ(TerrainSetNames(), "");
    EXPECT_FALSE(TerrainChoose("GROUND", "GRASS"));
}

// The file is read again when the tile set, where it comes from or the library changes
// (here: changes and comes back), and not while they stay (a file written meanwhile is
// not seen).
TEST_F(TerrainTool, TheFileIsReadAgainOnlyWhenItsTileSetOrLibraryChanges) {
    const std::string water = "set WATER corner tile=2\nterrain WATER SEA tile=2\n";
    // Names of the same length as the ones they replace.
    const std::string before = LIB_NAME.str(), lib = "GAME.DFP", otherLib = "GAME.DFQ";
    LIB_NAME = lib;
    Write("tiles.terrain", kGround);
    TerrainFrame();
    ASSERT_EQ(TerrainSetNames(), "GROUND");
    struct Change {
        const char* what;
        std::function<void()> apply, undo;
    };
    const Change changes[] = {
        {"the library", [&otherLib] { LIB_NAME = otherLib; }, [&lib] { LIB_NAME = lib; }},
        {"the tile set's place", [] { blockDFP = true; }, [] { blockDFP = false; }},
        {"the tile set", [] { BlockFile = "OTHER.XAS"; }, [] { BlockFile = "TILES.XAS"; }},
    };
    std::string shown = "GROUND";
    for (const Change& c : changes) {
        const bool ground = shown == "GROUND";
        Write("tiles.terrain", ground ? water : std::string(kGround));
        TerrainFrame();
        EXPECT_EQ(TerrainSetNames(), shown) << "before " << c.what << " changed: the file not read again";
        c.apply();
        TerrainFrame();
        c.undo();
        TerrainFrame();
        shown = ground ? "WATER" : "GROUND";
        EXPECT_EQ(TerrainSetNames(), shown) << c.what << " changed and back: the file read again";
    }
    LIB_NAME = before;
}

// The file is read again when the tile set's name, its flag or the library it was looked
// up for changes, and only then.
TEST_F(TerrainTool, TheFileIsReadAgainOnlyForAnotherTileSetFlagOrLibrary) {
    const std::string library = LIB_NAME.str();
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* sets;  // after the change and a frame
    };
    const Case cases[] = {
        {"nothing", [] {}, "GROUND"},
        {"the same name given again", [] { BlockFile = "TILES.XAS"; }, "GROUND"},
        {"another name of the same length", [] { BlockFile = "TILEZ.XAS"; }, ""},
        {"the flag", [] { blockDFP = true; }, "OTHER"},
        {"another library", [] { LIB_NAME = "OTHER.DFP"; }, "OTHER"},
        {"another library of the same length", [] { LIB_NAME = "KADO.DFZ"; }, "OTHER"},
    };
    for (const Case& c : cases) {
        BlockFile = "NONE.XAS";  // a frame on another tile set first: the next one reads the file
        TerrainFrame();
        BlockFile = "TILES.XAS";
        blockDFP = false;
        LIB_NAME = "KADO.DFP";
        Write("tiles.terrain", kGround);
        TerrainFrame();
        ASSERT_EQ(TerrainSetNames(), "GROUND") << c.what;
        Write("tiles.terrain", "set OTHER corner\nterrain OTHER GRASS tile=79\n");
        c.change();
        TerrainFrame();
        EXPECT_EQ(TerrainSetNames(), c.sets) << c.what;
    }
    LIB_NAME = library;
}

TEST_F(TerrainTool, APaintingIsOneStepAndTheStatusLineTellsWhy) {
    Write("tiles.terrain", kGround);
    TerrainFrame();
    ASSERT_TRUE(TerrainChoose("ground", "grass"));
    const size_t steps = HistUndoCount();
    TerrainPaint({{5, 5}, {6, 5}}, false, "TERRAIN");
    EXPECT_EQ(HistUndoCount(), steps + 1);
    EXPECT_TRUE(MapPos(5, 5, mapF_Frame) == 79 || MapPos(5, 5, mapF_Frame) == 94);
    EXPECT_EQ(MapPos(4, 4, mapF_Frame), 81);  // grass at se: the set has that one
    EXPECT_EQ(TerrainStatus(4, 4, true), "GRASS: GRASS/DIRT CORNER");
    // (4, 5) wants grass at ne and se: no tile has it, the nearest is one off.
    EXPECT_EQ(TerrainStatus(4, 5, true).rfind("GRASS: GRASS/DIRT CORNER, NEAREST 1 OFF", 0), 0u)
        << TerrainStatus(4, 5, true);
    const std::string full = TerrainStatus(5, 5, true);
    EXPECT_EQ(full, "GRASS: GRASS, 2 VARIANTS");
    SetMapPos(8, 8, mapF_Frame, 40);
    EXPECT_EQ(TerrainStatus(8, 8, true), "GRASS: TILE 40 BY HAND");
    EXPECT_EQ(TerrainStatus(0, 0, true), "GRASS: DIRT");  // the map's corner: outside has no terrain
    HistUndoStep();
    EXPECT_EQ(MapPos(5, 5, mapF_Frame), 2);
    EXPECT_EQ(MapPos(4, 4, mapF_Frame), 2);
}

TEST_F(TerrainTool, AFileThatCannotBeReadLeavesNoTerrain) {
    Write("tiles.terrain", "set GROUND corner\nterrain GROUND GRASS\ntile GROUND 1 ne=GRAS\n");
    Play("click left");
    TerrainFrame();
    EXPECT_EQ(TerrainSetNames(), "");
    EXPECT_EQ(TerrainError(), "tiles.terrain line 3: no terrain \"GRAS\" in set \"GROUND\"");
    EXPECT_FALSE(TerrainChoose("GROUND", "GRASS"));
}

}  // namespace
