// DFP resource library ("DFPv2"): a flat directory of named byte ranges.
//   0  5   magic "DFPv2"
//   5  4   record count, 32-bit signed
//   9  20n records: name (12 bytes, upper case, space padded), start (i32), size (i32)
// A resource is the unchanged content of the file it was made from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/bytes.h"

namespace fmt {

constexpr char kDfpMagic[] = "DFPv2";
constexpr size_t kDfpNameLen = 12;
constexpr size_t kDfpHeaderSize = 9;
constexpr size_t kDfpRecordSize = 20;

struct DfpEntry {
    std::string name;  // as stored, padding removed (trailing spaces)
    std::string raw;   // the 12 stored name bytes
    int32_t start = 0;
    int32_t size = 0;
};

// The name as a lookup compares it: padded with spaces to 12, a..z upper-cased.
// Names over 12 characters have no such form: false.
bool DfpKey(const std::string& name, std::string& key);

// Reads the directory. Refuses a wrong magic, a negative count and a directory that
// runs past the end of the data; records pointing outside the data are listed as they
// are (DfpExtract refuses them).
bool DfpReadDirectory(const Bytes& lib, std::vector<DfpEntry>& entries, std::string& err);

// Reads only the header and the directory of the library file at `path`: the records with
// one read, never the resources' bytes (a listing needs no more). Refuses what
// DfpReadDirectory refuses, the message starting with the path. `records` receives the
// stored records, kDfpRecordSize bytes each; DfpRecord reads one.
bool DfpReadDirectoryFile(const std::string& path, Bytes& records, std::string& err);
DfpEntry DfpRecord(const uint8_t* record);

// The first record whose name matches as the engine's lookup matches it; -1 if none.
int DfpFind(const std::vector<DfpEntry>& entries, const std::string& name);

// The bytes of one record; false when its range lies outside the library.
bool DfpExtract(const Bytes& lib, const DfpEntry& entry, Bytes& out, std::string& err);
// The same from the library file at `path`, reading only the record's bytes; the range is
// measured against the file's size as DfpExtract measures it against the library's.
bool DfpExtractFile(const std::string& path, const DfpEntry& entry, Bytes& out, std::string& err);
// Of the records (as DfpReadDirectoryFile gives them), the number of the first one of
// each name, in directory order: an index sorted by name, four bytes a record.
std::vector<uint32_t> DfpFirstOfEachName(const Bytes& records);

struct DfpInput {
    std::string name;  // resource name; upper-cased on packing
    Bytes data;
};

// A library of the inputs in the order given: directory first, then the data of each in
// the same order. Refuses empty names, names over 12 characters, names with characters
// outside printable ASCII, names given twice (after upper-casing) and libraries past 2 GiB.
bool DfpBuild(const std::vector<DfpInput>& inputs, Bytes& out, std::string& err);

}  // namespace fmt
