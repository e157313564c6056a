// Tiled's own example levels through map import: what map render draws of the imported
// map is what tmxrasterizer draws of the original, pixel for pixel in the engine's 6-bit
// colours (within the colour reduction's error where the tiles had more than 255
// colours); the refused examples write nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "formats/map.h"
#include "formats/png.h"
#include "formats/png_rgba.h"
#include "formats/tiled_data.h"
#include "tiled_encode.h"
#include "tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path kExamples = "/usr/share/doc/tiled/examples";

bool HaveTiled() { return fs::exists(kExamples / "desert.tmx") && std::system("command -v tmxrasterizer >/dev/null") == 0; }

// ---- layer data in every form ---------------------------------------------------------

using tiledenc::Base64;
fmt::Bytes Deflated(const fmt::Bytes& raw, bool gzip) { return tiledenc::Deflate(raw, gzip); }

// The <data> of a layer (CSV as read) in the form `format`: csv, xml, base64,
// base64-zlib, base64-gzip, base64-zstd.
std::string DataIn(const std::string& csv, const std::string& format) {
    std::vector<uint32_t> gids;
    for (size_t p = 0; p < csv.size();) {
        const size_t e = csv.find(',', p);
        const std::string cell = csv.substr(p, e == std::string::npos ? std::string::npos : e - p);
        if (cell.find_first_of("0123456789") != std::string::npos) gids.push_back(uint32_t(std::stoul(cell)));
        if (e == std::string::npos) break;
        p = e + 1;
    }
    if (format == "csv") return "<data encoding=\"csv\">" + csv + "</data>";
    if (format == "xml") {
        std::string x = "<data>\n";
        for (uint32_t g : gids) x += g ? "   <tile gid=\"" + std::to_string(g) + "\"/>\n" : "   <tile/>\n";
        return x + "  </data>";
    }
    fmt::Bytes raw;
    for (uint32_t g : gids)
        for (int k = 0; k < 4; ++k) raw.push_back(uint8_t(g >> (8 * k)));
    std::string comp;
    if (format == "base64-zlib" || format == "base64-gzip") {
        comp = format.substr(7);
        raw = Deflated(raw, comp == "gzip");
    } else if (format == "base64-zstd") {
        comp = "zstd";
        raw = tiledenc::Zstd(raw);
    }
    return "<data encoding=\"base64\"" + (comp.empty() ? "" : " compression=\"" + comp + "\"") + ">\n   " + Base64(raw) +
           "\n  </data>";
}

// A TMX whose CSV layers are all written in `format`.
std::string Reencoded(std::string tmx, const std::string& format) {
    const std::string open = "<data encoding=\"csv\">";
    for (size_t at = tmx.find(open); at != std::string::npos; at = tmx.find(open, at + 1)) {
        const size_t end = tmx.find("</data>", at);
        const std::string csv = tmx.substr(at + open.size(), end - at - open.size());
        const std::string data = DataIn(csv, format);
        tmx.replace(at, end + 7 - at, data);
        at += data.size() - 1;
    }
    return tmx;
}

// A TMX whose layers (in any form) are all CSV.
std::string AsCsv(std::string tmx) {
    for (size_t at = tmx.find("<layer "); at != std::string::npos; at = tmx.find("<layer ", at + 1)) {
        auto attr = [&](const char* k) {
            const size_t p = tmx.find(std::string(" ") + k + "=\"", at) + std::strlen(k) + 3;
            return std::stoll(tmx.substr(p, tmx.find('"', p) - p));
        };
        const long long w = attr("width"), h = attr("height");
        const size_t d = tmx.find("<data", at), e = tmx.find("</data>", d) + 7;
        fmt::XmlNode node;
        std::string err;
        std::vector<uint32_t> gids;
        EXPECT_TRUE(fmt::XmlParse(tmx.substr(d, e - d), node, err) && fmt::DecodeTiledData(node, w, h, gids, err)) << err;
        std::string csv = "<data encoding=\"csv\">\n";
        for (size_t k = 0; k < gids.size(); ++k) csv += std::to_string(gids[k]) + (k + 1 < gids.size() ? "," : "\n");
        tmx.replace(d, e - d, csv + "</data>");
    }
    return tmx;
}

