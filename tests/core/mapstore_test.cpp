#include "core_fixture.h"

using namespace trv;
using coretest::CoreTest;

namespace {

class MapStore : public CoreTest {};

TEST_F(MapStore, NewMapIsClearedAndSized) {
    MapWidth = MapHeight = 15;
    NewMap();
    ASSERT_NE(Map, nullptr);
    EXPECT_EQ(MapStoreSize(), 1512u);  // 256 cells and the tail
    for (uint32_t i = 0; i < 1512; ++i) ASSERT_EQ(Map[i], 0) << i;
    SetMapPos(3, 2, mapBitFlag, 0x77);
    EXPECT_EQ(Map[71], 0x77);
    EXPECT_EQ(MapPos(3, 2, mapBitFlag), 0x77);
    EXPECT_EQ(MapPos(3, 2, mapF_Frame), 0);  // the other field is unchanged
    SetMapPos(3, 2, mapF_Frame, 5);
    EXPECT_EQ(Map[70], 5);
    EXPECT_EQ(Map[71], 0x77);
}

TEST_F(MapStore, IndexFormula) {
    struct Case { uint16_t w; int16_t x, y; uint16_t f; uint32_t index; };
    const Case cases[] = {
        {15, 0, 0, 0, 0},          {15, 0, 0, 1, 1},          {15, 15, 0, 0, 30},
        {15, 0, 1, 0, 32},         {15, 15, 15, 1, 511},      {250, 250, 127, 1, 64255},
        // Past 64 KB the index keeps growing instead of wrapping.
        {300, 300, 300, 1, 181201}, {999, 10, 999, 0, 1998020},
    };
    for (const auto& c : cases) {
        MapWidth = c.w;
        EXPECT_EQ(MapIndex(c.x, c.y, c.f), c.index) << c.w << " " << c.x << "," << c.y;
    }
}

TEST_F(MapStore, SizesAround64KB) {
    struct Case { uint16_t w, h; uint64_t bytes; };
    for (Case c : {Case{250, 127, 65256}, Case{250, 128, 65758}, Case{0, 0, 1002}}) {
        EXPECT_EQ(MapBytes(c.w, c.h), c.bytes);
        MapWidth = c.w;
        MapHeight = c.h;
        NewMap();
        ASSERT_NE(Map, nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(MapStoreSize(), c.bytes);
        // The last cell is reachable and apart from every other cell.
        SetMapPos(int16_t(c.w), int16_t(c.h), mapBitFlag, 9);
        EXPECT_EQ(Map[c.bytes - 1000 - 1], 9);
    }
}

TEST_F(MapStore, LargeMapDoesNotAliasCells) {
    MapWidth = MapHeight = 300;
    NewMap();
    ASSERT_NE(Map, nullptr);
    SetMapPos(300, 300, mapBitFlag, 42);
    EXPECT_EQ(MapPos(300, 300, mapBitFlag), 42);
    // 181201 mod 65536 = 50129: the cell a 16-bit index would have hit stays empty.
    EXPECT_EQ(Map[50129], 0);
}

TEST_F(MapStore, NewMapTwiceReleasesTheFirst) {
    uint32_t free0 = coretest::NarrowMemory();
    MapWidth = MapHeight = 15;
    NewMap();
    uint32_t afterOne = plat::dosLargestFree();
    EXPECT_EQ(free0 - afterOne, 1512u / 16 + 1);
    NewMap();
    EXPECT_EQ(plat::dosLargestFree(), afterOne);
    DeAllocMap();
    EXPECT_EQ(Map, nullptr);
    EXPECT_EQ(plat::dosLargestFree(), free0);
    DeAllocMap();  // no map: nothing happens
    EXPECT_EQ(Map, nullptr);
}

TEST_F(MapStore, NewMapThatCannotBeHadKeepsTheOldMap) {
    MapWidth = MapHeight = 15;
    NewMap();
    uint8_t* old = Map;
    SetMapPos(1, 1, mapF_Frame, 9);
    Halt_Error = "";
    MapWidth = MapHeight = 60000;  // 7.2 GB
    NewMap();
    EXPECT_EQ(Map, old);
    EXPECT_EQ(MapWidth, 15);
    EXPECT_EQ(MapHeight, 15);
    EXPECT_EQ(MapPos(1, 1, mapF_Frame), 9);
    EXPECT_FALSE(Halt_Error.empty());
}

TEST_F(MapStore, AllocMapStoreRefusesAboveTheLimit) {
    EXPECT_FALSE(AllocMapStore(6000, 6000));  // 72 MB
    EXPECT_EQ(Map, nullptr);
    EXPECT_EQ(MapWidth, 0);
    EXPECT_EQ(Halt_Error, "out of memory");
    EXPECT_TRUE(AllocMapStore(5000, 5000));  // 50 MB is allowed
    EXPECT_EQ(MapWidth, 5000);
    EXPECT_EQ(MapStoreSize(), MapBytes(5000, 5000));
}

// The largest store opens while another large one is open: the old goes first when both
// do not fit, and stays when the new one would not fit even then.
TEST_F(MapStore, LargestStoreOpensWhileOneIsOpen) {
    ASSERT_TRUE(AllocMapStore(4095, 8190));  // 64 MiB less 7 KiB
    SetMapPos(4095, 8190, mapBitFlag, 7);
    ASSERT_TRUE(AllocMapStore(4095, 8190)) << Halt_Error.str();
    EXPECT_EQ(MapPos(4095, 8190, mapBitFlag), 0) << "a fresh store";
    EXPECT_EQ(MapStoreSize(), MapBytes(4095, 8190));
    // The budget taken by something else: the new store cannot fit with the old gone
    // either, so the old map stays whole.
    ASSERT_TRUE(AllocMapStore(1000, 1000));
    SetMapPos(10, 10, mapF_Frame, 9);
    uint16_t err = 0;
    void* other = plat::dosAlloc(plat::freeParagraphs() - 16, err);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(AllocMapStore(4095, 8190));
    EXPECT_EQ(Halt_Error, "out of memory");
    EXPECT_EQ(MapWidth, 1000);
    EXPECT_EQ(MapPos(10, 10, mapF_Frame), 9);
    plat::dosFree(other);
}

TEST_F(MapStore, ReadsOutsideTheStoreAreHarmless) {
    EXPECT_EQ(MapPos(0, 0, mapF_Frame), 0);  // no store at all
    SetMapPos(0, 0, mapF_Frame, 1);
    MapWidth = MapHeight = 3;
    NewMap();
    EXPECT_EQ(MapPos(-1, 0, mapF_Frame), 0);
    EXPECT_EQ(MapPos(0, 4000, mapF_Frame), 0);
    SetMapPos(0, 4000, mapF_Frame, 1);  // dropped
    // Sizes changed without a new store: the store's own size still bounds access.
    MapWidth = MapHeight = 1000;
    SetMapPos(999, 999, mapBitFlag, 1);
    EXPECT_EQ(MapPos(999, 999, mapBitFlag), 0);
    // Reads past a small map's last row land in the cleared tail.
    MapWidth = MapHeight = 3;
    EXPECT_EQ(MapPos(2, 5, mapF_Frame), 0);
}

}  // namespace
