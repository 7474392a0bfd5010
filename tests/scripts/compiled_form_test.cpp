// Script functions run on their compiled form; whatever it does (numbers held in registers, names
// found once, operators that read variables and store results themselves, what it leaves to the
// tree) must come out exactly as the tree alone gives it: types that change in the middle of
// loops, errors and their traces, scopes the run decides, objects that calls let go of. Every
// program runs both ways and the printed lines and errors compare.
#include "run_both_ways.h"
#include "scripts/call_stack.h"
#include "scripts/compiled_function.h"
#include "scripts/debugger.h"
#include "scripts/script_command.h"

#include <gtest/gtest.h>

namespace {

using test::Lines;
using test::RunBothWays;

const char* const kPrograms[] = {
    // Operators of every kind on ints, floats and booleans, and the number built-ins.
    R"(init() {
    int s = 0; float f = 0.25; bool b = false; list l = {1, 2.5, true};
    for (int i = -3; i < 40; i++) {
        s = (s + (i % 7) * (i / 3) - (i << 2) + (i >> 1)) & 65535 | (i & 3);
        f = f + i * 0.5 - f / 3 + SQRT(i + 3) + ABS(i) - SIN(i) * COS(i) + TAN(0.1);
        b = !b && (i < 20 || f > 100.0) && s != 7;
        s += -i + +i + ~i + #l; s -= 2; s *= 3; s /= 2; s %= 100000; s <<= 1; s >>= 1; s &= 65535; s |= 1;
        f += i; f -= 0.5; f *= 1.5; f /= 1.25;
    }
    print(s); print(f); print(b); print(1 < 1.5); print(2.5 >= 2); print(3 == 3.9); print(3.0f == 3);
})",
    // Types that change in the middle of a loop, in every part of the loop.
    R"(init() {
    int x = 0; int n = 0; string t = ""; list l = {1, 2, 3.5, "four", 5, null};
    for (int i = 0; i < 30; i++) {
        if (i == 5) x += 0.5;
        x += 1;
        if (i == 20) x = "s";
        n += i;
        t += l[i % 5];
    }
    print(x); print(n); print(t);
    for (float g = 0; g < 3; g++) n += g;
    print(n);
    bool flag = true; int k = 0;
    while (flag) { k++; if (k > 9) flag = 7; if (k > 12) flag = false; }
    print(k); print(flag);
})",
    // An error in the middle of a loop: the same message and position as the tree's.
    R"(init() { int s = 0; for (int i = 0; i < 10; i++) { s += 10 / (3 - i); } print(s); })",
    R"(init() { float s = 0.0; for (int i = 0; i < 10; i++) { s = s + 1.5 / (3 - i); } print(s); })",
    R"(init() { list l[5]; int s = 0; for (int i = 0; i < 10; i++) { s += l[i]; } })",
    R"(init() { list l[5]; for (int i = 0; i < 10; i++) { l[i] = i; } })",
    R"(init() { list l; for (int i = 0; i < 3; i++) { l[i] = i; } })",
    R"(const int c = 3; init() { int s = 0; for (int i = 0; i < 10; i++) { s += i; if (i > 4) c += 1; } })",
    R"(init() { int s = 0; for (int i = 0; i < 10; i++) { s += i; if (i > 4) s += missing; } })",
    R"(init() { int s = 0; for (int i = 0; i < 10; i++) { s = (i < 5) && true; } print(s); s = 1 && true; })",
    R"(init() { string s = "a"; for (int i = 0; i < 3; i++) { s++; } })",
    R"(init() { int s = 0; for (int i = 0; i < 10; i++) { s += SQRT("x" + i); } print(s); })",
    // Scopes: globals, shadowing in blocks, the same loop in recursive calls, nested loops.
    R"(int g = 100;
