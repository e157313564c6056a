// The editor's object data file beside each map (".dat"): the object types' names and
// the objects placed on the map. No header:
//   1 byte  number of types T, then T names of 12 bytes (zero padded)
//   1 byte  number of objects N, then N records: X (int16), Y (int16), type (uint8)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/bytes.h"

namespace fmt {

struct DatObject {
    int16_t x = 0;
    int16_t y = 0;
    uint8_t type = 0;
};

struct DatFile {
    std::vector<std::string> names;  // each at most 12 bytes as stored (padding kept)
    std::vector<DatObject> objects;
};

// Counts above 255 are refused (the file has one byte for each).
bool EncodeDat(const DatFile& d, Bytes& out, std::string& err);
// Fails on a file cut short, with the offset; bytes after the last record are ignored.
bool DecodeDat(const Bytes& in, DatFile& d, std::string& err);
// A stored 12-byte name without its zero padding.
std::string DatNameText(const std::string& stored);

}  // namespace fmt
