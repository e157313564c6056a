// The resource library: a flat directory of named byte ranges ("DFPv2"), looked up
// afresh on every request (no directory cache).
#include <cstring>

#include "resources/resources.h"

TRV_BEGIN

namespace {
constexpr std::size_t NameLen = 12;

char upcaseAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
}  // namespace

uint8_t LIB_RESET(const std::string& name) {
    if (LIB_NAME.empty()) return 1;
    if (name.empty()) return 2;
    if (name.size() > NameLen) return 3;

    char key[NameLen];
    for (std::size_t i = 0; i < NameLen; ++i) key[i] = upcaseAscii(i < name.size() ? name[i] : ' ');

    int rc = ResourceOpen(LIB_FILE, LIB_NAME.str());
    if (rc != 0) RunError(rc);

    const std::string& magic = NEW_ID.str();
    std::string head(magic.size(), '\0');
    if (!head.empty()) LIB_FILE.BlockRead(head.data(), uint32_t(head.size()));
    if (head != magic) {
        LIB_FILE.Close();
        return 4;
    }

    // A negative count reads no record; a count beyond the file ends in a short read.
    int32_t count = LIB_FILE.ReadLongint();
    for (int32_t i = 0; i < count; ++i) {
        char stored[NameLen];
        LIB_FILE.BlockRead(stored, NameLen);
        KEY_START = LIB_FILE.ReadLongint();
        KEY_SIZE = LIB_FILE.ReadLongint();
        if (std::memcmp(stored, key, NameLen) == 0) {
            // A negative start lands past the end: the first read stops with error 100.
            LIB_FILE.Seek(uint32_t(KEY_START));
            return 0;
        }
    }
    LIB_FILE.Close();
    return 5;
}

bool USEFILE(const std::string& name) {
    Halt_Proc = "UseFile";
    if (name.empty()) return false;
    PFile probe;
    if (ResourceOpen(probe, name) != 0) {
        TWRITE(46, 4, "Lib not found", 7, 0);
        Halt_Error = "unable to open file " + name;
        return false;
    }
    LIB_NAME = name;
    TWRITE(46, 4, LIB_NAME.str(), 7, 0);
    probe.CloseQuiet();
    return true;
}

void SetProjectName(const std::string& name) { TWRITE(46, 3, name, 7, 0); }

TRV_END
