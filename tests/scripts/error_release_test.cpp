// An error in the middle of an operator, an assignment, a declaration or a call gives back every
// value the evaluation held, once: a value kept shows as a leak, a value given back twice as a
// double free when the runner's pool goes.
#include "script_runner.h"

#include <gtest/gtest.h>

namespace {

struct ErrorCase {
    const char* body;
    const char* error;
};

TEST(ErrorReleaseTest, EveryHeldValueGoesBackOnce) {
    const ErrorCase cases[] = {
        // Logical operators and the comma: the left operand, then the right one, then the result.
        {"list l = {1}; print(l && true);", "Can't convert list to bool.|    init (test.vscr 2:29) \n"},
        {"list l = {1}; print(true && l);", "Can't convert list to bool.|    init (test.vscr 2:29) \n"},
        {"object o = create(\"CMap\"); print(false || o);",
         "Can't convert object to bool.|    init (test.vscr 2:42) \n"},
        {"print(true && nope);", "Undeclared variable nope(test.vscr 2:28) |    init (test.vscr 2:15) \n"},
        {"print(false || 1 / 0);", "Division by zero"},
        {"print((1, nope));", "Undeclared variable nope(test.vscr 2:24) |    init (test.vscr 2:15) \n"},
        // Unary operators.
        {"print(-\"text\");", "Unary operator - unsupported for type string"},
        {"print(!nope);", "Undeclared variable nope(test.vscr 2:21) |    init (test.vscr 2:15) \n"},
        {"list l = {1}; print(~l);",
         "Unary operator ~ unsupported for type list|    init (test.vscr 2:29) \n"},
        // Assignments to a property: reading it, combining with it, storing into it.
        {"object o = create(\"CScriptObject\"); o.missing += 1;",
         "Can't read property. missing doesn't exists.(test.vscr 2:56) |    init (test.vscr 2:46) \n"},
        {"object o = create(\"CScriptObject\"); o.addProperty(\"p\", 1); list l = {1}; o.p += l;",
         "Can't convert list to int.|    init (test.vscr 2:83) \n"},
        {"object o = create(\"CScriptObject\"); o.missing = \"x\";",
         "Can't set property. missing doesn't exists.(test.vscr 2:56) |    init (test.vscr 2:46) \n"},
        {"object o = create(\"CScriptObject\"); print(o.missing = \"x\");",
         "Can't set property. missing doesn't exists.(test.vscr 2:62) |    init (test.vscr 2:51) \n"},
        {"object o = create(\"CScriptObject\"); o.missing = 1;",
         "Can't set property. missing doesn't exists.(test.vscr 2:56) |    init (test.vscr 2:46) \n"},
        {"object o = create(\"CScriptObject\"); o.setProperty(\"missing\", \"x\");",
         "Can't set property. missing doesn't exists.|    init (test.vscr 2:59) \n"},
        // A declaration whose name the scope has already.
        {"string a = \"x\"; { string b = a; string b = a + \"y\"; }",
         "Variable b already exists.|    init (test.vscr 2:49) \n"},
        // A call whose parameters repeat a name, with its arguments taken and copied.
        {"string s = \"x\"; twice(s, s + \"y\");", "Variable a already exists.|    init (test.vscr 2:31) \n"},
    };
    for (const ErrorCase& c : cases) {
        test::ScriptRunner runner;
        std::string script = std::string("twice(a, a) { }\ninit() { ") + c.body + " }";
        EXPECT_EQ(runner.RunError(script), c.error) << c.body;
    }
}

} // namespace
