// The instructions the compiled form gives the common shapes of loops (an operator of numbers
// with operands of known forms, list elements and properties read and written in place) must
// come out as the tree gives them whatever their operands turn out to hold: every program runs
// both ways, and the printed lines and errors compare.
#include "run_both_ways.h"
#include "scripts/debugger.h"
#include "scripts/expression.h"
#include "scripts/number_ops.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using test::Lines;
using test::RunComparing;

std::string Joined(const Lines& out) {
    std::string text;
    for (std::size_t i = 0; i < out.size(); ++i)
        text += (i ? "|" : "") + out[i];
    return text;
}

const char* const kOperators[] = {"+", "-", "*", "/", "%"};

// Each operator on every pair of operand forms: locals, calls' results (held in registers) and
// constants.
std::vector<std::string> Expressions(const std::string& op) {
    std::vector<std::string> out = {"a " + op + " b", "a " + op + " id(b)", "id(a) " + op + " b",
                                    "id(a) " + op + " id(b)"};
    for (const char* c : {"3", "-1", "2.5", "0", "0.0"})
        for (const char* pattern : {"a % c", "id(a) % c", "c % b", "c % id(b)"}) {
            std::string e = pattern;
            e.replace(e.find('%'), 1, op);
            e.replace(e.find('c'), 1, c);
            out.push_back(e);
        }
    return out;
}

const char* const kHead = "id(v) { return v; }\n"
                          "init() {\n"
                          "    int a = 1; int b = 1; int s = 0; float f = 0.5;\n";

// The head, then `lists`, which sets up the lists u and v, and the start of a loop body that has
// every pair of their elements in a and b.
std::string OverPairs(const std::string& lists) {
    return std::string(kHead) + lists +
           "    for (int i = 0; i < #v; i++) for (int j = 0; j < #u; j++) {\n"
           "        a = v[i]; b = u[j];\n";
}

// Each expression on operands that hold every kind of number in turn, so that their types change
// from one round to the next, and the ends of the int range: shown, and stored into an int and a
// float variable. Zero divisors, and the floats % refuses on its left, are left out here.
std::string Sweep(const std::vector<std::string>& expressions, bool modulo) {
    std::string text =
        OverPairs(std::string("    list u = {7, -3, 0, 0, 2.5, -1.75, -1, 1.5};\n") +
                  (modulo ? "    list v = {7, -3, 0, 0, 2, -1, 9};\n" : "    list v = u;\n") +
                  "    u[2] = 65536 * 32768 - 1; u[3] = 65536 * 32768; v[2] = u[2]; v[3] = u[3];\n");
    for (const std::string& e : expressions) {
        if (e.find(" 0") != std::string::npos || (modulo && e[0] == '2'))
            continue;
        text += "        show(" + e + "); s = " + e + "; show(s); f = " + e + "; show(f);\n";
    }
    return text + "    }\n}\n";
}

// The expression on numbers in a first round, then on the given operands.
std::string Then(const std::string& expression, const std::string& a, const std::string& b) {
    return std::string(kHead) + "    for (int i = 0; i < 2; i++) {\n        if (i == 1) { a = " + a +
           "; b = " + b + "; }\n        s = " + expression + "; show(s);\n    }\n}\n";
}

// Every operator of numbers on every pair of operand forms, on ints, floats and their mixes, with
// results that wrap, go into variables of another type or divide by zero, and operands that turn
// into values of other types in the middle of the loop.
TEST(LoopInstructionsTest, OperatorsOfNumbersGiveWhatTheTreeGivesForEveryOperandForm) {
    int errors = 0;
    int programs = 0;
    for (const char* op : kOperators) {
        std::vector<std::string> expressions = Expressions(op);
        EXPECT_EQ(RunComparing(Sweep(expressions, *op == '%')).back(), "<no error>") << op;
        for (const std::string& e : expressions) {
            bool constantLeft = e[0] != 'a' && e[0] != 'i';
            bool constantRight = e.back() != 'b' && e.back() != ')';
            std::vector<const char*> lasts = {"0", "\"x\"", "true"};
            if (!constantLeft && !constantRight)
                lasts = {"0", "0.0", "true", "\"x\"", "null"};
            for (const char* last : lasts) {
                if (!constantRight) {
                    errors += RunComparing(Then(e, "5", last)).back() != "<no error>";
                    ++programs;
                }
                if (!constantLeft) {
                    errors += RunComparing(Then(e, last, "5")).back() != "<no error>";
                    ++programs;
                }
            }
        }
    }
    // Some of the programs end in errors, not all.
    EXPECT_GT(errors, programs / 4);
    EXPECT_LT(errors, programs);
}

