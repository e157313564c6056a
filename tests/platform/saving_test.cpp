// Durable saves: every step of a save failing or stopped (as a kill would stop it), and
// what the next start makes of it; reads that refuse FIFOs instead of blocking.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <csignal>

#include "fixture.h"
#include "paused_save.h"
#include "portable.h"

namespace plattest {
namespace {

namespace fs = std::filesystem;

// What the seam does at the k-th step (counted from 1) of everything that follows.
enum class Mode { FailOnce, FailFromThenOn, Stop };
const char* ModeName(Mode m) {
    return m == Mode::FailOnce ? "fail once" : m == Mode::FailFromThenOn ? "fail from then on" : "stop";
}

struct Plan {
    Mode mode;
    int k;
    int calls = 0;
    int operator()(plat::SaveStep, const std::string&) {
        ++calls;
        if (mode == Mode::Stop) return calls == k ? plat::kSaveStop : 0;
        if (mode == Mode::FailOnce) return calls == k ? EIO : 0;
        return calls >= k ? EIO : 0;
    }
};

// Names in the directory that a save leaves only while it runs.
std::vector<std::string> Leftovers(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (n.find(".kado-tmp") != std::string::npos || n.find(".kado-journal") != std::string::npos)
            out.push_back(n);
    }
    return out;
}

// How many steps a save takes when nothing goes wrong.
template <class F>
int CountSteps(F save) {
    int n = 0;
    plat::setSaveFault([&n](plat::SaveStep, const std::string&) {
        ++n;
        return 0;
    });
    save();
    plat::setSaveFault(nullptr);
    return n;
}

class Saving : public Fresh {
protected:
    TempDir dir;
};

TEST_F(Saving, OneFileFailingAtAnyStepKeepsTheOldFileAndLeavesNoTemporary) {
    auto save = [] {
        std::string err;
        return plat::saveFile("CFG", "new contents", err);
    };
    dir.write("CFG", "old");
    const int steps = CountSteps(save);
    EXPECT_EQ(steps, 6) << "create, write, fsync, close, rename, fsync of the directory";
    EXPECT_EQ(readFile("CFG"), "new contents");
    for (int k = 1; k <= steps; ++k) {
        SCOPED_TRACE("step " + std::to_string(k));
        dir.write("CFG", "old");
        plat::setSaveFault(Plan{Mode::FailOnce, k});
        std::string err;
        EXPECT_FALSE(plat::saveFile("CFG", "new contents", err));
        EXPECT_FALSE(err.empty());
        plat::setSaveFault(nullptr);
        // Up to the rename the old file stays; the directory's fsync comes after it.
        EXPECT_EQ(readFile("CFG"), k <= 5 ? "old" : "new contents");
        EXPECT_TRUE(Leftovers(dir.path()).empty());
    }
    for (int k = 1; k <= steps; ++k) {
        SCOPED_TRACE("stopped at step " + std::to_string(k));
        dir.write("CFG", "old");
        plat::setSaveFault(Plan{Mode::Stop, k});
        std::string err;
        EXPECT_THROW(plat::saveFile("CFG", "new contents", err), plat::SaveStopped);
        plat::setSaveFault(nullptr);
        plat::recoverSaves(".");  // the next start
        EXPECT_EQ(readFile("CFG"), k <= 5 ? "old" : "new contents");
        EXPECT_TRUE(Leftovers(dir.path()).empty());
    }
}

TEST_F(Saving, AReplacedFileKeepsItsPermissions) {
    SKIP_ON_WINDOWS("POSIX permission bits");
    dir.write("RO", "old");
    ASSERT_EQ(::chmod("RO", 0440), 0);
    dir.write("PRIVATE", "old");
    ASSERT_EQ(::chmod("PRIVATE", 0600), 0);
    std::string err;
    ASSERT_TRUE(plat::saveFile("RO", "new", err)) << err;
    ASSERT_TRUE(plat::saveTogether(plat::saveJournalName("PRIVATE"), {{"PRIVATE", "new"}, {"PRIVATE.new", "n"}}, err)) << err;
    struct stat st;
    ASSERT_EQ(::stat("RO", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0440u);
    ASSERT_EQ(::stat("PRIVATE", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile("PRIVATE"), "new");
}

// A file made read-only is refused, as writing it in place was, not replaced by a rename
// in its writable directory; a file that may be written still is. Root may write any
// file, so as root the checks run in a child that has become nobody.
TEST_F(Saving, AReadOnlyFileIsNotReplacedBehindItsOwnersBack) {
    auto checks = [this]() -> int {  // 0: as expected; 1..: the check that failed
        dir.write("MINE", "old");
        dir.write("MINE.ro", "old");
        if (::chmod("MINE.ro", 0444) != 0) return 1;
        std::string err;
        if (plat::saveFile("MINE.ro", "new", err) || err.find("cannot be replaced") == std::string::npos) return 2;
        if (plat::saveTogether(plat::saveJournalName("MINE"), {{"MINE", "new"}, {"MINE.ro", "new"}}, err)) return 3;
        if (readFile("MINE.ro") != "old" || readFile("MINE") != "old") return 4;
        if (!Leftovers(dir.path()).empty()) return 5;
        if (!plat::saveFile("MINE", "new", err) || readFile("MINE") != "new") return 6;
        return 0;
    };
#ifdef _WIN32
    EXPECT_EQ(checks(), 0);  // the read-only attribute, which no user overrides
    return;
#else
    if (::geteuid() != 0) {
        EXPECT_EQ(checks(), 0);
        return;
    }
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::access(".", W_OK) != 0) ::_exit(77);
        ::_exit(checks());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the check that failed";
#endif
}

TEST_F(Saving, TargetsThatAreNoFileAreRefusedBeforeAnythingIsWritten) {
    SKIP_ON_WINDOWS("FIFOs are POSIX only");
    fs::create_directory("M-DIR");
    ASSERT_EQ(::mkfifo("M-PIPE", 0644), 0);
    for (const char* target : {"M-DIR", "M-PIPE"}) {
        SCOPED_TRACE(target);
        std::string err;
        EXPECT_FALSE(plat::saveFile(target, "x", err));
        EXPECT_NE(err.find("cannot be replaced"), std::string::npos) << err;
        dir.write("M", "old map");
        EXPECT_FALSE(plat::saveTogether(plat::saveJournalName("M"), {{"M", "new map"}, {target, "x"}}, err));
        EXPECT_EQ(readFile("M"), "old map") << "the other file is not touched either";
        EXPECT_TRUE(Leftovers(dir.path()).empty());
    }
    EXPECT_EQ(plat::fileKind("M-DIR"), "directory");
    EXPECT_EQ(plat::fileKind("M-PIPE"), "FIFO");
}

// Something left under the temporary name is never written into: a FIFO (with a reader,
// so that the old writer did not block but filled it and renamed the FIFO over the
// target), a hard link to another file, a symbolic link. The save makes its own file.
TEST_F(Saving, WhatLiesUnderTheTemporaryNameIsReplacedNotWrittenThrough) {
    SKIP_ON_WINDOWS("FIFOs and POSIX links");
    struct Case {
        const char* what;
        std::function<void(const std::string&)> plant;
    };
    dir.write("OTHER", "someone else's file");
    const std::vector<Case> cases = {
        {"FIFO", [](const std::string& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0644), 0); }},
        {"hard link", [](const std::string& t) { ASSERT_EQ(::link("OTHER", t.c_str()), 0); }},
        {"symbolic link", [](const std::string& t) { ASSERT_EQ(::symlink("OTHER", t.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool pair : {false, true}) {
            dir.write("M", "old map");
            const std::string tmp = plat::saveTempName("M");
            c.plant(tmp);
            int reader = ::open(tmp.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);  // keeps a FIFO open
            std::string err;
            bool ok = pair ? plat::saveTogether(plat::saveJournalName("M"), {{"M", "new map"}, {"M.n", "n"}}, err)
                           : plat::saveFile("M", "new map", err);
            if (reader >= 0) ::close(reader);
            EXPECT_TRUE(ok) << err;
            EXPECT_EQ(plat::fileKind("M"), "file");
            EXPECT_EQ(readFile("M"), "new map");
            EXPECT_EQ(readFile("OTHER"), "someone else's file");
            EXPECT_TRUE(Leftovers(dir.path()).empty());
        }
    }
}

// The pair (and a file the commit takes away) after a save hit at step k, then the next
// start: all old or all new, and nothing of the save left.
struct PairState {
    std::string map, dat;
    bool oldThere;
};

class PairCommit : public Saving {
protected:
    void Old() {
        dir.write("A.map", "old map");
        dir.write("A.dat", "old dat");
        dir.write("A.dat.bak", "goes with the new pair");
        for (const std::string& n : Leftovers(dir.path())) fs::remove(n);
    }
    bool Save() {
        std::string err;
        return plat::saveTogether(plat::saveJournalName("A.map"),
                                  {{"A.map", "new map, longer"}, {"A.dat", "new dat"}, {"A.dat.bak", "", true}}, err);
    }
    PairState State() { return {readFile("A.map"), readFile("A.dat"), fs::exists("A.dat.bak")}; }
    void ExpectWhole(const char* when) {
        PairState s = State();
        bool allOld = s.map == "old map" && s.dat == "old dat" && s.oldThere;
        bool allNew = s.map == "new map, longer" && s.dat == "new dat" && !s.oldThere;
        EXPECT_TRUE(allOld || allNew) << when << ": map \"" << s.map << "\", dat \"" << s.dat << "\", A.dat.bak "
                                      << s.oldThere;
    }
};

TEST_F(PairCommit, EveryStepFailingOrStoppedEndsAllOldOrAllNew) {
    Old();
    const int steps = CountSteps([this] { Save(); });
    EXPECT_EQ(steps, 8 + 4 + 1 + 3 + 3) << "two temporaries, the journal, the changes, the finish";
    for (Mode mode : {Mode::FailOnce, Mode::FailFromThenOn, Mode::Stop}) {
        for (int k = 1; k <= steps; ++k) {
            SCOPED_TRACE(std::string(ModeName(mode)) + " at step " + std::to_string(k));
            Old();
            plat::setSaveFault(Plan{mode, k});
            bool ok = false, stopped = false;
            try {
                ok = Save();
            } catch (const plat::SaveStopped&) {
                stopped = true;
            }
            plat::setSaveFault(nullptr);
            EXPECT_EQ(stopped, mode == Mode::Stop);
            if (ok) {
                EXPECT_EQ(State().map, "new map, longer") << "a save that reports success is whole";
                EXPECT_EQ(State().dat, "new dat");
                EXPECT_TRUE(Leftovers(dir.path()).empty());
            } else if (!stopped && !fs::exists(plat::saveJournalName("A.map"))) {
                ExpectWhole("after the failure");
                EXPECT_TRUE(Leftovers(dir.path()).empty()) << "a failure before the commit cleans up";
            }
            if (mode == Mode::FailOnce) {
                EXPECT_EQ(ok, k > 13) << "before the commit a failure is the save's; past it, it is retried";
            }
            plat::recoverSaves(".");  // the next start
            ExpectWhole("after the next start");
            EXPECT_TRUE(Leftovers(dir.path()).empty());
        }
    }
}

TEST_F(PairCommit, AStopDuringTheRecoveryIsFinishedByTheNextOne) {
    Old();
    const int steps = CountSteps([this] { Save(); });
    for (int k = 1; k <= steps; ++k) {
        Old();
        plat::setSaveFault(Plan{Mode::Stop, k});
        EXPECT_THROW(Save(), plat::SaveStopped);
        plat::setSaveFault(nullptr);
        // The recovery itself is killed at each of its own steps in turn.
        for (int j = 1;; ++j) {
            SCOPED_TRACE("save stopped at " + std::to_string(k) + ", recovery at " + std::to_string(j));
            plat::setSaveFault(Plan{Mode::Stop, j});
            bool stopped = false;
            try {
                plat::recoverSaves(".");
            } catch (const plat::SaveStopped&) {
                stopped = true;
            }
            plat::setSaveFault(nullptr);
            if (!stopped) break;
        }
        plat::recoverSaves(".");
        ExpectWhole("after the recovery");
        EXPECT_TRUE(Leftovers(dir.path()).empty());
    }
}

TEST_F(PairCommit, JournalsDecideBetweenFinishingAndUndoing) {
    struct Case {
        const char* what;
        std::string journal;
        bool finished;
    };
    // A real journal: stop the save just before its first rename.
    Old();
    int renameAt = 0, n = 0;
    plat::setSaveFault([&](plat::SaveStep s, const std::string&) {
        ++n;
        if (s == plat::SaveStep::Rename && !renameAt) renameAt = n;
        return 0;
    });
    Save();
    plat::setSaveFault(nullptr);
    Old();
    plat::setSaveFault(Plan{Mode::Stop, renameAt});
    EXPECT_THROW(Save(), plat::SaveStopped);
    plat::setSaveFault(nullptr);
    const std::string journal = readFile(plat::saveJournalName("A.map"));
    const std::string tmpMap = readFile(plat::saveTempName("A.map")), tmpDat = readFile(plat::saveTempName("A.dat"));
    ASSERT_EQ(journal.substr(journal.size() - 4), "end\n");

    const Case cases[] = {
        {"complete journal", journal, true},
        {"cut before its end line", journal.substr(0, journal.size() - 4), false},
        {"cut inside a line", journal.substr(0, journal.size() - 9), false},
        {"empty", "", false},
        {"not a journal", "something else\nend\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Old();
        dir.write(plat::saveTempName("A.map"), tmpMap);
        dir.write(plat::saveTempName("A.dat"), tmpDat);
        dir.write("A.map.kado-journal", c.journal);
        EXPECT_GT(plat::recoverSaves("."), 0);
        EXPECT_EQ(readFile("A.map"), c.finished ? "new map, longer" : "old map");
        EXPECT_EQ(readFile("A.dat"), c.finished ? "new dat" : "old dat");
        EXPECT_EQ(fs::exists("A.dat.bak"), !c.finished);
        EXPECT_TRUE(Leftovers(dir.path()).empty());
    }
    // A temporary file changed after the journal was written is never put in place.
    Old();
    dir.write(plat::saveTempName("A.map"), tmpMap);
    dir.write(plat::saveTempName("A.dat"), "tampered");
    dir.write("A.map.kado-journal", journal);
    plat::recoverSaves(".");
    EXPECT_EQ(readFile("A.dat"), "old dat");
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST_F(Saving, TheNextStartRemovesTemporariesButNotWhatOnlyLooksLikeThem) {
    dir.write("GAME.map.kado-tmp", "half");
    dir.write("kado.cfg.kado-tmp", "half");
    dir.write("GAME.map", "kept");
    fs::create_directory("DIR.kado-tmp");
    EXPECT_EQ(plat::recoverSaves("."), 2);
    EXPECT_FALSE(fs::exists("GAME.map.kado-tmp"));
    EXPECT_FALSE(fs::exists("kado.cfg.kado-tmp"));
    EXPECT_EQ(readFile("GAME.map"), "kept");
    EXPECT_TRUE(fs::is_directory("DIR.kado-tmp"));
    EXPECT_EQ(plat::recoverSaves("."), 0);
    EXPECT_EQ(plat::recoverSaves("no such directory"), 0);
}

TEST_F(Saving, ReadingOpensOnlyRegularFilesAndNeverBlocks) {
    SKIP_ON_WINDOWS("FIFOs are POSIX only");
    ASSERT_EQ(::mkfifo("PIPE.MAP", 0644), 0);
    fs::create_directory("DIR.MAP");
    dir.write("FILE.MAP", "x");
    alarm(20);  // a reader blocked on the FIFO would hang here: fail instead
    struct Case {
        const char* name;
        int err;  // 0: opens
    };
    for (Case c : {Case{"PIPE.MAP", ENOENT}, Case{"DIR.MAP", EISDIR}, Case{"GONE.MAP", ENOENT}, Case{"FILE.MAP", 0}}) {
        SCOPED_TRACE(c.name);
        errno = 0;
        int fd = plat::openForReading(c.name);
        if (c.err == 0) {
            ASSERT_GE(fd, 0);
            char b = 0;
            EXPECT_EQ(::read(fd, &b, 1), 1) << "reads block again once opened";
            ::close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.err);
        }
    }
    EXPECT_FALSE(plat::fileExists("pipe.map")) << "the DOS-name test agrees";
    alarm(0);
}

}  // namespace
}  // namespace plattest

namespace plattest {
namespace {

class TwoPrograms : public PairCommit {
protected:
    void SetUp() override {
        PairCommit::SetUp();
        SKIP_ON_WINDOWS("the second program is made with fork");
    }
};

// Another program's start (its recovery of the folder) while a save is under way, and
// another program saving the same pair, leave the running save alone; the second saver
// fails plainly instead of mixing its files with the first's.
TEST_F(TwoPrograms, ARecoveryOrASecondSaverLeavesARunningSaveAlone) {
    Old();
    PausedSave first([this] { return Save() && State().map == "new map, longer" && State().dat == "new dat"; });
    ASSERT_TRUE(first.paused());
    std::vector<std::string> problems;
    plat::recoverSaves(".", &problems);  // as a second editor's start does
    EXPECT_TRUE(problems.empty());
    plat::setSaveLockWait(50);
    std::string err;
    EXPECT_FALSE(plat::saveTogether(plat::saveJournalName("A.map"), {{"A.map", "second"}, {"A.dat", "second"}}, err));
    EXPECT_EQ(plat::lastSaveTrouble().kind, plat::SaveTrouble::Busy) << err;
    EXPECT_EQ(readFile("A.map"), "old map");
    first.go();
    EXPECT_EQ(first.finish(), 0) << "the first save is whole and says so";
    ExpectWhole("after both");
    EXPECT_EQ(readFile("A.map"), "new map, longer");
    EXPECT_TRUE(Leftovers(dir.path()).empty());
    // Once it is done the pair can be saved again.
    EXPECT_TRUE(plat::saveTogether(plat::saveJournalName("A.map"), {{"A.map", "second"}, {"A.dat", "second"}}, err))
        << err;
}

// A writer that was killed leaves its temporary files unlocked and its process gone:
// those go at the next start.
TEST_F(TwoPrograms, TheTemporariesOfAKilledWriterGo) {
#ifndef _WIN32
    Old();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        plat::setSaveFault([](plat::SaveStep step, const std::string& path) {
            if (step == plat::SaveStep::Create && path.find(".kado-journal") != std::string::npos) ::_exit(0);
            return 0;
        });
        Save();
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(Leftovers(dir.path()).size(), 2u) << "the two temporary files";
    EXPECT_EQ(plat::recoverSaves("."), 2);
    EXPECT_TRUE(Leftovers(dir.path()).empty());
    ExpectWhole("after the next start");
#endif
}

// Journals that name files outside their own pair, and things no save can use at the
// names of journals and temporary files, are left and named; no other file is touched.
TEST_F(Saving, PlantedJournalsAndThingsInTheWayAreReportedNotFollowed) {
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* reported;  // in the problem recovery reports
        bool fifo = false;
    };
    const Case cases[] = {
        {"a journal removing the library",
         [this] { dir.write("GAME.map.kado-journal", "kado-journal 1\nremove 0 0 KADO.DFP\nremove 0 0 GAME.dat\nend\n"); },
         "names KADO.DFP"},
        {"a journal removing a file of its pair that is no backup",
         [this] { dir.write("GAME.map.kado-journal", "kado-journal 1\nremove 0 0 GAME.dat\nend\n"); }, "names GAME.dat"},
        {"a journal putting a file elsewhere",
         [this] { dir.write("GAME.map.kado-journal", "kado-journal 1\nput 3 0 ../GAME.map\nend\n"); }, "names ../GAME.map"},
        {"a journal naming another journal",
         [this] { dir.write("GAME.map.kado-journal", "kado-journal 1\nremove 0 0 GAME.dat.kado-journal\nend\n"); },
         "names GAME.dat.kado-journal"},
        {"a directory as the journal", [] { fs::create_directory("GAME.map.kado-journal"); },
         "REMOVE GAME.map.kado-journal"},
        {"a FIFO as the journal", [] { ASSERT_EQ(::mkfifo("GAME.map.kado-journal", 0644), 0); },
         "REMOVE GAME.map.kado-journal", true},
        {"a FIFO at a temporary name", [] { ASSERT_EQ(::mkfifo("GAME.map.kado-tmp", 0644), 0); },
         "REMOVE GAME.map.kado-tmp", true},
        {"a journal named after the library",
         [this] { dir.write("KADO.DFP.kado-journal", "kado-journal 1\nremove 0 0 KADO.DFP\nend\n"); },
         "names KADO.DFP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        if (c.fifo) {
            std::printf("not on Windows: %s (FIFOs are POSIX only)\n", c.what);
            continue;
        }
#endif
        dir.write("KADO.DFP", "library");
        dir.write("GAME.map", "map");
        dir.write("GAME.dat", "dat");
        dir.write("GAME.dat.kado-journal", "kado-journal 1\nend\n");
        c.plant();
        std::vector<std::string> problems;
        alarm(20);  // a FIFO opened for reading would hang
        plat::recoverSaves(".", &problems);
        alarm(0);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.reported), std::string::npos) << problems[0];
        EXPECT_EQ(readFile("KADO.DFP"), "library");
        EXPECT_EQ(readFile("GAME.map"), "map");
        EXPECT_EQ(readFile("GAME.dat"), "dat");
        EXPECT_FALSE(fs::exists("GAME.dat.kado-journal")) << "a journal of its own pair is still finished";
        // A save of the pair says what is in its way; one beside a FIFO at an old temporary
        // name goes ahead.
        std::string err;
        const bool journalInTheWay = fs::exists("GAME.map.kado-journal");
        EXPECT_EQ(plat::saveTogether(plat::saveJournalName("GAME.map"), {{"GAME.map", "new"}, {"GAME.dat", "new"}}, err),
                  !journalInTheWay)
            << err;
        if (journalInTheWay) {
            EXPECT_NE(err.find("GAME.map.kado-journal"), std::string::npos) << err;
            EXPECT_EQ(readFile("GAME.map"), "map");
        }
        std::error_code ec;
        fs::remove("GAME.map.kado-journal", ec);
        fs::remove("GAME.map.kado-tmp", ec);
        fs::remove("KADO.DFP.kado-journal", ec);
    }
}

// A map that is a symbolic link: the file it names is written, the link stays.
TEST_F(Saving, ASaveThroughASymbolicLinkWritesTheFileItNames) {
    SKIP_ON_WINDOWS("symbolic links are POSIX here (a save there writes the file at the name)");
    fs::create_directory("real");
    dir.write("real/GAME.map", "old map");
    dir.write("real/GAME.dat", "old dat");
    ASSERT_EQ(::symlink("real/GAME.map", "GAME.map"), 0);
    ASSERT_EQ(::symlink("real/GAME.dat", "GAME.dat"), 0);
    std::string err;
    ASSERT_TRUE(plat::saveTogether(plat::saveJournalName("GAME.map"), {{"GAME.map", "new map"}, {"GAME.dat", "new dat"}}, err))
        << err;
    EXPECT_TRUE(fs::is_symlink("GAME.map"));
    EXPECT_TRUE(fs::is_symlink("GAME.dat"));
    EXPECT_EQ(readFile("real/GAME.map"), "new map");
    EXPECT_EQ(readFile("real/GAME.dat"), "new dat");
    ASSERT_TRUE(plat::saveFile("GAME.map", "newer", err)) << err;
    EXPECT_TRUE(fs::is_symlink("GAME.map"));
    EXPECT_EQ(readFile("real/GAME.map"), "newer");
    EXPECT_TRUE(Leftovers("real").empty());
    // A link to nothing is refused, not written through.
    ASSERT_EQ(::symlink("real/GONE.map", "GONE.map"), 0);
    EXPECT_FALSE(plat::saveFile("GONE.map", "x", err));
    EXPECT_FALSE(fs::exists("real/GONE.map"));
}

}  // namespace
}  // namespace plattest
