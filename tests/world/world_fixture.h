// A fresh engine with a virtual screen, files served from memory, and builders for map
// files and pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "resources/res_fixture.h"
#include "torvane.h"

namespace worldtest {

using restest::Bytes;
using restest::Put16;
using restest::Put8;
using restest::PutText;

// Puts the engine into a known state for each test and supplies its input from memory. A test
// describes a map in a MapSpec, MapBytesOf turns it into the bytes of a map file, and File stores
// them under a name for the opener that SetUp installs. Pictures take a shorter way: Img and Solid
// build a block, and SetTile or SetLayer copies it into the engine's tables. Drawing results are
// read through Px.
struct LightRec {
    int16_t x1, y1, x2, y2;
    uint8_t type;
    uint16_t bright;
    bool sub;
};

// A TORVANEv1 file. cell(x, y) gives {tile, block type}.
struct MapSpec {
    // These are the last cell indices, not counts: 15 and 15 give 16 x 16 cells, 512 bytes in the
    // file.
    uint16_t w = 15, h = 15;
    uint16_t px = 0, py = 0;
    std::function<std::pair<uint8_t, uint8_t>(int, int)> cell = [](int, int) {
        return std::pair<uint8_t, uint8_t>{0, 0};
    };
    int settingsMarker = 255;  // -1: the file ends after the cells
    Bytes settings;            // 41 bytes; empty: copper off, layer off, title "TEST"
    // With a value other than 255 the byte is still written, but the light count and the records
    // are left out and the names follow directly.
    int lightMarker = 255;
    std::vector<LightRec> lights;
    std::string library, tiles, para, pal;
    bool tilesLib = false, paraLib = false, palLib = false;
    std::string trailer = "--[ Map created with KADO ]-";
};

// Six flags, two single bytes, a 16-bit value, one more byte and 30 characters of title make the
// 41 bytes. The title is padded with blanks or cut, so the length is fixed.
inline Bytes Settings(bool copper, bool layer, bool full, bool force, bool rev, bool multi,
                      uint8_t top, uint8_t bottom, uint16_t hight, uint8_t layerNr,
                      std::string title) {
    Bytes b;
    for (bool f : {copper, layer, full, force, rev, multi}) Put8(b, f);
    Put8(b, top);
    Put8(b, bottom);
    Put16(b, hight);
    Put8(b, layerNr);
    title.resize(30, ' ');
    PutText(b, title);
    return b;
}

inline void PutName(Bytes& b, const std::string& s) {
    // The length is a single byte, so a name may have at most 255 characters; 300 would be
    // announced as 44 with all 300 still written.
    Put8(b, uint8_t(s.size()));
    PutText(b, s);
}

inline Bytes MapBytesOf(const MapSpec& m) {
    Bytes b;
    PutText(b, "TORVANEv1");
    Put16(b, m.w);
    Put16(b, m.h);
    Put16(b, m.px);
    Put16(b, m.py);
    // The cells are stored column by column: (0, 0), (0, 1) and so on down to m.h, then column 1.
    // Both ends are included.
    for (int x = 0; x <= m.w; ++x)
        for (int y = 0; y <= m.h; ++y) {
            auto c = m.cell(x, y);
            Put8(b, c.first);
            Put8(b, c.second);
        }
    // Ends the file right after the cells, so lights, names and trailer are missing too, whatever
    // the spec holds for them.
    if (m.settingsMarker < 0) return b;
    Put8(b, uint8_t(m.settingsMarker));
    if (m.settingsMarker == 255)
        restest::PutBytes(b, m.settings.empty()
                                 ? Settings(false, false, false, false, false, false, 25, 41, 0, 0, "TEST")
                                 : m.settings);
    Put8(b, uint8_t(m.lightMarker));
    if (m.lightMarker == 255) {
        Put16(b, uint16_t(m.lights.size()));
        for (const LightRec& l : m.lights) {
            // The cast keeps the bits of a negative coordinate: -1 is written as 0xFFFF.
            Put16(b, uint16_t(l.x1));
            Put16(b, uint16_t(l.y1));
            Put16(b, uint16_t(l.x2));
            Put16(b, uint16_t(l.y2));
            Put8(b, l.type);
            Put16(b, l.bright);
            Put8(b, l.sub);
        }
    }
    PutName(b, m.library);
    Put8(b, m.tilesLib);
    PutName(b, m.tiles);
    Put8(b, m.paraLib);
    PutName(b, m.para);
    Put8(b, m.palLib);
    PutName(b, m.pal);
    PutText(b, m.trailer);
    return b;
}

// An image block: width, height, pixels (pix(x, y)).
inline Bytes Img(int w, int h, const std::function<uint8_t(int, int)>& pix) {
    // Width and height are one byte each, so neither may exceed 255. The pixels follow row by row,
    // 2 + w * h bytes in all.
    Bytes b{uint8_t(w), uint8_t(h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.push_back(pix(x, y));
    return b;
}
inline Bytes Solid(int w, int h, uint8_t c) {
    return Img(w, h, [c](int, int) { return c; });
}

class World : public ::testing::Test {
protected:
    void SetUp() override {
        trv::ResetSystem();
        trv::ResetCore();
        trv::ResetScript();
        trv::ResetResources();
        trv::ResetWorld();
        restest::MemFiles().clear();
        trv::ResourceOpen = restest::MemOpen;
        trv::InitBitmap();
        // The view has to cover 320 x 200: 20 x 13 tiles of 16 pixels span 320 x 208, and 10 x 7
        // of 32 pixels span 320 x 224.
        trv::XtilesAmount = trv::Kado16 ? 20 : 10;
        trv::YtilesAmount = trv::Kado16 ? 13 : 7;
    }
    void TearDown() override {
        trv::ResetWorld();
        trv::ResetResources();
        trv::ResetScript();
        trv::ResetCore();
        restest::MemFiles().clear();
    }

    static void File(const std::string& name, Bytes bytes) { restest::MemFiles()[name] = std::move(bytes); }
    // Returns a reference, so tests also set pixels through it. There is no range check: x = 320
    // is column 0 of the next row.
    static uint8_t& Px(int x, int y) { return trv::Vpage_Ptr[y * 320 + x]; }
    static void Fill(uint8_t c) { std::fill(trv::Vpage_Ptr, trv::Vpage_Ptr + 64000, c); }

    // Puts picture `img` into tiles[i] (an own block, released by ResetResources).
    static void SetTile(int i, const Bytes& img, uint8_t next = 0, uint8_t speed = 0) {
        uint8_t* p = nullptr;
        trv::GetMem(p, uint32_t(img.size()));
        std::copy(img.begin(), img.end(), p);
        bool solid = true;
        // Starts at 2 to skip the width and height bytes. A single pixel of 0 makes the picture
        // not solid.
        for (size_t k = 2; k < img.size(); ++k) solid = solid && img[k] != 0;
        if (trv::tiles[i].data) trv::FreeImageBlock(trv::tiles[i].data);
        // The tile starts by showing itself, and speed goes in twice, as the period and as the
        // start of the countdown.
        trv::tiles[i] = trv::SpriteTyp{p, uint8_t(i), speed, speed, next, 0, uint8_t(solid ? trv::bfSolid : 0)};
    }
    static void SetLayer(int i, const Bytes& img) {
        uint8_t* p = nullptr;
        trv::GetMem(p, uint32_t(img.size()));
        std::copy(img.begin(), img.end(), p);
        if (trv::layertile[i]) trv::FreeImageBlock(trv::layertile[i]);
        trv::layertile[i] = p;
    }

    // The code the program ends with while running f, or -1 when it does not end.
    static int EndCode(const std::function<void()>& f) {
        // Only ProgramEnd is caught; other exceptions pass on to the caller.
        try {
            f();
        } catch (const trv::ProgramEnd& e) {
            return e.code;
        }
        return -1;
    }
};

}  // namespace worldtest
