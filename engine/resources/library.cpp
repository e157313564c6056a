// The resource library: a flat directory of named byte ranges ("DFPv2").
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "formats/dfp.h"
#include "resources/resources.h"

TRV_BEGIN

namespace {
constexpr std::size_t NameLen = 12;
static_assert(NameLen == fmt::kDfpNameLen);
constexpr uint32_t RecordLen = 20;

int32_t le32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

// A directory as the scan from its first record would see it. Read with one read and
// indexed by name, it answers every lookup as that scan does: the first record of a name
// wins, a failed lookup leaves the last record in KEY_START/KEY_SIZE, and a directory cut
// short by the end of the file is a short read once no complete record matched.
//
// The index is an open-addressed hash table of record numbers into the records as read,
// so a directory of millions of names costs 4 to 8 bytes a name beyond the records
// themselves. Its hash is seeded per run: names crafted to collide cannot be made
// without knowing the seed, and where a name lands never changes which record wins.
struct Directory {
    std::string stamp;  // the disk file it was read from (empty: not kept)
    std::string magic;
    std::vector<uint8_t> raw;    // the complete records
    std::vector<uint32_t> slot;  // record number + 1 of the first record of a name; 0: free
    uint64_t seed = 0;
    bool any = false;          // at least one complete record
    int32_t lastStart = 0, lastSize = 0;
    bool cut = false;          // the count runs past the end of the file
    bool cutHasStart = false;  // the cut record still holds its start
    int32_t cutStart = 0;

    static uint64_t mix(uint64_t h) {
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        return h ^ (h >> 33);
    }
    uint64_t hashOf(const uint8_t* name) const {
        uint64_t a, b = 0;
        std::memcpy(&a, name, 8);
        std::memcpy(&b, name + 8, 4);
        return mix(mix(a ^ seed) ^ b);
    }
    const uint8_t* rec(uint32_t i) const { return &raw[size_t(i) * RecordLen]; }
    const uint8_t* at(uint32_t s) const { return rec(s - 1); }

    void read(PFile& f) {
        int32_t count = f.ReadLongint();
        if (count <= 0) return;  // no record is read
        uint64_t want = uint64_t(count) * RecordLen;
        uint32_t avail = f.FileSize() > f.FilePos() ? f.FileSize() - f.FilePos() : 0;
        raw.resize(size_t(std::min<uint64_t>(want, avail)));
        uint32_t got = raw.empty() ? 0 : f.BlockReadSome(raw.data(), uint32_t(raw.size()));
        cut = got < want;
        uint32_t n = got / RecordLen;
        if (cut && got % RecordLen >= NameLen + 4) {
            cutHasStart = true;
            cutStart = le32(&raw[size_t(n) * RecordLen + NameLen]);
        }
        raw.resize(size_t(n) * RecordLen);
        if (n == 0) return;
        any = true;
        lastStart = le32(rec(n - 1) + NameLen);
        lastSize = le32(rec(n - 1) + NameLen + 4);

        // A record with the name of the one before it can never win: runs of equal names
        // (a crafted directory of empty records) count as one when the table is sized.
        size_t names = 1;
        for (uint32_t i = 1; i < n; ++i)
            if (std::memcmp(rec(i), rec(i - 1), NameLen) != 0) names++;
        size_t cap = 16;
        while (cap < names + names / 2) cap <<= 1;
        slot.assign(cap, 0);
        static const uint64_t runSeed = mix(uint64_t(reinterpret_cast<uintptr_t>(&runSeed)) ^
                                            uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
        seed = runSeed;
        for (uint32_t i = 0; i < n; ++i) {
            if (i > 0 && std::memcmp(rec(i), rec(i - 1), NameLen) == 0) continue;
            const uint64_t hash = hashOf(rec(i));
            for (size_t h = size_t(hash) & (cap - 1);; h = (h + 1) & (cap - 1)) {
                if (slot[h] == 0) {
                    slot[h] = i + 1;
                    break;
                }
                // The same name found: this is a later record of it.
                if (std::memcmp(at(slot[h]), rec(i), NameLen) == 0) break;
            }
        }
    }

    // The first record of the name, or nullptr.
    const uint8_t* find(const char* key) const {
        if (slot.empty()) return nullptr;
        const uint8_t* k = reinterpret_cast<const uint8_t*>(key);
        const size_t cap = slot.size();
        const uint64_t hash = hashOf(k);
        for (size_t h = size_t(hash) & (cap - 1); slot[h] != 0; h = (h + 1) & (cap - 1))
            if (std::memcmp(at(slot[h]), k, NameLen) == 0) return at(slot[h]);
        return nullptr;
    }
};

// Mend: the directory of the last library read is kept while the file on disk is the same
// one (same path, device, inode, size and change times), so a library of many records is read
// once, not once per lookup with a seek per field.
Directory kept;
}  // namespace

uint8_t LIB_RESET(const std::string& name) {
    if (LIB_NAME.empty()) return 1;
    if (name.empty()) return 2;
    if (name.size() > NameLen) return 3;

    std::string key;  // the stored form: upper case, padded with spaces
    fmt::DfpKey(name, key);

    int rc = ResourceOpen(LIB_FILE, LIB_NAME.str());
    if (rc != 0) RunError(rc);

    const std::string& magic = NEW_ID.str();
    std::string head(magic.size(), '\0');
    if (!head.empty()) LIB_FILE.BlockRead(head.data(), uint32_t(head.size()));
    if (head != magic) {
        LIB_FILE.Close();
        return 4;
    }

    std::string stamp = LIB_FILE.Stamp();
    Directory fresh;
    Directory* dir = &kept;
    if (stamp.empty() || kept.stamp != stamp || kept.magic != magic) {
        dir = stamp.empty() ? &fresh : &kept;
        *dir = Directory{};
        dir->read(LIB_FILE);
        dir->stamp = stamp;
        dir->magic = magic;
    }

    if (const uint8_t* e = dir->find(key.data())) {
        KEY_START = le32(e + NameLen);
        KEY_SIZE = le32(e + NameLen + 4);
        // A negative start lands past the end: the first read stops with error 100.
        LIB_FILE.Seek(uint32_t(KEY_START));
        return 0;
    }
    if (dir->any) {
        KEY_START = dir->lastStart;
        KEY_SIZE = dir->lastSize;
    }
    if (dir->cut) {
        if (dir->cutHasStart) KEY_START = dir->cutStart;
        RunError(100);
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
