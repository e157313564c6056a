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
