// The statements games write all the time, on objects, lists and their elements, run in the
// compiled form with the function's variables in its frame, leaving nothing to the tree: compound
// assignments and counters on properties and list elements, comparisons with null, declarations
// from elements. Every program runs both ways with its printed lines and errors pinned.
#include "run_both_ways.h"
#include "scripts/compiled_function.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using test::Lines;

std::string Joined(const Lines& out) {
    std::string text;
    for (std::size_t i = 0; i < out.size(); ++i)
        text += (i ? "|" : "") + out[i];
    return text;
}

// Whether every script function ran on a compiled form that keeps its variables in its frame and
// leaves no expression to the tree.
bool AllCompiledWithLocals() {
    const auto& functions = scripts::g_interpreter->compiledFunctions;
    return !functions.empty() && std::all_of(functions.begin(), functions.end(), [](const auto* f) {
        return f->usesLocals &&
               std::none_of(f->code.begin(), f->code.end(),
                            [](const scripts::Instruction& i) { return i.op == scripts::Op::Tree; });
    });
}

// The pinned programs both ways, and once more on the compiled form to see that nothing of them
// was left to the tree.
void ExpectPinnedAndCompiled(const std::vector<test::Pinned>& programs) {
    test::ExpectPinned(programs, Joined);
    for (const test::Pinned& p : programs) {
        test::ScriptRunner runner;
        runner.RunError(p.program);
        EXPECT_TRUE(AllCompiledWithLocals()) << p.program;
    }
}

// A property of each type changed by each operator, with the right operand a local, a constant or
// a call's result; results used and unused; numbers that change type on the way; and the errors
// the tree gives for each part of the statement, in its order.
TEST(CompiledStatementsTest, CompoundAssignmentsToPropertiesGiveWhatTheTreeGives) {
    const char* head = "id(v) { return v; }\n"
                       "init() { object o = create(\"CObject\"); o.addProperty(\"i\", 7);"
                       " o.addProperty(\"f\", 1.5); o.addProperty(\"s\", \"t\"); o.addProperty(\"b\", true);"
                       " int k = 3; float h = 0.5; string t = \"u\";\n";
    auto program = [head](const std::string& body) { return std::string(head) + body + "\n}"; };
    std::vector<std::string> texts = {
        program("o.i += k; o.i -= 2; o.i *= h; o.i /= 2; o.i %= 3; show(o.i);"
                " o.f += k; o.f -= 0.25; o.f *= id(2); o.f /= h; show(o.f);"
                " o.s += t; o.s += k; o.s += 2.5; show(o.s);"),
        program("show(o.i += 1); show(o.f *= 2); show(o.s += \"x\"); show(o.i -= id(4)); show(o.i);"),
        program("for (int n = 0; n < 5; n++) { o.i += n; o.f += h; } show(o.i); show(o.f);"),
        program("o.i += 65536 * 32767; o.i += 65536 * 32767; show(o.i); o.i += 0.5; show(o.i);"),
        program("o.b += 1;"),
        program("o.s -= 1;"),
        program("o.i /= 0;"),
        program("o.i %= 0.0;"),
        program("o.missing += 1;"),
        program("object z = null; z.p += 1;"),
        program("object z = null; z.p += missing;"),
        program("o.i += missing;"),
        program("for (int n = 0; n < 3; n++) { if (n == 2) o = null; o.i += 1; show(o.i); }"),
        program(
            "object v = create(\"C3DVector\"); v.x += 1.5; v.y -= k; v.z += v.x * 2; show(v.x); show(v.y);"
            " show(v.z); v.x += \"2\"; show(v.x);"),
    };
    std::vector<test::Pinned> programs;
    const char* outputs[] = {
        "int 2|float 17|string \"tu32.5\"|<no error>",
        "int 8|float 3|string \"tx\"|int 4|int 4|<no error>",
        "int 17|float 4|<no error>",
        "int -131065|int -131064|<no error>",
        "Operator + unsupported for types boolean and int|    init (test.vscr 3:1) \n",
        "Operator - unsupported for types string and int|    init (test.vscr 3:1) \n",
        "Division by zero|    init (test.vscr 3:1) \n",
        "Division by zero|    init (test.vscr 3:1) \n",
        "Can't read property. missing doesn't exists.(test.vscr 3:11) |    init (test.vscr 3:1) \n",
        "Object is null|    init (test.vscr 3:22) \n",
        "Undeclared variable missing(test.vscr 3:32) |    init (test.vscr 3:18) \n",
        "Undeclared variable missing(test.vscr 3:15) |    init (test.vscr 3:1) \n",
        "int 8|int 9|Object is null|    init (test.vscr 3:57) \n",
        "float 1.5|float -3|float 3|float 3.5|<no error>",
    };
    for (std::size_t i = 0; i < texts.size(); ++i)
        programs.push_back({texts[i].c_str(), outputs[i]});
    ExpectPinnedAndCompiled(programs);
}

