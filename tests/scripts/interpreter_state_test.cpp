// A restart makes a new interpreter state: what one pass loaded, registered or set class-wide is
// gone in the next, which runs the same scripts to the same results.
#include "script_runner.h"

#include <gtest/gtest.h>

namespace {

TEST(InterpreterStateTest, ASecondPassStartsAfreshAndRunsTheSameScripts) {
    const char* script = R"(
fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
init() {
    object o = create("CScriptObject");
    print(o.hasProperty("wide"));
    o.addProperty("wide", 1, true);
    object m = create("CMap");
    m.put("k", fib(10));
    for (int i = 0; i < 3; i++) {
        int j = i * 2;
        print(j + m.get("k"));
    }
}
)";
    std::vector<std::string> first;
    {
        test::ScriptRunner runner;
        first = runner.Run(script);
        EXPECT_TRUE(scripts::IsScriptLoaded("test.vscr"));
    }
    EXPECT_EQ(scripts::g_interpreter, nullptr);
    test::ScriptRunner runner;
    EXPECT_FALSE(scripts::IsScriptLoaded("test.vscr"));
    EXPECT_EQ(runner.Run(script), first);
    EXPECT_EQ(first, (std::vector<std::string>{"false", "55", "57", "59"}));
}

} // namespace