// A compound assignment to a local for each operator of numbers, with the right operand a local, a
// call's result or a constant. The local holds every kind of number in turn, so that results of
// another type replace its value; zero divisors are left out here.
std::string CompoundSweep(const std::string& op) {
    bool modulo = op == "%";
    std::string text = OverPairs(std::string("    list u = {7, -3, 2.5, -1.75, -1, 1.5};\n") +
                                 (modulo ? "    list v = {7, -3, 2, -1, 9};\n" : "    list v = u;\n") +
                                 "    v[2] = 65536 * 32768 - 1;\n");
    for (const char* right : {"b", "id(b)", "3", "-1", "2.5"}) {
        text += "        s = a; s " + op + "= " + right + "; show(s);\n";
        if (!modulo)
            text += "        f = a + 0.25; f " + op + "= " + right + "; show(f);\n";
    }
    return text + "    }\n}\n";
}

// The compound assignment in a first round on numbers, then after `setLast` has given the local or
// the right operand a value of another kind.
std::string CompoundThen(const std::string& op, const std::string& right, const std::string& setLast) {
    return std::string(kHead) + "    for (int i = 0; i < 2; i++) {\n        s = 7; if (i == 1) " + setLast +
           "\n        s " + op + "= " + right + "; show(s);\n    }\n}\n";
}

TEST(LoopInstructionsTest, CompoundAssignmentsOfNumbersGiveWhatTheTreeGivesForEveryOperandForm) {
    int errors = 0;
    int programs = 0;
    for (const char* op : kOperators) {
        EXPECT_EQ(RunComparing(CompoundSweep(op)).back(), "<no error>") << op;
        for (const std::string right : {"b", "id(b)", "3", "-1", "2.5", "0", "0.0"}) {
            auto run = [&](const std::string& setLast) {
                errors += RunComparing(CompoundThen(op, right, setLast)).back() != "<no error>";
                ++programs;
            };
            for (const std::string last : {"0", "0.0", "true", "\"x\"", "null"}) {
                run("s = " + last + ";");
                if (right[0] == 'b' || right[0] == 'i')
                    run("b = " + last + ";");
            }
        }
    }
    // Some of the programs end in errors, not all.
    EXPECT_GT(errors, programs / 8);
    EXPECT_LT(errors, programs);
}