// The same for list elements, and ++ and -- before properties and elements: an element of each
// type, indexes out of bounds, lists that are null, and targets whose parts are evaluated twice,
// as the tree evaluates them: once to read, once to store.
TEST(CompiledStatementsTest, CompoundAssignmentsAndCountersOnElementsGiveWhatTheTreeGives) {
    const std::vector<test::Pinned> programs = {
        {"init() { list l = {1, 2.5, \"a\", true}; int k = 2; l[0] += k; l[1] *= k; l[2] += k; show(l);"
         " for (int i = 0; i < 2; i++) l[i] -= 0.5; show(l); show(l[0] += 10); show(++l[1]);"
         " show(--l[0]); ++l[0]; show(l); }",
         "list [3,5,\"a2\",true]|list [2.5,4.5,\"a2\",true]|float 12.5|float 5.5|float 11.5|"
         "list [12.5,5.5,\"a2\",true]|<no error>"},
        {"init() { list l = {1, 2}; int k = 5; l[k] += 1; }",
         "List index 5 out of bounds. listsize:2|    init (test.vscr 1:41) \n"},
        {"init() { list l = {1, 2}; ++l[-1]; }",
         "List index -1 out of bounds. listsize:2|    init (test.vscr 1:33) \n"},
        {"init() { list l = null; l[0] += 1; }", "List is null|    init (test.vscr 1:28) \n"},
        {"init() { list l = {true}; ++l[0]; }",
         "Increment unsupported for type boolean|    init (test.vscr 1:27) \n"},
        {"init() { list l = {\"s\"}; show(--l[0]); }",
         "Decrement unsupported for type string|    init (test.vscr 1:30) \n"},
        {"int n = 0; at() { n++; show(n); return 0; }\n"
         "init() { list l = {10, 20}; l[at()] += 1; ++l[at()]; show(l); }",
         "int 1|int 2|int 3|int 4|list [12,20]|<no error>"},
        {"int n = 0; it(o) { n++; show(n); return o; }\n"
         "init() { object o = create(\"CObject\"); o.addProperty(\"p\", 1); it(o).p += 2; ++it(o).p;"
         " show(++o.p); show(--o.p); show(o.p); }",
         "int 1|int 2|int 3|int 4|int 5|int 4|int 4|<no error>"},
        {"init() { list l = {{1, 2}, {3}}; l[0][1] += 5; ++l[1][0]; show(l); object o = create(\"CObject\");"
         " o.addProperty(\"l\", l); o.l[1][0] *= 2; show(l); list m = {1}; m[0] = o; m[0].l[0][0] -= 1;"
         " show(l); }",
         "list [[1,7],[4]]|list [[1,7],[8]]|list [[0,7],[8]]|<no error>"},
        {"init() { const list cl = {1, 2}; cl[0] += 5; ++cl[1]; show(cl); const object o = "
         "create(\"CObject\");"
         " o.addProperty(\"p\", 1); o.p += 1; ++o.p; show(o.p); }",
         "list [6,3]|int 3|<no error>"},
        {"init() { object o = create(\"CObject\"); o.addProperty(\"f\", 0.5); o.addProperty(\"s\", \"a\");"
         " show(++o.f); show(o.f); --o.f; show(--o.f); ++o.s; }",
         "float 1.5|float 1.5|float -0.5|Increment unsupported for type string|"
         "    init (test.vscr 1:134) \n"},
        {"init() { object z; ++z.p; }", "Object is null|    init (test.vscr 1:25) \n"},
        {"init() { list l = {1, 2, 3}; int s = 0; for (int i = 0; i < 3; i++) { l[i] += i; ++l[i];"
         " s += l[i]; } show(s); show(l); }",
         "int 12|list [2,4,6]|<no error>"},
    };
    ExpectPinnedAndCompiled(programs);
}

