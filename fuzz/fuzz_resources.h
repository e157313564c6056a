// Shared by the resource readers' fuzz targets: the input is served as a file from
// memory, and the engine starts fresh for every input.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "torvane.h"

namespace fuzzres {

inline std::vector<uint8_t>& Input() {
    static std::vector<uint8_t> bytes;
    return bytes;
}

// Serves the input under every name.
inline int OpenInput(trv::PFile& f, const std::string&) {
    f.ResetMemory(Input());
    return 0;
}

inline void Fresh(const uint8_t* data, size_t size) {
    trv::ResetSystem();
    trv::ResetCore();
    trv::ResetScript();
    trv::ResetResources();
    Input().assign(data, data + size);
    trv::ResourceOpen = OpenInput;
}

// Runs a loader; a run-time error (short data) is an ordinary end here.
template <class F>
void Run(F&& f) {
    try {
        f();
    } catch (const trv::ProgramEnd&) {
    }
    trv::LIB_FILE.CloseQuiet();
}

inline void Require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace fuzzres
