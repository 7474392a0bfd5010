// Declarations, control flow, functions and scopes, and the positions and traces of errors.
#include "script_runner.h"
#include "scripts/input_source.h"
#include "scripts/parser.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Each test gets its own runner and so a new interpreter. The runner fills process-wide globals
// and clears them when destroyed, so two must not be alive at once.
class StatementTest : public ::testing::Test {
protected:
    test::ScriptRunner runner;
};

TEST_F(StatementTest, DeclarationsConvertToTheirType) {
    Lines out = runner.Run(R"(
int i = 2.7;
float f = 3;
string s = 5;
bool b = "TRUE";
int n = null;
object o = null;
list l = null;
int untouched;
string empty;
init() {
    print(i); print(f); print(s); print(b); print(n); print(o == null); print(l == null);
    print(untouched); print("[" + empty + "]");
    i = "text"; print(i);
    int x = 1, y, z = x + 1;
    print(x + y + z);
}
)");
    // Only the declaration converts: 2.7 becomes 2 in an int and null becomes 0, but the later
    // assignment of "text" to i replaces the number with a string. The last line is 1 + 0 + 2,
    // since y starts at 0 and z is x + 1.
    EXPECT_EQ(out, (Lines{"2", "3", "5", "true", "0", "true", "true", "0", "[]", "text", "3"}));
}

TEST_F(StatementTest, ControlFlow) {
    Lines out = runner.Run(R"(
init() {
    int i;
    string s = "";
    for (i = 0; i < 5; i++) { if (i == 1) continue; if (i == 4) break; s += i; }
    print(s);
    s = "";
    int n = 0;
    while (n < 3) s += n++;
    print(s);
    s = "";
    n = 0;
    do { n++; if (n < 3) continue; s += n; } while (n < 2);
    print(s);
    if (n) print("no"); else print("else"); // n is an int: 3 as bool is true
    if (false) if (true) print("a"); else print("b");
    for (;;) { break; }
    print("done");
}
)");
    // The "3" shows that continue in a do loop returns to the body without testing the condition:
    // at n = 2 the test n < 2 would end the loop with s empty, yet the body runs again and appends
    // 3. The dangling else belongs to the inner if, so that line prints nothing and "done" follows
    // "no".
    EXPECT_EQ(out, (Lines{"023", "012", "3", "no", "done"}));
}