// == and != with null on either side, for values of every type, as a test and as a value: a
// variable, a local, an element or a call's result; an undeclared name fails as it does.
TEST(CompiledStatementsTest, ComparisonsWithNullGiveWhatTheTreeGives) {
    const std::vector<test::Pinned> programs = {
        {"id(v) { return v; }\n"
         "init() { object o = create(\"CObject\"); list l = {1}; list e = null; object z;"
         " list v[12]; v[0] = 0; v[1] = 1; v[2] = 0.0; v[3] = 2.5; v[4] = \"\"; v[5] = \"x\"; v[6] = true;"
         " v[7] = false; v[8] = null; v[9] = o; v[10] = l; v[11] = e;\n"
         " for (int i = 0; i < 12; i++) { int b = 0; if (v[i] == null) b += 1; if (v[i] != null) b += 2;"
         " if (null == v[i]) b += 4; if (null != id(v[i])) b += 8; bool e = v[i] == null; bool n = null != "
         "v[i];"
         " bool c = id(v[i]) == null; if (e) b += 16; if (n) b += 32; if (c) b += 64; show(b); }\n"
         " show(o == null); show(o != null); show(z == null); show(null != z); show(e == null);"
         " show(l != null); if (z == null) show(1); if (o != null) show(2); while (z != null) z = null; }",
         "int 85|int 42|int 85|int 42|int 42|int 42|int 42|int 85|int 85|int 42|int 42|int 85|"
         "boolean false|boolean true|boolean true|boolean false|boolean true|boolean true|int 1|int 2|"
         "<no error>"},
        {"init() { if (missing != null) show(1); }",
         "Undeclared variable missing(test.vscr 1:22) |    init (test.vscr 1:10) \n"},
        {"init() { show(null == missing); }",
         "Undeclared variable missing(test.vscr 1:30) |    init (test.vscr 1:14) \n"},
        {"init() { object first = create(\"CObject\"); object o = first; for (int i = 0; i < 3; i++) {"
         " object n = create(\"CObject\"); o.addProperty(\"next\", n); o = n; } o.addProperty(\"next\", "
         "null);"
         " int count = 0; object p = first; while (p != null) { count++; p = p.next; } show(count); }",
         "int 4|<no error>"},
    };
    ExpectPinnedAndCompiled(programs);
}