const char* const kFormats[] = {"csv", "xml", "base64", "base64-zlib", "base64-gzip", "base64-zstd"};

class TiledLevels : public tooltest::ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        if (!HaveTiled()) GTEST_SKIP() << "Tiled's examples or tmxrasterizer are not installed (scripts/deps.sh)";
        fs::copy(kExamples, dir / "ex", fs::copy_options::recursive);
        ASSERT_EQ(Shell("cd ex && find . -name '*.gz' -exec gzip -df {} +"), 0);
    }
    int Shell(const std::string& cmd) const {
        return std::system(("cd " + Quote(dir.string()) + " && (" + cmd + ") >/dev/null 2>&1").c_str());
    }
    // tmxrasterizer's picture of a map's tiles (Qt without a display): the object
    // layers, which Tiled draws as outlines, are hidden.
    bool Rasterize(const std::string& tmx, const std::string& png) const {
        std::string hide;
        const std::string text = Text(tmx);
        for (size_t at = text.find("<objectgroup"); at != std::string::npos; at = text.find("<objectgroup", at + 1)) {
            const size_t n = text.find(" name=\"", at), end = text.find('>', at);
            if (n < end) hide += " --hide-layer " + Quote(text.substr(n + 7, text.find('"', n + 7) - n - 7));
        }
        return Shell("QT_QPA_PLATFORM=offscreen tmxrasterizer --no-smoothing" + hide + " " + Quote(tmx) + " " + Quote(png)) == 0;
    }
    // Tiled saves the map again (as .tmx or .tmj by the name), keeping its layer format.
    bool Resave(const std::string& from, const std::string& to) const {
        const std::string format = to.substr(to.size() - 3) == "tmj" ? "json " : "";
        return Shell("QT_QPA_PLATFORM=offscreen tiled --export-map " + format + Quote(from) + " " + Quote(to)) == 0;
    }
    // The map with its CSV layers written in every form, each saved again by Tiled as
    // TMX and as JSON beside the original: the paths of Tiled's files.
    std::vector<std::string> EveryLayerFormat(const std::string& tmx) {
        std::vector<std::string> out;
        const std::string base = tmx.substr(0, tmx.size() - 4);
        for (const char* f : kFormats) {
            const std::string mine = base + "-" + f + "-in.tmx";
            WriteText(mine, Reencoded(Text(tmx), f));
            for (const char* ext : {".tmx", ".tmj"}) {
                const std::string saved = base + "-" + f + ext;
                EXPECT_TRUE(Resave(mine, saved)) << saved;
                // Tiled kept the form (the compression, or base64, is named in its file).
                const std::string form = f;
                const std::string named = form.rfind("base64-", 0) == 0 ? form.substr(7) : form;
                if (form.rfind("base64", 0) == 0) {
                    EXPECT_NE(Text(saved).find(named), std::string::npos) << saved;
                }
                out.push_back(saved);
            }
        }
        return out;
    }
};

struct Difference {
    long long pixels = 0, transparency = 0, colour = 0;
    double meanError = 0;  // per channel, 6-bit levels, over the opaque pixels
};