TEST_F(StatementTest, FunctionsAndScopes) {
    Lines out = runner.Run(R"(
int g = 1;
twice(x) { return x * 2; }
nothing() { }
bare() { return; }
early() { break; }
sum(a, b) { return a + b; }
count() { g++; return g; }
noParams() { return 7; }
fresh() { for (int i = 0; i < 2; i++) { int local; local++; print(local); } }
shared() { const list c = {1, {2}}; return c; }
init() {
    print(twice(21));
    print(nothing() == null);
    print(bare());
    print(early() == null);
    print(sum("a", 1));
    int x = 5;
    { int x = 6; print(x); }
    print(x);
    print(count() + count());
    print(SUM(1, 2));
    int X2 = 1; x2 += 1; print(X2);
    print(noParams(1, 2, 3));
    fresh();
    list a = shared(); list b = shared();
    a[1][0] = 9; a[0] = 8;
    print(b);
    print(x = 4); print(x += 1); print(x++); print(++x); print(x);
    list l[2]; l[1] = "v"; print(l); print(#l);
}
)");
    // A bare return prints 0, while falling off the end or a stray break gives null. count() +
    // count() is 2 + 3. Names ignore case, and a function without parameters accepts extra
    // arguments. The local in fresh() starts anew on each pass, hence 1 twice. Each call of
    // shared() yields its own outer list but the same nested one: b keeps its 1 but sees the 9
    // written through a.
    EXPECT_EQ(out, (Lines{"42", "true", "0",       "true", "a1", "6", "5", "5", "3",         "2", "7",
                          "1",  "1",    "[1,[9]]", "4",    "5",  "5", "7", "7", "[0,\"v\"]", "2"}));
}

// The error is in RunError's form: the message, then a bar and the trace if there is one.
struct ErrorCase {
    const char* script;
    const char* error;
};

// Columns count from 1. A call is placed at its opening parenthesis, an undeclared variable just
// past its name: in "  print(y);" these are 8 and 10. Traces list the innermost function first.
// Errors in global initialisers have no trace, and a repeated parameter name fails at the call,
// not at loading.
TEST(StatementErrorTest, RuntimeErrorsCarryPositionAndTrace) {
    const ErrorCase cases[] = {
        {"init() {\r\n  print(y);\r\n}",
         "Undeclared variable y(test.vscr 2:10) |    init (test.vscr 2:8) \n"},
        {"f(a, b) { }\r\ninit() { f(1, 2, 3); }",
         "Invalid parameter count for command f needed:2 found:3|    init (test.vscr 2:11) \n"},
        {"f(a) { }\r\ninit() { f(); }",
         "Invalid parameter count for command f needed:1 found:0|    init (test.vscr 2:11) \n"},
        {"f(a, a) { }\r\ninit() { f(1, 2); }", "Variable a already exists.|    init (test.vscr 2:11) \n"},
        {"foo() {\r\n  int x = 1 / x;\r\n}\r\ninit() {\r\n    foo();\r\n}",
         "Undeclared variable x(test.vscr 2:16) |    foo (test.vscr 2:7) \n    init (test.vscr 5:8) \n"},
        {"init() { const int c = 1; c = 2; }",
         "Can't set value, variable c is readonly(test.vscr 1:29) |    init (test.vscr 1:27) \n"},
        {"init() { q = 2; }",
         "Can't set value, unknown variable q(test.vscr 1:12) |    init (test.vscr 1:10) \n"},
        {"init() { int a; int a; }", "Variable a already exists.|    init (test.vscr 1:21) \n"},
        {"init() { object o; o.f(); }", "Object is null|    init (test.vscr 1:23) \n"},
        {"init() { list l = null; l[0]; }", "List is null|    init (test.vscr 1:28) \n"},
        {"init() { list l[3]; l[3] = 1; }",
         "List index 3 out of bounds. listsize:3|    init (test.vscr 1:24) \n"},
        {"init() { list l[3]; print(l[-1]); }",
         "List index -1 out of bounds. listsize:3|    init (test.vscr 1:31) \n"},
        {"init() { list l = null; print(#l); }",
         "Can't calculate length of null list.|    init (test.vscr 1:30) \n"},
        {"init() { for (int k = 0; k < 1; k++) {} k; }",
         "Undeclared variable k(test.vscr 1:42) |    init (test.vscr 1:41) \n"},
        {"init() { nope(); }", "Command not found nope|    init (test.vscr 1:14) \n"},
        {"init() { 1 = 2; }", "Can't assign to 1|    init (test.vscr 1:12) \n"},
        {"init() { ++init(); }", "Can't assign to init()|    init (test.vscr 1:18) \n"},
        {"int a = 1;\r\nint b = a + x;", "Undeclared variable x(test.vscr 2:14)  (test.vscr 2:1) "},
        {"int z = 1 / 0;", "Division by zero"},
        {"f() {} f() {}", "Duplicate command name f (test.vscr 1:12) "},
        {"min() {}", "Duplicate command name min (test.vscr 1:7) "},
    };
    for (const ErrorCase& c : cases) {
        // A new interpreter for each case, since the scripts reuse function names such as f and
        // init, and a repeated name is itself an error.
        test::ScriptRunner fresh;
        EXPECT_EQ(fresh.RunError(c.script), c.error) << c.script;
    }
}

TEST_F(StatementTest, FailedLoadKeepsWhatRanBefore) {
    // Top-level statements take effect in order as the script loads, so a and f exist when the
    // third line fails, and c is never reached.
    EXPECT_EQ(runner.RunError("int a = 1;\r\nf() { return a; }\r\nint b = 1 / a - x;\r\nint c = 3;"),
              "Undeclared variable x(test.vscr 3:18)  (test.vscr 3:1) ");
    EXPECT_TRUE(scripts::g_commandRepository->hasCommand("f"));
    EXPECT_EQ(runner.Call("f"), "1");
    EXPECT_FALSE(scripts::IsScriptLoaded("test.vscr"));
    // Found in capitals too, as variable names ignore case.
    EXPECT_TRUE(scripts::g_commandRepository->findNamespace("test.vscr")->hasVariable("A"));
    EXPECT_FALSE(scripts::g_commandRepository->findNamespace("test.vscr")->hasVariable("c"));
    // Loading the name again declares into the namespace registered first.
    runner.Load("int c = a + 2;");
    // The new text does not declare a, so c = a + 2 can give 3 only if the a from the failed load
    // is still there.
    EXPECT_TRUE(scripts::IsScriptLoaded("test.vscr"));
    EXPECT_EQ(runner.Call("f"), "1");
    scripts::ValueHolder c(scripts::g_commandRepository->findNamespace("test.vscr")->getValue("c"));
    EXPECT_EQ(c->toInt(), 3);
}

TEST_F(StatementTest, GlobalInitialiserErrorsNameNoFunction) {
    scripts::CContext context(scripts::g_commandRepository->findNamespace("none"));
    scripts::CNamespace ns;
    // From here the parser declares into the local ns, not into a registered namespace.
    context.setNamespace(&ns);
    scripts::CSynAn parser(new scripts::CInputSource("int a = 1; int b = a / 0;"));
    try {
        parser.parseProgram(&context);
        FAIL();
    } catch (const scripts::CScriptException& e) {
        // The message gives the start of the failing declaration, column 12, and the trace gives
        // the declared name b, column 16. With no function running, the trace says <unknown>.
        EXPECT_EQ(e.GetMessage(), "Division by zero (<console> 1:12) ");
        EXPECT_EQ(e.GetTrace(), "    <unknown> (<console> 1:16) \n");
    }
    EXPECT_TRUE(ns.hasVariable("a"));
}

TEST_F(StatementTest, RunawayRecursionIsAScriptError) {
    runner.Load(
        "down(n) { return down(n + 1); }\r\ndeep(n) { if (n == 0) return 0; return deep(n - 1) + 1; }");
    std::string message;
    try {
        // Called without an argument list, down fails before its body runs, so this is not yet the
        // recursion.
        runner.Call("down");
    } catch (const scripts::CScriptException& e) {
        // The derived class is caught first; any other error type gets a prefix that makes the
        // comparison below fail.
        message = e.GetMessage();
    } catch (const COurException& e) {
        message = "wrong class: " + e.GetMessage();
    }
    EXPECT_EQ(message, "Missing parameters for command down");
    scripts::g_globalContext->getNamespace()->declareVariable("n", false, scripts::g_valuePool->newInt(0));
    EXPECT_EQ(runner.EvalError("down(n)"), "Call stack overflow, more than 1000 calls in progress");
    // The error must unwind every entry, or later calls would start with less room below the
    // limit.
    EXPECT_TRUE(scripts::g_interpreter->callStack.empty());
    // deep(900) to deep(0) is 901 nested calls, still under the limit, and each return but the
    // innermost adds 1.
    EXPECT_EQ(runner.Eval("deep(900)"), "900");
}

TEST_F(StatementTest, ACallSiteTakesArgumentsOfAnyTypeInTurn) {
    // The same call sites see ints, then other values, then ints again; their errors stay those
    // of the argument itself.
    runner.Load("id(v) { return v; }\r\npass(v) { return id(v); }\r\n"
                "half(a, b) { return id(a / b); }\r\nmany(a, b, c, d, e, f, g, h, i) { return i; }");
    EXPECT_EQ(runner.Eval("pass(1)"), "1");
    EXPECT_EQ(runner.Eval("pass(\"s\")"), "\"s\"");
    EXPECT_EQ(runner.Eval("pass(1.5)"), "1.5");
    EXPECT_EQ(runner.Eval("pass(2)"), "2");
    EXPECT_EQ(runner.Eval("half(7, 2)"), "3");
    // The second load leaves half registered, so its trace line refers to the first text and
    // init's to the second. The division fails while the argument of id is evaluated, so id itself
    // has no entry.
    EXPECT_EQ(runner.RunError("init() { half(1, 0); }"), "Division by zero|    half (test.vscr 3:23) \n"
                                                         "    init (test.vscr 1:14) \n");
    EXPECT_EQ(runner.Eval("many(1, 2, 3, 4, 5, 6, 7, 8, \"last\")"), "\"last\"");
    // One argument short of the nine; the count is checked before i could be read.
    EXPECT_EQ(runner.EvalError("many(1, 2, 3, 4, 5, 6, 7, 8)"),
              "Invalid parameter count for command many needed:9 found:8");
    EXPECT_TRUE(scripts::g_interpreter->callStack.empty());
}

TEST_F(StatementTest, EngineCallWithoutArgumentsAndStackTrace) {
    runner.Load("f(a) { }\r\ninner() { return GETSTACKTRACE(); }\r\nouter() {\r\n  return inner();\r\n}");
    // The trace holds script functions only, innermost first; the call from C++ adds no line.
    EXPECT_EQ(runner.Call("outer"), "\"    inner (test.vscr 2:31) \n    outer (test.vscr 4:15) \n\"");
    try {
        runner.Call("f");
        FAIL();
    } catch (const scripts::CScriptException& e) {
        // A null argument list gives this message, unlike an empty list from a script, which
        // reports needed:1 found:0.
        EXPECT_EQ(e.GetMessage(), "Missing parameters for command f");
    }
    // Neither the finished call nor the refused one may leave an entry behind.
    EXPECT_TRUE(scripts::g_interpreter->callStack.empty());
}

} // namespace