// Declarations of each type from elements, variables, calls and constants, in loops that declare
// them again every round, with the conversions and errors of the declared type.
TEST(CompiledStatementsTest, DeclarationsFromAnyExpressionGiveWhatTheTreeGives) {
    const std::vector<test::Pinned> programs = {
        {"id(v) { return v; }\n"
         "init() { object o = create(\"CObject\"); list l = {1, 2.5, \"t\", true, null}; l[4] = o; float s = "
         "0;"
         " for (int i = 0; i < 3; i++) { int a = l[0]; float b = l[1]; string c = l[2]; bool d = l[3];"
         " object e = l[4]; int f = l[1]; float g = l[0]; string h = l[0]; int j = id(i) * 2; object k = e;"
         " const int m = i; s += a + b + f + g + j + m; show(c + h); show(d); show(e == o); show(k != null); "
         "}"
         " show(s); }",
         "string \"t1\"|boolean true|boolean true|boolean true|string \"t1\"|boolean true|boolean true|"
         "boolean true|string \"t1\"|boolean true|boolean true|boolean true|float 28.5|<no error>"},
        {"init() { list l = {\"x\"}; for (int i = 0; i < 2; i++) { object o = l[0]; } }",
         "Can't convert string to object.|    init (test.vscr 1:63) \n"},
        {"init() { list l = {1}; for (int i = 0; i < 2; i++) { object o = l[0]; } }",
         "Can't convert int to object.|    init (test.vscr 1:61) \n"},
        {"init() { for (int i = 0; i < 2; i++) { int a = missing; } }",
         "Undeclared variable missing(test.vscr 1:55) |    init (test.vscr 1:44) \n"},
        {"init() { object o = null; list l = {null}; for (int i = 0; i < 2; i++) { object a = l[0];"
         " object b = o; show(a == null); show(b == null); } }",
         "boolean true|boolean true|boolean true|boolean true|<no error>"},
    };
    ExpectPinnedAndCompiled(programs);
}

// The methods of the interpreter's own vector on elements of every kind, as a loop calls them, and
// their errors: an index out of range or of another type, a wrong count of arguments.
TEST(CompiledStatementsTest, VectorMethodsGiveWhatTheTreeGives) {
    const std::vector<test::Pinned> programs = {
        {"init() { object v = create(\"CVector\"); object o = create(\"CObject\"); v.add(1); v.add(2.5);"
         " v.add(\"t\"); v.add(true); v.add(null); v.add(o); int n = v.size();"
         " for (int i = 0; i < n; i++) { show(v.set(i, i * 2)); show(v.get(i)); }"
         " show(v.set(1, o)); show(v.set(2, \"s\")); show(v.get(1) == o); show(v.remove(2)); "
         "show(v.remove(0));"
         " show(v.size()); show(v.set(0, null)); show(v.get(0)); show(v.remove(0)); show(v.size()); }",
         "int 1|int 0|float 2.5|int 2|string \"t\"|int 4|boolean true|int 6|null null|int 8|"
         "object scripts::CScriptObject|int 10|int 2|int 4|boolean true|string \"s\"|int 0|int 4|"
         "object scripts::CScriptObject|null null|null null|int 3|<no error>"},
        {"init() { object v = create(\"CVector\"); v.add(1); v.set(1, 2); }",
         "Invalid index 1 used while setting to vector(1)|    init (test.vscr 1:55) \n"},
        {"init() { object v = create(\"CVector\"); v.add(1); show(v.set(\"0\", 2)); show(v.set(0.5, 3));"
         " show(v.remove(0.9)); show(v.size()); }",
         "int 1|int 2|int 3|int 0|<no error>"},
        {"init() { object v = create(\"CVector\"); v.add(1); v.remove(-1); }",
         "Invalid index -1 used for removing from vector(1)|    init (test.vscr 1:58) \n"},
        {"init() { object v = create(\"CVector\"); v.add(1); v.set(0); }",
         "Invalid parameter count for method scripts::CVector.set needed:2 found:1|"
         "    init (test.vscr 1:55) \n"},
        {"init() { object v = create(\"CVector\"); for (int i = 0; i < 5; i++) v.add(i); int s = 0;"
         " for (int k = 0; k < 3; k++) for (int i = 0; i < v.size(); i++) { v.set(i, v.get(i) + k); s += "
         "v.get(i); }"
         " show(s); while (v.size() > 0) s -= v.remove(0); show(s); }",
         "int 50|int 25|<no error>"},
    };
    ExpectPinnedAndCompiled(programs);
}

} // namespace
