// The object list: the input up to its first zero byte is OBJECTS.TXT, the rest is the
// resource "F.XAS" of a small library that also holds a good picture and a non-picture.
#include <cstring>

#include "editor/ui/kado.h"
#include "formats/dfp.h"
#include "fuzz_resources.h"

using namespace trv;

static std::vector<uint8_t> g_text, g_lib;

static int Open(PFile& f, const std::string& name) {
    if (name == "OBJECTS.TXT") f.ResetMemory(g_text);
    else if (name == "LIB.DFP") f.ResetMemory(g_lib);
    else return 2;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    size_t textLen = zero ? size_t(zero - data) : size;
    g_text.assign(data, data + textLen);
    fmt::Bytes res(zero ? zero + 1 : data + size, data + size);
    const fmt::Bytes good = {'X', 'A', 'S', 'v', '4', 1, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 7, 8};
    std::string err;
    fuzzres::Require(fmt::DfpBuild({{"F.XAS", res}, {"G.XAS", good}, {"T.TXT", fmt::Bytes(3, 'x')}}, g_lib, err));

    fuzzres::Fresh(data, size);
    ResetEditor();
    ResourceOpen = Open;
    fuzzres::Run([] {
        if (USEFILE("LIB.DFP")) Init_Aliens();
    });
    fuzzres::Require(nrAlien <= MaxObjectTypes);
    for (int k = 1; k <= nrAlien; k++) {
        fuzzres::Require(alienS[k] != nullptr && alienS[k][0] > 0 && alienS[k][1] > 0);
        fuzzres::Require(Names[k].length() >= 1 && Names[k].length() <= 16);
        for (char c : Names[k].str()) fuzzres::Require(!(c >= 'a' && c <= 'z'));
    }
    ResetEditor();
    ResetResources();
    return 0;
}
