// The modal dialogs, driven by the headless platform's input scripts.
#include "editor_fixture.h"

namespace edtest {
namespace {

using namespace trv;

// Adds nothing to EditorTest; the separate type gives these tests their own suite name.
class Dialogs : public EditorTest {};

// Return hands back the text typed so far and Esc hands back an empty string, even when a default
// was showing.
TEST_F(Dialogs, TypingRules) {
    struct Case {
        const char* name;
        // Limit on the text length: with 3, typing ABCD leaves ABC, and a backspace makes room
        // again, so ABC becomes AB and then ABD.
        uint8_t size;
        const char* def;
        const char* script;
        const char* want;
    };
    // A script names a key by its character or name, or by # and its scan code; in the
    // one-character case #12 yields the underscore and #74 the minus.
    const Case cases[] = {
        {"letters and digits", 10, "", "type \"AB1\"\nkey Return", "AB1"},
        {"at most size characters", 3, "", "type \"ABCD\"\nkey Return", "ABC"},
        {"backspace while full", 3, "", "type \"ABC\"\nkey BckSpace\nkey D\nkey Return", "ABD"},
        {"backspace on empty text", 3, "", "key BckSpace\nkey A\nkey Return", "A"},
        {"escape drops a default", 30, "GAME.MAP", "key A\nkey Esc", ""},
        {"return keeps the default", 30, "GAME.MAP", "key Return", "GAME.MAP"},
        {"held key adds once", 5, "", "keydown A\nwait 30\nkeyup A\nwait 2\nkey Return", "A"},
        // Keys held together go in in scan-code order (D is 32, C 46), none past the size.
        {"keys held together", 3, "",
         "type \"AB\"\nkeydown C\nkeydown D\nwait 3\nkeyup D\nwait 3\nkeyup C\nwait 2\nkey Return", "ABD"},
        {"full: keys held together add nothing", 2, "",
         "type \"AB\"\nkeydown C\nkeydown D\nwait 3\nkeyup D\nwait 3\nkeyup C\nwait 2\nkey Return", "AB"},
        {"space and one-character names", 10, "", "key Space\nkey #12\nkey #74\nkey .\nkey Return", " _-."},
        {"keys without a character", 10, "", "key F1\nkey #42\nkey Ctrl\nkey Z\nkey Return", "Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The leading wait lets the box open before the first key goes down, since a key already
        // held at that moment is ignored until released.
        Play(std::string("wait 2\n") + c.script);
        EXPECT_EQ(GetInput(c.size, "TITLE", c.def), c.want);
    }
}

// The loop idles until scan code 41 reads as down, so GetInput is sure to start with the key held.
// Only the second press may add a character; had the first counted too, the text would be two
// backquotes and a 5, which still fits the size of 3.
TEST_F(Dialogs, AKeyHeldWhenTheBoxOpensCountsOnlyAfterItsRelease) {
    Play("keydown #41\nwait 3\nkeyup #41\nwait 2\nkey #41\nkey 5\nkey Return");
    while (!key[41]) plat::idle();
    EXPECT_EQ(GetInput(3, "BLOCKTYPE", ""), "`5");
}

// If the held Return were accepted, the result would be empty instead of 7.
TEST_F(Dialogs, ReturnHeldWhenTheBoxOpensIsWaitedOut) {
    Play("keydown Return\nwait 5\nkeyup Return\nwait 2\nkey 7\nkey Return");
    while (!key[28]) plat::idle();
    EXPECT_EQ(GetInput(3, "BLOCKTYPE", ""), "7");
}

// Every stray click comes before the one on NO, so if any of them hit YES the result would be true
// and the check would fail.
TEST_F(Dialogs, QuestionIsAnsweredByAClickOnAButton) {
    // Other keys, and clicks just outside YES (x 140 and 156), do nothing; NO answers.
    Play("key A\nkey Space\nkey F1\nmouse 140 110\nclick left\nmouse 156 110\nclick left\nmouse 150 100\n"
         "click left\nmouse 170 110\nclick left");
    EXPECT_FALSE(Question("TITLE", "TEXT"));
    // The point 141, 119 lies just inside YES, one pixel right of the miss at x 140 above.
    Play("wait 3\nmouse 141 119\nwait 2\nclick left");
    EXPECT_TRUE(Question("TITLE", "TEXT"));
}

TEST_F(Dialogs, QuestionIsAnsweredByItsKeys) {
    struct Case {
        const char* name;
        const char* script;
        bool want;
    };
    const Case cases[] = {
        {"Y", "wait 3\nkey Y", true},
        {"Return", "wait 3\nkey Return", true},
        {"N", "wait 3\nkey N", false},
        {"Esc", "wait 3\nkey Esc", false},
        {"other keys first", "wait 3\nkey A\nkey Z\nkey Tab\nkey N", false},
        {"Ctrl with Y still answers", "keydown Ctrl\nwait 3\nkey Y\nkeyup Ctrl", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play(c.script);
        EXPECT_EQ(Question("TITLE", "TEXT"), c.want);
        // Scan codes 21, 28, 49 and 1 are Y, Return, N and Esc. A key still down here would be
        // ignored by the next box until its release.
        EXPECT_FALSE(key[21] || key[28] || key[49] || key[1]) << "the box waits the answering key out";
    }
}

// In the first two parts the held key stands for the opposite of the expected answer, so a box
// that took it would fail.
TEST_F(Dialogs, AKeyHeldWhenTheQuestionOpensAnswersNothingUntilLetGo) {
    // Return held when the box opens (the end of a text dialog), then N: NO.
    Play("keydown Return\nwait 20\nkeyup Return\nwait 3\nkey N");
    while (!key[28]) plat::idle();
    EXPECT_FALSE(Question("TITLE", "TEXT"));
    // Esc held, then Y: YES.
    Play("keydown Esc\nwait 20\nkeyup Esc\nwait 3\nkey Y");
    while (!key[1]) plat::idle();
    EXPECT_TRUE(Question("TITLE", "TEXT"));
    // Held and let go, then pressed again: that press answers.
    Play("keydown Return\nwait 5\nkeyup Return\nwait 3\nkey Return");
    while (!key[28]) plat::idle();
    EXPECT_TRUE(Question("TITLE", "TEXT"));
}

TEST_F(Dialogs, QuestionDrawsTheBoxOverAFreshMap) {
    Play("mouse 10 10\nwait 3\nmouse 170 110\nclick left");
    // Three different values, so that each pixel read below shows which colour drew it.
    ColorWhite = 11;
    ColorMid = 12;
    ColorDark = 13;
    // The pixels are read after the click on NO has closed the box, so they come from the last
    // frame drawn.
    EXPECT_FALSE(Question("QUITING?", "ARE YOU SURE"));
    // 12 characters of 7 pixels: the box from 115 to 205, rows 70 to 120.
    for (int x = 115; x < 205; x++) {
        ASSERT_EQ(Px(x, 70), 11) << x;
        ASSERT_EQ(Px(x, 120), 13) << x;
    }
    // Compares with the pixel one row above the box, so the check does not depend on what the map
    // shows there.
    EXPECT_EQ(Px(114, 70), Px(114, 69)) << "nothing left of the box";
    EXPECT_EQ(Px(115, 100), 11) << "left border";
    EXPECT_EQ(Px(205, 100), 13) << "right border";
    EXPECT_EQ(Px(116, 85), 12) << "fill";
    EXPECT_EQ(Px(116, 80), 13) << "separator";
}

TEST_F(Dialogs, MessageClosesOnAClickOrEsc) {
    Play("wait 3\nkey Esc");
    ShowMessage("INFO", "MAP SAVED...");
    Play("wait 3\nclick right");
    ShowMessage("INFO", "MAP SAVED...");
    // ShowMessage gives no result to check here, so the elapsed ticks have to show that the click
    // ended it.
    EXPECT_LT(plat::ticks(), 40u) << "closed at the click, not when the script ran out";
}

}  // namespace
}  // namespace edtest