// Tiled's picture against the engine's: transparent (alpha below one half) must be
// colour 0, opaque must be the colour in 6-bit levels.
// The cell of the player start, where the render draws its marker, is left out.
Difference Compare(const fmt::RgbaImage& tiled, const fmt::IndexedImage& kado, const fmt::MapData& m, int ts) {
    Difference d;
    double err = 0;
    long long opaque = 0;
    for (int y = 0; y < tiled.height; ++y)
        for (int x = 0; x < tiled.width; ++x) {
            if (x / ts == m.playerX && y / ts == m.playerY) continue;
            ++d.pixels;
            const uint8_t* t = tiled.At(x, y);
            const uint8_t k = kado.At(x, y);
            if (t[3] < 128) {
                d.transparency += k != 0;
                continue;
            }
            if (k == 0) {
                ++d.transparency;
                continue;
            }
            const fmt::Rgb c = kado.palette[k];
            const int e = std::abs(fmt::Level8To6(t[0]) - fmt::Level8To6(c.r)) +
                          std::abs(fmt::Level8To6(t[1]) - fmt::Level8To6(c.g)) +
                          std::abs(fmt::Level8To6(t[2]) - fmt::Level8To6(c.b));
            d.colour += e != 0;
            err += e / 3.0;
            ++opaque;
        }
    d.meanError = opaque ? err / double(opaque) : 0;
    return d;
}

