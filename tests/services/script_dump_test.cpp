// "dump" and "dumpValue" to the console: one line per value, objects, maps, vectors and lists
// one level deeper, cycles and depth ended, and the whole state by scopes and calls.
#include "core/core.h"
#include "services/game_scripts.h"
#include "services/services.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

namespace {

using test::GameScripts;

// Gives the pointer in lower-case hex with no "0x" and no padding, the form the dump prints
// between brackets. The detour through an integer avoids %p, whose text differs between platforms.
std::string Address(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    return text;
}

// The console's last n lines without their time stamps.
std::vector<std::string> LastLines(std::size_t n) {
    // Static, so that the pattern is compiled once for all calls. It is anchored at the start:
    // "[12:34:56.789] n 1" becomes "n 1", and a line without a stamp stays as it is.
    static const std::regex stamp(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] )");
    const auto& lines = g_console->GetLines();
    std::vector<std::string> out;
    // The comparison comes first because the sizes are unsigned and a plain subtraction would
    // wrap. With 100 lines and n = 9 the loop starts at 91; with fewer than n lines it starts at 0
    // and the result is shorter than asked.
    for (std::size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i)
        out.push_back(std::regex_replace(lines[i], stamp, ""));
    return out;
}

// Dumps a value made in the test, as "dumpValue" would.
std::vector<std::string> DumpLines(scripts::CValue* value, std::size_t lines, bool checkCycles = true) {
    // The mark separates this dump from older console output. A dump that prints fewer lines than
    // the test asks for brings the mark into the result, so the comparison fails instead of
    // matching leftovers.
    g_console->Print("-- mark --", false, true);
    game::DumpOneValue(value, "", checkCycles);
    return LastLines(lines);
}

// Four spaces for each level. The value handed to the dump stands at level 1, not 0, so its own
// members are at level 2, eight spaces in.
std::string Indent(int level, const std::string& text) {
    return std::string(static_cast<std::size_t>(level) * 4, ' ') + text;
}

TEST(ScriptDump, PlainValuesOneLineEach) {
    GameScripts s;
    // Each pair is the script source of the argument and the line it must give, with the four
    // spaces of level 1. A string keeps its quotes in the output.
    const std::pair<const char*, const char*> cases[] = {
        {"5", "    5"},       {"0.5", "    0.5"}, {"true", "    true"}, {"\"a b\"", "    \"a b\""},
        {"null", "    null"},
    };
    for (const auto& [value, line] : cases) {
        s.Eval(std::string("dumpValue(") + value + ")");
        EXPECT_EQ(LastLines(1), std::vector<std::string>{line}) << value;
    }
    // Both ends of the accepted range are tried for dumpValue, none and four arguments. For dump
    // only too many can be wrong, as it may be called with none.
    EXPECT_EQ(s.EvalError("dumpValue()"), "Invalid parameter count for command dumpValue 1-3 found:0");
    EXPECT_EQ(s.EvalError("dumpValue(1, \"\", true, 4)"),
              "Invalid parameter count for command dumpValue 1-3 found:4");
    EXPECT_EQ(s.EvalError("dump(\"\", true, 3)"), "Invalid parameter count for command dump 0-2 found:3");
}

TEST(ScriptDump, ObjectsListsMapsAndVectors) {
    GameScripts s;
    auto* object = new scripts::CScriptObject();
    // The holder keeps the object for the whole test, so the raw pointers to it and its contents
    // can still be turned into addresses for the expected lines.
    scripts::ValueHolder value(scripts::g_valuePool->newObject(object));
    auto* strings =
        new scripts::ValueList{scripts::g_valuePool->newString("x"), scripts::g_valuePool->newString("y")};
    auto* list = new scripts::CListWrapper(strings);
    // The properties are added in the order b, a, m, v but expected as a, b, m, v: the dump sorts
    // by name.
    object->addProperty("b", scripts::g_valuePool->newList(list), false, false);
    object->addProperty("a", scripts::g_valuePool->newInt(1), false, false);
    auto* map = new scripts::CMap();
    // set() returns a value that the caller must release, here and in the tests below. The key
    // "Zed" is expected back as "zed", after "alpha", since the map's keys come out in lower case.
    scripts::ReleaseValue(map->set("Zed", scripts::g_valuePool->newInt(2)));
    scripts::ReleaseValue(map->set("alpha", scripts::g_valuePool->newNull()));
    object->addProperty("m", scripts::g_valuePool->newObject(map), false, false);
    auto* vector = new scripts::CVector();
    vector->pushBack(scripts::g_valuePool->newFloat(1.5f));
    // An object value with a null pointer must print as plain "null", without a type name or an
    // address.
    vector->pushBack(scripts::g_valuePool->newObject(nullptr));
    object->addProperty("v", scripts::g_valuePool->newObject(vector), false, false);

    // Eleven lines: the object's heading, one for a, and three each for b, m and v, a heading with
    // two elements. Elements of lists and vectors are labelled by their index from 0.
    EXPECT_EQ(DumpLines(value.get(), 11), (std::vector<std::string>{
                                              Indent(1, "scripts::CScriptObject [" + Address(object) + "]"),
                                              Indent(2, "a 1"),
                                              Indent(2, "b list [" + Address(list) + "]"),
                                              Indent(3, "0 \"x\""),
                                              Indent(3, "1 \"y\""),
                                              Indent(2, "m scripts::CMap [" + Address(map) + "]"),
                                              Indent(3, "alpha null"),
                                              Indent(3, "zed 2"),
                                              Indent(2, "v scripts::CVector [" + Address(vector) + "]"),
                                              Indent(3, "0 1.5"),
                                              Indent(3, "1 null"),
                                          }));
}

