/*
 * Converts palettes and colour maps between file bytes, text and tables in memory. LoadPalette
 * sits on top of the two palette readers: it looks at a file's first bytes and hands the data to
 * GplParse or ColRead. GIMP palettes carry 8-bit colours while a Palette normally holds 6-bit
 * levels, so that route ends in PaletteFrom8. MakeColorMap works from such a palette alone and
 * touches no file.
 */
#include "formats/palette.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace fmt {

bool ColRead(const Bytes& in, Palette& pal, std::string& err) {
    if (in.size() < kColSize) {
        err = "truncated: a palette has 768 bytes, this one " + std::to_string(in.size());
        return false;
    }
    for (int i = 0; i < 256; ++i) {
        uint8_t r = in[3 * i], g = in[3 * i + 1], b = in[3 * i + 2];
        // Red alone decides for the whole entry, before any byte is shifted: 255, 128, 40 becomes
        // 63, 32, 10, while 0, 128, 40 stays as it is.
        if (r > 63) {
            r >>= 2;
            g >>= 2;
            b >>= 2;
        }
        pal[i] = Rgb{r, g, b};
    }
    return true;
}

void ColWrite(const Palette& pal, Bytes& out) {
    out.clear();
    for (const Rgb& c : pal) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
}

namespace {

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// A whole number 0..255 at the start of `s` from `pos`, skipping blanks.
bool Level(const std::string& s, size_t& pos, int& v) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    size_t start = pos;
    // Taking at most four digits keeps n at 9999 or less, so it cannot overflow; a fifth digit is
    // refused below. 0255 passes as 255, 00255 does not.
    long n = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 4) n = n * 10 + (s[pos++] - '0');
    if (pos == start || (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')) return false;
    // A level must end at a blank or the line's end, so 12abc is refused. On success pos stays
    // right behind the digits, where the next call or the label goes on.
    if (pos < s.size() && s[pos] != ' ' && s[pos] != '\t') return false;
    if (n > 255) return false;
    v = int(n);
    return true;
}

}  // namespace

bool GplParse(const std::string& text, Gpl& out, std::string& err) {
    // Reset first, so a failed parse leaves only what was read before the bad line.
    out = Gpl{};
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool header = false;
    while (std::getline(in, line)) {
        ++lineNo;
        if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        std::string t = Trim(line);
        if (!header) {
            if (t != "GIMP Palette") {
                err = "not a GIMP palette (the first line must be \"GIMP Palette\")";
                return false;
            }
            header = true;
            continue;
        }
        if (t.empty() || t[0] == '#') continue;
        if (t.rfind("Name:", 0) == 0) {
            out.name = Trim(t.substr(5));
            continue;
        }
        if (t.rfind("Columns:", 0) == 0) {
            long c = std::strtol(t.substr(8).c_str(), nullptr, 10);
            // 300, 0 or a word that strtol reads as 0 fall back to 16 instead of failing the
            // parse.
            out.columns = c > 0 && c <= 256 ? int(c) : 16;
            continue;
        }
        size_t pos = 0;
        int r, g, b;
        if (!Level(t, pos, r) || !Level(t, pos, g) || !Level(t, pos, b)) {
            err = "line " + std::to_string(lineNo) + ": expected three levels 0..255, found \"" + t + "\"";
            return false;
        }
        if (out.colors.size() == 256) {
            err = "line " + std::to_string(lineNo) + ": more than 256 colours";
            return false;
        }
        out.colors.push_back(Rgb{uint8_t(r), uint8_t(g), uint8_t(b)});
        out.labels.push_back(Trim(t.substr(pos)));
    }
    if (!header) {
        err = "not a GIMP palette (empty)";
        return false;
    }
    return true;
}

