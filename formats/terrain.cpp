// The terrain file's text form.
#include "formats/terrain.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace fmt {
namespace {

// Indexed by position number, the same number as the bit in Mask() and the index in a WangId. Even
// entries are edges, odd ones corners.
const char* const kPosNames[8] = {"n", "ne", "e", "se", "s", "sw", "w", "nw"};

// Changes ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 names, stay
// as they are.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

bool SameName(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// One word of a line: ne=GRASS gives key "ne" and value "GRASS", a plain GRASS only a value.
struct Token {
    std::string key;  // before an unquoted '=', empty for a plain word
    std::string value;
    // Needed beside `key`, because "=x" is keyed too although its key is empty.
    bool keyed = false;
};

// Words of a line: separated by blanks, double quotes keep blanks, '#', '=' and '\"'
// (written \") inside; '#' outside quotes ends the line.
bool Tokenize(const std::string& line, std::vector<Token>& out, std::string& err) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i++;
        // A '#' is a comment only where a word would start. Inside a word it is an ordinary
        // character, which lets color=#3c9a32 through without quotes.
        if (i >= line.size() || line[i] == '#') break;
        Token t;
        std::string* part = &t.value;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            const char c = line[i];
            // Quotes may open in the middle of a word and their text joins what is around them, so
            // ne="TALL GRASS" is one token with key "ne".
            if (c == '"') {
                i++;
                bool closed = false;
                while (i < line.size()) {
                    // A backslash takes the next character as it is. As the last character of the
                    // line it has nothing to take, is kept as text, and the quote then counts as
                    // not closed.
                    if (line[i] == '\\' && i + 1 < line.size()) {
                        *part += line[i + 1];
                        i += 2;
                    } else if (line[i] == '"') {
                        closed = true;
                        i++;
                        break;
                    } else {
                        *part += line[i++];
                    }
                }
                if (!closed) {
                    err = "a text in double quotes is not closed";
                    return false;
                }
            } else if (c == '=' && !t.keyed) {
                // Only the first unquoted '=' splits the word: a=b=c has key "a" and value "b=c".
                // What was gathered so far turns out to be the key, and `part` goes on filling the
                // emptied value.
                t.keyed = true;
                t.key = t.value;
                t.value.clear();
                i++;
            } else {
                *part += c;
                i++;
            }
        }
        // A pair of quotes with nothing inside still gives a token, with an empty value;
        // TerrainRead refuses it as a name.
        out.push_back(t);
    }
    return true;
}

