// The settings file over arbitrary bytes: a short file ends with the read error, any
// other is taken field by field and every name fits its string.
#include "editor/ui/kado.h"
#include "fuzz_resources.h"

using namespace trv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzres::Fresh(data, size);
    ResetEditor();
    bool ended = true;
    fuzzres::Run([&] {
        ReadKadoCfg();
        ended = false;
    });
    size_t need = 9;
    for (const auto* s : {&KMapFile, &DFPFile, &BlockFile, &ParaFile, &PalFile}) need += s->length();
    // Read through: the file held every byte the fields took.
    if (!ended) fuzzres::Require(need <= size);
    return 0;
}
