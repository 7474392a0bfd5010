// A restart makes a new interpreter state: what one pass loaded, registered or set class-wide is
// gone in the next, which runs the same scripts to the same results.
#include "script_runner.h"

#include <gtest/gtest.h>

#include <memory>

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

// Readers of data files make script objects with no interpreter set up: their own properties
// work, while what belongs to the interpreter (class-wide properties, method tables) says so.
TEST(InterpreterStateTest, ObjectsMadeWithoutAnInterpreterKeepTheirOwnProperties) {
    ASSERT_EQ(scripts::g_interpreter, nullptr);
    scripts::CScriptObject object;
    object.addProperty("Level", new scripts::CIntValue(1), false, false);
    EXPECT_TRUE(object.hasProperty("level"));
    EXPECT_FALSE(object.hasProperty("wide"));
    std::unique_ptr<std::vector<std::string>> names(object.getPropertyNames());
    EXPECT_EQ(*names, std::vector<std::string>{"level"});
    scripts::ValueHolder wide(new scripts::CIntValue(2));
    auto errorOf = [](auto action) {
        try {
            action();
        } catch (const scripts::CScriptException& e) {
            return e.GetMessage();
        }
        return std::string("<no error>");
    };
    EXPECT_EQ(errorOf([&] { object.addProperty("wide", wide.get(), false, true); }),
              "No script interpreter is set up");
    EXPECT_EQ(errorOf([&] { object.invokeByName("getClassName", nullptr); }),
              "No script interpreter is set up");
}

} // namespace
