// The built-in functions with their edge cases.
#include "platform/os/random.h"
#include "script_runner.h"

#include <gtest/gtest.h>

namespace {

// One row of a table: a script expression and the exact text it must give. Text results are
// expected with their quotes and lists in brackets, so "4" as a number and "\"4\"" as a text are
// different outcomes. In the error table the second field holds the error message instead.
struct Case {
    const char* expression;
    const char* expected;
};

// GoogleTest builds a new fixture for each TEST_F, so tests do not share a runner, while all rows
// of one test run on the same one.
class BuiltinTest : public ::testing::Test {
protected:
    test::ScriptRunner runner;
};

TEST_F(BuiltinTest, Numbers) {
    // A whole float prints like an int, so some rows divide the result to show its type: ABS(-3) /
    // 2 gives 1.5, which an int 3 would not. ROUND takes halves away from zero (2.5 to 3, -2.5 to
    // -3). CLAMP with its bounds reversed gives the last argument. DICEMAX("3d6+2") is 3 * 6 + 2 =
    // 20 and DICEMIN is 3 * 1 + 2 = 5.
    const Case cases[] = {
        {"SQRT(\"16\")", "4"},
        {"SQRT(16) / 5", "0.8"},
        {"POW(2, 10)", "1024"},
        {"ABS(-3)", "3"},
        {"ABS(-3) / 2", "1.5"},
        {"MIN(3, 3.0)", "3"},
        {"MIN(3, 3.5) / 2", "1.75"}, // 3 < 3.5 compares as integers
        {"MIN(3, 3.0f) / 2", "1.5"}, // ties give the second argument
        {"MIN(2, 3)", "2"},
        {"MAX(2, 3)", "3"},
        {"MIN(\"b\", \"a\")", "\"a\""},
        {"MAX(\"b\", \"a\")", "\"b\""},
        {"SIN(0)", "0"},
        {"COS(0)", "1"},
        {"TAN(0)", "0"},
        {"ASIN(1) * 2", "3.14159"},
        {"ACOS(1)", "0"},
        {"ATAN(1, 0) * 2", "3.14159"},
        {"EXP(0)", "1"},
        {"LOG(EXP(2))", "2"},
        {"LOG10(1000)", "3"},
        {"TOF(\"2.5x\")", "2.5"},
        {"TRUNC(-2.7)", "-2"},
        {"TRUNC(\"12abc\")", "12"},
        {"ROUND(2.5)", "3"},
        {"ROUND(2.49)", "2"},
        {"ROUND(-2.5)", "-3"},
        {"ROUND(-2.49)", "-2"},
        {"CEIL(2.1)", "3"},
        {"FLOOR(-2.1)", "-3"},
        {"SGN(-0.5)", "-1"},
        {"SGN(0)", "0"},
        {"SGN(\"7\")", "1"},
        {"CLAMP01(-1)", "0"},
        {"CLAMP01(0.25)", "0.25"},
        {"CLAMP11(-5)", "-1"},
        {"CLAMP11(2)", "1"},
        {"CLAMP(5, 10, 2)", "2"},
        {"CLAMP(5, 1, 10)", "5"},
        {"CLAMP(0, 1, 10)", "1"},
        {"SQR(1.5)", "2.25"},
        {"LERP(1, 3, 0.5)", "2"},
        {"RAND(0)", "0"},
        {"RAND(-5)", "0"},
        {"RAND(1)", "0"},
        {"DICE(7)", "7"},
        {"DICE(\"2d1\")", "2"},
        {"DICE(\"d6\")", "0"},
        {"DICE(\"3D6\")", "3"},
        {"DICE(\"2d0+1\")", "1"},
        {"DICEMAX(\"3d6+2\")", "20"},
        {"DICEMIN(\"3d6+2\")", "5"},
        {"DICEMAX(\"3d6-2\")", "18"},
        {"DICEMIN(4)", "4"},
        {"sqrt(4) + Sqrt(4)", "4"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed expression names the row
    // that failed.
    for (const Case& c : cases)
        EXPECT_EQ(runner.Eval(c.expression), c.expected) << c.expression;
}

TEST_F(BuiltinTest, Texts) {
    // SUBSTRING takes a start and an exclusive end. Its length comes from the arguments as given:
    // -2 to 3 is five characters, taken from the beginning, hence "abcde". STRSUBST does not
    // search its own replacements again, or "a" to "aa" would never end. TOKENIZE treats each
    // character of its second argument as a separator and drops empty pieces.
    const Case cases[] = {
        {"LENGTH(\"abc\")", "3"},
        {"LENGTH(12.5)", "4"},
        {"SUBSTRING(\"abcdef\", 2, 4)", "\"cd\""},
        {"SUBSTRING(\"abcdef\", -2, 3)", "\"abcde\""},
        {"SUBSTRING(\"abcdef\", 4, 2)", "\"\""},
        {"SUBSTRING(\"abcdef\", 3, 100)", "\"def\""},
        {"SUBSTRING(\"abcdef\", 6, 8)", "\"\""},
        {"INDEXOF(\"abcabc\", \"c\", 3)", "5"},
        {"INDEXOF(\"abc\", \"a\", 4)", "-1"},
        {"INDEXOF(\"abc\", \"a\", -1)", "-1"},
        {"INDEXOF(\"abc\", \"\", 2)", "2"},
        {"INDEXOF(\"abc\", \"C\", 0)", "-1"},
        {"STRSUBST(\"aaa\", \"a\", \"aa\")", "\"aaaaaa\""},
        {"STRSUBST(\"abc\", \"x\", \"y\")", "\"abc\""},
        {"STRSUBST(\"abc\", \"\", \"y\")", "\"abc\""},
        {"STRSUBST(\"a-b-c\", \"-\", \"\")", "\"abc\""},
        {"LOWERCASE(\"AbC1\")", "\"abc1\""},
        {"UPPERCASE(\"AbC1\")", "\"ABC1\""},
        {"TRIM(\" \\t a b \\r\\n\")", "\"a b\""},
        {"VAL(\"12.5kg\")", "12.5"},
        {"VAL(\"kg\")", "0"},
        {"VAL(\" -1e2\")", "-100"},
        {"VAL(\"inf\")", "0"},
        {"TOKENIZE(\",,a,,b,\", \",\")", "[\"a\",\"b\"]"},
        {"TOKENIZE(\"\", \",\")", "[]"},
        {"TOKENIZE(\"a b\", \"\")", "[\"a b\"]"},
        {"TOKENIZE(\"a;b c\", \"; \")", "[\"a\",\"b\",\"c\"]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runner.Eval(c.expression), c.expected) << c.expression;
}

TEST_F(BuiltinTest, ListsAndErrors) {
    // A null argument to MERGELISTS adds nothing, whereas the int in the error table below is
    // refused.
    const Case values[] = {
        {"MERGELISTS()", "[]"},
        {"MERGELISTS(TOKENIZE(\"a b\", \" \"), null, TOKENIZE(\"c\", \" \"))", "[\"a\",\"b\",\"c\"]"},
        {"GETSTACKTRACE(1, 2)", "\"    <unknown> (<console> 1:14) \n\""},
    };
    for (const Case& c : values)
        EXPECT_EQ(runner.Eval(c.expression), c.expected) << c.expression;
    // EvalError gives "<no error>" when the expression succeeds, so the LENGTH row checks that a
    // list is accepted.
    const Case errors[] = {
        {"MERGELISTS(1)", "Can't convert int to list."},
        {"ASIN(2)", "asin parameter out of interval <-1,1>"},
        {"ACOS(-1.5)", "acos parameter out of interval <-1,1>"},
        {"SQRT()", "Invalid parameter count for command SQRT needed:1 found:0"},
        {"POW(1, 2, 3)", "Invalid parameter count for command POW needed:2 found:3"},
        {"LENGTH(TOKENIZE(\"a\", \" \"))", "<no error>"},
        {"TRUNC(MERGELISTS())", "Can't convert list to int."},
    };
    for (const Case& c : errors)
        EXPECT_EQ(runner.EvalError(c.expression), c.expected) << c.expression;
}

TEST_F(BuiltinTest, RandomStaysInRange) {
    plat::os::Srand(1);
    for (int i = 0; i < 200; ++i) {
        int r = std::stoi(runner.Eval("RAND(6)"));
        // The argument of RAND is an exclusive bound: 0 to 5 are the possible results.
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 6);
        // Three dice of 1 to 6 plus 2 stay within 5 and 20, the values DICEMIN and DICEMAX give
        // for the same text.
        int d = std::stoi(runner.Eval("DICE(\"3d6+2\")"));
        EXPECT_GE(d, 5);
        EXPECT_LE(d, 20);
    }
}

TEST_F(BuiltinTest, RegistryAndNativeCommands) {
    // Lookup ignores case: both spellings must return the same command object, which reports its
    // name in capitals.
    auto* sqrt = scripts::g_commandRepository->findCommand("Sqrt");
    EXPECT_EQ(sqrt, scripts::g_commandRepository->findCommand("SQRT"));
    EXPECT_EQ(sqrt->getName(), "SQRT");
    EXPECT_EQ(sqrt->getScriptName(), "native");
    try {
        // A null parameter list must throw. FAIL is reached only if the call returns, and it ends
        // the test there.
        sqrt->call(nullptr);
        FAIL();
    } catch (const scripts::CScriptException& e) {
        EXPECT_EQ(e.GetMessage(), "Missing parameters for command SQRT");
    }
    // Unlike SQRT, this command accepts a null parameter list; with no script call in progress the
    // trace is empty.
    scripts::ValueHolder trace(scripts::g_commandRepository->findCommand("getstacktrace")->call(nullptr));
    EXPECT_EQ(trace->toString(), "");
    try {
        scripts::g_commandRepository->findCommand("NoSuch");
        FAIL();
    } catch (const scripts::CScriptException& e) {
        // The message repeats the name as the caller spelled it, not in capitals.
        EXPECT_EQ(e.GetMessage(), "Command not found NoSuch");
    }
    // The caller owns the returned vector, so the unique_ptr frees it.
    std::unique_ptr<std::vector<std::string>> names(scripts::g_commandRepository->getCommandNames());
    // The total includes the commands the runner registers, so adding a built-in or a test command
    // means changing this number.
    EXPECT_EQ(names->size(), 42u); // the 40 built-ins and the test commands
}

} // namespace
