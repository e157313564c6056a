// Helpers shared by trvtool's command files.
#pragma once

#include <string>
#include <vector>

#include "formats/bytes.h"
#include "formats/palette.h"
#include "formats/png.h"
#include "tools/trvtool/commands.h"

namespace trvtool {

// Reading and writing whole files; messages name the file. "-" as an output path is
// standard output.
bool Load(const std::string& path, fmt::Bytes& data, std::string& err);
bool Save(const std::string& path, const fmt::Bytes& data, std::string& err);

// The start every command shares: its arguments, then its input file. Each step prints
// its own failure (see Fail) and returns false, and the command then returns 1:
//
//   Parsed p;
//   fmt::Xas x;
//   if (!ParseCommand(args, {}, 1, 1, "xas info FILE.xas", p) || !ReadInput(p.pos[0], x, fmt::XasRead))
//       return 1;
//
// Fails with "MESSAGE (usage: trvtool USAGE)".
int FailUsage(const std::string& message, const std::string& usage);
// ParseArgs, failing with its message and the usage.
bool ParseCommand(const Args& args, const std::map<std::string, int>& options, size_t minPos, size_t maxPos,
                  const std::string& usage, Parsed& p);
// The whole file at path (a failure names the file, as Load's do) decoded into value by
// decode(bytes, value, err) (a failure as "PATH: MESSAGE").
template <class T, class Decode>
bool ReadInput(const std::string& path, T& value, Decode&& decode) {
    fmt::Bytes data;
    std::string err;
    if (!Load(path, data, err)) {
        Fail(err);
        return false;
    }
    if (!std::forward<Decode>(decode)(data, value, err)) {
        Fail(path + ": " + err);
        return false;
    }
    return true;
}

// The palette of `--palette FILE` (.col, .gpl or an indexed PNG's PLTE) as 8-bit colours,
// or the generic palette when the option is absent.
bool PaletteOption(const Parsed& p, std::vector<fmt::Rgb>& colors, std::string& err);
// A palette from any of the forms above, as 6-bit levels.
bool LoadAnyPalette(const std::string& path, fmt::Palette& pal, std::string& err);
// A generic 256-colour palette for pictures whose file carries none: the 16 EGA colours,
// 16 greys, a 6x6x6 colour cube and 8 greys.
std::vector<fmt::Rgb> GenericPalette();

// "dir/name.png" -> "dir/name.txt": the layout file that goes with a sheet.
std::string SidecarPath(const std::string& png);

std::string Lower(std::string s);
bool EndsWith(const std::string& s, const std::string& tail);  // ignoring case

}  // namespace trvtool