count(n) { int s = 0; for (int i = 0; i < n; i++) { s += g + i; if (n > 1) s += count(n - 1); } return s; }
init() {
    print(count(4));
    int g = 1; int s = 0;
    for (int i = 0; i < 5; i++) { s += g; }
    { int g = 1000; for (int i = 0; i < 5; i++) s += g; }
    for (int i = 0; i < 5; i++) s += g;
    for (int i = 0; i < 3; i++) for (int i = 0; i < 4; i++) s += i;
    for (int i = 0; i < 3; i++) { int j = i * 2; s += j; }
    print(s); print(count(1) + 1 < 1000);
})",
    // A body statement that sometimes leaves it to the tree: the rest of the iteration goes on.
    R"(init() {
    int a = 0; int b = 0; int v = 0; list l = {1, "x", 2.5, 4};
    for (int i = 0; i < 40; i++) { a++; v = l[i % 4]; b += 2; }
    print(a); print(b); print(v);
    list m[4]; for (int i = 0; i < 4; i++) m[i] = i * 1.5; print(m);
    const list cl = {1, 2}; for (int i = 0; i < 5; i++) cl[i % 2] = cl[i % 2] + i; print(cl);
    const int ci = 4; for (int i = 0; i < 5; i++) v = ci * i + #cl; print(v);
    for (int i = 0; i < 20; i += 3) { a = a * 2 % 1000; } print(a);
    for (int i = 10; i; i--) b--; print(b);
})",
    // While and do loops, with conditions and bodies that leave it to the tree now and then.
    R"(init() {
    int i = 0; int s = 0; list l = {1, 2, "x", 4.5};
    while (i < 30) { s += l[i % 4]; i++; }
    print(s);
    float f = 0; do f += 0.75; while (f < 10); print(f);
    int n = 5; do n--; while (n > 10); print(n);
    int k = 0; string c = "x"; do { k++; if (k == 3) c = 1; } while (k < 6 && c); print(k);
    int m = 0; do m++; while (m < 4 + (m > 2) * 0.5); print(m);
    int j = 0; do { j++; } while (j < 8 + (j == 5) * "y"); print(j);
    string t = "3"; int q = 0; do q++; while (q < t); print(q);
})",
    // Functions that only compute numbers from numbers, and ones that only look so.
    R"(fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
sign(x) { if (x > 0) { return 1; } else if (x < 0) return -1; return 0; }
half(x) { return x / 2.0; }
limit(v, lo, hi) { if (v < lo) return lo; if (v > hi) return hi; return v; }
even(n) { if (n == 0) return true; return odd(n - 1); }
odd(n) { if (n == 0) return false; return even(n - 1); }
none(x) { if (x > 1) return 1; }
named(x) { return x + g; }
int g = 5;
init() {
    print(fib(15)); print(sign(-3) + sign(0) * 10 + sign(2.5) * 100); print(half(5)); print(half(7.5));
    print(limit(15, 0, 10)); print(limit(-1.5, 0, 10)); print(limit(4, 0, 10)); print(even(7)); print(odd(7));
    print(none(5)); print(none(0)); print(named(1));
    int s = 0; for (int i = 0; i < 30; i++) s += fib(i % 10) + limit(i, 5, 20); print(s);
    print(SQRT(fib(10)) + half(fib(6)));
    print(limit(1, 2));
})",
    R"(fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
init() { print(fib(3.5)); print(fib("3")); })",
    R"(twice(a, a) { return a; }
init() { print(twice(1, 2)); })",
    R"(deep(n) { if (n == 0) return 0; return deep(n - 1) + 1; }
init() { print(deep(500)); print(deep(2000)); })",
    R"(div(a, b) { return a / b; }
init() { int s = 0; for (int i = -3; i < 3; i++) s += div(10, i); print(s); })",
    // Values of operators returned, declared and tested.
    R"(both(a, b) { return a < b && b < 10; }
