// trvtool's map pictures: the --view picture is the engine's own frame, pixel for pixel.
#include <sys/stat.h>
#include "portable.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "formats/png.h"
#include "world/world_fixture.h"

using namespace worldtest;
using namespace trv;
namespace fs = std::filesystem;

namespace {

// Runs the trvtool program on a small project written to a temporary directory, then compares the
// PNG it leaves with a frame drawn by the engine in this process or with pixels worked out by
// hand. MakeProject has to come before a run that draws GAME.MAP or borrows the project's tiles
// and palette. The tool and the engine read the same files through the current directory, which
// SetUp moves into the temporary one and TearDown restores. The tests depend on the formulas in
// MakeProject, above all on the colour map being colour XOR brightness.
class MapRender : public World {
protected:
    void SetUp() override {
        World::SetUp();
        char tmpl[] = "/tmp/kado_maprender_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_ = fs::current_path();
        fs::current_path(dir_);
        // From here on the engine's own loads read real files, the same ones the tool sees.
        ResourceOpen = OpenDiskFile;
    }
    void TearDown() override {
        // The directory is left before it is removed, since Windows does not delete a process's
        // current directory. The error code keeps a failed removal from throwing.
        fs::current_path(old_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
        World::TearDown();
    }
    static void Write(const std::string& name, const Bytes& b) {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the tool starts.
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    static int Run(const std::string& args) {
        std::vector<std::string> argv = {TRVTOOL_BIN};
        std::istringstream words(args);
        // Arguments are split at blanks with no quoting, so file names must not contain any;
        // relative names in the current directory meet that.
        for (std::string w; words >> w;) argv.push_back(w);
        return portable::RunProgram("", argv, "", "");
    }

    // A project: a library with tiles (one animated chain, a see-through tile), parallax
    // pictures and a colour map, a palette file, and a map using all of it.
    void MakeProject() {
        using restest::Frame;
        const int ts = tilesize;
        auto pix = [ts](int seed, bool holes) {
            Bytes p;
            for (int y = 0; y < ts; ++y)
                for (int x = 0; x < ts; ++x)
                    p.push_back(holes && (x + y) % 5 == 0 ? 0 : uint8_t(seed + (x * 3 + y) % 20));
            return p;
        };
        std::vector<Frame> tileFrames;
        for (int i = 0; i < 8; ++i) {
            Frame f;
            f.w = f.h = uint16_t(ts);
            f.pixels = pix(40 + i * 20, i == 2 || i == 5);
            // Frames 3 and 4 point at each other, so they form a loop; the others name 0.
            f.next = i == 3 ? 4 : i == 4 ? 3 : 0;
            f.speed = 0;
            tileFrames.push_back(f);
        }
        std::vector<Frame> para;
        for (int i = 0; i < 4; ++i) {
            Frame f;
            f.w = f.h = 64;
            // Squares of 8 pixels in colours 200 to 217, above the range of the tiles, so the
            // layer can be told from them.
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) f.pixels.push_back(uint8_t(200 + (x / 8 + y / 8 + i) % 40));
            para.push_back(f);
        }
        Bytes cmap(8192);
        // A row of 32 brightness columns for each colour. Colour 200 at column 5 is entry 200 * 32
        // + 5 = 6405 and holds 200 ^ 5 = 205. With XOR, the result of many lights can be worked
        // out without the engine.
        for (int c = 0; c < 256; ++c)
            for (int b = 0; b < 32; ++b) cmap[c * 32 + b] = uint8_t(c ^ b);
        Write("PROJ.DFP", restest::Library({{"TILES.XAS", restest::Xas(tileFrames)},
                                            {"PARA.XAS", restest::Xas(para)},
                                            {"COLOR.MAP", cmap},
                                            {"OBJ.XAS", restest::Xas({Frame{4, 3, 0, 0, 0, {}, 250}})}}));
        // One object type, one placed object, beside the map.
        Bytes dat{1};
        PutText(dat, "OBJ.XAS");
        // Zeros fill the name up to offset 13, where the placed object's record begins whatever
        // the length of the name.
        dat.resize(13, 0);
        Put8(dat, 1);
        Put16(dat, 250);
        Put16(dat, 20);
        Put8(dat, 1);
        Write("GAME.dat", dat);
        Bytes pal;
        // 256 entries of three levels, kept within the 0 to 63 that a VGA palette holds. Red of
        // entry 5 is 15 and blue of entry 200 is 602 % 64 = 26.
        for (int i = 0; i < 768; ++i) pal.push_back(uint8_t(i % 64));
        Write("GAME.COL", pal);

        MapSpec m;
        m.w = 40;
        m.h = 30;
        m.px = 30;
        m.py = 2;
        m.cell = [](int x, int y) {
            const uint8_t tile = uint8_t((x * 7 + y * 3) % 9 == 0 ? 0 : (x + y) % 8);
            // Flags of 3 or more are drawn in front, so 4 makes a foreground cell. 200 is read as
            // a signed byte, -56, and so belongs to the background; a comparison without the sign
            // would put it in front.
            const uint8_t flag = uint8_t((x + 2 * y) % 11 == 0 ? 4 : (x % 13 == 0 ? 200 : 0));
            return std::pair<uint8_t, uint8_t>(tile, flag);
        };
        m.settings = Settings(true, true, true, false, true, true, 25, 41, 0, 0, "RENDER");
        // One light that moves with the map, one fixed to the screen, and one that starts low on
        // the right and reaches beyond the first view.
        m.lights = {{10, 10, 200, 120, 0, 7, true}, {50, 0, 120, 199, 0, 20, false}, {300, 150, 900, 400, 3, 12, true}};
        m.library = "PROJ.DFP";
        m.tiles = "TILES.XAS";
        m.tilesLib = true;
        m.para = "PARA.XAS";
        m.paraLib = true;
        m.pal = "GAME.COL";
        Write("GAME.MAP", MapBytesOf(m));
    }

    fs::path dir_, old_;
};

TEST_F(MapRender, ViewIsTheEnginesFrame) {
    MakeProject();
    const char* flag = Kado16 ? "--tilesize 16" : "--tilesize 32";
    const struct {
        // The second view falls inside a cell for both tile sizes; the last two lie outside the
        // map, so the tool and the engine must also agree on where such a view ends up.
        int x, y;
    } views[] = {{0, 0}, {173, 91}, {5000, 5000}, {-20, 37}};
    for (const auto& v : views) {
        SCOPED_TRACE(testing::Message() << v.x << "," << v.y);
        const std::string args = "map render GAME.MAP view.png --view " + std::to_string(v.x) + " " +
                                 std::to_string(v.y) + " " + flag;
        ASSERT_EQ(Run(args), 0) << args;
        fmt::IndexedImage img;
        std::string err;
        ASSERT_TRUE(fmt::ReadPng("view.png", img, err)) << err;
        ASSERT_EQ(img.width, 320);
        ASSERT_EQ(img.height, 200);

        // The same frame in this process, as a game shows it.
        ResetWorld();
        ResetResources();
        ResetCore();
        InitBitmap();
        // Cells needed to cover 320 x 200: 200 / 16 = 12.5 becomes 13 rows, and 200 / 32 = 6.25
        // becomes 7.
        XtilesAmount = Kado16 ? 20 : 10;
        YtilesAmount = Kado16 ? 13 : 7;
        ResourceOpen = OpenDiskFile;
        ASSERT_TRUE(LoadMap(false, "GAME.MAP"));
        ASSERT_TRUE(LoadColorMap(true, "COLOR.MAP"));
        // Set after LoadMap, which puts the view back to 0, 0; map_calculate has to take in the
        // new position before UpdateMap draws.
        MapX = int16_t(v.x);
        MapY = int16_t(v.y);
        map_calculate();
        UpdateMap();
        int differ = 0;
        // Differences are counted and checked once, so a wrong frame gives one number and not up
        // to 64000 messages.
        for (int i = 0; i < 64000; ++i) differ += img.pixels[i] != Vpage_Ptr[i];
        EXPECT_EQ(differ, 0);
        ASSERT_GE(img.palette.size(), 256u);
        EXPECT_EQ(img.palette[5].r, fmt::Level6To8(Pal[5].RedLevel));
        EXPECT_EQ(img.palette[200].b, fmt::Level6To8(Pal[200].BlueLevel));
        // The frame is not trivial: sky, layer, tiles and lights all left their marks.
        std::set<int> colours(img.pixels.begin(), img.pixels.end());
        EXPECT_GT(colours.size(), 40u);
    }
}

TEST_F(MapRender, WholeMapAndErrors) {
    MakeProject();
    const char* flag = Kado16 ? "--tilesize 16" : "--tilesize 32";
    ASSERT_EQ(Run(std::string("map render GAME.MAP whole.png ") + flag), 0);
    fmt::IndexedImage img;
    std::string err;
    ASSERT_TRUE(fmt::ReadPng("whole.png", img, err)) << err;
    // The picture covers 40 x 30 cells, although the store also keeps a column 40 and a row 30.
    EXPECT_EQ(img.width, 40 * tilesize);
    EXPECT_EQ(img.height, 30 * tilesize);
    // The placed object at its map pixel, the player start's marker at its cell.
    EXPECT_EQ(img.At(250, 20), 250);
    EXPECT_EQ(img.At(253, 22), 250);
    EXPECT_EQ(img.At(30 * tilesize, 2 * tilesize), colorwhite);

    // --fast: the same picture and palette, written with the least compression effort.
    ASSERT_EQ(Run(std::string("map render GAME.MAP fast.png --fast ") + flag), 0);
    fmt::IndexedImage fast;
    ASSERT_TRUE(fmt::ReadPng("fast.png", fast, err)) << err;
    EXPECT_EQ(fast.width, img.width);
    EXPECT_EQ(fast.height, img.height);
    EXPECT_TRUE(fast.pixels == img.pixels);
    EXPECT_TRUE(fast.palette == img.palette);
    // The pixels are equal, so only a different file size shows that --fast changed the
    // compression at all.
    EXPECT_NE(fs::file_size("fast.png"), fs::file_size("whole.png"));

    // Bad input: a message and status 1, never a crash.
    Bytes cut = MapBytesOf(MapSpec{});
    // Byte 100 lies among the cells, so the header is whole and the reading fails later.
    cut.resize(100);
    Write("CUT.MAP", cut);
    Write("NOTMAP.MAP", Bytes(50, 'x'));
    for (const std::string args : {"map render CUT.MAP o.png", "map render NOTMAP.MAP o.png",
                                   "map render NONE.MAP o.png", "map render GAME.MAP o.png --view 1",
                                   "map render GAME.MAP o.png --tilesize 24", "map info CUT.MAP"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(Run(args), 1);
    }
    // A single check after the loop covers every case, since all of them that name an output use
    // o.png.
    EXPECT_FALSE(fs::exists("o.png"));
}

// Many stacked lights in the whole-map picture (runs on one rectangle, overlapping ones,
// ones across the pieces' edges): each pixel as if every light looked it up in turn.
TEST_F(MapRender, ManyLightsAreEachLightInTurn) {
    MakeProject();
    MapSpec m;
    m.w = 50;
    m.h = 40;
    m.cell = [](int x, int y) { return std::pair<uint8_t, uint8_t>(uint8_t((x + y) % 8), 0); };
    m.library = "PROJ.DFP";
    m.tiles = "TILES.XAS";
    m.tilesLib = true;
    m.pal = "GAME.COL";
    // Written before the lights are added to the same spec, so the two maps differ in nothing but
    // their lights.
    Write("DARK.MAP", MapBytesOf(m));
    // The step of 5 visits all 32 levels in turn. 603 lights make 18 full rounds, which cancel in
    // pairs under XOR, and 27 more that leave a visible change, so a run cut short or counted
    // wrongly changes the pixels.
    for (int i = 0; i < 603; ++i) m.lights.push_back({0, 0, 320, 200, 0, uint16_t((i * 5 + 3) % 32), false});
    // Corners run from -20 upwards and the levels go up to 39, past the 32 columns, so clipping
    // and BrightColumn both take part.
    for (int i = 0; i < 300; ++i) {
        const int x = (i * 97) % 700 - 20, y = (i * 61) % 600 - 20;
        m.lights.push_back({int16_t(x), int16_t(y), int16_t(x + 30 + i % 200), int16_t(y + 20 + i % 150),
                            uint8_t(i % 4), uint16_t(i % 40), i % 2 == 0});
    }
    Write("LIT.MAP", MapBytesOf(m));
    const char* flag = Kado16 ? " --tilesize 16" : " --tilesize 32";
    ASSERT_EQ(Run(std::string("map render DARK.MAP dark.png") + flag), 0);
    ASSERT_EQ(Run(std::string("map render LIT.MAP lit.png") + flag), 0);
    fmt::IndexedImage dark, lit;
    std::string err;
    ASSERT_TRUE(fmt::ReadPng("dark.png", dark, err)) << err;
    ASSERT_TRUE(fmt::ReadPng("lit.png", lit, err)) << err;
    ASSERT_EQ(dark.width, lit.width);
    ASSERT_EQ(dark.height, lit.height);
    // The colour map of the project: c ^ b.
    for (const auto& l : m.lights) {
        // SubMap is not looked at: the picture starts at the map's own corner, so both kinds of
        // light lie at their stored coordinates. The flag and any stepping are left out too; the
        // stored brightness counts.
        const int x1 = std::min(l.x1, l.x2), x2 = std::max(l.x1, l.x2);
        const int y1 = std::min(l.y1, l.y2), y2 = std::max(l.y1, l.y2);
        const uint8_t col = BrightColumn(l.bright);
        for (int y = std::max(y1, 0); y < std::min(y2, dark.height); ++y)
            for (int x = std::max(x1, 0); x < std::min(x2, dark.width); ++x) {
                uint8_t& p = dark.pixels[size_t(y) * dark.width + x];
                // Changed in place, so the next light works on what this one left, which is how
                // overlapping lights add up.
                p = uint8_t(p ^ col);
            }
    }
    int differ = 0;
    for (size_t i = 0; i < lit.pixels.size(); ++i) differ += lit.pixels[i] != dark.pixels[i];
    EXPECT_EQ(differ, 0);
}

TEST_F(MapRender, AFifoIsRefusedLikeAMissingMap) {
    SKIP_ON_WINDOWS("FIFOs are POSIX only");
    // Opening it would wait for a writer for ever; `timeout` turns that into status 124.
    ASSERT_EQ(::mkfifo("PIPE.MAP", 0644), 0);
    auto run = [](const std::string& map) {
        const std::string cmd = "timeout 20 " + std::string(TRVTOOL_BIN) + " map render " + map + " o.png 2>err.txt";
        const int rc = std::system(cmd.c_str());
        std::ifstream in("err.txt");
        std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A process ended by a signal has no exit status and gives -1, which cannot pass for the
        // expected 1.
        return std::make_pair(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, err);
    };
    auto [pipeStatus, pipeErr] = run("PIPE.MAP");
    auto [noneStatus, noneErr] = run("NONE.MAP");
    EXPECT_EQ(pipeStatus, 1);
    EXPECT_EQ(noneStatus, 1);
    // Has to stop the test here: replace throws when it is given the position of a name that was
    // not found.
    ASSERT_NE(noneErr.find("NONE.MAP"), std::string::npos);
    // The report of a missing map, saying what is there instead.
    noneErr.replace(noneErr.find("NONE.MAP"), 8, "PIPE.MAP");
    // The last character, the newline, is taken off so that the reason can be added before a new
    // one.
    EXPECT_EQ(pipeErr, noneErr.substr(0, noneErr.size() - 1) + " (it is a FIFO, not a file)\n");
    EXPECT_FALSE(fs::exists("o.png"));
}

// The cell size comes from the map's tile set: without --tilesize a kado32 map is drawn
// with 32-pixel cells, and a --tilesize the tile set does not match is refused.
TEST_F(MapRender, TheCellSizeIsTheTileSets) {
    MakeProject();
    ASSERT_EQ(Run("map render GAME.MAP own.png"), 0);
    fmt::IndexedImage img;
    std::string err;
    ASSERT_TRUE(fmt::ReadPng("own.png", img, err)) << err;
    EXPECT_EQ(img.width, 40 * tilesize);
    EXPECT_EQ(img.height, 30 * tilesize);
    ASSERT_EQ(Run(std::string("map render GAME.MAP same.png --tilesize ") + std::to_string(tilesize)), 0);
    fmt::IndexedImage same;
    ASSERT_TRUE(fmt::ReadPng("same.png", same, err)) << err;
    EXPECT_EQ(same.pixels, img.pixels);
    // The size of the other build, 32 for 16 and 16 for 32. It is one the tool knows, so the
    // refusal comes from the tile set and not from the number itself.
    const int other = tilesize == 16 ? 32 : 16;
    EXPECT_EQ(Run("map render GAME.MAP other.png --tilesize " + std::to_string(other)), 1);
    EXPECT_EQ(Run("map render GAME.MAP other.png --view 0 0 --tilesize " + std::to_string(other)), 1);
    EXPECT_FALSE(fs::exists("other.png"));
}

}  // namespace
