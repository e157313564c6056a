// The resource library: a flat directory of named byte ranges ("DFPv2").
#include <algorithm>
#include <cstring>
#include <vector>

#include "resources/resources.h"

TRV_BEGIN

namespace {
constexpr std::size_t NameLen = 12;
constexpr uint32_t RecordLen = 20;

char upcaseAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

int32_t le32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

// A stored name as two integers, so that the index sorts and searches without memcmp.
struct NameKey {
    uint64_t hi = 0;
    uint32_t lo = 0;
    bool operator<(const NameKey& o) const { return hi != o.hi ? hi < o.hi : lo < o.lo; }
    bool operator==(const NameKey& o) const { return hi == o.hi && lo == o.lo; }
};
NameKey keyOf(const uint8_t* name) {
    NameKey k;
    for (int i = 0; i < 8; ++i) k.hi = (k.hi << 8) | name[i];
    for (int i = 8; i < 12; ++i) k.lo = (k.lo << 8) | name[i];
    return k;
}

// A directory as the scan from its first record would see it. Read with one read and
// indexed by name, it answers every lookup as that scan does: the first record of a name
// wins, a failed lookup leaves the last record in KEY_START/KEY_SIZE, and a directory cut
// short by the end of the file is a short read once no complete record matched.
struct Directory {
    std::string stamp;  // the disk file it was read from (empty: not kept)
    std::string magic;
    struct Entry {
        NameKey name;
        int32_t start, size;
    };
    std::vector<Entry> first;  // the first record of each name, sorted by name
    bool any = false;          // at least one complete record
    int32_t lastStart = 0, lastSize = 0;
    bool cut = false;          // the count runs past the end of the file
    bool cutHasStart = false;  // the cut record still holds its start
    int32_t cutStart = 0;

    void read(PFile& f) {
        int32_t count = f.ReadLongint();
        if (count <= 0) return;  // no record is read
        uint64_t want = uint64_t(count) * RecordLen;
        uint32_t avail = f.FileSize() > f.FilePos() ? f.FileSize() - f.FilePos() : 0;
        std::vector<uint8_t> raw(size_t(std::min<uint64_t>(want, avail)));
        uint32_t got = raw.empty() ? 0 : f.BlockReadSome(raw.data(), uint32_t(raw.size()));
        cut = got < want;
        uint32_t n = got / RecordLen;
        if (cut && got % RecordLen >= NameLen + 4) {
            cutHasStart = true;
            cutStart = le32(&raw[size_t(n) * RecordLen + NameLen]);
        }
        if (n == 0) return;
        any = true;
        lastStart = le32(&raw[size_t(n - 1) * RecordLen + NameLen]);
        lastSize = le32(&raw[size_t(n - 1) * RecordLen + NameLen + 4]);

        struct Ordered {
            NameKey name;
            uint32_t at;
        };
        // A record with the name of the one before it can never win: runs of equal names
        // (a crafted directory of empty records) are indexed as one.
        std::vector<Ordered> order;
        for (uint32_t i = 0; i < n; ++i) {
            NameKey k = keyOf(&raw[size_t(i) * RecordLen]);
            if (order.empty() || !(order.back().name == k)) order.push_back({k, i});
        }
        std::sort(order.begin(), order.end(), [](const Ordered& a, const Ordered& b) {
            return a.name == b.name ? a.at < b.at : a.name < b.name;
        });
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i > 0 && order[i].name == order[i - 1].name) continue;
            const uint8_t* rec = &raw[size_t(order[i].at) * RecordLen];
            first.push_back({order[i].name, le32(rec + NameLen), le32(rec + NameLen + 4)});
        }
    }

    const Entry* find(const char* key) const {
        NameKey k = keyOf(reinterpret_cast<const uint8_t*>(key));
        auto it = std::lower_bound(first.begin(), first.end(), k,
                                   [](const Entry& e, const NameKey& n) { return e.name < n; });
        return it != first.end() && it->name == k ? &*it : nullptr;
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

    if (const Directory::Entry* e = dir->find(key)) {
        KEY_START = e->start;
        KEY_SIZE = e->size;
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
