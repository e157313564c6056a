// The document (lights as placed, the layer picture as set) against its running preview.
#include "editor/model/document.h"
#include "editor/model/edit.h"
#include "editor/model/history.h"
#include "editor_fixture.h"

namespace edtest {
namespace {

using namespace trv;

class Document : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        InitCopper();
        HistClear();
        MarkMapSaved();
    }
    static void Frames(int n) {
        for (int i = 0; i < n; i++) DoLights();
    }
    static int PreviewCount() {
        int n = 0;
        for (PLIGHT t = firstLight; t; t = t->next) n++;
        return n;
    }
    // The light records of the map file: count at 572, 12 bytes each from 574.
    static std::string LightBlock() {
        std::string m = MapFileBytes();
        uint16_t n = uint16_t(uint8_t(m[572]) | uint8_t(m[573]) << 8);
        return m.substr(572, 2 + 12 * size_t(n));
    }
};

TEST_F(Document, FlashLightsAreSavedAfterThePreviewEndedThem) {
    // Type 5 from 20 is drawn 3 frames, type 4 from 10 five; a pulsing light moves on.
    ASSERT_TRUE(DocAddLight(0, 0, 32, 32, 20, true, 5));
    ASSERT_TRUE(DocAddLight(40, 0, 72, 32, 10, true, 4));
    ASSERT_TRUE(DocAddLight(80, 0, 112, 32, 10, true, 2));
    MarkMapSaved();
    const std::string placed = LightBlock();
    ASSERT_EQ(placed.size(), 2u + 36);
    Frames(1);
    EXPECT_EQ(LightBlock(), placed) << "brightness of the moment is not saved";
    Frames(10);
    EXPECT_EQ(PreviewCount(), 1) << "the preview behaves as the engine";
    EXPECT_EQ(LightBlock(), placed) << "the flashes are still in the map";
    EXPECT_FALSE(MapChanged()) << "time is no edit";
    EXPECT_EQ(DocLights.size(), 3u);
}

TEST_F(Document, RemovalFindsTheLightAsPlacedAndItsPreview) {
    DocAddLight(0, 0, 50, 50, 20, true, 5);   // ends after 3 frames
    DocAddLight(10, 10, 60, 60, 12, true, 0);  // steady, overlapping it
    DocAddLight(100, 0, 150, 50, 12, true, 0);
    Frames(5);
    ASSERT_EQ(PreviewCount(), 2);
    // The ended flash is first under (20, 20): it goes, the steady light stays.
    EXPECT_TRUE(DocRemoveLightAt(20, 20));
    ASSERT_EQ(DocLights.size(), 2u);
    EXPECT_EQ(DocLights[0].x1, 10);
    EXPECT_EQ(PreviewCount(), 2);
    EXPECT_TRUE(DocRemoveLightAt(20, 20));
    EXPECT_EQ(PreviewCount(), 1);
    EXPECT_EQ(firstLight->x1, 100) << "the preview of the removed light went with it";
    EXPECT_FALSE(DocRemoveLightAt(20, 20));
    EXPECT_FALSE(DocRemoveLightAt(150, 10)) << "the right edge is outside";
}

TEST_F(Document, UndoBringsBackAnEndedLightAndRestartsThePreview) {
    DocAddLight(0, 0, 50, 50, 20, true, 5);
    MarkMapSaved();
    Frames(5);
    ASSERT_EQ(PreviewCount(), 0);
    const std::string before = MapFileBytes();
    HistBegin("LIGHT", HistLights);
    DocRemoveLightAt(10, 10);
    HistEnd();
    ASSERT_EQ(HistUndoCount(), 1u) << "removing an ended light is an edit";
    EXPECT_TRUE(MapChanged());
    ASSERT_TRUE(HistUndo());
    EXPECT_EQ(MapFileBytes(), before);
    ASSERT_EQ(PreviewCount(), 1);
    EXPECT_EQ(firstLight->curBright, 20) << "started afresh";
    EXPECT_FALSE(MapChanged());
}

TEST_F(Document, TheFullLayerRowCounterIsNotTheLayerPicture) {
    UseLayer = true;
    FullLayer = false;
    DocSetLayer(2);
    MarkMapSaved();
    FullLayer = true;
    const std::string image = MapFileBytes();
    LayerNR = 4;  // what a full-layer frame leaves behind
    EXPECT_EQ(MapFileBytes(), image);
    EXPECT_EQ(uint8_t(image[540]), 2);
}

TEST_F(Document, TakingALoadedMapKeepsItsLightsAsTheFileHasThem) {
    AddLight(30, 40, 10, 20, 7, true, 4);  // as the map loader adds them
    AddLight(0, 0, 5, 5, 3, false, 1);
    LayerNR = 3;
    DocTakeLoaded();
    ASSERT_EQ(DocLights.size(), 2u);
    EXPECT_EQ(DocLights[0], (DocLight{10, 20, 30, 40, 4, 7, true}));
    EXPECT_EQ(DocLights[1], (DocLight{0, 0, 5, 5, 1, 3, false}));
    EXPECT_EQ(DocLayerNR, 3);
    DocRemoveAllLights();
    EXPECT_TRUE(DocLights.empty());
    EXPECT_EQ(firstLight, nullptr);
}

// The edits of objects: one step each, undone whole; a full list refuses and records nothing.
TEST_F(Document, ObjectEditsAreStepsOfTheDocument) {
    ASSERT_TRUE(edit::PlaceObject(10, 20, 1));
    ASSERT_TRUE(edit::PlaceObject(30, 40, 2));
    ASSERT_TRUE(edit::PlaceObject(50, 60, 3));
    EXPECT_EQ(HistUndoCount(), 3u);
    ASSERT_TRUE(edit::RemoveObject(2));
    ASSERT_EQ(AlienAmount, 2);
    EXPECT_EQ(MapAlien[2].X, 50) << "the later objects move up";
    EXPECT_FALSE(edit::RemoveObject(3)) << "no such object";
    EXPECT_EQ(HistUndoCount(), 4u);
    ASSERT_TRUE(HistUndoStep().ok);
    ASSERT_EQ(AlienAmount, 3);
    EXPECT_EQ(MapAlien[2].X, 30);

    for (int n = AlienAmount; n < ObjectCapacity; n++) ASSERT_TRUE(edit::PlaceObject(0, 0, 1));
    size_t steps = HistUndoCount();
    EXPECT_FALSE(edit::PlaceObject(1, 1, 1)) << "the list is full";
    EXPECT_EQ(AlienAmount, ObjectCapacity);
    EXPECT_EQ(HistUndoCount(), steps);
}

// Cells outside the store are no edit, inside an open step or not.
TEST_F(Document, CellEditsStayInTheStore) {
    const std::string before = MapFileBytes();
    HistBegin("PAINT", HistCells);
    edit::SetCell(-1, 0, mapF_Frame, 7);
    edit::SetCell(MapWidth + 1, 0, mapF_Frame, 7);
    edit::SetCell(0, MapHeight + 1, mapBitFlag, 7);
    HistEnd();
    EXPECT_EQ(MapFileBytes(), before);
    EXPECT_EQ(HistUndoCount(), 0u);
    HistBegin("PAINT", HistCells);
    edit::SetCell(MapWidth, MapHeight, mapBitFlag, 7);
    HistEnd();
    EXPECT_EQ(Map[MapIndex(MapWidth, MapHeight, mapBitFlag)], 7);
    ASSERT_TRUE(HistUndoStep().ok);
    EXPECT_EQ(MapFileBytes(), before);
}

}  // namespace
}  // namespace edtest