half(x) { return x / 2.0; }
init() {
    for (int i = 0; i < 12; i++) { int z = i * 2; float h = half(i); bool t = both(i, z); print(z + ":" + h + ":" + t); }
    int w = 0; while (w < 5 || w == 6) { w++; } print(w);
    if (w > 4.5 && !(w == 3)) print("yes");
})",
    // Properties and methods inside number loops.
    R"(init() {
    object v = create("C3DVector"); object o = create("CScriptObject"); o.addProperty("n", 0);
    int s = 0;
    for (int i = 0; i < 20; i++) {
        v.x = v.x + i; v.y = v.x * 0.5; s += i % 3;
        if (i == 10) o.n = "ten";
        o.n += 1; o.setProperty("n", o.getProperty("n") + i);
    }
    print(v.x); print(v.y); print(s); print(o.n);
    object m = create("CMap"); object l = create("CVector");
    for (int i = 0; i < 30; i++) { m.put("k" + i % 4, i); l.add(i * 1.5); if (i == 20) l.add("s"); }
    int t = 0; for (int i = 0; i < l.size(); i++) t += l.get(i); print(t); print(m.size()); print(m.get("K3"));
})",
    // Errors from properties and methods in the middle of a loop.
    R"(init() { object v = create("C3DVector"); for (int i = 0; i < 10; i++) { v.x = i; if (i == 5) v = 7; } })",
    R"(init() { object v = create("C3DVector"); int s = 0; for (int i = 0; i < 10; i++) { s += v.x; if (i == 5) v = null; } })",
    R"(init() { object l = create("CVector"); for (int i = 0; i < 10; i++) { l.add(i); print(l.get(i + i % 2)); } })",
    R"(init() { object o = create("CScriptObject"); o.addProperty("a", 1); for (int i = 0; i < 5; i++) o.a = o; })",
    // Method calls and property writes on objects that the call itself lets go of.
    R"(init() {
    object m = create("CMap"); m.put("a", 1);
    print(m.put("b", m = 5)); print(m);
    object v = create("CVector"); v.add(create("CMap")); v.get(0).put("x", 2); print(v.get(0).get("x"));
    object w = create("CVector"); w.add(w); print(w.size()); w.remove(0); print(w.size());
    object p = create("C3DVector"); p.x = (p = 3); print(p);
    print(create("CVector").size());
})",
    // Recursion up to the limit and just past it.
    R"(deep(n) { if (n == 0) return 0; return deep(n - 1) + 1; }
init() { for (int i = 996; i < 1001; i++) print(deep(i)); })",
    // Scopes the run decides: a bare branch that declares, blocks that declare late, names that
    // shadow and stop shadowing, and loops left by break and continue from inner blocks.
    R"(int x = 1;
init() {
    for (int i = 0; i < 4; i++) {
        print(x);
        if (i == 1) int x = 10 + i;
        if (i > 1) { int x = 100; print(x); }
        print(x);
    }
    int k = 0;
    while (true) { k++; { int t = k * 2; if (t > 9) break; if (t == 4) continue; print(t); } }
    do { k--; if (k == 3) continue; { int u = k; if (u < 1) break; } } while (k > -5);
    print(k);
    for (int i = 0; i < 3; i++) { for (int j = 0; j < 3; j++) { if (j == 1) continue; if (i == 2) break; print(i * 10 + j); } }
    if (k < 0) int late = 5;
    print(late);
})",
    // A left operand that is a variable, with a right operand that cannot change it: declared
    // on every way here, on some ways only, or not yet; of other types than numbers; and errors
    // of the right operand, which come after those of the left.
    R"(int g = 7;
init() {
    for (int i = 0; i < 3; i++) {
        print(g + i % 2);
        if (i == 1) int g = 100;
        print(g + i * 2);
        int h = i;
        print(h - (i + g));
    }
    string t = "ab"; list l = {1, 2}; float f = 0.5;
    for (int i = 0; i < 2; i++) { print(t + i % 2); print(l + (i + 1)); print(f * (i - 2)); print(i < (f + 1)); }
})",
    // Counted loops against an int bound: up to the largest int, counting the wrong way,
    // with ++ written first, a counter the body changes, and a bound in a variable.
    R"(init() {
    int n = 0;
    for (int i = 2147483645; i < 2147483647; i++) n++;
    print(n);
    for (int i = 2; i < 4; i--) { print(i); if (i < -1) break; }
    for (int i = -3; i < -1; ++i) print(i);
    for (int i = 0; i < 6; i++) { if (i == 1) i = 3; print(i); }
    int lim = 2; for (int i = 0; i < lim; i++) print(i);
})",
    // Tests of a variable against an int: before its local is declared, and as its type changes.
    R"(int n = 5;
