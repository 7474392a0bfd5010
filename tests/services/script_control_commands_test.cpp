// Assertions, commands called by a computed name, object identities and the argument counts of
// the server's start commands.
#include "services/game_scripts.h"
#include "services/message_server.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* expression;
    const char* expected; // a value's source text, or "error: " and the message
};

// Runs the cases in order on one interpreter, so what one case changes is there for the next. A
// mismatch is reported with its expression and the remaining cases still run.
void ExpectAll(test::GameScripts& s, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        std::string got;
        try {
            got = s.Eval(c.expression);
        } catch (const COurException& e) {
            got = "error: " + e.GetMessage();
        }
        EXPECT_EQ(got, c.expected) << c.expression;
    }
}

TEST(ScriptControlCommands, AssertInvokeAndIdentities) {
    test::GameScripts s;
    // The helper two gives x the tens and y the units, so swapped arguments would show: two(1, 2)
    // is 12, not 21. The functions pair and none supply a filled and an empty parameter list.
    s.runner.Load("two(x, y)\n{\n  return x * 10 + y;\n}\n"
                  "count()\n{\n  return 7;\n}\n"
                  "pair()\n{\n  list l = {3, 4};\n  return l;\n}\n"
                  "none()\n{\n  list l[0];\n  return l;\n}\n");
    // Both globals hold equal vectors in separate objects, so a comparison by value instead of by
    // identity would be caught.
    s.Eval("createGlobalVariable(\"a\", create3DVector(1, 2, 3))");
    s.Eval("createGlobalVariable(\"b\", create3DVector(1, 2, 3))");
    // The expected texts also fix the order of checks: an unknown name is reported before its
    // parameters are looked at, since invokeParams("nothing", 5) complains about the name and not
    // about the 5.
    ExpectAll(
        s,
        {
            {"assert(\"never shown\", 1 < 2)", "null"},
            {"assert(\"x was \" + 5, false)", "error: Assertion failed: x was 5"},
            {"invoke(\"two\", 1, 2)", "12"},
            {"invoke(\"GETTYPE\", 1.5)", "\"float\""},
            {"invoke(\"count\")", "7"},
            {"invoke()", "error: Invalid parameter count for command invoke needed:1 found:0"},
            {"invoke(\"nothing\", 1)", "error: Command not found nothing"},
            {"invoke(\"two\", 1)", "error: Invalid parameter count for command two needed:2 found:1"},
            {"invokeParams(\"two\", pair())", "34"},
            {"invokeParams(\"count\", none())", "7"},
            {"invokeParams(\"nothing\", 5)", "error: Command not found nothing"},
            {"getAddres(1)", "\"0\""},
            {"getAddres(\"a\")", "\"0\""},
            {"getAddres(a) == getAddres(a)", "true"},
            {"getAddres(a) == getAddres(b)", "false"},
            {"startServer()", "error: Invalid parameter count for command startServer needed:1 or 2 found:0"},
            {"startServer(1, 2, 3)",
             "error: Invalid parameter count for command startServer needed:1 or 2 found:3"},
        });
    scripts::ValueHolder a(scripts::g_globalContext->getNamespace()->getValue("a"));
    char expected[32];
    // The script sees the address as quoted lower-case hexadecimal digits without a 0x in front.
    // Values that are no objects gave "0" above.
    std::snprintf(expected, sizeof expected, "\"%llx\"",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(a->toObject())));
    EXPECT_EQ(s.Eval("getAddres(a)"), expected);
    // Both startServer calls failed on their argument count, so no server may have been opened on
    // the way.
    EXPECT_EQ(server::g_server, nullptr);
}

} // namespace
