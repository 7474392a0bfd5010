// Which expressions only read: what a remote debugger evaluates without running game code.
#include "script_runner.h"
#include "scripts/expression.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(ReadOnlyExpression, ReadsAndOperatorsButNoCallsOrChanges) {
    test::ScriptRunner runner;
    // A call or change anywhere inside decides for the whole expression: l[i + 1][0] only reads,
    // while l[f()] and 1 + (a = 2) do not.
    const std::pair<const char*, bool> cases[] = {
        {"1 + 2 * 3", true},      {"a", true},
        {"a.b.c", true},          {"l[i + 1][0]", true},
        {"!a && -b || ~c", true}, {"#s", true},
        {"a < b, c", true},       {"\"text\" + 1.5", true},
        {"f()", false},           {"SQRT(4)", false},
        {"a.size()", false},      {"a = 1", false},
        {"a += 1", false},        {"l[f()]", false},
        {"a.b[g()]", false},      {"a++", false},
        {"--a", false},           {"1 + (a = 2)", false},
        {"a, f()", false},        {"x.y = 3", false},
    };
    for (const auto& [text, readOnly] : cases) {
        // No script is loaded, so a, l and f are undeclared here; the text is compiled and
        // classified without being evaluated.
        std::unique_ptr<scripts::CExpression> e(scripts::CompileExpression(text));
        EXPECT_EQ(scripts::IsReadOnlyExpression(e.get()), readOnly) << text;
    }
    // Incomplete text already fails in compilation, so there is no expression to classify.
    EXPECT_THROW(scripts::CompileExpression("1 +"), scripts::CScriptException);
}

} // namespace
