// Int arithmetic computed without values and ints stored where they are kept: the results,
// types, aliasing and errors must be those of the general evaluation.
#include "script_runner.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(IntEvaluationTest, ArithmeticEdgesAndResultTypes) {
    test::ScriptRunner runner;
    Lines out = runner.Run(R"(
init() {
    int big = 32767 * 65536 + 65535; int small = -big - 1; int m = -1; int z = 0;
    print(big + 1); print(small - 1); print(big * 2); print(small / m); print(small % m);
    print(-7 / 2); print(-7 % 2); print(1 << 33); print(-8 >> 1); print(6 & 3); print(6 | 3);
    print(1 < 2); print(2 <= 1); print((1 < 2) == true); bool b = big > z; print(b);
    int x = 0; print(x = 3); print(x); list l = {1, "t", 2.5}; print(l[0] = 4); print(l[1] = 5);
    l[2] = 6; print(l); float f = 1.5; f = 2; print(f); print(f / 4); string s = "a"; s = 1; print(s + 1);
    int c = big; c++; print(c); c--; print(c); print(c++ + ++c);
}
)");
    EXPECT_EQ(out,
              (Lines{"-2147483648", "2147483647", "-2",          "-2147483648", "0",    "-3",      "-1",
                     "2",           "-4",         "2",           "7",           "true", "false",   "true",
                     "true",        "3",          "3",           "4",           "5",    "[4,5,6]", "2",
                     "0",           "2",          "-2147483648", "2147483647",  "0"}));
}

TEST(IntEvaluationTest, NodesSeeingOtherTypesAfterIntsAnswerAsBefore) {
    test::ScriptRunner runner;
    Lines out = runner.Run(R"(
add(a, b) { return a + b * 2; }
less(a, b) { return a < b; }
init() {
    string t = "";
    for (int i = 0; i < 40; i++) {
        if (i < 20) t += add(i, 1); else if (i < 30) t += add(i + 0.5, 1); else t += add("x", i);
        t += less(i, 20.5);
    }
    print(t);
    list l = {1, 2}; list m = l; m[0] = 9; l[1] = m[0] + l[1]; print(l); print(m);
    list vals = {1, "s", 2.5}; string w = ""; string u = ""; int n = 0;
    for (int j = 0; j < 60; j++) { w = vals[j % 3]; u += w; n += vals[j / 20]; }
    print(u); print(n);
}
)");
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        if (i < 20)
            expected += std::to_string(i + 2);
        else if (i < 30)
            expected += std::to_string(i + 2) + ".5";
        else
            expected += "x" + std::to_string(i * 2);
        // An int on the left compares with the right operand cut to an int.
        expected += i < 20 ? "true" : "false";
    }
    std::string joined;
    for (int j = 0; j < 20; ++j)
        joined += "1s2.5";
    EXPECT_EQ(out, (Lines{expected, "[9,11]", "[9,11]", joined, "70"}));
}

TEST(IntEvaluationTest, ScriptCallsGetTheirOwnArgumentValues) {
    {
        test::ScriptRunner runner;
        Lines out = runner.Run(R"(
bump(a, s, l) { a += 1; s += "!"; l[0] = a; return a; }
init() {
    int x = 1; string t = "t"; list q = {0};
    print(bump(x, t, q)); print(x); print(t); print(q); print(bump(x + 1, t + "u", q)); print(q);
}
)");
        EXPECT_EQ(out, (Lines{"2", "1", "t", "[2]", "3", "[3]"}));
    }
    test::ScriptRunner runner;
    EXPECT_EQ(runner.RunError("twice(a, a) { return a; }\ninit() { print(twice(1, 2)); }").substr(0, 25),
              "Variable a already exists");
}

TEST(IntEvaluationTest, RecursiveCallsAndShadowingFindTheNearestVariable) {
    test::ScriptRunner runner;
    Lines out = runner.Run(R"(
int a = 1000;
h(a, d) {
    if (d == 0) return a;
    int b = a * 10;
    { int a = b + d; print(a); return h(a, d - 1) + a; }
}
k(d) { if (d == 0) return a; int a = d; return k(d - 1) + a; }
init() { print(h(1, 3)); print(k(3)); print(a); }
)");
    EXPECT_EQ(out, (Lines{"13", "132", "1321", "2787", "1006", "1000"}));
}

TEST(IntEvaluationTest, Errors) {
    struct Case {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"int a = 1; int z = 0; print(a / z);", "Division by zero"},
        {"int a = 1; int z = 0; print(a % z + 1);", "Division by zero"},
        {"int a = 1; int z = 0; if (a / z < 1) print(a);", "Division by zero"},
        {"const int c = 1; c = 2;", "Can't set value, variable c is readonly(test.vscr 1:29) "},
        {"const int c = 1; c++;", "Can't set value, variable c is readonly(test.vscr 1:28) "},
        {"int a = 1; a = b + 1;", "Undeclared variable b(test.vscr 1:27) "},
        {"y = 1 + 2;", "Can't set value, unknown variable y(test.vscr 1:12) "},
        {"list l[2]; l[2] = 1;", "List index 2 out of bounds. listsize:2"},
    };
    for (const Case& c : cases) {
        test::ScriptRunner runner;
        std::string error = runner.RunError(std::string("init() { ") + c.body + " }");
        EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message) << c.body << " -> " << error;
    }
}

} // namespace