// The ways a compound assignment of numbers leaves its instruction, with results and errors.
TEST(LoopInstructionsTest, CompoundAssignmentsOfNumbersChangeTypeAndFailAsTheyDo) {
    const std::vector<test::Pinned> programs = {
        {"init() { int s = 0; for (int i = 0; i < 100; i++) { s += i % 7; s -= 1; } show(s); }",
         "int 195|<no error>"},
        {"init() { float x = 0.0; float d = 0.5; for (int i = 0; i < 10; i++) { x *= 0.5; x += d; } show(x); "
         "}",
         "float 0.999023|<no error>"},
        // An int local takes a float result, a float local an int operand.
        {"init() { int s = 1; for (int i = 0; i < 4; i++) { s += 0.5; show(s); } }",
         "float 1.5|float 2|float 2.5|float 3|<no error>"},
        {"init() { float f = 0.5; int n = 2; for (int i = 0; i < 3; i++) { f *= n; f -= i; } show(f); }",
         "float 0|<no error>"},
        // The float the first round leaves is refused by % in the second.
        {"init() { int s = 7; for (int i = 0; i < 3; i++) { s /= 2; s %= 3; s *= 2.5; } show(s); }",
         "Operator % unsupported for types float and int|    init (test.vscr 1:59) \n"},
        // Texts append, and a local turns into a text in the middle of the loop.
        {"init() { string t = \"a\"; for (int i = 0; i < 3; i++) { t += i; t += 0.5; } show(t); }",
         "string \"a00.510.520.5\"|<no error>"},
        {"init() { int s = 0; for (int i = 0; i < 6; i++) { if (i == 3) s = \"t\"; s += i; } show(s); }",
         "string \"t345\"|<no error>"},
        {"init() { int s = 0; for (int i = 0; i < 6; i++) { if (i == 3) s = \"t\"; s -= i; } show(s); }",
         "Operator - unsupported for types string and int|    init (test.vscr 1:72) \n"},
        {"init() { int s = 1; for (int i = 0; i < 3; i++) { if (i == 1) s = true; s += 1; show(s); } }",
         "int 2|Operator + unsupported for types boolean and int|    init (test.vscr 1:73) \n"},
        // Division by zero, by a local and by a float constant.
        {"init() { int s = 100; for (int i = 3; i >= 0; i--) { s /= i; } }",
         "Division by zero|    init (test.vscr 1:54) \n"},
        {"init() { int s = 100; int z = 0; for (int i = 0; i < 3; i++) { if (i == 2) s %= z; s %= 7; } "
         "show(s); }",
         "Division by zero|    init (test.vscr 1:76) \n"},
        {"init() { float f = 1.0; f /= 0.0; }", "Division by zero|    init (test.vscr 1:25) \n"},
        // A constant refuses the store after the operator has worked, a global takes it.
        {"init() { const int c = 1; for (int i = 0; i < 3; i++) { c += i; } }",
         "Can't set value, variable c is readonly(test.vscr 1:59) |    init (test.vscr 1:57) \n"},
        {"init() { const int c = 1; c /= 0; }", "Division by zero|    init (test.vscr 1:27) \n"},
        {"int g = 5;\ninit() { for (int i = 0; i < 3; i++) { g *= i; g += 1; } show(g); }",
         "int 5|<no error>"},
        // A name used before the local of that name is declared means the global.
        {"int n = 10;\ninit() { for (int i = 0; i < 2; i++) { n += 2; int n = 1; n += i; show(n); } show(n); "
         "}",
         "int 1|int 2|int 14|<no error>"},
        // The right operand is read first, then the local.
        {"init() { for (int i = 0; i < 2; i++) { q += w; int q = 1; int w = 2; } }",
         "Undeclared variable w(test.vscr 1:46) |    init (test.vscr 1:40) \n"},
        {"init() { for (int i = 0; i < 2; i++) { q += 2; int q = 1; } }",
         "Undeclared variable q(test.vscr 1:42) |    init (test.vscr 1:40) \n"},
    };
    test::ExpectPinned(programs, Joined);
}