// The counterpart of Tokenize: puts a name in quotes when it would otherwise be split, cut or lost
// on reading. An empty name becomes "" so that the word count of the line stays right; GRASS is
// written bare, TALL GRASS in quotes.
std::string Quoted(const std::string& s) {
    bool plain = !s.empty();
    for (unsigned char c : s)
        if (c <= ' ' || c == '"' || c == '#' || c == '=' || c == '\\' || c >= 127) plain = false;
    if (plain) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

// Six significant digits without trailing zeros: 0.25 gives "0.25", 0.12345678 gives "0.123457".
// Very small values come out with an exponent, which ParseProbability reads back.
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// At most three digits, so atoi cannot overflow; leading zeros are accepted ("007" is 7). `tile`
// is also written for 256..999 although the result is false, so use it only on success.
bool ParseTile(const std::string& s, int& tile) {
    if (s.empty() || s.size() > 3) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    tile = std::atoi(s.c_str());
    return tile <= 255;
}

// The whole word must be a number: "1x" stops strtod before the end and is refused. strtod also
// accepts "inf" and "nan", which isfinite turns away. Zero is allowed.
bool ParseProbability(const std::string& s, double& p) {
    if (s.empty()) return false;
    char* end = nullptr;
    p = std::strtod(s.c_str(), &end);
    return end && *end == 0 && std::isfinite(p) && p >= 0;
}

// '#' and six hex digits, or eight; the digits are checked but the text is kept as written.
bool ParseColor(const std::string& s) {
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    for (size_t i = 1; i < s.size(); i++)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// For messages only: unlike Quoted it escapes nothing and quotes every name.
std::string Quote(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// Bit p stands for position p of kPosNames: 0xAA has bits 1, 3, 5 and 7, the corners, and 0x55 has
// bits 0, 2, 4 and 6, the edges.
unsigned TerrainSet::Mask() const {
    switch (kind) {
        case TerrainKind::Corner: return 0xAA;  // ne se sw nw
        case TerrainKind::Edge: return 0x55;    // n e s w
        case TerrainKind::Mixed: return 0xFF;
    }
    return 0xFF;
}

// The result is the index plus one, because 0 in a WangId means no terrain; use it as terrains[k -
// 1].
int TerrainSet::Find(const std::string& n) const {
    for (size_t i = 0; i < terrains.size(); i++)
        if (SameName(terrains[i].name, n)) return int(i + 1);
    return 0;
}

// The pointer leads into `sets` and is no longer valid once a set is added.
const TerrainSet* TerrainFile::Find(const std::string& n) const {
    for (const TerrainSet& s : sets)
        if (SameName(s.name, n)) return &s;
    return nullptr;
}

const char* TerrainKindName(TerrainKind k) {
    switch (k) {
        case TerrainKind::Corner: return "corner";
        case TerrainKind::Edge: return "edge";
        case TerrainKind::Mixed: return "mixed";
    }
    return "mixed";
}

// The mask keeps the index inside the table, so 8 gives "n" again.
const char* TerrainPosName(int pos) { return kPosNames[pos & 7]; }

// One pass over the lines, each checked in full before it is added. Names are looked up at once,
// so a set must come before its terrains, and a terrain before the tiles that name it. `out` is
// emptied first; after a failure it still holds what the earlier lines gave, so use it only when
// the result is true.
bool TerrainRead(const std::string& text, TerrainFile& out, std::string& err) {
    out = TerrainFile{};
    // Tiles already given in a set, with their line, for the message of a second one.
    std::map<std::pair<size_t, int>, int> seen;
    size_t start = 0;
    int lineNo = 0;
    // Returns false so that a check can set the message and leave in one statement; the helper
    // lambdas below pass that false on.
    auto fail = [&](const std::string& m) {
        err = "line " + std::to_string(lineNo) + ": " + m;
        return false;
    };
    // With `<=` the text after the last line break is read too, even when empty. An empty text is
    // therefore one blank line and gives a file without sets.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        lineNo++;
        if (line.find('\0') != std::string::npos) return fail("a NUL byte");
        std::vector<Token> t;
        std::string terr;
        if (!Tokenize(line, t, terr)) return fail(terr);
        if (t.empty()) continue;
        // A first word such as tile=3 has its text split into key and value, so it cannot name the
        // kind of line.
        if (t[0].keyed) return fail("a line starts with set, terrain or tile");
        const std::string what = t[0].value;
        // Plain words after the first, then key=value options.
        std::vector<std::string> words;
        std::vector<Token> opts;
        for (size_t i = 1; i < t.size(); i++) {
            if (t[i].keyed)
                opts.push_back(t[i]);
            else if (!opts.empty())
                return fail("\"" + t[i].value + "\" after the options (names come first)");
            else
                words.push_back(t[i].value);
        }
        auto tileOpt = [&](const Token& o, int& tile) {
            if (!ParseTile(o.value, tile)) return fail("tile=" + o.value + ": a tile number 0..255 expected");
            return true;
        };
        auto probOpt = [&](const Token& o, double& p) {
            if (!ParseProbability(o.value, p))
                return fail("probability=" + o.value + ": a number of at least 0 expected");
            return true;
        };
        // Gives the index rather than a pointer, since `seen` is keyed by the set's index together
        // with the tile.
        auto setOf = [&](const std::string& name, size_t& index) {
            for (size_t i = 0; i < out.sets.size(); i++)
                if (SameName(out.sets[i].name, name)) {
                    index = i;
                    return true;
                }
            return fail("no set " + Quote(name) + " (a set line must come first)");
        };

        if (what == "set") {
            if (words.size() != 2) return fail("set NAME corner|edge|mixed expected");
            TerrainSet s;
            s.name = words[0];
            if (s.name.empty()) return fail("a set needs a name");
            if (out.Find(s.name)) return fail("set " + Quote(s.name) + " is given twice");
            if (words[1] == "corner")
                s.kind = TerrainKind::Corner;
            else if (words[1] == "edge")
                s.kind = TerrainKind::Edge;
            else if (words[1] == "mixed")
                s.kind = TerrainKind::Mixed;
            else
                return fail("\"" + words[1] + "\": corner, edge or mixed expected");
            // An option given twice is no error; the last one holds.
            for (const Token& o : opts) {
                if (o.key == "tile") {
                    if (!tileOpt(o, s.tile)) return false;
                } else {
                    return fail("unknown option " + o.key + "= of a set (tile=)");
                }
            }
            out.sets.push_back(s);
        } else if (what == "terrain") {
            if (words.size() != 2) return fail("terrain SET NAME expected");
            size_t si = 0;
            if (!setOf(words[0], si)) return false;
            // The reference stays good because this branch adds no set to `out.sets`.
            TerrainSet& s = out.sets[si];
            Terrain tr;
            tr.name = words[1];
            if (tr.name.empty()) return fail("a terrain needs a name");
            if (s.Find(tr.name)) return fail("terrain " + Quote(tr.name) + " is given twice in set " + Quote(s.name));
            // The limit of 254 keeps every terrain number within the uint8_t entries of a WangId.
            if (s.terrains.size() >= size_t(kTerrainMax))
                return fail("more than " + std::to_string(kTerrainMax) + " terrains in set " + Quote(s.name));
            for (const Token& o : opts) {
                if (o.key == "tile") {
                    if (!tileOpt(o, tr.tile)) return false;
                } else if (o.key == "probability") {
                    if (!probOpt(o, tr.probability)) return false;
                } else if (o.key == "color") {
                    if (!ParseColor(o.value)) return fail("color=" + o.value + ": #rrggbb expected");
                    tr.color = o.value;
                } else {
                    return fail("unknown option " + o.key + "= of a terrain (color=, tile=, probability=)");
                }
            }
            s.terrains.push_back(tr);
        } else if (what == "tile") {
            if (words.size() != 2) return fail("tile SET NUMBER POSITION=TERRAIN... expected");
            size_t si = 0;
            if (!setOf(words[0], si)) return false;
            TerrainSet& s = out.sets[si];
            TerrainTile tt;
            if (!ParseTile(words[1], tt.tile)) return fail("\"" + words[1] + "\": a tile number 0..255 expected");
            // Looked up per set: the same tile may appear once in each of several sets.
            auto dup = seen.find({si, tt.tile});
            if (dup != seen.end())
                return fail("tile " + std::to_string(tt.tile) + " is already in set " + Quote(s.name) + " (line " +
                            std::to_string(dup->second) + ")");
            for (const Token& o : opts) {
                if (o.key == "probability") {
                    if (!probOpt(o, tt.probability)) return false;
                    continue;
                }
                // Position names must match exactly, so NE= is refused, while set and terrain
                // names ignore case.
                int pos = -1;
                for (int p = 0; p < 8; p++)
                    if (o.key == kPosNames[p]) pos = p;
                if (pos < 0)
                    return fail("unknown position " + o.key + "= (n ne e se s sw w nw, or probability=)");
                // In a corner set n= is position 0, whose bit is not in 0xAA, so the line is
                // refused instead of storing a terrain the set does not use.
                if (!(s.Mask() & (1u << pos)))
                    return fail("position " + o.key + " is not used by the " + TerrainKindName(s.kind) + " set " +
                                Quote(s.name));
                const int k = s.Find(o.value);
                if (!k) return fail("no terrain " + Quote(o.value) + " in set " + Quote(s.name));
                // Positions not named on the line keep the 0 that `tt` started with, which means
                // no terrain.
                tt.id[size_t(pos)] = uint8_t(k);
            }
            seen[{si, tt.tile}] = lineNo;
            s.tiles.push_back(tt);
        } else {
            return fail("\"" + what + "\": set, terrain or tile expected");
        }
    }
    return true;
}

// Writes each set, then its terrains, then its tiles, the order TerrainRead depends on. Values
// equal to the defaults (no tile, no colour, probability 1) are left out, since reading restores
// them. Comments of a file read earlier are not kept in TerrainFile and so do not come back.
std::string TerrainWrite(const TerrainFile& file) {
    std::string o;
    for (const TerrainSet& s : file.sets) {
        if (!o.empty()) o += "\n";
        o += "set " + Quoted(s.name) + " " + TerrainKindName(s.kind);
        if (s.tile >= 0) o += " tile=" + std::to_string(s.tile);
        o += "\n";
        for (const Terrain& t : s.terrains) {
            o += "terrain " + Quoted(s.name) + " " + Quoted(t.name);
            if (!t.color.empty()) o += " color=" + t.color;
            if (t.tile >= 0) o += " tile=" + std::to_string(t.tile);
            if (t.probability != 1) o += " probability=" + Number(t.probability);
            o += "\n";
        }
        for (const TerrainTile& t : s.tiles) {
            o += "tile " + Quoted(s.name) + " " + std::to_string(t.tile);
            // Leaves out positions without terrain, and numbers past the end of the terrain list,
            // which have no name to write.
            for (int p = 0; p < 8; p++)
                if (t.id[size_t(p)] && t.id[size_t(p)] <= s.terrains.size())
                    o += std::string(" ") + kPosNames[p] + "=" + Quoted(s.terrains[t.id[size_t(p)] - 1u].name);
            if (t.probability != 1) o += " probability=" + Number(t.probability);
            o += "\n";
        }
    }
    return o;
}

std::string TerrainFileName(const std::string& tileSetName) {
    // The name without the extension of its last part ("TILES.XAS" -> "TILES").
    size_t dot = tileSetName.rfind('.');
    const size_t sep = tileSetName.find_last_of("/\\");
    // A dot before the last separator belongs to a directory: "MAPS.V1/TILES" has no extension and
    // gives "MAPS.V1/TILES.terrain".
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) dot = tileSetName.size();
    return tileSetName.substr(0, dot) + ".terrain";
}

std::vector<std::string> TerrainLibraryNames(const std::string& tileSetName) {
    const std::string full = TerrainFileName(tileSetName);
    // 8 is the length of ".terrain", which TerrainFileName has just added.
    const std::string base = full.substr(0, full.size() - 8);
    std::vector<std::string> names;
    // The names come in order of preference. A base of up to 4 characters gives both (DUNE.terrain
    // has exactly 12), one of 5 to 8 only the .TRN form, and a longer one gives an empty list.
    if (full.size() <= 12) names.push_back(full);
    if (base.size() + 4 <= 12) names.push_back(base + ".TRN");
    return names;
}

// Names only the positions in the set's mask. A number past the terrain list is shown as "-", like
// no terrain, so an id that does not fit the set can still be printed.
std::string WangText(const TerrainSet& set, const WangId& id) {
    std::string o;
    for (int p = 0; p < 8; p++) {
        if (!(set.Mask() & (1u << p))) continue;
        if (!o.empty()) o += " ";
        const uint8_t t = id[size_t(p)];
        o += std::string(kPosNames[p]) + "=" + (t && t <= set.terrains.size() ? Quoted(set.terrains[t - 1u].name) : "-");
    }
    return o;
}

// Collects the ids the tiles have, then counts through every combination of the used positions and
// reports those not among them. A corner set of two terrains has 2^4 = 16 combinations; if its
// tiles cover 5 different ones, `total` is 11.
std::vector<WangId> TerrainMissing(const TerrainSet& set, size_t limit, uint64_t& total) {
    std::vector<WangId> missing;
    total = 0;
    const unsigned mask = set.Mask();
    std::vector<int> pos;
    for (int p = 0; p < 8; p++)
        if (mask & (1u << p)) pos.push_back(p);
    // "No terrain" is one of the values only when some tile has it.
    bool empty = false;
    for (const TerrainTile& t : set.tiles)
        for (int p : pos) empty = empty || t.id[size_t(p)] == 0;
    // Values run from `lo` to `n`: with two terrains that is 1..2, or 0..2 when some tile leaves a
    // used position empty.
    const int lo = empty ? 0 : 1, n = int(set.terrains.size());
    if (n == 0) return missing;
    std::unordered_map<uint64_t, bool> have;
    // One byte per position, so different ids cannot give the same key.
    auto key = [](const WangId& id) {
        uint64_t k = 0;
        for (int i = 0; i < 8; i++) k |= uint64_t(id[size_t(i)]) << (8 * i);
        return k;
    };
    // Only the used positions are copied, so a terrain at an unused one cannot make a covered
    // combination look missing. Variants with the same terrains fall into one entry, which the
    // subtraction below relies on.
    for (const TerrainTile& t : set.tiles) {
        WangId id{};
        for (int p : pos) id[size_t(p)] = t.id[size_t(p)];
        have[key(id)] = true;
    }
    // Past two million combinations only the first `limit` are looked for, and the
    // count is the number of combinations less the ones the tiles have.
    uint64_t combos = 1;
    for (size_t i = 0; i < pos.size(); i++) combos *= uint64_t(n - lo + 1);  // 255^8 fits
    // A mixed set with 5 values per position has 5^8 = 390625 combinations and is walked to the
    // end; with 7 values there are 5764801 and the early exit applies.
    const bool huge = combos > 2000000;
    std::vector<int> v(pos.size(), lo);
    for (;;) {
        if (huge && missing.size() >= limit) {
            // Replaces the running count. It holds as long as each id in `have` is itself one of
            // the combinations, that is, no tile has a number above `n`.
            total = combos - have.size();
            return missing;
        }
        WangId id{};
        for (size_t i = 0; i < pos.size(); i++) id[size_t(pos[i])] = uint8_t(v[i]);
        if (!have.count(key(id))) {
            total++;
            if (missing.size() < limit) missing.push_back(id);
        }
        // Counts up like an odometer with the last position fastest: with values 1..2 it goes
        // 1111, 1112, 1121. A position that passes `n` starts again at `lo` and carries to the one
        // before it; when the first one overflows, all combinations have been seen.
        size_t i = pos.size();
        while (i > 0) {
            i--;
            if (++v[i] <= n) break;
            v[i] = lo;
            if (i == 0) return missing;
        }
        // With no positions the carry loop above does not run, so this is what would end the walk.
        if (pos.empty()) return missing;
    }
}

}  // namespace fmt