TEST_F(TiledLevels, AcceptedExamplesShowTiledsPicture) {
    struct Case {
        std::string tmx;
        bool reduced;  // the tiles have more than 255 colours
    } cases[] = {
        {"ex/desert.tmx", true},
        {"ex/rpg/island.tmx", false},
        {"ex/orthogonal-outside.tmx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmx);
        const std::string stem = fs::path(c.tmx).stem().string();
        const tooltest::Result r = Run({"map", "import", c.tmx, "out/" + stem + ".map"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(" warning"), std::string::npos) << r.out;  // the summary line
        // The project is the directory the map and its files are in, as the editor runs there.
        ASSERT_EQ(Run({"map", "render", "out/" + stem + ".map", "out/" + stem + "-kado.png", "--dir", "out"}).status, 0);
        ASSERT_TRUE(Rasterize(c.tmx, "out/" + stem + "-tiled.png"));
        fmt::RgbaImage tiled;
        fmt::IndexedImage kado;
        std::string err;
        ASSERT_TRUE(fmt::DecodePngRgba(Read("out/" + stem + "-tiled.png"), tiled, err)) << err;
        ASSERT_TRUE(fmt::DecodePng(Read("out/" + stem + "-kado.png"), kado, err)) << err;
        ASSERT_EQ(kado.width, tiled.width);
        ASSERT_EQ(kado.height, tiled.height);
        fmt::MapData m;
        ASSERT_TRUE(fmt::ReadMap(Read("out/" + stem + ".map"), m, err)) << err;
        const Difference d = Compare(tiled, kado, m, tiled.width / m.width);
        EXPECT_EQ(d.transparency, 0) << "of " << d.pixels;
        if (c.reduced) {
            EXPECT_LT(d.meanError, 1.0);
            EXPECT_NE(r.err.find("were merged"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(d.colour, 0) << "of " << d.pixels << " pixels, mean error " << d.meanError;
        }
    }
}

TEST_F(TiledLevels, EveryLayerFormatTmxAndJsonGiveTheSameProject) {
    ASSERT_EQ(Run({"map", "import", "ex/rpg/island.tmx", "ref/island.map"}).status, 0);
    WriteText("ex/rpg/island-csv.tmx", AsCsv(Text("ex/rpg/island.tmx")));
    for (const std::string& saved : EveryLayerFormat("ex/rpg/island-csv.tmx")) {
        SCOPED_TRACE(saved);
        const tooltest::Result r = Run({"map", "import", saved, "got/island.map"});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const char* f : {"island.map", "island.XAS", "island.COL", "island.CMAP"})
            EXPECT_EQ(Read(std::string("got/") + f), Read(std::string("ref/") + f)) << f;
    }
}

TEST_F(TiledLevels, ExportedMapsSavedAgainByTiledComeBackByteForByte) {
    const fs::path demo = fs::path(TRV_BUILD_DIR) / "demo" / "kado16";
    if (!fs::exists(demo / "GAME.map")) GTEST_SKIP() << "no demo project built";
    for (const char* f : {"GAME.map", "GAME.dat", "TILES.XAS", "PALETTE.COL", "OBJECTS.TXT", "KADO.DFP", "kado.cfg"})
        fs::copy_file(demo / f, dir / f);
    ASSERT_EQ(Run({"map", "export", "GAME.map", "tiled/game.tmx"}).status, 0);
    for (const std::string& saved : EveryLayerFormat("tiled/game.tmx")) {
        SCOPED_TRACE(saved);
        const tooltest::Result r = Run({"map", "import", saved, "back/GAME.map"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Read("back/GAME.map"), Read("GAME.map"));
        EXPECT_EQ(Read("back/GAME.dat"), Read("GAME.dat"));
    }
}

TEST_F(TiledLevels, RefusedExamplesSayWhyAndWriteNothing) {
    struct Case {
        std::string tmx, message;
    } cases[] = {
        {"ex/sewers.tmx", "the map's tiles are 24 x 24 pixels: Kado maps have 16 or 32 pixel cells"},
        {"ex/perspective_walls.tmx", "the map's tiles are 31 x 31 pixels"},
        {"ex/isometric_grass_and_water.tmx", "an isometric map cannot become a Kado map"},
        {"ex/isometric_staggered_grass_and_water.tmx", "a staggered map cannot become a Kado map"},
        {"ex/hexagonal-mini.tmx", "a hexagonal map cannot become a Kado map"},
        {"ex/test_hexagonal_tile_60x60x30.tmx", "a hexagonal map cannot become a Kado map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmx);
        const tooltest::Result r = Run({"map", "import", c.tmx, "out/level.map"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.tmx + ":"), std::string::npos) << r.err;  // the file, then the line
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(P("out")));
    }
}

TEST_F(TiledLevels, TheEditorOpensTheImportedProjectAsTiledShowsIt) {
    const fs::path demo = fs::path(TRV_BUILD_DIR) / "demo" / "kado16";
    if (!fs::exists(demo / "GAME.map")) GTEST_SKIP() << "no demo project built";
    fs::copy(demo, dir / "proj", fs::copy_options::recursive);
    fs::remove(dir / "proj" / "GAME.dat");
    // The level replaces the map the project opens at start-up.
    ASSERT_EQ(Run({"map", "import", "ex/rpg/island.tmx", "proj/GAME.map"}).status, 0);
    WriteText("proj/look.txt", "frames 3\nwait 10\nsnap look.png\n");
    ASSERT_EQ(Shell("cd proj && " + Quote(KADO16_BIN) + " --headless --input look.txt"), 0);
    ASSERT_TRUE(Rasterize("ex/rpg/island.tmx", "island-tiled.png"));
    fmt::RgbaImage tiled;
    fmt::IndexedImage shown;
    std::string err;
    ASSERT_TRUE(fmt::DecodePngRgba(Read("island-tiled.png"), tiled, err)) << err;
    ASSERT_TRUE(fmt::DecodePng(Read("proj/look.png"), shown, err)) << err;
    ASSERT_EQ(shown.width, 320);
    // The view at the map's top-left corner, above the status line; the player start's
    // cell (0, 0) shows its marker.
    long long differ = 0, pixels = 0;
    for (int y = 0; y < 176; ++y)
        for (int x = 0; x < 320; ++x) {
            if (x < 16 && y < 16) continue;
            const uint8_t* t = tiled.At(x, y);
            const fmt::Rgb c = shown.palette[shown.At(x, y)];
            ++pixels;
            differ += fmt::Level8To6(t[0]) != fmt::Level8To6(c.r) || fmt::Level8To6(t[1]) != fmt::Level8To6(c.g) ||
                      fmt::Level8To6(t[2]) != fmt::Level8To6(c.b);
        }
    EXPECT_EQ(differ, 0) << "of " << pixels;
}

}  // namespace