f(m) { if (m < 2) return m; return "big"; }
init() {
    for (int k = 0; k < 2; k++) {
        if (n < 6) print("global");
        int n = k - 1;
        if (n < 0) print("negative");
        n = "7"; if (n < 8) print(n);
        n = 1.5; if (n < 2) print(n);
        while (n < 3) n++;
        print(n);
    }
    print(f(1)); print(f(2.5)); print(f("1")); print(f(null));
})",
    R"(init() { int s = 1; int z = 0; print(s + 1 / z); })",
    R"(init() { if (false) int s = 1; int z = 0; print(s + 1 / z); })",
    R"(init() { for (int i = 0; i < 2; i++) { int z = 1 - i; print(i + 4 % z); } })",
    R"(f(n) { print(n + (1 < n)); return n * (n % 2); } init() { print(f(3)); print(f(0)); })",
    // Assignments of every kind and target, their results used and unused, and type changes.
    R"(init() {
    int a = 1; string s = "s"; bool b = true; float f = 1.5; list l = {1, "x", 2.5};
    object o = create("CScriptObject"); o.addProperty("p", 1);
    print(a = 7); print(s += a); print(b = !b); print(f *= 2); print(a += 0.5); print(a);
    print(l[1] = "y"); print(l[0] += 5); print(l[2] -= 1); print(l);
    print(o.p = "q"); print(o.p += 1); print(o.p); a = 3; a <<= 2; a |= 1; print(a);
    int c = 0; print(c++ + ++c); print(c--); print(--c); print(-c); print(!c); print(~5); print(#l);
    print((a = 1, b = 2, a + b)); print(true && "x"); print(false || 0); print(1 || missing);
    string t = "a"; for (int i = 0; i < 5; i++) t += i; print(t);
    float g = 0; g++; g += true; print(g);
})",
    R"(const int c = 3; init() { c += 1; })",
    R"(const string c = "a"; init() { c++; })",
    R"(init() { int n = 0; n = unknown + 1; })",
    R"(init() { missing = 1; })",
    R"(init() { list l = {1}; print(l[0] = l[1]); })",
    R"(init() { list l = null; l[0] = 1; })",
    R"(init() { int i = 5; print(#i); })",
    R"(init() { object o = null; o.p = 5; })",
    R"(const int c = 3; init() { c = c + 1; })",
    R"(init() { int a = 1; q = a + 2; })",
    R"(init() { int a = 1; float f = 0.5; bool b = true; a = a + f; print(a); a = b && a; print(a); f = a == 1; print(f); })",
    R"(init() { float z = 0.0; print(3 / z); })",
    R"(init() { bool t = true; print(t + 1); })",
    // Errors inside calls: in arguments of commands and methods, nested, and in callees.
    R"(f(x) { return 10 / x; }
init() {
    object m = create("CMap");
    print(m.put("a", f(5)));
    print(m.put("b", f(0)));
})",
    R"(f(x) { return x; }
init() { int z = 0; object m = create("CMap"); m.put("k", m.put("j", 1 / z)); })",
    R"(f(x) { return x; }
init() { int z = 0; object m = create("CMap"); print(f(m.get(1 / z))); })",
    R"(g(o) { return o.nothing(); }
init() { object m = create("CMap"); print(g(m)); })",
    R"(init() { object m = create("CMap"); m.put("a"); })",
    R"(init() { nothere(1, 2); })",
    R"(h() { return; } k() { break; } init() { print(h()); print(k()); int v = k(); })",
    // The object expression of an assignment runs after the value, the list's before its index.
    R"(object v; int n = 0;
