/*
 * Checks the script language from outside, by what scripts print and which errors they log. The
 * first test builds one script from a table of expressions and compares the printed lines with the
 * table by position, so script lines and expected lines must be added in the same order. The
 * second runs one failing script per case and reads the error and its call stack from the crash
 * copy. Both write the message file and the configuration first, then start.vscr, then run the
 * engine.
 */
#include "support/engine_run.h"

#include <gtest/gtest.h>

using qaxtest::EngineRun;

namespace {

// The expression is pasted unchanged between "print(" and ");", so it must be valid script text
// with its own quotes: "\"a\" + 1" becomes print("a" + 1);
struct ValueCase {
    const char* expression;
    const char* printed;
};

// Each expression is printed by one run of the engine; the printed text is its string form.
const ValueCase kValueCases[] = {
    {"7 / 2", "3"},
    {"7.5 / 2", "3.75"},
    {"7.0 / 2", "3"}, // a number without a fractional part is an integer constant
    {"7f / 2", "3.5"},
    {"-7 % 3", "-1"},
    {"\"a\" + 1", "a1"},
    {"1 + \"2\"", "3"},
    {"2 + 3 * 4", "14"},
    {"(2 + 3) * 4", "20"},
    {"10 - 2 - 3", "5"},
    {"5 & 3 | 8", "9"},
    {"1 << 33", "2"},
    {"-8 >> 1", "-4"},
    {"\"b\" > \"a\"", "true"},
    {"\"B\" > \"a\"", "false"},
    {"true == 5", "true"},
    {"null == 0", "true"},
    {"null == \"\"", "false"},
    {"3 > 2.9", "true"}, // the right operand takes the left one's type
    {"2 == 2.9", "true"},
    {"1.5 + 1", "2.5"},
    {"1000000f", "1e+06"},
    {"true && false", "false"},
    {"false || true", "true"},
    {"!false", "true"},
    {"~0", "-1"},
    {"SQRT(16)", "4"},
    {"LENGTH(\"abc\")", "3"},
    {"TRUNC(-2.7)", "-2"},
    {"FLOOR(-2.5)", "-3"},
    {"UPPERCASE(\"abC\")", "ABC"},
    {"INDEXOF(\"hello\", \"l\", 0)", "2"},
};

// init runs between the two marker lines, so what lies between them is what the script printed.
// The start marker is tested after the push, which keeps the marker itself out of the result.
std::vector<std::string> PrintedLines(const std::vector<std::string>& log) {
    std::vector<std::string> lines;
    bool inScripts = false;
    for (const std::string& l : log) {
        if (l == "Initialization done")
            break;
        if (inScripts)
            lines.push_back(l);
        if (l == "Initializing scripts")
            inScripts = true;
    }
    return lines;
}

void WriteBasics(EngineRun& run) {
    run.WriteData("errorMessages.dat", "INTERNAL_ERROR_OCCURED_P1=Error {0}\n");
    run.WriteStandardConfig();
}

TEST(EngineScripts, ValuesOperatorsAndBuiltInsAsPrinted) {
    EngineRun run;
    WriteBasics(run);
    std::string script = "init()\n{\n";
    std::vector<std::string> expected;
    for (const ValueCase& c : kValueCases) {
        script += std::string("  print(") + c.expression + ");\n";
        expected.push_back(c.printed);
    }
    // Statements and a list do not fit the table's form of one expression each. They come after
    // all table rows, so index i still means row i for the rows before them.
    script += "  list l = {1, 2, 3};\n  print(#l);\n  print(l);\n"
              "  int x = 5;\n  x += 2;\n  print(x);\n  exit(0);\n}\n";
    expected.insert(expected.end(), {"3", "[1,2,3]", "7"});
    run.WriteData("start.vscr", script);
    qaxtest::EngineResult r = run.Run();
    ASSERT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    std::vector<std::string> printed = PrintedLines(r.log);
    // A missing or extra line would shift all later pairs, and the loop indexes both lists, so
    // unequal lengths stop the test here.
    ASSERT_EQ(printed.size(), expected.size()) << run.ReadFile("console.txt");
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(printed[i], expected[i]) << (i < std::size(kValueCases) ? kValueCases[i].expression : "");
}

TEST(EngineScripts, ErrorsEndThePassWithTheirMessageAndCallStack) {
    struct Case {
        const char* script;
        std::vector<std::string> logged; // the lines logged for the error, in order
    };
    const Case cases[] = {
        // The call stack names each function with the position of the call in progress.
        {"init()\n{\n  f(0);\n}\nf(d)\n{\n  print(1 / d);\n}\n",
         {"Division by zero", "    f (start.vscr 7:8) ", "    init (start.vscr 3:4) "}},
        // Variable errors carry the position of the failing node.
        {"init()\n{\n  print(undefinedName);\n}\n",
         {"Undeclared variable undefinedName(start.vscr 3:22) ", "    init (start.vscr 3:8) "}},
    };
    for (const Case& c : cases) {
        EngineRun run;
        WriteBasics(run);
        run.WriteData("start.vscr", c.script);
        qaxtest::EngineResult r = run.Run();
        EXPECT_EQ(r.exitCode, 1);
        auto copies = run.CrashCopies();
        ASSERT_EQ(copies.size(), 1u);
        auto log = EngineRun::StripStamps(run.ReadFile(copies[0]));
        auto from = qaxtest::LinesFrom(log, c.logged.front());
        // The copy below takes as many lines as are expected, so there must be at least that many.
        // It begins with the error line itself.
        ASSERT_GE(from.size(), c.logged.size()) << run.ReadFile(copies[0]);
        EXPECT_EQ(std::vector<std::string>(from.begin(), from.begin() + static_cast<long>(c.logged.size())),
                  c.logged);
    }
}

} // namespace
