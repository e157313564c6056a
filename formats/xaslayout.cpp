/*
 * Turns the text layout of a sheet into a checked list of frame rectangles with animation bytes.
 * ParseXasLayout judges each line by itself and stores grid and anim lines unexpanded, since the
 * sheet's size is not known there. ResolveXasLayout then takes that size, expands the grid,
 * applies the anim lines and checks the bounds. It has to run after the parse, and once per parsed
 * layout: the grid flag stays set, so a second run would append the grid's frames again.
 */
#include "formats/xaslayout.h"

#include <sstream>

namespace fmt {

namespace {

// Appends to out as it goes, so a bad digit later in the run leaves the earlier bytes there. Upper
// and lower case both work: "1f" gives 1 * 16 + 15 = 31.
bool UnHex(const std::string& s, Bytes& out) {
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (s.size() % 2) return false;
    for (size_t i = 0; i < s.size(); i += 2) {
        int a = val(s[i]), b = val(s[i + 1]);
        if (a < 0 || b < 0) return false;
        out.push_back(uint8_t(a * 16 + b));
    }
    return true;
}

}  // namespace

bool ParseXasLayout(const std::string& text, XasLayout& L, std::string& err) {
    L = XasLayout{};
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream ls(line);
        std::vector<std::string> w;
        for (std::string t; ls >> t;) w.push_back(t);
        if (w.empty()) continue;
        auto bad = [&](const std::string& why) {
            err = "line " + std::to_string(n) + ": " + why;
            return false;
        };
        std::vector<long long> v;
        // Numbers are parsed before the keyword is looked at, so v[0] is the first word after it.
        // The words after trailing are skipped because they are hex digits. The upper limit is the
        // largest 32-bit value, which is why datamem can be narrowed without a further check.
        for (size_t i = 1; i < w.size() && w[0] != "trailing"; ++i) {
            long long x;
            if (!ParseWholeNumber(w[i], 0, 4294967295L, x)) return bad("\"" + w[i] + "\" is not a whole number");
            v.push_back(x);
        }
        // A line starting with xas sets nothing, but numbers after it have already been checked.
        if (w[0] == "xas") continue;
        if (w[0] == "datamem") {
            if (v.size() != 1) return bad("datamem takes one number");
            L.hasDatamem = true;
            L.datamem = uint32_t(v[0]);
        } else if (w[0] == "grid") {
            if (v.size() < 2 || v.size() > 3) return bad("grid takes WIDTH HEIGHT [COUNT]");
            // Zero is refused here because ResolveXasLayout divides by both sizes.
            if (v[0] < 1 || v[1] < 1 || v[0] > 65535 || v[1] > 65535) return bad("grid cells must be 1..65535 pixels");
            L.grid = true;
            L.gridW = v[0];
            L.gridH = v[1];
            // -1 stands for no COUNT and later becomes every whole cell of the sheet; an explicit
            // 0 means no frames.
            L.gridCount = v.size() == 3 ? v[2] : -1;
        } else if (w[0] == "frame") {
            if (v.size() != 8) return bad("frame takes K X Y WIDTH HEIGHT NEXT SPEED CYCLE");
            // K must equal the number of frames so far, so the list index is the frame number,
            // with no gaps or duplicates.
            if (v[0] != (long long)(L.frames.size()))
                return bad("frame " + std::to_string(v[0]) + " out of order (expected frame " +
                           std::to_string(L.frames.size()) + ")");
            if (v[3] > 65535 || v[4] > 65535) return bad("frames are at most 65535 pixels wide and high");
            if (v[5] > 255 || v[6] > 255 || v[7] > 255) return bad("NEXT, SPEED and CYCLE are bytes (0..255)");
            if (L.frames.size() >= size_t(kXasMaxFrames)) return bad("more than 65535 frames");
            L.frames.push_back(XasSheetFrame{v[1], v[2], v[3], v[4], uint8_t(v[5]), uint8_t(v[6]), uint8_t(v[7])});
        } else if (w[0] == "anim") {
            if (v.size() != 4) return bad("anim takes K NEXT SPEED CYCLE");
            if (v[1] > 255 || v[2] > 255 || v[3] > 255) return bad("NEXT, SPEED and CYCLE are bytes (0..255)");
            // The line number is kept because K can only be checked once the grid is expanded,
            // when the text is gone.
            L.anims.push_back(XasLayout::Anim{v[0], uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]), n});
        } else if (w[0] == "trailing") {
            if (w.size() != 2 || !UnHex(w[1], L.trailing)) return bad("trailing takes one run of hex digits");
        } else {
            return bad("unknown word \"" + w[0] + "\"");
        }
    }
    // Tested after the last line, so the two kinds clash in whichever order they appear.
    if (L.grid && !L.frames.empty()) {
        err = "a layout has either grid or frame lines, not both";
        return false;
    }
    return true;
}

