// SIGTERM, SIGHUP and SIGINT become a stop request that the program takes at its next tick.
#include <csignal>

#include "fixture.h"

namespace plattest {
namespace {

// Raises real signals in the test process and checks that they are only noted at first, then acted
// on in a later idle(). start() sets up the handling and reset() undoes it, so their order around
// each raise matters. The throwing halt hook turns a program end into a Halted exception that a
// test can catch.
class Stop : public Fresh {
protected:
    void SetUp() override {
        Fresh::SetUp();
        int rc = -1;
        ASSERT_TRUE(start({"--headless"}, rc)) << rc;
        plat::setHaltHook(&throwingHalt);
    }
};

TEST_F(Stop, EachSignalGoesToTheStopHandlerOnceAtTheNextTick) {
#ifdef _WIN32
    const int signals[] = {SIGTERM, SIGINT};  // what the console's events become
#else
    const int signals[] = {SIGTERM, SIGHUP, SIGINT};
#endif
    for (int sig : signals) {
        SCOPED_TRACE(sig);
        plat::reset();
        int rc = -1;
        ASSERT_TRUE(start({"--headless"}, rc));
        std::vector<std::pair<int, uint64_t>> seen;
        plat::setStopHandler([&](int s) { seen.push_back({s, plat::ticks()}); });
        plat::idle();
        EXPECT_EQ(plat::stopSignal(), 0);
        std::raise(sig);  // the program goes on: the handler only noted it
        EXPECT_EQ(plat::stopSignal(), sig);
        EXPECT_TRUE(seen.empty());
        plat::idle();
        plat::idle();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].first, sig);
        // The first idle() is tick 1 and the raise follows it, so the handler runs in tick 2; the
        // idle() after that must not call it again.
        EXPECT_EQ(seen[0].second, 2u);
    }
}

TEST_F(Stop, WithoutAStopHandlerTheProgramEndsThroughTheHaltHook) {
    std::raise(SIGTERM);
    try {
        plat::idle();
        FAIL() << "no halt";
    } catch (const Halted& h) {
        EXPECT_EQ(h.code, 0);
    }
}

TEST_F(Stop, ResetForgetsTheSignalAndPutsTheOldActionsBack) {
#ifdef _WIN32
    SKIP_ON_WINDOWS("sigaction and SIGHUP are POSIX");
#else
    std::raise(SIGHUP);
    plat::reset();
    EXPECT_EQ(plat::stopSignal(), 0);
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
#endif
}

TEST_F(Stop, ASignalIgnoredAtTheStartStaysIgnored) {
#ifdef _WIN32
    SKIP_ON_WINDOWS("a signal ignored by the starting program (nohup, a background job) is POSIX");
#else
    // SetUp has already started the program, so its signal actions must go before SIG_IGN is set
    // for the second start to find.
    plat::reset();
    std::signal(SIGINT, SIG_IGN);  // as nohup and background jobs start programs
    int rc = -1;
    ASSERT_TRUE(start({"--headless"}, rc));
    std::raise(SIGINT);
    EXPECT_EQ(plat::stopSignal(), 0);
    plat::reset();
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    // Signal actions belong to the whole process, so the default is put back for later tests.
    std::signal(SIGINT, SIG_DFL);
#endif
}

}  // namespace
}  // namespace plattest
