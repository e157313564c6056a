// Runs the real editors headless in a scratch copy of a project and reads what they
// leave behind: files, the printed text screen, snapped frames.
#pragma once

#include <gtest/gtest.h>
#include "portable.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/png.h"

namespace e2e {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline std::string ReadText(const fs::path& p) {
    Bytes b = ReadBytes(p);
    return std::string(b.begin(), b.end());
}
inline void WriteBytes(const fs::path& p, const std::string& s) {
    std::ofstream out(p, std::ios::binary);
    out << s;
}

inline uint16_t U16(const Bytes& b, size_t at) { return uint16_t(b.at(at) | (b.at(at + 1) << 8)); }

struct RunResult {
    int code = -1;
    std::string out, err;
};

// One program (16 or 32) in one scratch project directory.
class Project {
public:
    explicit Project(int ts, bool withAssets = true) : ts_(ts) {
        char tmpl[] = "/tmp/kado-e2e-XXXXXX";
        dir_ = mkdtemp(tmpl);
        if (withAssets) {
            fs::path assets = fs::path(TRV_BUILD_DIR) / "assets" / ("kado" + std::to_string(ts));
            if (!fs::exists(assets)) {
                ADD_FAILURE() << "no built assets in " << assets;
            } else {
                for (const auto& e : fs::directory_iterator(assets))
                    if (e.is_regular_file()) fs::copy_file(e.path(), dir_ / e.path().filename());
            }
        }
    }
    ~Project() {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        if (!getenv("KADO_KEEP")) fs::remove_all(dir_, ec);
    }
    const fs::path& dir() const { return dir_; }
    fs::path operator/(const std::string& name) const { return dir_ / name; }
    const char* program() const { return ts_ == 16 ? KADO16_BIN : KADO32_BIN; }

    // Plays the input script headless; the editor's cwd is the project directory.
    RunResult Run(const std::string& script) {
        WriteBytes(dir_ / "input.txt", script);
        RunResult r;
        r.code = portable::RunProgram(dir_.string(), {program(), "--headless", "--input", "input.txt"},
                                      (dir_ / "out.txt").string(), (dir_ / "err.txt").string());
        r.out = ReadText(dir_ / "out.txt");
        r.err = ReadText(dir_ / "err.txt");
        return r;
    }

    fmt::IndexedImage Snap(const std::string& name) const {
        fmt::IndexedImage img;
        std::string err;
        EXPECT_TRUE(fmt::ReadPng((dir_ / name).string(), img, err)) << name << ": " << err;
        return img;
    }

private:
    int ts_;
    fs::path dir_;
};

// Input script building blocks. Waits are generous: a step that opens a dialog or waits
// for a release must see its event before the next one comes.
struct Script {
    std::ostringstream s;
    Script& line(const std::string& l) {
        s << l << "\n";
        return *this;
    }
    Script& start() { return line("frames 3"); }  // the first frames of the edit loop
    Script& wait(int n) { return line("wait " + std::to_string(n)); }
    Script& mouse(int x, int y) { return line("mouse " + std::to_string(x) + " " + std::to_string(y)).wait(2); }
    Script& click(int x, int y) {
        mouse(x, y);
        return line("press left").wait(3).line("release left").wait(4);
    }
    Script& rclick(int x, int y) {
        mouse(x, y);
        return line("press right").wait(2).line("release right").wait(3);
    }
    Script& key(const std::string& k) { return line("key " + k).wait(3); }
    Script& type(const std::string& t) {
        line("type \"" + t + "\"");
        return wait(2);
    }
    Script& enter() { return key("Return"); }
    Script& erase(int n) {
        for (int i = 0; i < n; i++) key("BckSpace");
        return *this;
    }
    // From the edit loop: SAVE MAP under `name`, the title's last `titleErase` characters
    // erased first, the message closed.
    Script& saveAs(const std::string& name, int titleErase) {
        key("Esc").menu().button(1, 1);
        erase(12).type(name).enter();
        erase(titleErase).enter().wait(5);
        return click(10, 10).key("Esc");
    }
    Script& snap(const std::string& f) { return line("snap " + f); }
    // Question boxes: YES at (140, 100), NO at (164, 100).
    Script& yes() { return click(148, 110); }
    Script& no() { return click(172, 110); }
    Script& menu() { return key("F2"); }
    // The map file menu's buttons by column (0, 1) and row (0..6).
    Script& button(int col, int row) { return click(col ? 311 : 296, row * 16 + 8); }
    Script& quit() { return menu().button(1, 6).yes().wait(40); }
    std::string str() const { return s.str() + "wait 200\n"; }
};

// The palette of a snap as 6-bit levels, and the nearest-grey choice of the dialogs.
inline int NearestGrey(const fmt::IndexedImage& img, int v) {
    int best = 189, choice = 0;
    for (int i = 0; i < 256 && i < int(img.palette.size()); i++) {
        int r = img.palette[i].r >> 2, g = img.palette[i].g >> 2, b = img.palette[i].b >> 2;
        int d = std::abs(r - v) + std::abs(g - v) + std::abs(b - v);
        if (d < best) {
            best = d;
            choice = i;
        }
    }
    return choice;
}

inline uint8_t Px(const fmt::IndexedImage& img, int x, int y) { return img.pixels.at(size_t(y) * img.width + x); }

// True when every pixel of row y from x1 to x2-1 has colour c.
inline bool RowIs(const fmt::IndexedImage& img, int y, int x1, int x2, int c) {
    for (int x = x1; x < x2; x++)
        if (Px(img, x, y) != c) return false;
    return true;
}

}  // namespace e2e