// Two floats are added, subtracted and multiplied in float arithmetic: the results must be those
// of double arithmetic rounded to a float, bit for bit, for any floats at all.
TEST(LoopInstructionsTest, FloatArithmeticOfTwoFloatsIsDoubleArithmeticRounded) {
    std::mt19937 random(24);
    std::vector<float> specials = {0.0f,        -0.0f,    1.0f,      -1.0f,    0.1f,
                                   3.0e38f,     -3.0e38f, 1.0e-45f,  1.2e-38f, 16777216.0f,
                                   16777217.0f, INFINITY, -INFINITY, NAN};
    auto next = [&](std::size_t k) {
        if (k % 4 == 0)
            return specials[random() % specials.size()];
        return std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    };
    int mismatches = 0;
    for (std::size_t k = 0; k < 200000; ++k) {
        float a = next(k);
        float b = next(k / 2);
        const std::pair<int, double> cases[] = {{scripts::OP_ADD, static_cast<double>(a) + b},
                                                {scripts::OP_SUB, static_cast<double>(a) - b},
                                                {scripts::OP_MUL, static_cast<double>(a) * b}};
        for (const auto& [op, exact] : cases) {
            scripts::Number out;
            ASSERT_EQ(scripts::NumberBinary(op, scripts::Number::Float(a), scripts::Number::Float(b), out),
                      scripts::NumberOutcome::Done);
            float expected = static_cast<float>(exact);
            bool same = std::isnan(expected)
                            ? std::isnan(out.f)
                            : std::bit_cast<std::uint32_t>(out.f) == std::bit_cast<std::uint32_t>(expected);
            mismatches += !same;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The results themselves, for a few of the shapes the loops of scripts have most.
TEST(LoopInstructionsTest, OperatorsOfNumbersWrapConvertAndFailInPlace) {
    const std::vector<test::Pinned> programs = {
        {"init() { int s = 0; for (int i = 0; i < 100; i++) { s = (s + i % 7) % 1000003; } show(s); }",
         "int 295|<no error>"},
        {"init() { float x = 0.0; for (int i = 0; i < 10; i++) { x = x * 0.5 + 0.5; } show(x); }",
         "float 0.999023|<no error>"},
        {"init() { int s = 65536; s = s * 32768 - 48; for (int i = 0; i < 100; i++) { s = s + i; } show(s); "
         "}",
         "int -2147478746|<no error>"},
        // An int variable takes a float result: from then on it holds a float.
        {"init() { int s = 1; for (int i = 0; i < 4; i++) { s = s * 1.5; } show(s); }",
         "float 5.0625|<no error>"},
        {"init() { int s = 0; for (int i = 0; i < 10; i++) { s = s + 100 % (5 - i); } show(s); }",
         "Division by zero|    init (test.vscr 1:52) \n"},
        {"init() { float s = 0.0; for (int i = 0; i < 10; i++) { s = s + 1.0 / (3 - i); } show(s); }",
         "Division by zero|    init (test.vscr 1:56) \n"},
        // A local holding a text in the middle of the loop.
        {"init() { int s = 0; for (int i = 0; i < 6; i++) { if (i == 3) s = \"t\"; s = s + i; } show(s); }",
         "string \"t345\"|<no error>"},
        {"init() { int s = 0; for (int i = 0; i < 6; i++) { if (i == 3) s = \"t\"; s = s - i; } show(s); }",
         "Operator - unsupported for types string and int|    init (test.vscr 1:72) \n"},
        // A constant refuses the store, a global takes it.
        {"init() { const int c = 1; for (int i = 0; i < 3; i++) { c = c + i; } }",
         "Can't set value, variable c is readonly(test.vscr 1:59) |    init (test.vscr 1:57) \n"},
        {"int g = 5;\ninit() { for (int i = 0; i < 3; i++) { g = g * i + 1; } show(g); }",
         "int 5|<no error>"},
        // A name used before the local of that name is declared means the global.
        {"int n = 10;\ninit() { int s = 0; for (int i = 0; i < 2; i++) { s = s + n * 2; int n = 1; s = s + "
         "n; } "
         "show(s); }",
         "int 42|<no error>"},
    };
    test::ExpectPinned(programs, Joined);
}

// List elements read and written at an index local, and the for statement's step, with lists,
// indexes and counters that change type in the middle of the loop or fall out of bounds.
TEST(LoopInstructionsTest, ElementsAndCountersOfEveryTypeGiveWhatTheTreeGives) {
    const std::vector<test::Pinned> programs = {
        {"init() { list l = {1, 2.5, \"t\", true, null}; for (int i = 0; i < 7; i++) { show(l[i]); } }",
         "int 1|float 2.5|string \"t\"|boolean true|null null|"
         "List index 5 out of bounds. listsize:5|    init (test.vscr 1:84) \n"},
        {"init() { list l = {1}; for (int i = -1; i < 1; i++) { l[i] = 2; } }",
         "List index -1 out of bounds. listsize:1|    init (test.vscr 1:58) \n"},
        {"init() { list l = {1}; int s = 0; for (int i = -1; i < 1; i++) { s = s + l[i]; } }",
         "List index -1 out of bounds. listsize:1|    init (test.vscr 1:77) \n"},
        // Elements of every type take numbers of every type, the result used or not.
        {"init() { list l = {1, 2.5, \"t\", true, null}; int s = 0;\n"
         "for (int i = 0; i < 5; i++) { l[i] = i; s = s + l[i]; l[i] = i * 0.5; show(l[i] = l[i] + i); } "
         "show(s); show(l); }",
         "float 0|float 1.5|float 3|float 4.5|float 6|int 10|list [0,1.5,3,4.5,6]|<no error>"},
        {"init() { list l = {1, 2, 3}; for (int i = 0; i < 3; i++) { l[i] = \"s\" + i; l[i] = l[i] + i; } "
         "show(l); }",
         "list [\"s00\",\"s11\",\"s22\"]|<no error>"},
        // The index turns into a float, a text and a boolean.
        {"init() { list l = {1, 2, 3}; int i = 0;\n"
         "for (int k = 0; k < 4; k++) { show(l[i]); l[i] = k; if (k == 0) i = 1.7; if (k == 1) i = \"2\"; "
         "if (k == 2) i = true; } show(l); }",
         "int 1|int 2|int 3|int 1|list [0,3,2]|<no error>"},
        // The list turns into something else.
        {"init() { list l = {1, 2}; for (int i = 0; i < 2; i++) { show(l[i]); l = 5; } }",
         "int 1|Can't convert int to list.|    init (test.vscr 1:61) \n"},
        {"init() { list l = {1, 2}; for (int i = 0; i < 2; i++) { l[i] = 3; l = null; } }",
         "List is null|    init (test.vscr 1:60) \n"},
        // The counter turns into a float, then into a text.
        {"init() { for (int i = 0; i < 5; i++) { if (i == 2) i = 2.5; show(i); } }",
         "int 0|int 1|float 2.5|float 3.5|float 4.5|<no error>"},
        {"init() { for (int i = 0; i < 5; i++) { if (i == 3) i = \"9\"; show(i); } }",
         "int 0|int 1|int 2|string \"9\"|"
         "Increment unsupported for type string|    init (test.vscr 1:36) \n"},
    };
    test::ExpectPinned(programs, Joined);
}

// A debugger attached by the script in the middle of a loop sees every statement from then on,
// the for statement's step included, and what its watch assigns changes the loop.
class CAttachingDebugger : public scripts::CDebuggerInterface, public scripts::CCommandWrapper {
public:
    explicit CAttachingDebugger(Lines* lines) : m_lines(lines) {}
    ~CAttachingDebugger() override {
        if (scripts::g_debugger == this)
            scripts::g_debugger = nullptr;
    }
    void registerCommands() override {
        scripts::g_commandRepository->addCommand(new scripts::CNativeCommand("attach", 1, 1, this));
        scripts::g_commandRepository->addCommand(new scripts::CNativeCommand("detach", 2, 0, this));
    }
    scripts::CValue* execute(int id, scripts::ValueList* args) override {
        if (id == 2) {
            m_lines->push_back("detached");
            scripts::g_debugger = nullptr;
            return nullptr;
        }
        m_watch = (*args)[0]->toString();
        scripts::g_debugger = this;
        return nullptr;
    }
    void onStatement(scripts::CExecutable* statement, scripts::CContext* context) override {
        m_lines->push_back("at" + statement->getPositionText());
        if (!m_watch.empty())
            scripts::ReleaseValue(scripts::EvaluateExpression(std::exchange(m_watch, ""), context));
    }

private:
    Lines* m_lines;
    std::string m_watch;
};

TEST(LoopInstructionsTest, ADebuggerAttachedInTheMiddleOfALoopSeesEveryStatementFromThenOn) {
    const std::vector<test::Pinned> programs = {
        {"init() { list l = {1, 2, 3, 4, 5}; float x = 0.5; int s = 0;\n"
         "for (int i = 0; i < 5; i++) {\n"
         "  if (i == 2) attach(\"i = i + 0.5\");\n"
         "  s = s + l[i] % 4; x = x * 2.0 + 1.0; l[i] = s;\n"
         "}\n"
         "show(s); show(x); show(l); }",
         // From the attach on, at i 2.5, 3.5 and 4.5: the statements of the body, then the step.
         "at(test.vscr 4:3) |at(test.vscr 4:21) |at(test.vscr 4:40) |at(test.vscr 2:27) |"
         "at(test.vscr 3:3) |at(test.vscr 4:3) |at(test.vscr 4:21) |at(test.vscr 4:40) |at(test.vscr 2:27) |"
         "at(test.vscr 3:3) |at(test.vscr 4:3) |at(test.vscr 4:21) |at(test.vscr 4:40) |at(test.vscr 2:27) |"
         "at(test.vscr 6:1) |int 7|at(test.vscr 6:10) |float 47|at(test.vscr 6:19) |"
         "list [1,3,6,6,7]|<no error>"},
        {"init() { int s = 0;\n"
         "for (int i = 0; i < 4; i++) {\n"
         "  if (i == 2) attach(\"s = s * 10\");\n"
         "  s = s + i;\n"
         "}\n"
         "show(s); }",
         "at(test.vscr 4:3) |at(test.vscr 2:27) |at(test.vscr 3:3) |at(test.vscr 4:3) |at(test.vscr 2:27) |"
         "at(test.vscr 6:1) |int 15|<no error>"},
        {"init() { int s = 0;\n"
         "for (int i = 0; i < 4; i++) {\n"
         "  if (i == 2) attach(\"s = s * 10\");\n"
         "  s += i;\n"
         "}\n"
         "show(s); }",
         "at(test.vscr 4:3) |at(test.vscr 2:27) |at(test.vscr 3:3) |at(test.vscr 4:3) |at(test.vscr 2:27) |"
         "at(test.vscr 6:1) |int 15|<no error>"},
        // Attached in a deeper call: the loop around it sees its statements from the call's return on.
        {"g() { attach(\"\"); return 1; }\n"
         "init() { int s = 0; for (int i = 0; i < 2; i++) { s = s + g(); } show(s); }",
         "at(test.vscr 1:19) |at(test.vscr 2:47) |at(test.vscr 2:51) |at(test.vscr 1:7) |at(test.vscr 1:19) |"
         "at(test.vscr 2:47) |at(test.vscr 2:66) |int 2|<no error>"},
        // Attached in a deeper call: the if statements after it show themselves, in the caller and
        // in a later call of a function that was not running when the debugger attached.
        {"h(n) { if (n < 2) return n; return 0; }\n"
         "g() { attach(\"\"); return 1; }\n"
         "init() { int s = g(); if (s < 2) show(h(s)); }",
         "at(test.vscr 2:19) |at(test.vscr 3:23) |at(test.vscr 3:34) |at(test.vscr 1:8) |at(test.vscr 1:19) |"
         "int 1|<no error>"},
        // Attached, detached and attached again within one call, with calls in between that begin
        // with and without it.
        {"f(n) { int s = 0; for (int i = 0; i < n; i++) { s = s + i; } return s; }\n"
         "init() { int t = 0;\n"
         "  for (int k = 0; k < 5; k++) {\n"
         "    if (k == 1) attach(\"\"); if (k == 2) detach();\n"
         "    t = t + f(2);\n"
         "    if (k == 3) attach(\"\");\n"
         "  }\n"
         "  show(t); detach(); t = f(3); show(t); }",
         // k 1: from the attach on, f's statements included; k 2 up to the detach; k 4 whole.
         "at(test.vscr 4:29) |at(test.vscr 5:5) |at(test.vscr 1:12) |at(test.vscr 1:19) |at(test.vscr 1:28) |"
         "at(test.vscr 1:49) |at(test.vscr 1:45) |at(test.vscr 1:49) |at(test.vscr 1:45) |at(test.vscr 1:62) "
         "|"
         "at(test.vscr 6:5) |at(test.vscr 3:29) |at(test.vscr 4:5) |at(test.vscr 4:29) |at(test.vscr 4:41) |"
         "detached|at(test.vscr 3:29) |at(test.vscr 4:5) |at(test.vscr 4:29) |at(test.vscr 5:5) |"
         "at(test.vscr 1:12) |at(test.vscr 1:19) |at(test.vscr 1:28) |at(test.vscr 1:49) |at(test.vscr 1:45) "
         "|"
         "at(test.vscr 1:49) |at(test.vscr 1:45) |at(test.vscr 1:62) |at(test.vscr 6:5) |at(test.vscr 3:29) |"
         "at(test.vscr 8:3) |int 5|at(test.vscr 8:12) |detached|int 3|<no error>"},
        // Attached and detached in the middle of a recursion: the calls below the attach show
        // their statements up to the detach, and those in progress go on without showing more.
        {"r(n) { if (n == 2) attach(\"\"); if (n == 1) detach(); if (n < 1) return 0; return r(n - 1) + n; "
         "}\n"
         "init() { show(r(3)); show(r(2)); }",
         "at(test.vscr 1:32) |at(test.vscr 1:54) |at(test.vscr 1:75) |at(test.vscr 1:8) |at(test.vscr 1:32) |"
         "at(test.vscr 1:44) |detached|int 6|"
         "at(test.vscr 1:32) |at(test.vscr 1:54) |at(test.vscr 1:75) |at(test.vscr 1:8) |at(test.vscr 1:32) |"
         "at(test.vscr 1:44) |detached|int 3|<no error>"},
    };
    test::ExpectPinned(programs, Joined,
                       [](Lines* lines) { scripts::RegisterCommandWrapper(new CAttachingDebugger(lines)); });
}

} // namespace
