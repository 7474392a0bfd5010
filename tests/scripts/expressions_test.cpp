// Values, operators, conversions and their error texts, evaluated from script text.
#include "script_runner.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* expression;
    const char* expected;
};

class ExpressionTest : public ::testing::Test {
protected:
    test::ScriptRunner runner;
};

TEST_F(ExpressionTest, ArithmeticAndTypeRules) {
    const Case cases[] = {
        {"7 / 2", "3"},
        {"-7 / 2", "-3"},
        {"-7 % 2", "-1"},
        {"7 / 2.5", "2.8"},
        {"7 / 2.0", "3"}, // 2.0 is an integer constant
        {"7.0 / 2", "3"}, // 7.0 is an integer constant
        {"7.5 / 2", "3.75"},
        {"2 + 0.5", "2.5"},
        {"2.5 + 1", "3.5"},
        {"1 < 1.5", "false"},
        {"1.5 > 1", "true"},
        {"1 << 33", "2"},
        {"-8 >> 1", "-4"},
        {"\"a\" + 1", "\"a1\""},
        {"\"a\" + 1.5", "\"a1.5\""},
        {"\"a\" + true", "\"atrue\""},
        {"\"a\" + null", "\"anull\""},
        {"1 + \"2\"", "3"},
        {"1 + \"x\"", "1"},
        {"true == 5", "true"},
        {"2 == true", "false"},
        {"null == 0", "true"},
        {"null == 0.0", "true"},
        {"null == false", "true"},
        {"0 == null", "true"},
        {"null == \"\"", "false"},
        {"\"null\" == null", "true"},
        {"\"b\" > \"a\"", "true"},
        {"\"B\" < \"a\"", "true"},
        {"16777217", "16777216"}, // integer constants pass through a float
        {"4294967297", "1"},
        {"2147483648", "-2147483648"},
        {"((1 << 31) - 1) + 1", "-2147483648"},
        {"(1 << 31) / -1", "-2147483648"},
        {"(1 << 31) % -1", "0"},
        {"0x1F + 00x1f", "62"},
        {"5 & 3", "1"},
        {"5 | 3", "7"},
        {"~5", "-6"},
        {"!0", "true"},
        {"false && x", "false"},
        {"true || x", "true"},
        {"0 && true", "false"},
        {"1, 2", "1"},
        {"#MERGELISTS()", "0"},
        {"1.0f", "1"},
        {"1e10 / 1", "-2147483648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runner.Eval(c.expression), c.expected) << c.expression;
}

TEST_F(ExpressionTest, OperatorAndConversionErrors) {
    const Case cases[] = {
        {"5 / 0", "Division by zero"},
        {"5 % 0", "Division by zero"},
        {"5 / 0.0", "Division by zero"},
        {"5.0 / 0", "Division by zero"},
        {"true + 1", "Operator + unsupported for types boolean and int"},
        {"1 && true", "Operator && unsupported for types int and boolean"},
        {"0 || true", "Operator || unsupported for types int and boolean"},
        {"\"a\" - 1", "Operator - unsupported for types string and int"},
        {"1.5 % 2", "Operator % unsupported for types float and int"},
        {"-\"a\"", "Unary operator - unsupported for type string"},
        {"~1.5", "Unary operator ~ unsupported for type float"},
        {"#1", "Can't convert int to list."},
        {"", "Syntax error:Invalid character in expression <EOI> at 1:0 <console>"},
        {"1 $ 2", "<no error>"}, // tokens after the expression are not examined
        {"$", "Syntax error:Invalid character in expression  at 1:1 <console>"},
        // Lexical errors right after an operand (the operand must not be lost).
        {"1 \"ab", "Syntax error:unterminated string constant at 1:4 <console>"},
        {"x++ 0xg", "Syntax error:Wrong chaarcter in hexa constant g at 1:6 <console>"},
        {"1 // 2", "Syntax error:Invalid character in expression / at 1:4 <console>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runner.EvalError(c.expression), c.expected) << c.expression;
}

TEST_F(ExpressionTest, TextEvaluationIgnoresTrailingTokens) {
    EXPECT_EQ(runner.Eval("1 + 2 3"), "3");
}

} // namespace
