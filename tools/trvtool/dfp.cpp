// dfp list | extract | pack: resource libraries.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "formats/dfp.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "tools/trvtool/util.h"

namespace trvtool {
namespace {

// The library's directory only, read with one read: extracting from a library of millions
// of records needs the records and an index, never the resources' bytes all at once.
bool LoadDirectory(const std::string& path, std::string& host, fmt::Bytes& records, std::string& err) {
    // A path that does not exist is passed on unchanged, so the reader produces the error. The
    // resolved name is handed back in host because the callers read the resources through it
    // later.
    host = plat::fileExists(path) ? plat::resolveForRead(path) : path;
    if (fmt::DfpReadDirectoryFile(host, records, err)) return true;
    // The resolved name can differ from what the user typed. If the message starts with it, only
    // that part is swapped and the ": reason" tail is kept; other messages pass through unchanged.
    if (err.compare(0, host.size() + 2, host + ": ") == 0) err = path + err.substr(host.size());  // the name as given
    return false;
}

int List(const Args& args) {
    Parsed p;
    std::string err;
    if (!ParseCommand(args, {}, 1, 1, "dfp list LIB", p)) return 1;
    // The directory only, one record at a time: a listing of millions of records needs no
    // more memory than the records themselves.
    fmt::Bytes records;
    if (!fmt::DfpReadDirectoryFile(p.pos[0], records, err)) return Fail(err);
    // The buffer is a plain run of fixed-size records, so stepping by the record size visits them
    // in library order. An empty directory prints nothing and succeeds.
    for (size_t at = 0; at < records.size(); at += fmt::kDfpRecordSize) {
        fmt::DfpEntry e = fmt::DfpRecord(&records[at]);
        std::printf("%s %d %d\n", e.name.c_str(), e.start, e.size);
    }
    return 0;
}

// A stored name used as a file name must stay inside the target directory.
uint64_t FileSize(const std::string& host) {
    // An error counts as size 0, which makes the range check in Extract refuse every resource that
    // does not start at 0 with size 0.
    std::error_code ec;
    uint64_t n = std::filesystem::file_size(plat::host::pathOf(host), ec);
    return ec ? 0 : n;
}

// Guards names that come from a library, or that stand in for a missing OUT. Separators and ".."
// could lead out of the target directory, and a colon has a special meaning in Windows paths.
bool SafeFileName(const std::string& n) {
    if (n.empty() || n == "." || n == "..") return false;
    // Read as unsigned char because bytes from 0x80 up would be negative where char is signed, and
    // would then be taken for control characters.
    for (unsigned char c : n)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

// Has two forms. With --all it works from the directory's first record of each name, in a checking
// pass and then a writing pass; otherwise it searches for one name and writes that resource. Both
// read only the directory up front and fetch each resource's bytes when it is about to be written.
int Extract(const Args& args) {
    Parsed p;
    std::string err;
    if (!ParseCommand(args, {{"--all", 0}}, 1, 3, "dfp extract LIB NAME [OUT], or LIB --all [DIR]", p)) return 1;
    fmt::Bytes records;
    std::string host;
    const std::string& path = p.pos[0];

    if (p.Has("--all")) {
        // The parser allows three positional arguments for the one-name form, so the tighter limit
        // of --all is applied here.
        if (p.pos.size() > 2) return FailUsage("too many arguments", "dfp extract LIB --all [DIR]");
        if (!LoadDirectory(path, host, records, err)) return Fail(err);
        std::string outDir = p.pos.size() > 1 ? p.pos[1] : ".";
        // Every record is checked before anything is written. The first record of a name
        // is the one the engine finds; later ones of the same name are left out.
        std::vector<uint32_t> first = fmt::DfpFirstOfEachName(records);
        // This pass only checks. Writing must wait until it has finished, or a bad record late in
        // the library would leave a half-filled directory behind.
        for (uint32_t i : first) {
            fmt::DfpEntry e = fmt::DfpRecord(&records[size_t(i) * fmt::kDfpRecordSize]);
            if (!SafeFileName(e.name)) return Fail(path + ": resource name \"" + e.name + "\" cannot be a file name");
            // The next save or start in that folder would take such a file for its own.
            if (plat::isSaveWorkName(e.name))
                return Fail(path + ": resource name \"" + e.name + "\" is one that saves use for their working files");
            // Negative values are ruled out before the casts, which would turn them into huge
            // numbers, and the sum is taken in 64 bits so that two large ints cannot overflow.
            // Start 100 with size 50 needs a library of at least 150 bytes; ending exactly at the
            // end is allowed.
            if (e.start < 0 || e.size < 0 || uint64_t(e.start) + uint64_t(e.size) > FileSize(host))
                return Fail(path + ": resource " + e.name + " (start " + std::to_string(e.start) + ", size " +
                            std::to_string(e.size) + ") lies outside the library");
        }
        std::error_code ec;
        std::filesystem::create_directories(plat::host::pathOf(outDir), ec);
        // Holds one resource in memory at a time. A read or write error stops here, and the files
        // already written stay.
        for (uint32_t i : first) {
            fmt::DfpEntry e = fmt::DfpRecord(&records[size_t(i) * fmt::kDfpRecordSize]);
            fmt::Bytes data;
            if (!fmt::DfpExtractFile(host, e, data, err)) return Fail(path + ": " + err);
            if (!Save(outDir + "/" + e.name, data, err)) return Fail(err);
        }
        return 0;
    }

    if (p.pos.size() < 2) return FailUsage("missing arguments", "dfp extract LIB NAME [OUT]");
    const std::string& name = p.pos[1];
    // Refused before the library is opened, since a record has no room for a longer name and the
    // search could not match it.
    if (name.size() > fmt::kDfpNameLen) return Fail(path + ": resource name \"" + name + "\" is longer than 12 characters");
    if (!LoadDirectory(path, host, records, err)) return Fail(err);
    std::string key;
    int found = -1;
    // The name is turned into the form stored in the records and compared as raw bytes over the
    // full name length. An empty name, or one that has no key, skips the search and ends as not
    // found.
    if (!name.empty() && fmt::DfpKey(name, key))
        for (size_t at = 0; at < records.size(); at += fmt::kDfpRecordSize)
            if (std::memcmp(&records[at], key.data(), fmt::kDfpNameLen) == 0) {
                // Stopping at the first match gives the same record that --all would write for a
                // repeated name.
                found = int(at / fmt::kDfpRecordSize);
                break;
            }
    if (found < 0) return Fail(path + ": no resource named \"" + name + "\"");
    fmt::Bytes data;
    if (!fmt::DfpExtractFile(host, fmt::DfpRecord(&records[size_t(found) * fmt::kDfpRecordSize]), data, err))
        return Fail(path + ": " + err);
    std::string out = p.pos.size() > 2 ? p.pos[2] : name;
    // Only the fallback name is checked. An OUT given by the user is their own choice of path, so
    // it may name another directory or be "-".
    if (p.pos.size() < 3 && !SafeFileName(out)) return Fail("\"" + name + "\" cannot be a file name; give OUT");
    if (!Save(out, data, err)) return Fail(err);
    return 0;
}

// Reads every input into memory before building, so a missing file or a name that is too long ends
// the command before OUT is touched.
int Pack(const Args& args) {
    Parsed p;
    std::string err;
    // The largest size_t as the upper limit means any number of files. The minimum of 2 stands for
    // OUT and at least one FILE.
    if (!ParseCommand(args, {}, 2, size_t(-1), "dfp pack OUT FILE...", p)) return 1;
    std::vector<fmt::DfpInput> inputs;
    for (size_t i = 1; i < p.pos.size(); ++i) {
        fmt::DfpInput in;
        // The stored name loses its directory, so art/tiles.xas and old/tiles.xas end up with the
        // same one. The length limit therefore applies to this part and not to the whole path.
        in.name = fmt::BaseName(p.pos[i]);
        if (in.name.size() > fmt::kDfpNameLen)
            return Fail(p.pos[i] + ": name \"" + in.name + "\" is longer than 12 characters");
        if (!Load(p.pos[i], in.data, err)) return Fail(err);
        inputs.push_back(std::move(in));
    }
    fmt::Bytes lib;
    // The library is complete in memory before it is saved, so an error from the builder leaves an
    // existing OUT as it was.
    if (!fmt::DfpBuild(inputs, lib, err)) return Fail(p.pos[0] + ": " + err);
    if (!Save(p.pos[0], lib, err)) return Fail(err);
    return 0;
}

Registrar r1({"dfp", "list", "LIB", "list a library's resources: NAME START SIZE per line",
              "Prints one line per directory record, in library order: the name without its\n"
              "padding, the start offset and the size in bytes.\n\n"
              "example:\n  trvtool dfp list KADO.DFP\n",
              &List});
Registrar r2({"dfp", "extract", "LIB NAME [OUT]", "write one resource's bytes to a file",
              "Finds NAME as the engine does (case does not matter, at most 12 characters) and\n"
              "writes its bytes to OUT, or to a file called NAME when OUT is left out. OUT \"-\"\n"
              "is standard output. With --all, every resource is written into DIR (default:\n"
              "the current directory) under its stored name; every name is checked before\n"
              "anything is written, and of records sharing a name the first is written.\n\n"
              "examples:\n  trvtool dfp extract KADO.DFP art.xas art.xas\n"
              "  trvtool dfp extract KADO.DFP --all kado-files\n",
              &Extract});
Registrar r3({"dfp", "pack", "OUT FILE...", "make a library of files, in the order given",
              "Each FILE becomes one resource named after its file name (without the\n"
              "directory), in upper case. Names over 12 characters and names given twice are\n"
              "refused. The directory comes first, then the files' bytes in the same order.\n\n"
              "example:\n  trvtool dfp pack GAME.DFP tiles.xas palette.col level1.map\n",
              &Pack});

}  // namespace
}  // namespace trvtool
