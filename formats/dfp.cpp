/*
 * Lists, looks up, extracts and builds resource libraries, either from bytes in memory or straight
 * from a file. A directory is read first; its entries, found by name with DfpFind, then give the
 * range that DfpExtract or DfpExtractFile checks against the library's size before copying. The
 * file variants read just the bytes they need and close the descriptor on each path after a
 * successful open. DfpBuild checks all inputs before it writes, and DfpKey gives the name form
 * that both packing and lookup use.
 */
#include "formats/dfp.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>

#include "platform/host.h"

namespace fmt {

bool DfpKey(const std::string& name, std::string& key) {
    if (name.size() > kDfpNameLen) return false;
    key = name;
    // "a.map" becomes "A.MAP" plus seven spaces.
    key.resize(kDfpNameLen, ' ');
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return true;
}

bool DfpReadDirectory(const Bytes& lib, std::vector<DfpEntry>& entries, std::string& err) {
    entries.clear();
    Reader r(lib);
    if (!r.Magic(kDfpMagic)) {
        err = "not a DFP library (no \"DFPv2\" at the start)";
        return false;
    }
    int32_t count;
    if (!r.I32(count)) {
        err = "truncated: the record count is missing";
        return false;
    }
    if (count < 0) {
        err = "bad record count " + std::to_string(count);
        return false;
    }
    // The product is taken in 64 bits since count * 20 can pass 32 bits. This test also bounds the
    // reserve below and lets the loop ignore Take's result.
    if (uint64_t(count) * kDfpRecordSize > r.Left()) {
        err = "truncated: the directory of " + std::to_string(count) + " records runs past the end of the file";
        return false;
    }
    entries.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* rec;
        r.Take(kDfpRecordSize, rec);
        entries.push_back(DfpRecord(rec));
    }
    return true;
}

DfpEntry DfpRecord(const uint8_t* rec) {
    DfpEntry e;
    // raw keeps the padding because DfpFind compares all 12 bytes; name is the trimmed form used
    // in messages.
    e.raw.assign(reinterpret_cast<const char*>(rec), kDfpNameLen);
    e.name = e.raw;
    while (!e.name.empty() && e.name.back() == ' ') e.name.pop_back();
    Reader r(rec + kDfpNameLen, 8);
    r.I32(e.start);
    r.I32(e.size);
    return e;
}

bool DfpReadDirectoryFile(const std::string& path, Bytes& records, std::string& err) {
    records.clear();
    int fd = OpenRegularFile(path, err);
    if (fd < 0) return false;
    // Reads n bytes at the current position; fewer only at the end of the file.
    auto readAll = [fd](uint8_t* p, size_t n) {
        size_t got = 0;
        while (got < n) {
            long k = plat::host::readSome(fd, p + got, n - got);
            if (k <= 0) break;
            got += size_t(k);
        }
        return got;
    };
    plat::host::Info st;
    const uint64_t size = plat::host::stat(fd, st) ? st.size : 0;
    Bytes head(kDfpHeaderSize);
    // Shrunk to what was read, so a file under 9 bytes fails the size test below.
    head.resize(readAll(head.data(), head.size()));
    // The header goes through the checks of a whole library; only the directory's length
    // is measured against the file instead of the bytes read.
    std::vector<DfpEntry> none;
    int32_t count = 0;
    bool ok = true;
    if (head.size() < kDfpHeaderSize || std::memcmp(head.data(), kDfpMagic, 5) != 0) {
        // This call is bound to fail here and is made for its message, so both ways of reading a
        // directory refuse alike.
        ok = DfpReadDirectory(head, none, err);
    } else {
        Reader r(head);
        const uint8_t* magic;
        r.Take(5, magic);
        r.I32(count);
        if (count < 0) {
            ok = DfpReadDirectory(head, none, err);
        } else if (uint64_t(count) * kDfpRecordSize > size - kDfpHeaderSize) {
            err = "truncated: the directory of " + std::to_string(count) + " records runs past the end of the file";
            ok = false;
        }
    }
    if (ok) {
        records.resize(size_t(count) * kDfpRecordSize);
        if (readAll(records.data(), records.size()) != records.size()) {
            err = "read error";
            ok = false;
        }
    }
    plat::host::closeFd(fd);
    if (!ok) {
        records.clear();
        err = path + ": " + err;
    }
    return ok;
}

int DfpFind(const std::vector<DfpEntry>& entries, const std::string& name) {
    std::string key;
    // The key has no lower-case letters, so a record whose stored name has some is not matched.
    if (name.empty() || !DfpKey(name, key)) return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].raw == key) return int(i);
    return -1;
}

