// Tiled's own example levels through map import: what map render draws of the imported
// map is what tmxrasterizer draws of the original, pixel for pixel in the engine's 6-bit
// colours (within the colour reduction's error where the tiles had more than 255
// colours); the refused examples write nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "formats/map.h"
#include "formats/png.h"
#include "formats/png_rgba.h"
#include "tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path kExamples = "/usr/share/doc/tiled/examples";

bool HaveTiled() { return fs::exists(kExamples / "desert.tmx") && std::system("command -v tmxrasterizer >/dev/null") == 0; }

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

}  // namespace