bool ResolveXasLayout(XasLayout& L, int sheetW, int sheetH, std::string& err) {
    if (L.grid) {
        // Division drops partial cells at the right and bottom edges: a sheet 100 wide with cells
        // of 32 has 3 columns and 4 unused pixels.
        long long cols = sheetW / L.gridW, rows = sheetH / L.gridH;
        long long cells = cols * rows;
        long long count = L.gridCount < 0 ? cells : L.gridCount;
        // With a cell larger than the sheet, cells is 0, so a positive count stops here and the
        // loop below never divides by a cols of 0.
        if (count > cells) {
            err = "grid of " + std::to_string(L.gridW) + "x" + std::to_string(L.gridH) + " cells holds " +
                  std::to_string(cells) + " frames on this sheet, the layout asks for " + std::to_string(count);
            return false;
        }
        // Counted before a frame is made: a grid of one-pixel cells over a large sheet
        // would be millions of them.
        if (count > kXasMaxFrames) {
            err = "more than 65535 frames";
            return false;
        }
        // Reading order: with 3 columns of 32x32 cells, frame 5 lies at x = (5 % 3) * 32 = 64, y =
        // (5 / 3) * 32 = 32.
        for (long long k = 0; k < count; ++k)
            L.frames.push_back(XasSheetFrame{(k % cols) * L.gridW, (k / cols) * L.gridH, L.gridW, L.gridH, 0, 0, 0});
    }
    // Applied in text order, so the last anim line for a frame wins. It also overrides the bytes
    // given on a frame line.
    for (const auto& a : L.anims) {
        if (a.k < 0 || a.k >= (long long)(L.frames.size())) {
            err = "line " + std::to_string(a.line) + ": anim names frame " + std::to_string(a.k) + ", there are " +
                  std::to_string(L.frames.size());
            return false;
        }
        L.frames[size_t(a.k)].next = a.next;
        L.frames[size_t(a.k)].speed = a.speed;
        L.frames[size_t(a.k)].cycle = a.cycle;
    }
    if (L.frames.size() > size_t(kXasMaxFrames)) {
        err = "more than 65535 frames";
        return false;
    }
    for (size_t k = 0; k < L.frames.size(); ++k) {
        const XasSheetFrame& f = L.frames[k];
        // The sums are 64-bit, so an X near 4294967295 cannot wrap back inside the sheet. Touching
        // the edge is allowed: x 90 with width 10 fits a sheet 100 wide.
        if (f.x + f.w > sheetW || f.y + f.h > sheetH) {
            err = "frame " + std::to_string(k) + " (" + std::to_string(f.w) + "x" + std::to_string(f.h) + " at " +
                  std::to_string(f.x) + "," + std::to_string(f.y) + ") lies outside the " + std::to_string(sheetW) +
                  "x" + std::to_string(sheetH) + " sheet";
            return false;
        }
    }
    return true;
}

}  // namespace fmt
