/*
 * Carries out the steps commands share around their own work: checking the command line, moving
 * whole files in and out, and settling the colours of a picture. The file and palette functions
 * hand a failure back in err and print nothing, while ParseCommand passes its message and the
 * usage to FailUsage. PaletteOption chooses between GenericPalette and a file read by
 * LoadAnyPalette.
 */
#include "tools/trvtool/util.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace trvtool {

// Names are matched as the editor and the engine match them (case ignored, as on DOS),
// so "GAME.MAP" finds the GAME.map that kado16 saved.
bool Load(const std::string& path, fmt::Bytes& data, std::string& err) {
    if (!plat::fileExists(path)) return fmt::ReadFile(path, data, err);  // its own message
    if (!fmt::ReadFile(plat::resolveForRead(path), data, err)) return false;
    return true;
}

bool Save(const std::string& path, const fmt::Bytes& data, std::string& err) {
    if (path == "-") {
        if (!data.empty() && std::fwrite(data.data(), 1, data.size(), stdout) != data.size()) {
            err = "standard output: write failed";
            return false;
        }
        std::fflush(stdout);
        return true;
    }
    return fmt::WriteFile(path, data, err);
}

int FailUsage(const std::string& message, const std::string& usage) {
    return Fail(message + " (usage: trvtool " + usage + ")");
}

bool ParseCommand(const Args& args, const std::map<std::string, int>& options, size_t minPos, size_t maxPos,
                  const std::string& usage, Parsed& p) {
    std::string err;
    if (ParseArgs(args, options, minPos, maxPos, p, err)) return true;
    FailUsage(err, usage);
    return false;
}

// The order fixes the indices: 0..15 EGA, 16..31 greys, 32..247 the cube, 248..255 greys, 256
// entries in all. A cube colour sits at 32 + 36r + 6g + b, so r=5, g=0, b=0 is index 212, pure
// red.
std::vector<fmt::Rgb> GenericPalette() {
    static const uint8_t ega[16][3] = {{0, 0, 0},       {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                       {170, 0, 0},     {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                       {85, 85, 85},    {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                       {255, 85, 85},   {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    std::vector<fmt::Rgb> p;
    for (auto& c : ega) p.push_back(fmt::Rgb{c[0], c[1], c[2]});
    for (int i = 0; i < 16; ++i) p.push_back(fmt::Rgb{uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17)});
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) p.push_back(fmt::Rgb{uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)});
    for (int i = 0; i < 8; ++i) p.push_back(fmt::Rgb{uint8_t(16 + i * 32), uint8_t(16 + i * 32), uint8_t(16 + i * 32)});
    return p;
}

bool LoadAnyPalette(const std::string& path, fmt::Palette& pal, std::string& err) {
    fmt::Bytes data;
    if (!fmt::ReadFile(path, data, err, 64 << 20)) return false;
    // The content decides, not the extension. The size test comes first so that memcmp has its
    // four bytes to read.
    if (data.size() >= 8 && std::memcmp(data.data(), "\x89PNG", 4) == 0) {
        fmt::IndexedImage img;
        if (!fmt::DecodePng(data, img, err)) {
            err = path + ": " + err;
            return false;
        }
        pal = fmt::PaletteFrom8(img.palette);
        return true;
    }
    return fmt::LoadPalette(path, pal, err);
}

bool PaletteOption(const Parsed& p, std::vector<fmt::Rgb>& colors, std::string& err) {
    if (!p.Has("--palette")) {
        colors = GenericPalette();
        return true;
    }
    // File colours pass through 6-bit levels and back, so an 8-bit PNG palette can come out
    // slightly changed.
    fmt::Palette pal;
    if (!LoadAnyPalette(p.Get("--palette"), pal, err)) return false;
    colors = fmt::PaletteTo8(pal);
    return true;
}

std::string SidecarPath(const std::string& png) { return fmt::WithoutExtension(png) + ".txt"; }

std::string Lower(std::string s) {
    // Only ASCII capitals change, whatever the locale; other bytes, such as those of UTF-8
    // letters, stay as they are.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    // The length test must come first, or the subtraction would wrap below zero. An empty tail
    // matches any string.
    return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == Lower(tail);
}

}  // namespace trvtool