get() { n++; return v; }
idx() { n += 10; return 1; }
init() {
    v = create("C3DVector"); list l = {1, 2, 3};
    get().x = n; print(v.x); print(n);
    l[idx()] = n; print(l); print(n);
    l[idx()] = (n = 99); print(l); print(n);
})",
    // Loop conditions are tested before every round, after a continue too, and once more at the
    // end; one that fails on a later round fails where the tree's does.
    R"(int n = 0;
tick(limit) { n++; print("t" + n); return n < limit; }
init() {
    while (tick(3)) print("w");
    for (int i = 0; tick(6); i++) { if (i == 0) continue; print(i); }
    for (int i = 0; i < 0; i++) print("never");
    while (false) print("never");
    int k = 0;
    for (;;) { if (++k > 2) break; print(k); }
    while (true) { k++; if (k < 5) continue; break; }
    print(k);
    int z = 2;
    while (10 / z > 1) z--;
})",
};

TEST(CompiledFormTest, GivesWhatTheTreeGives) {
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        EXPECT_EQ(RunBothWays(program, true), RunBothWays(program, false));
    }
}

TEST(CompiledFormTest, FunctionsOfNumbersGiveTheirResultsAndErrors) {
    Lines out = RunBothWays(kPrograms[15], true);
    EXPECT_EQ(
        out,
        (Lines{"610", "99", "2", "3.75", "10", "0", "4", "false", "true", "1", "null", "6", "669", "11.4162",
               "Invalid parameter count for command limit needed:3 found:2|    init (test.vscr 16:16) \n"}));
    EXPECT_EQ(RunBothWays(kPrograms[17], true).back(),
              "Variable a already exists.|    init (test.vscr 2:21) \n");
    Lines deep = RunBothWays(kPrograms[18], true);
    EXPECT_EQ(deep[0], "500");
    EXPECT_EQ(deep[1].substr(0, 52), "Call stack overflow, more than 1000 calls in progres");
}

TEST(CompiledFormTest, ErrorsInTheMiddleOfALoopKeepTheirTextAndPlace) {
    EXPECT_EQ(RunBothWays(kPrograms[2], true).back(), "Division by zero|    init (test.vscr 1:52) \n");
    EXPECT_EQ(RunBothWays(kPrograms[4], true).back(),
              "List index 5 out of bounds. listsize:5|    init (test.vscr 1:71) \n");
    // The loop went on after the tree took the statements that changed type.
    Lines changed = RunBothWays(kPrograms[1], true);
    EXPECT_EQ(changed[0], "s111111111");
    EXPECT_EQ(changed[1], "435");
    EXPECT_EQ(changed[2], "123.5four5123.5four5123.5four5123.5four5123.5four5123.5four5");
}

TEST(CompiledFormTest, ObjectsInLoopsKeepTheirResultsErrorsAndLifetimes) {
    EXPECT_EQ(RunBothWays(kPrograms[21], true),
              (Lines{"190", "95", "19", "155", "652.5", "4", "27", "<no error>"}));
    EXPECT_EQ(RunBothWays(kPrograms[22], true).back(),
              "Can't convert int to object.|    init (test.vscr 1:73) \n");
    EXPECT_EQ(RunBothWays(kPrograms[23], true).back(), "Object is null|    init (test.vscr 1:92) \n");
    EXPECT_EQ(RunBothWays(kPrograms[25], true).back(),
              "Can't convert object to int.(test.vscr 1:101) |    init (test.vscr 1:97) \n");
    // The object a call lets go of lives until the call is over.
    EXPECT_EQ(
        RunBothWays(kPrograms[26], true),
        (Lines{"null", "5", "2", "1", "0", "Can't convert int to object.|    init (test.vscr 6:37) \n"}));
    // The deepest recursion that fits under the limit, and the first that does not.
    Lines deep = RunBothWays(kPrograms[27], true);
    EXPECT_EQ(deep,
              (Lines{"996", "997", "998", "999",
                     "Call stack overflow, more than 1000 calls in progress|    deep (test.vscr 1:44) \n" +
                         deep.back().substr(deep.back().find('\n') + 1)}));
}

