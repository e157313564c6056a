/*
 * Packs the object types and placed objects of a map into a headerless byte stream and unpacks
 * them again. The reader has only the two count bytes to find its way, so both functions must keep
 * the same order and field widths. A failed decode leaves in d what was read up to that point.
 */
#include "formats/dat.h"

namespace fmt {

bool EncodeDat(const DatFile& d, Bytes& out, std::string& err) {
    if (d.names.size() > 255 || d.objects.size() > 255) {
        err = "more than 255 object types or objects";
        return false;
    }
    out.clear();
    PutU8(out, uint8_t(d.names.size()));
    for (const std::string& n : d.names) {
        // Fits the name to exactly 12 bytes: "TREE" gains eight zeros, a 15-byte name loses its
        // last three.
        std::string s = n.substr(0, 12);
        s.resize(12, '\0');
        PutText(out, s);
    }
    PutU8(out, uint8_t(d.objects.size()));
    for (const DatObject& o : d.objects) {
        PutU16(out, uint16_t(o.x));
        PutU16(out, uint16_t(o.y));
        PutU8(out, o.type);
    }
    return true;
}

bool DecodeDat(const Bytes& in, DatFile& d, std::string& err) {
    d = DatFile{};
    Reader r(in);
    auto cut = [&](const char* what) {
        // A failed read does not move pos, so this is the offset of the field that ran short.
        err = std::string("object data cut short in ") + what + " at byte " + std::to_string(r.pos);
        return false;
    };
    uint8_t types = 0, count = 0;
    if (!r.U8(types)) return cut("the type count");
    for (int k = 0; k < types; ++k) {
        const uint8_t* p = nullptr;
        if (!r.Take(12, p)) return cut("the type names");
        d.names.emplace_back(reinterpret_cast<const char*>(p), 12);
    }
    if (!r.U8(count)) return cut("the object count");
    for (int k = 0; k < count; ++k) {
        uint16_t x = 0, y = 0;
        uint8_t t = 0;
        if (!r.U16(x) || !r.U16(y) || !r.U8(t)) return cut("the objects");
        d.objects.push_back({int16_t(x), int16_t(y), t});
    }
    return true;
}

std::string DatNameText(const std::string& stored) {
    size_t end = stored.find('\0');
    return end == std::string::npos ? stored : stored.substr(0, end);
}

}  // namespace fmt
