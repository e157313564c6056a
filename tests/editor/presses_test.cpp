// New presses: an edge since the last look, and a press fresh since a box opened.
#include "editor/ui/presses.h"

#include <gtest/gtest.h>

namespace edtest {
namespace {

using namespace trv;

// Each row is one look at the input (down or up) and what each kind of reader sees.
TEST(Presses, EdgeAndFreshDifferWhileHeld) {
    struct Look {
        bool down, edge, fresh;
    };
    // Held when the box opens, let go, pressed and held for two looks, let go.
    const Look looks[] = {
        {true, false, false}, {false, false, false}, {true, true, true},
        {true, false, true},  // fresh stays true while held: the box has not seen it go
        {false, false, false},
    };
    Presses edge, fresh;
    edge.Hold(ZKey);
    fresh.Hold(ZKey);
    for (const Look& l : looks) {
        EXPECT_EQ(edge.Edge(ZKey, l.down), l.edge);
        EXPECT_EQ(fresh.Fresh(ZKey, l.down), l.fresh);
    }
}

TEST(Presses, HoldAllTakesTheKeysDownNowAndLetGoFreesThem) {
    key[GKey] = true;
    Presses box;
    box.HoldAll();
    EXPECT_FALSE(box.Fresh(GKey, key[GKey])) << "held when the box opened";
    EXPECT_TRUE(box.Fresh(BKey, true)) << "another key is fresh";
    key[GKey] = false;
    box.LetGoReleasedKeys();
    key[GKey] = true;
    EXPECT_FALSE(box.Was(GKey)) << "let go while the box read other keys";
    EXPECT_TRUE(box.Fresh(GKey, key[GKey]));
    key[GKey] = false;
}

}  // namespace
}  // namespace edtest
