// DOS memory (functions 48h and 49h) and the run time's random numbers.
//
// DOS hands out 16-byte paragraphs from the conventional memory; here the budget is
// 128 MiB (8 Mi paragraphs): room for a map store of 64 MiB, the largest a map file may
// ask for, plus every picture, glyph and the virtual screen. Blocks come zero-filled so
// that a replay does not depend on what the host's memory held, and (up to 1 MiB) start
// on a 64-byte line: the drawing's wide loads and stores then never straddle two lines of
// the screen.
#include <cstdlib>
#include <cstring>
#include <map>
#ifdef _WIN32
#include <malloc.h>
#endif

#include "platform/internal.h"

namespace plat {

namespace {

constexpr uint32_t kBudgetParagraphs = 128u * 1024u * 1024u / 16u;
constexpr uint16_t kNotEnoughMemory = 8;
constexpr uint16_t kInvalidBlock = 9;

uint32_t usedParagraphs = 0;
std::map<void*, uint32_t> blocks;  // block -> paragraphs

constexpr size_t kLine = 64;
// Larger blocks (the map store) come from calloc, whose fresh pages are zero without
// being written.
constexpr size_t kLarge = 1u << 20;

void* alignedZeroed(size_t bytes) {
    if (bytes >= kLarge) return std::calloc(bytes, 1);
#ifdef _WIN32
    void* p = _aligned_malloc(bytes, kLine);
#else
    void* p = nullptr;
    if (posix_memalign(&p, kLine, bytes) != 0) p = nullptr;
#endif
    if (p) std::memset(p, 0, bytes);
    return p;
}

void alignedFree(void* p, size_t bytes) {
    if (bytes >= kLarge) return std::free(p);
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
}

uint32_t randSeed = 0;

}  // namespace

void* dosAlloc(uint32_t paragraphs, uint16_t& error) {
    error = 0;
    if (paragraphs == 0 || paragraphs > kBudgetParagraphs - usedParagraphs) {
        error = kNotEnoughMemory;
        return nullptr;
    }
    void* p = alignedZeroed(size_t(paragraphs) * 16);
    if (p == nullptr) {
        error = kNotEnoughMemory;
        return nullptr;
    }
    blocks[p] = paragraphs;
    usedParagraphs += paragraphs;
    return p;
}

uint16_t dosFree(void* block) {
    auto it = blocks.find(block);
    if (it == blocks.end()) return kInvalidBlock;
    usedParagraphs -= it->second;
    alignedFree(it->first, size_t(it->second) * 16);
    blocks.erase(it);
    return 0;
}

// DOS reports the largest block in BX, so it can never tell of more than FFFFh
// paragraphs (1 MiB less 16 bytes), however much is free.
uint32_t dosLargestFree() {
    uint32_t free = kBudgetParagraphs - usedParagraphs;
    return free < 0xFFFFu ? free : 0xFFFFu;
}

uint32_t freeParagraphs() { return kBudgetParagraphs - usedParagraphs; }

uint32_t randomFrom(uint32_t& seed, uint32_t range) {
    // Turbo Pascal's generator: a 32-bit linear congruence, the result the high half of
    // seed * range.
    seed = seed * 134775813u + 1u;
    return uint32_t((uint64_t(seed) * range) >> 32);
}

uint32_t random(uint32_t range) { return randomFrom(randSeed, range); }

namespace detail {
void resetMemory() {
    for (auto& b : blocks) alignedFree(b.first, size_t(b.second) * 16);
    blocks.clear();
    usedParagraphs = 0;
    randSeed = 0;
}
}  // namespace detail

}  // namespace plat