TEST(ScriptDump, WhatWasListedOnceIsNotExpandedAgain) {
    GameScripts s;
    auto* map = new scripts::CMap();
    scripts::ValueHolder value(scripts::g_valuePool->newObject(map));
    scripts::ReleaseValue(map->set("self", scripts::g_valuePool->newObject(map)));
    auto* shared = new scripts::ValueList{scripts::g_valuePool->newInt(7)};
    auto* list = new scripts::CListWrapper(shared);
    // One list under two keys is shared but forms no cycle. It still counts as listed after "one",
    // so "two" gets its heading and then the notice in place of the elements.
    scripts::ReleaseValue(map->set("one", scripts::g_valuePool->newList(list)));
    scripts::ReleaseValue(map->set("two", scripts::g_valuePool->newList(list)));
    EXPECT_EQ(DumpLines(value.get(), 7), (std::vector<std::string>{
                                             Indent(1, "scripts::CMap [" + Address(map) + "]"),
                                             Indent(2, "one list [" + Address(list) + "]"),
                                             Indent(3, "0 7"),
                                             Indent(2, "self scripts::CMap [" + Address(map) + "]"),
                                             Indent(3, "allready listed [" + Address(map) + "]"),
                                             Indent(2, "two list [" + Address(list) + "]"),
                                             Indent(3, "allready listed [" + Address(list) + "]"),
                                         }));
    // The map holds itself: break the cycle before it goes.
    scripts::ReleaseValue(map->set("self", scripts::g_valuePool->newNull()));
}

TEST(ScriptDump, WithoutTheCheckACycleEndsAtTheDepthLimit) {
    GameScripts s;
    auto* map = new scripts::CMap();
    scripts::ValueHolder value(scripts::g_valuePool->newObject(map));
    scripts::ReleaseValue(map->set("self", scripts::g_valuePool->newObject(map)));
    // With the check off nothing remembers the map, so "self" is followed again and again until
    // the depth limit stops it.
    std::vector<std::string> tail = DumpLines(value.get(), 3, false);
    // The top map is at level 1 and each "self" goes one deeper. The heading at level
    // kDumpDepthLimit is still printed; the level after it holds only the notice.
    EXPECT_EQ(tail[0], Indent(game::kDumpDepthLimit - 1, "self scripts::CMap [" + Address(map) + "]"));
    EXPECT_EQ(tail[1], Indent(game::kDumpDepthLimit, "self scripts::CMap [" + Address(map) + "]"));
    EXPECT_EQ(tail[2], Indent(game::kDumpDepthLimit + 1, "depth limit reached"));
    scripts::ReleaseValue(map->set("self", scripts::g_valuePool->newNull()));
}

TEST(ScriptDump, AVeryDeepStructureEndsAtTheLimitAlsoWithTheCheck) {
    GameScripts s;
    auto* top = new scripts::CMap();
    scripts::ValueHolder value(scripts::g_valuePool->newObject(top));
    scripts::CMap* at = top;
    // Every map is a new one, so the cycle check finds nothing to stop at. The 50 extra maps make
    // sure that the chain passes the limit used when the check is on.
    for (int i = 0; i < game::kCheckedDumpDepthLimit + 50; ++i) {
        auto* inner = new scripts::CMap();
        scripts::ReleaseValue(at->set("next", scripts::g_valuePool->newObject(inner)));
        at = inner;
    }
    // Each map has a single entry, so nothing can follow the notice and it must be the very last
    // line.
    std::vector<std::string> tail = DumpLines(value.get(), 1);
    EXPECT_EQ(tail[0], Indent(game::kCheckedDumpDepthLimit + 1, "depth limit reached"));
}

TEST(ScriptDump, TheWholeStateByScopesAndCalls) {
    GameScripts s;
    // The second argument makes the variable read-only, which is why "fixed" is missing from the
    // expected lines.
    scripts::g_globalContext->getNamespace()->declareVariable("fixed", true, scripts::g_valuePool->newInt(1));
    s.runner.Run("int n = 1;\n"
                 "f(x)\n{\n  string word = \"w\";\n  dump();\n}\n"
                 "init()\n{\n  f(3);\n}\n");
    // Read-only variables are left out; each call in progress shows the scopes of its caller
    // up to, and without, the outermost one.
    EXPECT_EQ(LastLines(9), (std::vector<std::string>{
                                "Global namespace variables:",
                                "    cmdline \"start.vscr\"",
                                "Script global variables:",
                                "    n 1",
                                "Local variables:",
                                "Function f (test.vscr 5:7) ",
                                "    word \"w\"",
                                "    x 3",
                                "Function init (test.vscr 9:4) ",
                            }));
}

TEST(ScriptDump, WithoutAStartScriptItsGlobalsHeadingStandsAlone) {
    GameScripts s;
    // No script has run here, so no "n" follows the script heading. The position 1:5 is again the
    // parenthesis, in the text "dump()" itself.
    s.Eval("dump()");
    // The console's own call is a frame at the top level, in the global namespace.
    EXPECT_EQ(LastLines(6),
              (std::vector<std::string>{
                  "Global namespace variables:", "    cmdline \"start.vscr\"", "Script global variables:",
                  "Local variables:", "Function <unknown> (<console> 1:5) ", "    cmdline \"start.vscr\""}));
}

} // namespace