bool DfpExtract(const Bytes& lib, const DfpEntry& entry, Bytes& out, std::string& err) {
    out.clear();
    // The signs are tested before the casts, and the sum is 64-bit so that it cannot wrap. In a
    // library of 100 bytes, start 90 with size 10 passes and size 11 fails.
    if (entry.start < 0 || entry.size < 0 || uint64_t(entry.start) + uint64_t(entry.size) > lib.size()) {
        err = "resource " + entry.name + " (start " + std::to_string(entry.start) + ", size " +
              std::to_string(entry.size) + ") lies outside the library";
        return false;
    }
    out.assign(lib.begin() + entry.start, lib.begin() + entry.start + entry.size);
    return true;
}

bool DfpExtractFile(const std::string& path, const DfpEntry& entry, Bytes& out, std::string& err) {
    out.clear();
    int fd = OpenRegularFile(path, err);
    if (fd < 0) return false;
    plat::host::Info st;
    const uint64_t size = plat::host::stat(fd, st) ? st.size : 0;
    if (entry.start < 0 || entry.size < 0 || uint64_t(entry.start) + uint64_t(entry.size) > size) {
        plat::host::closeFd(fd);
        err = "resource " + entry.name + " (start " + std::to_string(entry.start) + ", size " +
              std::to_string(entry.size) + ") lies outside the library";
        return false;
    }
    out.resize(size_t(entry.size));
    size_t got = 0;
    // A read may return fewer bytes than asked, so the loop goes on from start + got; an error or
    // the end of the file stops it and shows as a short count.
    while (got < out.size()) {
        long k = plat::host::readAt(fd, out.data() + got, out.size() - got, uint64_t(entry.start) + got);
        if (k <= 0) break;
        got += size_t(k);
    }
    plat::host::closeFd(fd);
    if (got != out.size()) {
        out.clear();
        err = "read error";
        return false;
    }
    return true;
}

std::vector<uint32_t> DfpFirstOfEachName(const Bytes& records) {
    const uint32_t n = uint32_t(records.size() / kDfpRecordSize);
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    auto name = [&records](uint32_t i) { return &records[size_t(i) * kDfpRecordSize]; };
    // Equal names become neighbours and the stable sort keeps them in directory order, so the
    // first of each run is the earliest record. Names B, A, B give 1, 0, 2; the pass below keeps
    // 1, 0, and the last sort returns 0, 1.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return std::memcmp(name(a), name(b), kDfpNameLen) < 0; });
    size_t kept = 0;
    for (size_t i = 0; i < order.size(); ++i)
        if (kept == 0 || std::memcmp(name(order[i]), name(order[kept - 1]), kDfpNameLen) != 0) order[kept++] = order[i];
    order.resize(kept);
    std::sort(order.begin(), order.end());
    return order;
}

bool DfpBuild(const std::vector<DfpInput>& inputs, Bytes& out, std::string& err) {
    out.clear();
    std::set<std::string> seen;
    uint64_t total = kDfpHeaderSize + uint64_t(inputs.size()) * kDfpRecordSize;
    for (const DfpInput& in : inputs) {
        std::string key;
        if (in.name.empty()) {
            err = "empty resource name";
            return false;
        }
        if (!DfpKey(in.name, key)) {
            err = "resource name \"" + in.name + "\" is longer than 12 characters";
            return false;
        }
        // Space is refused because it is the padding: "A" and "A " would share one key. Bytes
        // above 0x7e fail whether char is signed or not.
        for (char c : in.name)
            if (c < 0x21 || c > 0x7e) {
                err = "resource name \"" + in.name + "\" holds a character a library name cannot hold";
                return false;
            }
        if (!seen.insert(key).second) {
            err = "resource name \"" + in.name + "\" is given twice";
            return false;
        }
        total += in.data.size();
    }
    // The total covers header, directory and data, so passing this makes the count, the starts and
    // the sizes below fit int32_t.
    if (total > uint64_t(std::numeric_limits<int32_t>::max())) {
        err = "library would be larger than 2 GiB";
        return false;
    }
    out.reserve(size_t(total));
    PutBytes(out, kDfpMagic, 5);
    PutI32(out, int32_t(inputs.size()));
    // Data begins right after the directory. Two inputs of 10 and 5 bytes give 9 + 2 * 20 = 49, so
    // they start at 49 and 59.
    uint32_t pos = uint32_t(kDfpHeaderSize + inputs.size() * kDfpRecordSize);
    for (const DfpInput& in : inputs) {
        std::string key;
        DfpKey(in.name, key);
        PutText(out, key);
        PutI32(out, int32_t(pos));
        PutI32(out, int32_t(in.data.size()));
        pos += uint32_t(in.data.size());
    }
    // Must follow the same order as the records, whose starts were summed in it.
    for (const DfpInput& in : inputs) PutBytes(out, in.data.data(), in.data.size());
    return true;
}

}  // namespace fmt