#include <functional>
#include <utility>

#include "formats/dfp.h"
#include "formats/map.h"
#include "formats/xas.h"

namespace e2e {

// GAME.MAP in the project: w x h cells (the store one more each way), the cells
// from cell(x, y) -> {tile, block}.
inline void MakeMap(Project& p, int w, int h, const std::function<std::pair<int, int>(int, int)>& cell,
                    bool copper = false, bool layer = false) {
    fmt::MapData m;
    m.settings.useLayer = layer;
    if (copper) {
        m.settings.useCopper = true;
        m.settings.copperTop = 25;
        m.settings.copperBottom = 41;
        m.settings.copperHeight = 5;
    }
    m.width = uint16_t(w);
    m.height = uint16_t(h);
    m.tile.resize(size_t(w + 1) * (h + 1));
    m.block.resize(m.tile.size());
    for (int y = 0; y <= h; y++)
        for (int x = 0; x <= w; x++) {
            auto [t, b] = cell(x, y);
            m.tile[m.Index(x, y)] = uint8_t(t);
            m.block[m.Index(x, y)] = uint8_t(b);
        }
    m.settings.title = "T";
    m.library = "KADO.DFP";
    m.tiles = {false, "TILES.XAS"};
    m.parallax = {true, "PARALLAX.XAS"};
    m.palette = {false, "PALETTE.COL"};
    fmt::Bytes b = fmt::WriteMap(m);
    WriteBytes(p / "GAME.MAP", std::string(b.begin(), b.end()));
}

// The editor's art as the editor shows it: the frames of "art.xas" in the project's
// KADO.DFP, recoloured from the art's greys to the snap palette's nearest greys (the
// same chain of tests the editor runs).
struct ArtSet {
    std::vector<fmt::XasFrame> frames;
    bool Load(const fs::path& lib, const fmt::IndexedImage& snap) {
        std::string err;
        Bytes b = ReadBytes(lib);
        std::vector<fmt::DfpEntry> dir;
        if (!fmt::DfpReadDirectory(b, dir, err)) return false;
        int i = fmt::DfpFind(dir, "ART.XAS");
        if (i < 0) return false;
        Bytes x;
        fmt::Xas xas;
        if (!fmt::DfpExtract(b, dir[size_t(i)], x, err) || !fmt::XasRead(x, xas, err)) return false;
        frames = xas.frames;
        int from[4] = {246, 167, 172, 169};
        int to[4] = {NearestGrey(snap, 63), NearestGrey(snap, 43), NearestGrey(snap, 23), NearestGrey(snap, 35)};
        for (auto& f : frames)
            for (auto& p : f.pixels)
                for (int k = 0; k < 4; k++)
                    if (p == from[k]) p = uint8_t(to[k]);
        return true;
    }
    // Compares the opaque picture at (x, y) of the snap, inside the clip rectangle.
    ::testing::AssertionResult DrawnAt(const fmt::IndexedImage& snap, int i, int x, int y,
                                       int clipX2 = 320, int clipY2 = 200) const {
        if (i >= int(frames.size())) return ::testing::AssertionFailure() << "no art picture " << i;
        const auto& f = frames[size_t(i)];
        for (int r = 0; r < f.height; r++)
            for (int c = 0; c < f.width; c++) {
                int sx = x + c, sy = y + r;
                if (sx >= clipX2 || sy >= clipY2 || sx >= 320 || sy >= 200) continue;
                uint8_t want = f.pixels[size_t(r) * f.width + c];
                if (Px(snap, sx, sy) != want)
                    return ::testing::AssertionFailure() << "art " << i << " at (" << sx << "," << sy << "): "
                                                         << int(Px(snap, sx, sy)) << " != " << int(want);
            }
        return ::testing::AssertionSuccess();
    }
};

}  // namespace e2e
