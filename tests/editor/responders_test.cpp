// The responder chain: each input's event found in one place and offered in order; a
// responder that does not take an event passes it on.
#include "editor/ui/responders.h"

#include <string>
#include <vector>

#include "editor/ui/tools.h"
#include "editor_fixture.h"

namespace edtest {
namespace {

using namespace trv;

class Responders : public EditorTest {};

std::vector<std::string> seen;

std::string Name(const char* who, const InputEvent& e) {
    static const char* kinds[] = {"press", "held", "release"};
    return std::string(who) + " " + std::to_string(e.input) + " " + kinds[e.kind];
}
// Takes a press of G only; passes everything else on.
bool First(const InputEvent& e) {
    seen.push_back(Name("first", e));
    return e.input == GKey && e.kind == InputEvent::Press;
}
bool Second(const InputEvent& e) {
    seen.push_back(Name("second", e));
    // A key that goes down while an event is handled belongs to the next look.
    key[BKey] = true;
    return true;
}

TEST_F(Responders, EventsOfOneLookGoInOrderUntilOneTakesThem) {
    struct Look {
        bool g, b;
        std::vector<std::string> want;
    };
    const std::string g = std::to_string(GKey), b = std::to_string(BKey);
    const Look looks[] = {
        {true, false, {"first " + g + " press"}},  // taken by the first: the second never sees it
        // B, read with G before either was offered, is up in this look although the
        // second responder put it down while handling G.
        {true, false, {"first " + g + " held", "second " + g + " held"}},
        {false, false, {"first " + g + " release", "second " + g + " release"}},
        {false, false, {}},  // up and up: nothing happened
    };
    ResponderChain chain;
    for (const Look& l : looks) {
        seen.clear();
        key[GKey] = l.g;
        key[BKey] = l.b;
        chain.Offer({{GKey, key[GKey]}, {BKey, key[BKey]}}, {First, Second});
        EXPECT_EQ(seen, l.want);
    }
    seen.clear();
    key[BKey] = true;
    chain.Offer({{BKey, key[BKey]}, {GKey, false}}, {First, Second});
    EXPECT_EQ(seen, (std::vector<std::string>{"first " + b + " press", "second " + b + " press"}))
        << "not taken by the first: passed on";
    key[BKey] = false;
}

TEST_F(Responders, AKeyLetGoInAWaitIsANewPressAfterIt) {
    ResponderChain chain;
    key[DelKey] = true;
    chain.Offer({{DelKey, true}}, {First});
    key[DelKey] = false;  // let go during the wait, pressed again before the next look
    chain.WaitRelease(DelKey);
    seen.clear();
    chain.Offer({{DelKey, true}}, {First});
    EXPECT_EQ(seen, std::vector<std::string>{"first " + std::to_string(DelKey) + " press"});
}

// Esc closes the open panel and still reaches the tools, which drop the brush, as the loop
// did before the chain. While it is held the panel stays closed; the brush is dropped once.
TEST_F(Responders, EscClosesThePanelAndDropsTheBrush) {
    auto stamp = [] {
        Ui.Tools.brush.w = 2;
        Ui.Tools.brush.h = 1;
        Ui.Tools.brush.tile = {3, 4};
        Ui.Tools.brush.block = {0, 0};
    };
    MenuNR = MenuTiles;
    stamp();
    key[EscKey] = true;
    OfferInput({{EscKey, key[EscKey]}});
    EXPECT_EQ(MenuNR, MenuNone);
    EXPECT_EQ(Ui.Tools.brush.w, 0) << "the tools took the Esc after the panel";
    MenuNR = MenuFile;
    stamp();
    OfferInput({{EscKey, key[EscKey]}});
    EXPECT_EQ(MenuNR, MenuNone) << "held: the panel closes again";
    EXPECT_EQ(Ui.Tools.brush.w, 2) << "held: the brush stays";
    key[EscKey] = false;
}

// F1 taken by the panel goes no further; G without Ctrl is nobody's.
TEST_F(Responders, APanelKeyIsTakenAndOthersPassThrough) {
    MenuNR = MenuNone;
    const bool grid = Ui.Tools.GridShown;
    OfferInput({{F1Key, true}});  // its wait returns at once: the key is up in key[]
    EXPECT_EQ(MenuNR, MenuTiles);
    OfferInput({{GKey, true}});
    EXPECT_EQ(Ui.Tools.GridShown, grid);
    OfferInput({{GKey, false}});
    key[CtrlKey] = true;
    OfferInput({{GKey, true}});
    key[CtrlKey] = false;
    EXPECT_EQ(Ui.Tools.GridShown, !grid);
    EXPECT_EQ(MenuNR, MenuTiles);
}

}  // namespace
}  // namespace edtest