TEST(CompiledFormTest, LoopConditionsRunBeforeEveryRoundAndFailInPlace) {
    EXPECT_EQ(RunBothWays(kPrograms[std::size(kPrograms) - 1], true),
              (Lines{"t1", "w", "t2", "w", "t3", "t4", "t5", "1", "t6", "1", "2", "5",
                     "Division by zero|    init (test.vscr 13:5) \n"}));
}

} // namespace

namespace {

// A function's statements changed after it ran: the next call runs them as they are now.
TEST(CompiledFormTest, ChangedStatementsRunFromTheNextCallOn) {
    test::ScriptRunner runner;
    runner.Load("show() { print(1); }");
    runner.Call("show");
    auto* show = dynamic_cast<scripts::CScriptCommand*>(scripts::g_commandRepository->findCommand("show"));
    ASSERT_NE(show, nullptr);
    scripts::CBlock* body = show->getBody();
    body->appendChanged(new scripts::CExpressionStatement(scripts::CompileExpression("print(2)")));
    runner.Call("show");
    body->insertBefore(new scripts::CExpressionStatement(scripts::CompileExpression("print(0)")),
                       body->statements().front());
    runner.Call("show");
    EXPECT_EQ(runner.lines, (Lines{"1", "1", "2", "0", "1", "2"}));
}

class CQuietDebugger : public scripts::CDebuggerInterface {
public:
    void onStatement(scripts::CExecutable*, scripts::CContext*) override { ++statements; }
    int statements = 0;
};

// Whether every compiled form begins its calls on the code without statement hooks, with that
// code as it was made.
bool AllOnQuickCode() {
    for (scripts::CCompiledFunction* f : scripts::g_interpreter->compiledFunctions) {
        if (f->entry != f->quickCode.data() || f->quickTurned)
            return false;
        for (std::size_t i = 0; i < f->quickCode.size(); ++i)
            if (f->quickCode[i].op != f->quickOps[i])
                return false;
    }
    return true;
}
bool AllOnHookedCode() {
    for (scripts::CCompiledFunction* f : scripts::g_interpreter->compiledFunctions)
        if (f->entry != f->code.data())
            return false;
    return true;
}

// While a debugger is attached calls begin on the code with statement hooks, forms made meanwhile
// too; once it goes they begin on the code without them again, which is as it was made.
TEST(CompiledFormTest, CallsBeginOnTheCodeWithHooksOnlyWhileADebuggerIsAttached) {
    test::ScriptRunner runner;
    runner.Load("fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
                "twice(n) { return 2 * n; }\n"
                "init() { print(fib(10)); }\n"
                "later() { print(twice(fib(5))); }");
    runner.Call("init");
    ASSERT_FALSE(scripts::g_interpreter->compiledFunctions.empty());
    EXPECT_TRUE(AllOnQuickCode());
    CQuietDebugger debugger;
    scripts::g_debugger = &debugger;
    EXPECT_TRUE(AllOnHookedCode());
    runner.Call("later");
    EXPECT_TRUE(AllOnHookedCode());
    int seen = debugger.statements;
    EXPECT_GT(seen, 0);
    scripts::g_debugger = nullptr;
    EXPECT_TRUE(AllOnQuickCode());
    runner.Call("later");
    runner.Call("init");
    EXPECT_EQ(debugger.statements, seen);
    EXPECT_EQ(runner.lines, (Lines{"55", "10", "10", "55"}));
}

} // namespace