std::string GplFormat(const Gpl& g) {
    std::string name = g.name.empty() ? std::string("Untitled") : g.name;
    for (char& c : name)
        if (c == '\n' || c == '\r') c = ' ';  // one line, or the file would not parse back
    std::string s = "GIMP Palette\nName: " + name +
                    "\nColumns: " + std::to_string(g.columns > 0 ? g.columns : 16) + "\n#\n";
    char buf[64];
    for (size_t i = 0; i < g.colors.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%3d %3d %3d\t", g.colors[i].r, g.colors[i].g, g.colors[i].b);
        s += buf;
        // labels may be shorter than colors. A missing or empty label is written as its index, so
        // colour 5 reads back labelled Index 5, not empty.
        std::string label = i < g.labels.size() ? g.labels[i] : std::string();
        s += label.empty() ? "Index " + std::to_string(i) : label;
        s += "\n";
    }
    return s;
}

std::vector<Rgb> PaletteTo8(const Palette& pal) {
    std::vector<Rgb> v;
    for (const Rgb& c : pal) v.push_back(Rgb{Level6To8(c.r), Level6To8(c.g), Level6To8(c.b)});
    return v;
}

Palette PaletteFrom8(const std::vector<Rgb>& colors) {
    Palette p{};
    for (size_t i = 0; i < colors.size() && i < 256; ++i)
        p[i] = Rgb{Level8To6(colors[i].r), Level8To6(colors[i].g), Level8To6(colors[i].b)};
    return p;
}

bool LoadPalette(const std::string& path, Palette& pal, std::string& err) {
    Bytes data;
    if (!ReadFile(path, data, err, 1 << 20)) return false;
    // 16 bytes cover the 3-byte byte order mark and the 12 characters of the magic; min keeps a
    // shorter file within its data.
    std::string head(data.begin(), data.begin() + long(std::min<size_t>(data.size(), 16)));
    bool gpl = head.rfind("GIMP Palette", 0) == 0 || head.rfind("\xEF\xBB\xBFGIMP Palette", 0) == 0;
    if (gpl) {
        Gpl g;
        if (!GplParse(std::string(data.begin(), data.end()), g, err)) {
            err = path + ": " + err;
            return false;
        }
        pal = PaletteFrom8(g.colors);
        return true;
    }
    if (!ColRead(data, pal, err)) {
        err = path + ": " + err;
        return false;
    }
    return true;
}

bool ColorMapRead(const Bytes& in, ColorMapTable& map, std::string& err) {
    if (in.size() < kColorMapSize) {
        err = "truncated: a colour map has 8192 bytes, this one " + std::to_string(in.size());
        return false;
    }
    // Row c starts at byte c * 32, so colour 2 at level 5 is byte 69.
    for (int c = 0; c < 256; ++c)
        for (int b = 0; b < 32; ++b) map[c][b] = in[size_t(c) * 32 + b];
    return true;
}

void ColorMapWrite(const ColorMapTable& map, Bytes& out) {
    out.clear();
    for (const auto& row : map) out.insert(out.end(), row.begin(), row.end());
}

ColorMapTable MakeColorMap(const Palette& pal) {
    ColorMapTable m{};
    for (int c = 0; c < 256; ++c) {
        for (int b = 0; b < 32; ++b) {
            // Taken without a search: if the palette holds the same colour twice, the search could
            // give a lower index instead of c.
            if (b == 16) {
                m[c][b] = uint8_t(c);
                continue;
            }
            // Target in 6-bit levels, times 16 to stay exact.
            int t[3] = {pal[c].r, pal[c].g, pal[c].b};
            // A level of 40 gives 40 * 8 = 320 for b = 8, which stands for 20, and 640 + 23 * 8 =
            // 824 for b = 24, which stands for 51.5. b = 31 stops one sixteenth of the way short
            // of white.
            for (int& v : t) v = b < 16 ? v * b : v * 16 + (63 - v) * (b - 16);
            long best = -1;
            int choice = 0;
            for (int i = 0; i < 256; ++i) {
                long dr = pal[i].r * 16 - t[0], dg = pal[i].g * 16 - t[1], db = pal[i].b * 16 - t[2];
                long d = dr * dr + dg * dg + db * db;
                if (best < 0 || d < best) {
                    best = d;
                    choice = i;
                }
            }
            m[c][b] = uint8_t(choice);
        }
    }
    return m;
}

}  // namespace fmt
