// The allocated-units set: units enter when made and leave when destroyed, are listed in address
// order, and a reset forgets them without touching them.
#include "services/allocated_units.h"
#include "services/game_scripts.h"

#include <algorithm>

namespace {

// A unit as the scene objects are: it enters itself when made and leaves when destroyed.
struct Unit : scripts::CScriptObject {
    explicit Unit(int n) : number(n) { game::EnterAllocatedUnit(this); }
    ~Unit() override { game::LeaveAllocatedUnit(this); }
    int number;
};

class AllocatedUnits : public ::testing::Test {
protected:
    void SetUp() override {
        game::StartAllocatedUnits();
        s.runner.Load("units() { object all = getAllocatedUnits(); string text = \"\";\n"
                      "  for (int i = 0; i < all.size(); i = i + 1) { text = text + all.get(i).n + \" \"; }\n"
                      "  return text; }\n");
    }
    void TearDown() override { game::StopAllocatedUnits(); }
    // A unit held by a script global, as "createObject" would hand it over.
    Unit* Make(int n) {
        auto* unit = new Unit(n);
        unit->addProperty("n", scripts::g_valuePool->newInt(n), false, false);
        scripts::g_globalContext->getNamespace()->declareVariable("unit" + std::to_string(n), false,
                                                                  scripts::g_valuePool->newObject(unit));
        return unit;
    }
    test::GameScripts s;
};

TEST_F(AllocatedUnits, UnitsAreListedByAddressAndLeaveWhenDestroyed) {
    std::vector<Unit*> made = {Make(1), Make(2), Make(3)};
    std::vector<std::pair<Unit*, int>> byAddress;
    for (Unit* u : made)
        byAddress.emplace_back(u, u->number);
    std::sort(byAddress.begin(), byAddress.end(),
              [](auto& a, auto& b) { return std::less<Unit*>()(a.first, b.first); });
    std::string expected;
    for (auto [u, n] : byAddress)
        expected += std::to_string(n) + " ";
    EXPECT_EQ(s.Eval("units()"), "\"" + expected + "\"");
    EXPECT_EQ(s.Eval("getAllocatedUnits().size()"), "3");

    // Unit 2 goes with its last reference, and at once out of the set.
    EXPECT_EQ(s.Eval("setGlobalVariable(\"unit2\", null)"), "null");
    EXPECT_EQ(game::g_allocatedUnits->GetUnits().size(), 2u);
    expected.clear();
    for (auto [u, n] : byAddress)
        if (n != 2)
            expected += std::to_string(n) + " ";
    EXPECT_EQ(s.Eval("units()"), "\"" + expected + "\"");
}

TEST_F(AllocatedUnits, AResetForgetsTheUnitsAndKeepsThemAlive) {
    Unit* kept = Make(1);
    EXPECT_EQ(s.Eval("resetAllocatedUnits()"), "null");
    EXPECT_EQ(s.Eval("getAllocatedUnits().size()"), "0");
    EXPECT_EQ(s.Eval("getGlobalVariable(\"unit1\").n"), "1"); // still alive
    EXPECT_EQ(kept->getRefCount(), 1);
    // Made afterwards: listed again; the forgotten one's end changes nothing.
    Make(4);
    EXPECT_EQ(s.Eval("units()"), "\"4 \"");
    EXPECT_EQ(s.Eval("setGlobalVariable(\"unit1\", null)"), "null");
    EXPECT_EQ(s.Eval("units()"), "\"4 \"");
}

TEST_F(AllocatedUnits, WithoutASetNothingIsListed) {
    game::StopAllocatedUnits();
    Make(7);
    EXPECT_EQ(s.Eval("getAllocatedUnits().size()"), "0");
    EXPECT_EQ(s.Eval("resetAllocatedUnits()"), "null");
}

} // namespace
