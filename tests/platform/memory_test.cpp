// DOS memory in paragraphs.
#include <cstring>

#include "fixture.h"

namespace plattest {
namespace {

using Memory = Fresh;

TEST_F(Memory, BlocksComeZeroedAndGoBack) {
    uint16_t err = 1;
    auto* p = static_cast<uint8_t*>(plat::dosAlloc(4001, err));  // the virtual screen
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(err, 0);
    for (int i = 0; i < 4001 * 16; i += 61) EXPECT_EQ(p[i], 0);
    p[4001 * 16 - 1] = 1;  // the whole block is usable
    EXPECT_EQ(plat::dosFree(p), 0);
    EXPECT_EQ(plat::dosFree(p), 9);  // not a block any more
    int local = 0;
    EXPECT_EQ(plat::dosFree(&local), 9);
}

// The drawing's 64-byte loads and stores must not straddle two cache lines of the screen;
// a block given back and taken again still comes zeroed.
TEST_F(Memory, BlocksStartOnALineAndComeZeroedAgain) {
    uint16_t err = 0;
    for (uint32_t paragraphs : {1u, 3u, 17u, 4001u, 65535u}) {
        for (int round = 0; round < 2; ++round) {
            auto* p = static_cast<uint8_t*>(plat::dosAlloc(paragraphs, err));
            ASSERT_NE(p, nullptr) << paragraphs;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u) << paragraphs << " paragraphs";
            size_t nonzero = 0;
            for (size_t i = 0; i < size_t(paragraphs) * 16; ++i) nonzero += p[i] != 0;
            EXPECT_EQ(nonzero, 0u) << paragraphs << " paragraphs, round " << round;
            std::memset(p, 0xA5, size_t(paragraphs) * 16);  // what the next round must not see
            EXPECT_EQ(plat::dosFree(p), 0);
        }
    }
}

TEST_F(Memory, TheBudgetHoldsTheLargestMapStoreAndTheRest) {
    uint16_t err = 0;
    void* map = plat::dosAlloc(64u * 1024 * 1024 / 16 + 1, err);  // 64 MiB and a paragraph
    ASSERT_NE(map, nullptr);
    std::vector<void*> tiles;
    for (int i = 0; i < 256; ++i) {
        tiles.push_back(plat::dosAlloc(32 * 32 / 16 + 1, err));
        ASSERT_NE(tiles.back(), nullptr);
    }
    // The largest free block, as DOS reports it, never exceeds what BX can hold.
    EXPECT_EQ(plat::dosLargestFree(), 0xFFFFu);
    EXPECT_EQ(plat::dosAlloc(128u * 1024 * 1024 / 16, err), nullptr);
    EXPECT_EQ(err, 8);
    EXPECT_EQ(plat::dosAlloc(0, err), nullptr);
    EXPECT_EQ(plat::dosFree(map), 0);
    for (void* t : tiles) plat::dosFree(t);
    void* again = plat::dosAlloc(128u * 1024 * 1024 / 16, err);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(plat::dosLargestFree(), 0u);
    EXPECT_EQ(plat::dosAlloc(1, err), nullptr);
    EXPECT_EQ(err, 8);
    plat::dosFree(again);
}

}  // namespace
}  // namespace plattest
