// The object data file (.dat) over arbitrary bytes: the plain reader and the editor's
// LoadData. Counts past the tables are cut, nothing outside them is written, and a file
// that decodes encodes back to the same bytes.
#include "editor/ui/kado.h"
#include "formats/dat.h"
#include "fuzz_resources.h"

using namespace trv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fmt::Bytes in(data, data + size);
    fmt::DatFile d;
    std::string err;
    if (fmt::DecodeDat(in, d, err)) {
        fmt::Bytes out;
        fuzzres::Require(fmt::EncodeDat(d, out, err));
        fuzzres::Require(out.size() <= in.size() && std::equal(out.begin(), out.end(), in.begin()));
    }

    fuzzres::Fresh(data, size);
    ResetEditor();
    OBJActive = true;
    fuzzres::Run([] { LoadData(false, "F.MAP"); });
    fuzzres::Require(nrAlien <= MaxObjectTypes);
    fuzzres::Require(AlienAmount <= ObjectCapacity);
    for (int k = 1; k <= nrAlien; k++) fuzzres::Require(Names[k].length() <= 16);
    return 0;
}
