/*
 * Reads a project's settings, libraries and loose files, and finds resources in them. Project
 * turns DOS names into host paths, and the file reads here go through it. OpenLibrary loads a
 * whole library into memory, and FetchResource then serves a name from that copy or from a loose
 * file. Failures come back as a false result or an unset ok with a text in err; nothing is printed
 * here.
 */
#include "tools/trvtool/check_project.h"

#include "platform/platform.h"

namespace trvtool {

bool ParseKadoCfg(const fmt::Bytes& in, KadoCfg& cfg, std::string& err) {
    fmt::Reader r(in);
    // The order of this table is the order of the names in the file.
    std::string* names[5] = {&cfg.mapFile, &cfg.dfpFile, &cfg.blockFile, &cfg.paraFile, &cfg.palFile};
    for (std::string* s : names) {
        uint8_t n;
        const uint8_t* p;
        // A length of 0 is valid and gives an empty name.
        if (!r.U8(n) || !r.Take(n, p)) {
            err = "ends early at byte " + std::to_string(r.pos) + " (the editor stops with a read error)";
            return false;
        }
        s->assign(reinterpret_cast<const char*>(p), n);
    }
    // Also in file order, which differs from the names: the palette flag comes before the parallax
    // flag.
    bool* flags[4] = {&cfg.mapDFP, &cfg.blockDFP, &cfg.palDFP, &cfg.paraDFP};
    for (bool* f : flags) {
        uint8_t b;
        if (!r.U8(b)) {
            err = "ends early at byte " + std::to_string(r.pos) + " (the editor stops with a read error)";
            return false;
        }
        *f = b != 0;
    }
    // Set only after the last flag was read. On false, cfg may be half overwritten and the caller
    // must discard it.
    cfg.present = true;
    return true;
}

std::string Project::Path(const std::string& dosName) const {
    if (dir.empty() || dir == ".") return plat::resolveForRead(dosName);
    return plat::resolveForRead(dir + "/" + dosName);
}

bool Project::Exists(const std::string& dosName) const {
    // Joined to the directory, an empty name would mean the directory itself.
    if (dosName.empty()) return false;
    return plat::fileExists(dir.empty() || dir == "." ? dosName : dir + "/" + dosName);
}

std::string Project::Shown(const std::string& dosName) const {
    if (!Exists(dosName)) return dosName;
    return fmt::BaseName(Path(dosName));
}

bool Project::ReadLoose(const std::string& dosName, fmt::Bytes& out, std::string& err) const {
    if (!Exists(dosName)) {
        err = "file not found";
        return false;
    }
    return fmt::ReadFile(Path(dosName), out, err);
}

Library Project::OpenLibrary(const std::string& name) const {
    Library lib;
    lib.name = name;
    if (name.empty()) {
        lib.err = "no library named";
        return lib;
    }
    if (!Exists(name)) {
        lib.err = "not found";
        return lib;
    }
    lib.file = Shown(name);
    std::string err;
    if (!fmt::ReadFile(Path(name), lib.data, err) || !fmt::DfpReadDirectory(lib.data, lib.entries, err)) {
        lib.err = err;
        return lib;
    }
    // Set last, so ok means that data and entries are both filled.
    lib.ok = true;
    return lib;
}

bool FetchResource(const Project& pr, const Library* lib, bool inLib, const std::string& name, fmt::Bytes& out,
                   std::string& where, std::string& err) {
    if (!inLib) {
        where = "file";
        return pr.ReadLoose(name, out, err);
    }
    where = "library " + (lib && !lib->name.empty() ? lib->name : std::string("(none)"));
    if (!lib || !lib->ok) {
        err = "no usable library";
        return false;
    }
    if (name.size() > fmt::kDfpNameLen) {
        err = "names longer than 12 characters are never found in a library";
        return false;
    }
    const int k = fmt::DfpFind(lib->entries, name);
    if (k < 0) {
        err = "not in the library";
        return false;
    }
    return fmt::DfpExtract(lib->data, lib->entries[size_t(k)], out, err);
}

Library MapLibrary(const Project& pr, const fmt::MapData& m, const Library& current) {
    if (!m.library.empty()) {
        // A name that does not exist falls through to current.
        Library l = pr.OpenLibrary(m.library);
        // USEFILE only tests that the file opens; a broken one still becomes current.
        if (l.ok || pr.Exists(m.library)) return l;
    }
    return current;
}

int TileSizeOf(const fmt::Xas& x) {
    // The first match wins: pictures of 8x8, 32x32 and 16x16 give 32.
    for (const fmt::XasFrame& f : x.frames)
        if (f.width == f.height && (f.width == 16 || f.width == 32)) return f.width;
    return 0;
}

bool TileSizeOption(const Parsed& p, int& ts, std::string& err) {
    if (!p.Has("--tilesize")) return true;
    long long v = 0;
    // The range lets 17 to 31 through, so both values are tested again.
    if (!ParseInt(p.Get("--tilesize"), 16, 32, v) || (v != 16 && v != 32)) {
        err = "--tilesize takes 16 or 32";
        return false;
    }
    ts = int(v);
    return true;
}

}  // namespace trvtool