namespace {

// "shadow" declares x in the scope of the script that calls it, nearer than the global x.
class CShadowWrapper : public scripts::CCommandWrapper {
public:
    void registerCommands() override {
        scripts::g_commandRepository->addCommand(new scripts::CNativeCommand("shadow", 1, 0, this));
    }
    scripts::CValue* execute(int, scripts::ValueList*) override {
        scripts::CNamespace* ns = scripts::g_interpreter->callStack.back().ns();
        while (ns->getParent() && ns->getParent()->getParent())
            ns = ns->getParent();
        ns->declareVariable("x", false, scripts::g_valuePool->newInt(2));
        return nullptr;
    }
};

// A call in progress finds its names anew when a scope it does not own declares one of them.
TEST(CompiledFormTest, ADeclarationOutsideTheCallShadowsNamesInTheMiddleOfIt) {
    for (bool compiled : {true, false}) {
        SCOPED_TRACE(compiled);
        test::ScriptRunner runner;
        scripts::RegisterCommandWrapper(new CShadowWrapper());
        test::UseFastForms(compiled);
        scripts::CNamespace* global = scripts::g_globalContext->getNamespace();
        global->declareVariable("x", false, scripts::g_valuePool->newInt(1));
        runner.Load(
            "init() { int s = 0; for (int i = 0; i < 3; i++) { s = s * 10 + x; if (i == 0) shadow(); }"
            " print(s); }");
        // The script's globals see the application's.
        scripts::g_commandRepository->findNamespace("test.vscr")->setParent(global);
        runner.Call("init");
        EXPECT_EQ(runner.lines, (Lines{"122"}));
    }
}

} // namespace

namespace {

// A function that keeps its variables in its frame makes no scope for its calls, its blocks or
// its loops; one that leaves an expression to the tree keeps them in scopes.
TEST(CompiledFormTest, CallsOfFunctionsWithLocalsMakeNoScope) {
    test::ScriptRunner runner;
    runner.Load(
        "fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\r\n"
        "loops(n) { int s = 0; for (int i = 0; i < n; i++) { int t = i; s += t; } return s; }\r\n"
        "element(o) { int n = 1; o.x += n; ++o.y; return o.x + o.y; }\r\n"
        "tree(o) { int n = 1; o.x += n; if (n > 1) o.x() += n; return o.x; }\r\n"
        "init() { print(fib(10)); print(loops(4)); object v = create(\"C3DVector\"); print(element(v));"
        " print(tree(v)); }");
    std::uint64_t before = scripts::g_interpreter->lastScopeSerial;
    runner.Call("init");
    EXPECT_EQ(runner.lines, (Lines{"55", "6", "2", "2"}));
    // The scope of the one call of the tree's function, and its block's.
    EXPECT_EQ(scripts::g_interpreter->lastScopeSerial - before, 2u);
}

} // namespace

namespace {

// Counts the objects it made that have gone.
class CTrackedWrapper : public scripts::CCommandWrapper {
public:
    class CTracked : public scripts::CScriptObject {
    public:
        explicit CTracked(int* gone) : m_gone(gone) {}
        ~CTracked() override { ++*m_gone; }

    private:
        int* m_gone;
    };
    void registerCommands() override {
        scripts::g_commandRepository->addCommand(new scripts::CNativeCommand("newTracked", 1, 0, this));
        scripts::g_commandRepository->addCommand(new scripts::CNativeCommand("gone", 2, 0, this));
    }
    scripts::CValue* execute(int id, scripts::ValueList*) override {
        if (id == 2)
            return scripts::g_valuePool->newInt(m_gone);
        return scripts::g_valuePool->newObject(new CTracked(&m_gone));
    }

private:
    int m_gone = 0;
};

// A call's frame keeps a parameter's number for the next call, never an object: the object goes
// when the last reference outside the call goes.
TEST(CompiledFormTest, AnObjectParameterGoesWithTheCallsThatHeldIt) {
    test::ScriptRunner runner;
    scripts::RegisterCommandWrapper(new CTrackedWrapper());
    runner.Load("keep(o, n) { if (n > 0) return keep(o, n - 1); return n; }\r\n"
                "init() { object t = newTracked(); keep(t, 3); print(gone()); t = null; print(gone());\r\n"
                "    keep(newTracked(), 2); print(gone()); keep(1, 0); print(gone()); }");
    runner.Call("init");
    EXPECT_EQ(runner.lines, (Lines{"0", "1", "2", "2"}));
}

} // namespace
