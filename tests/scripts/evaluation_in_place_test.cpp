// Evaluation that reads and changes variables and list elements where they are stored: the
// results, copies, evaluation order and errors must be those of working on copies.
#include "script_runner.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(EvaluationInPlaceTest, CompoundAssignmentsAndCounters) {
    test::ScriptRunner runner;
    Lines out = runner.Run(R"(
init() {
    int x = 1; x += 1.5; print(x);
    string s = "a"; s += 1; s += 2.5; s += true; print(s);
    int y = 7; y /= 2; print(y); y %= 2; print(y); y <<= 3; print(y); print(y += 1); print(y);
    float f = 1.5; f++; print(f); print(f++); print(++f); print(f--); print(f);
    int i = 5; int j = i; j++; j += 1; print(i); print(j);
    list l = {1, 2}; list m = l; m[0] = 9; m[1] += 1; print(l);
    int k = 3; list q = {4}; k += q[0]; k <<= 1; k |= 1; k &= 13; k -= 0.5; print(k);
    int n = 2; print(n * 1.5); print(n < 2.5); print(7 % 2.5); print(n / 0.8); print(-7 / n);
}
)");
    EXPECT_EQ(out, (Lines{"2.5", "a12.5true", "3", "1",     "8",    "9", "9",     "2.5", "2.5", "4.5", "4.5",
                          "3.5", "5",         "7", "[9,3]", "12.5", "3", "false", "1",   "2.5", "-3"}));
}

TEST(EvaluationInPlaceTest, OperandsReadBeforeACallKeepTheirValue) {
    test::ScriptRunner runner;
    Lines out = runner.Run(R"(
int g = 1;
list l = {1, 2};
list other = {5, 6};
bump() { g = 10; return 1; }
swap() { l = other; return 0; }
init() {
    print(g + bump()); print(g);
    print(l[swap()]); print(l[0]);
    int k = 0; print(k + (k = 4)); print(k);
    int c = 1; print(c + c++); print(c);
}
)");
    EXPECT_EQ(out, (Lines{"2", "10", "1", "5", "4", "4", "2", "2"}));
}

TEST(EvaluationInPlaceTest, ErrorsAndTheValueLeftBehind) {
    struct Case {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"const int c = 1; c += 1;", "Can't set value, variable c is readonly(test.vscr 1:29) "},
        {"const float c = 1; c++;", "Can't set value, variable c is readonly(test.vscr 1:30) "},
        {"string s = \"a\"; s++;", "Increment unsupported for type string"},
        {"int x = 1; x += y;", "Undeclared variable y(test.vscr 1:27) "},
        {"y += 1;", "Undeclared variable y(test.vscr 1:12) "},
        {"y = 1;", "Can't set value, unknown variable y(test.vscr 1:12) "},
        {"float f = 2.0; int i = 3; print(f % i);", "Operator % unsupported for types float and int"},
        {"int i = 3; float z = 0.0; print(i / z);", "Division by zero"},
        {"bool b = true; print(b + 1);", "Operator + unsupported for types boolean and int"},
    };
    for (const Case& c : cases) {
        test::ScriptRunner runner;
        std::string error = runner.RunError(std::string("init() { ") + c.body + " }");
        EXPECT_EQ(error.substr(0, error.find('|')), c.message) << c.body;
    }

    test::ScriptRunner runner;
    runner.Load("int x = 5;\nstring s = \"t\";\nfail() { x /= 0; }\nfailText() { s += fail(); }\n"
                "get() { return s + x; }\n");
    EXPECT_THROW(runner.Call("fail"), scripts::CScriptException);
    EXPECT_THROW(runner.Call("failText"), scripts::CScriptException);
    EXPECT_EQ(runner.Call("get"), "\"t5\"");
}

} // namespace
