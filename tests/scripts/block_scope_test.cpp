// Block scopes: a block's locals exist from their declaration to the block's end, hide outer
// names, are fresh in every execution, and leave nothing behind, whatever runs before them.
#include "script_runner.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(BlockScopeTest, LocalsFromTheirDeclarationToTheBlocksEnd) {
    test::ScriptRunner runner;
    Lines out = runner.Run(R"(
int g = 0;
touch() { g++; return g; }
init() {
    int x = 1;
    { x = 2; touch(); int x = 3; print(x); }
    print(x);
    int n = 0;
    while (n < 2) { n++; touch(); int fresh; fresh++; print(fresh); }
    { for (int i = 0; i < 1; i++) { } int i = 5; print(i); }
    { if (true) print("plain"); }
    { int a = 1; { print(a); int a = 2; print(a); } print(a); }
    print(g);
}
)");
    EXPECT_EQ(out, (Lines{"3", "2", "1", "1", "5", "plain", "1", "2", "1", "3"}));
}

TEST(BlockScopeTest, ErrorsAndWhatIsLeft) {
    {
        test::ScriptRunner runner;
        std::string error = runner.RunError("init() { { int a; int a; } }");
        EXPECT_EQ(error.substr(0, error.find('|')), "Variable a already exists.");
    }
    {
        test::ScriptRunner runner;
        std::string error = runner.RunError("init() { { int q = 1; } print(q); }");
        EXPECT_EQ(error.substr(0, error.find('|')), "Undeclared variable q(test.vscr 1:32) ");
    }
    test::ScriptRunner runner;
    runner.Load("int x = 1;\nfail() { { int x = 2; x /= 0; } }\nget() { return x; }\n");
    EXPECT_THROW(runner.Call("fail"), scripts::CScriptException);
    EXPECT_EQ(runner.Call("get"), "1");
}

} // namespace
