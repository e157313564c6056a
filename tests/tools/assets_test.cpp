// The editor's library as the build makes it: every member the editor loads, under its
// name, in a form the engine reads, with the sizes the editor's layouts rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "formats/chr.h"
#include "formats/dfp.h"
#include "formats/palette.h"
#include "formats/pcx.h"
#include "formats/xas.h"

using fmt::Bytes;

namespace {

// Holds one built KADO.DFP in memory with its directory, whose entries are used to extract members
// from data. The constructor, Get and Xas report trouble with EXPECT_, because the ASSERT_ macros
// return without a value and cannot be used in a constructor or a function that returns something.
// After a failure the caller gets an empty or partly filled result, so tests check sizes before
// they index.
struct Library {
    Bytes data;
    std::vector<fmt::DfpEntry> dir;

    explicit Library(int ts) {
        std::string err;
        std::string path = std::string(TRV_BUILD_DIR) + "/assets/kado" + std::to_string(ts) + "/KADO.DFP";
        EXPECT_TRUE(fmt::ReadFile(path, data, err)) << err;
        EXPECT_TRUE(fmt::DfpReadDirectory(data, dir, err)) << err;
    }
    // A name that is not in the directory is reported and gives empty bytes, instead of a negative
    // index into dir.
    Bytes Get(const std::string& name) const {
        int i = fmt::DfpFind(dir, name);
        EXPECT_GE(i, 0) << name;
        Bytes out;
        std::string err;
        if (i >= 0) { EXPECT_TRUE(fmt::DfpExtract(data, dir[size_t(i)], out, err)) << err; }
        return out;
    }
    // Inside this struct the plain name Xas means this method, so the type has to be written
    // fmt::Xas.
    fmt::Xas Xas(const std::string& name) const {
        fmt::Xas x;
        std::string err;
        EXPECT_TRUE(fmt::XasRead(Get(name), x, err)) << name << ": " << err;
        return x;
    }
};

// The parameter is the tile size, 16 or 32. It also picks the build directory, assets/kado16 or
// assets/kado32.
class Assets : public ::testing::TestWithParam<int> {};

TEST_P(Assets, LibraryHoldsEveryMember) {
    Library lib(GetParam());
    for (const char* n : {"trvlogo.pcx", "art.xas", "tiles.xas", "charset.chr", "palette.col", "PARALLAX.XAS",
                          "COLOR.MAP", "joystick.xas", "COIN.XAS", "GEM.XAS", "KEY.XAS", "SLIME.XAS", "DOOR.XAS",
                          "TORCH.XAS", "SPRING.XAS", "HEART.XAS"})
        EXPECT_GE(fmt::DfpFind(lib.dir, n), 0) << n;
}

TEST_P(Assets, ArtTableHasTheSizesTheEditorDrawsWith) {
    const int ts = GetParam();
    fmt::Xas art = Library(ts).Xas("art.xas");
    ASSERT_EQ(art.frames.size(), 49u);
    // Both sizes are turned into int so that the pair has the same type as the make_pair of int
    // literals it is compared with.
    auto size = [&](int i) { return std::make_pair(int(art.frames[size_t(i)].width), int(art.frames[size_t(i)].height)); };
    for (int i : {1, 2, 3, 4}) EXPECT_EQ(size(i), std::make_pair(15, 8)) << i;
    for (int i : {11, 12, 13, 14}) EXPECT_EQ(size(i), std::make_pair(16, 20)) << i;
    for (int i : {5, 6, 7, 8, 9, 10, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27, 37, 38, 39, 40, 41, 42, 44, 45, 46, 47})
        EXPECT_EQ(size(i), std::make_pair(16, 16)) << i;
    EXPECT_LE(size(19).first, 32);
    EXPECT_LE(size(19).second, 40);
    for (int i : {28, 29, 30, 31, 32, 33, 34, 35, 36, 48}) EXPECT_LE(size(i).first, 8) << i;
    // Picture 43 is the one whose expected size follows the build: 16 x 16 or 32 x 32.
    EXPECT_EQ(size(43), std::make_pair(ts, ts));
    // Buttons are drawn with the interface greys that the editor recolours.
    std::set<uint8_t> used(art.frames[5].pixels.begin(), art.frames[5].pixels.end());
    // PaletteColourMapAndLogo checks that these three indexes really are greys, so the two tests
    // belong together if an index changes.
    for (uint8_t grey : {246, 167, 172}) EXPECT_TRUE(used.count(grey)) << int(grey);
    // Each pair's two pictures differ, so the pointer over a button shows.
    for (int i : {1, 3, 5, 7, 9, 11, 13, 15, 17, 20, 22, 24, 26, 39, 41, 44, 46})
        EXPECT_NE(art.frames[size_t(i)].pixels, art.frames[size_t(i + 1)].pixels) << i;
    // The pointer's hot spot, its top-left pixel, is drawn.
    EXPECT_NE(art.frames[0].pixels[0], 0);
}

TEST_P(Assets, TilesHaveAnEmptyTileZeroAndClosedAnimationChains) {
    const int ts = GetParam();
    // The tile set exists twice, as a library member and as a loose TILES.XAS, and both copies
    // must pass the same checks.
    for (const char* where : {"lib", "loose"}) {
        fmt::Xas tiles;
        if (std::string(where) == "lib") {
            tiles = Library(ts).Xas("tiles.xas");
        } else {
            Bytes b;
            std::string err;
            ASSERT_TRUE(fmt::ReadFile(std::string(TRV_BUILD_DIR) + "/assets/kado" + std::to_string(ts) + "/TILES.XAS", b, err));
            ASSERT_TRUE(fmt::XasRead(b, tiles, err)) << err;
        }
        // These are ASSERT_ because frames[0] is read below, and because the limit of 256 steps in
        // the chain walk is enough only for at most 256 tiles.
        ASSERT_GE(tiles.frames.size(), 32u) << where;
        ASSERT_LE(tiles.frames.size(), 256u);
        for (const auto& f : tiles.frames) {
            EXPECT_EQ(f.width, ts);
            EXPECT_EQ(f.height, ts);
        }
        EXPECT_TRUE(std::all_of(tiles.frames[0].pixels.begin(), tiles.frames[0].pixels.end(), [](uint8_t v) { return v == 0; }));
        int chains = 0;
        for (size_t t = 0; t < tiles.frames.size(); ++t) {
            // A next of 0 marks a still tile, which is why no chain may lead to tile 0.
            if (!tiles.frames[t].next) continue;
            // Following the chain from any member comes back to it without passing tile 0.
            size_t at = t, steps = 0;
            do {
                at = tiles.frames[at].next;
                ASSERT_LT(at, tiles.frames.size());
                ASSERT_NE(tiles.frames[at].next, 0) << "chain from " << t << " ends in a still tile";
            } while (at != t && ++steps < 256);
            // The walk stops on its return to t or after 256 moves. A ring of at most 256 tiles is
            // back by then, so any other value means that t leads into a ring it is not part of.
            EXPECT_EQ(at, t);
            // In 5 -> 6 -> 7 -> 5 only tile 7 has a next that is not larger, so the ring counts
            // once. This holds while the numbers rise along a chain up to its closing link.
            chains += tiles.frames[t].next > t ? 0 : 1;  // one per chain: its closing link
        }
        EXPECT_GE(chains, 3) << where;
    }
}

TEST_P(Assets, CharsetParallaxJoystickObjects) {
    Library lib(GetParam());
    fmt::Chr chr;
    std::string err;
    ASSERT_TRUE(fmt::ChrRead(lib.Get("charset.chr"), chr, err)) << err;
    // 64 glyphs cover the codes 32 to 95. A glyph takes 7 * 6 = 42 bytes, so the space is glyph 0
    // and "A", code 65, is glyph 33.
    EXPECT_EQ(chr.count, 64);
    EXPECT_TRUE(chr.trailing.empty());
    // Space is empty, "A" is not.
    EXPECT_TRUE(std::all_of(chr.glyphs.begin(), chr.glyphs.begin() + 42, [](uint8_t v) { return v == 0; }));
    EXPECT_FALSE(std::all_of(chr.glyphs.begin() + 33 * 42, chr.glyphs.begin() + 34 * 42, [](uint8_t v) { return v == 0; }));

    fmt::Xas par = lib.Xas("PARALLAX.XAS");
    ASSERT_GE(par.frames.size(), 4u);
    for (const auto& f : par.frames) {
        EXPECT_EQ(f.width, 64);
        EXPECT_EQ(f.height, 64);
    }
    EXPECT_EQ(lib.Xas("joystick.xas").frames.size(), 2u);
    for (const char* n : {"COIN.XAS", "GEM.XAS", "KEY.XAS", "SLIME.XAS", "DOOR.XAS", "TORCH.XAS", "SPRING.XAS", "HEART.XAS"}) {
        fmt::Xas o = lib.Xas(n);
        // ASSERT_, since the next lines read the first picture.
        ASSERT_GE(o.frames.size(), 1u) << n;
        EXPECT_GE(o.frames[0].width, 8) << n;
        EXPECT_LE(o.frames[0].width, 32) << n;
    }
}

TEST_P(Assets, PaletteColourMapAndLogo) {
    const int ts = GetParam();
    Library lib(ts);
    fmt::Palette pal;
    std::string err;
    Bytes col = lib.Get("palette.col");
    ASSERT_TRUE(fmt::ColRead(col, pal, err)) << err;
    for (auto [i, v] : std::vector<std::pair<int, uint8_t>>{{246, 63}, {167, 43}, {172, 23}, {169, 35}}) {
        EXPECT_EQ(pal[size_t(i)], (fmt::Rgb{v, v, v})) << i;
        // The editor's nearest-grey choice takes the lowest index of an exact match.
        for (int j = 0; j < i; ++j) EXPECT_NE(pal[size_t(j)], (fmt::Rgb{v, v, v})) << j;
    }
    // The pairs run from 25 and 26 up to 40 and 41, so no two neighbours in 25..41 may share a
    // colour.
    for (int i = 26; i <= 41; ++i) EXPECT_NE(pal[size_t(i)], pal[size_t(i - 1)]) << "copper gradient at " << i;

    Bytes loose;
    ASSERT_TRUE(fmt::ReadFile(std::string(TRV_BUILD_DIR) + "/assets/kado" + std::to_string(ts) + "/PALETTE.COL", loose, err));
    // A map can name its palette in the library or as a file, and both must give the same colours.
    EXPECT_EQ(loose, col);

    fmt::ColorMapTable map;
    ASSERT_TRUE(fmt::ColorMapRead(lib.Get("COLOR.MAP"), map, err));
    // The stored table must match one computed from this very palette, so a palette changed
    // without its COLOR.MAP fails here.
    EXPECT_EQ(map, fmt::MakeColorMap(pal));

    fmt::PcxPicture logo;
    ASSERT_TRUE(fmt::PcxDecode(lib.Get("trvlogo.pcx"), logo, err)) << err;
    EXPECT_EQ(logo.width, 360);
    EXPECT_EQ(logo.height, 480);
    EXPECT_TRUE(logo.hasPalette);
    // PCX palettes hold 8 bits per channel and the COL values above go to 63, hence the shift: 252
    // to 255 all give 63.
    EXPECT_EQ(logo.palette[246].r >> 2, 63);
}

// The suffix makes test names end in kado16 or kado32. Only letters, digits and underscores are
// allowed in it.
INSTANTIATE_TEST_SUITE_P(Builds, Assets, ::testing::Values(16, 32), [](const auto& info) {
    return "kado" + std::to_string(info.param);
});

}  // namespace
