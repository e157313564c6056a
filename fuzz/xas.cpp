// The XAS loaders over arbitrary bytes: nothing beyond the table is touched, and every
// loaded block holds the picture its size bytes describe.
#include "fuzz_resources.h"

using namespace trv;

namespace {
template <class E>
void CheckBlocks(const E* table, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        const uint8_t* p = table[k].data;
        if (p == nullptr) continue;
        fuzzres::Require(p[0] >= 1 && p[1] >= 1);
        // Touches the last pixel: the sanitizer sees a block shorter than its size bytes.
        volatile uint8_t last = p[2 + p[0] * p[1] - 1];
        (void)last;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzres::Fresh(data, size);
    SpriteTyp sprites[6];
    fuzzres::Run([&] { GetXAS(false, "f.xas", sprites, 4); });
    fuzzres::Require(sprites[4].data == nullptr && sprites[5].data == nullptr);
    CheckBlocks(sprites, 4);
    DeAllocXAS(sprites);

    fuzzres::Run([&] { GetXAS(false, "f.xas", tiles); });
    CheckBlocks(tiles, 256);

    ImageTyp images[4];
    fuzzres::Run([&] { GetImages(false, "f.xas", images, 3); });
    fuzzres::Require(images[3].data == nullptr);
    CheckBlocks(images, 3);
    for (auto& i : images) FreeImageBlock(i.data);

    uint8_t image = size > 0 ? data[size - 1] % 8 : 0;
    fuzzres::Run([&] {
        bool ok = LoadLayerImage(false, "f.xas", image);
        fuzzres::Require(!ok || (LayerNR == image && image < 6 && layertile[image] != nullptr));
    });
    for (uint8_t* p : layertile)
        if (p != nullptr) {
            volatile uint8_t last = p[2 + p[0] * p[1] - 1];
            (void)last;
        }
    ResetResources();
    return 0;
}
