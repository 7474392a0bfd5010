// The debugger hook, the statement map and the frame data the debugger reads.
#include "run_both_ways.h"
#include "script_runner.h"
#include "scripts/call_stack.h"
#include "scripts/debugger.h"
#include "scripts/expression.h"
#include "scripts/script_command.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Records one entry for every statement the hook reports: its class name in classes and the call
// stack size in depth, so equal indexes describe the same statement. With watch on, it also
// evaluates an expression in the middle of the run, as a debugger's watch window would.
class CCountingDebugger : public scripts::CDebuggerInterface {
public:
    void onStatement(scripts::CExecutable* statement, scripts::CContext* context) override {
        classes.push_back(statement->GetClassName());
        // The stack holds only the calls waiting below the running function: it has one entry
        // while f runs, called from init.
        depth.push_back(scripts::g_interpreter->callStack.size());
        // A watch expression evaluated in the statement's own scope.
        if (watch && context->getNamespace()->hasVariable("a")) {
            // The hook runs before its statement, so at "int a = 1" there is no a yet and
            // evaluating would fail; the hasVariable test skips that statement.
            scripts::ValueHolder v(scripts::EvaluateExpression("a * 10", context));
            watched.push_back(v->toInt());
        }
    }
    std::vector<std::string> classes;
    std::vector<std::size_t> depth;
    // Shorter than classes, because statements that cannot see a add nothing; its indexes do not
    // match those of the other two vectors.
    std::vector<int> watched;
    bool watch = false;
};

class DebuggerTest : public ::testing::Test {
protected:
    // Runs even after a failed ASSERT, so the global pointer is cleared before the fixture's
    // debugger is destroyed and before the next test runs a script.
    void TearDown() override { scripts::g_debugger = nullptr; }
    test::ScriptRunner runner;
    CCountingDebugger debugger;
};

// The count stays at 13 with the watch switched on, which also shows that evaluating an expression
// from inside the hook does not run the hook again.
TEST_F(DebuggerTest, HookRunsOncePerStatementExecution) {
    runner.Load("f(v) { return v; }\r\n"
                "init() {\r\n"
                "  int a = 1;\r\n"
                "  for (int i = 0; i < 3; i++) a++;\r\n"
                "  if (a > 1) { } else { }\r\n"
                "  while (false) ;\r\n"
                "  f(a);\r\n"
                "}\r\n");
    scripts::g_debugger = &debugger;
    debugger.watch = true;
    runner.Call("init");
    // declaration, for, its initial declaration, three bodies and three steps, if, while, the
    // call statement and the return inside f.
    EXPECT_EQ(debugger.classes.size(), 13u);
    EXPECT_EQ(debugger.classes.front(), "scripts::CDeclaration");
    EXPECT_EQ(debugger.classes[1], "scripts::CFor");
    EXPECT_EQ(debugger.classes.back(), "scripts::CReturn");
    EXPECT_EQ(debugger.depth.back(), 1u); // inside f, called from init
    // The loop takes a from 1 to 4, and the last statement that sees a is the call f(a) in init,
    // giving 4 * 10 = 40. The return inside f adds nothing, as f has only v.
    EXPECT_EQ(debugger.watched.back(), 40);
}

TEST_F(DebuggerTest, StatementMapKeepsTheRightmostStatementOfALine) {
    runner.Load("init() {\r\n  int a = 1; a = 2;\r\n  a = 3;\r\n}\r\n");
    auto& lines = scripts::g_interpreter->statementMap["test.vscr"];
    // Checked before indexing, because operator[] would itself create an empty entry for a line
    // that is absent, and its statement could not be used.
    ASSERT_EQ(lines.count(2), 1u);
    EXPECT_EQ(lines[2].column, 14);
    EXPECT_EQ(lines[2].statement->GetClassName(), std::string("scripts::CExpressionStatement"));
    EXPECT_EQ(lines[3].column, 3);
    EXPECT_EQ(lines[3].statement->getOwner()->getName(), "init");
}

TEST_F(DebuggerTest, BlocksAndDeclarationGroupsAreNotInTheStatementMap) {
    // A breakpoint there would never stop: only the statements inside run the hook.
    runner.Load(
        "init()\r\n{\r\n  int\r\n    a = 1,\r\n    b = 2;\r\n  if (a)\r\n  {\r\n    a = 3;\r\n  }\r\n}\r\n");
    auto& lines = scripts::g_interpreter->statementMap["test.vscr"];
    std::vector<int> recorded;
    for (auto& [line, entry] : lines)
        recorded.push_back(line);
    EXPECT_EQ(recorded, (std::vector<int>{4, 5, 6, 8}));
}

// Covers the trace text first, then name lookup in a scope nested in the script's own namespace,
// built by hand.
TEST_F(DebuggerTest, FramesAndNamespaces) {
    runner.Load(
        "int g = 1;\r\nouter() { int x = 2; return inner(x); }\r\ninner(y) { return GETSTACKTRACE(); }");
    // The innermost call comes first, and each position is that of the call's opening parenthesis:
    // column 32 is the one after GETSTACKTRACE, column 34 the one after inner. The outer quotes
    // belong to the runner's way of showing a string.
    EXPECT_EQ(runner.Call("outer"), "\"    inner (test.vscr 3:32) \n    outer (test.vscr 2:34) \n\"");
    scripts::CNamespace* root = scripts::g_commandRepository->findNamespace("test.vscr");
    ASSERT_NE(root, nullptr);
    scripts::CNamespace inner(root);
    inner.declareVariable("Local", false, scripts::g_valuePool->newInt(3));
    // This g hides the script's own g, and the true makes it read-only in this scope alone: the
    // root's g stays writable.
    inner.declareVariable("g", true, scripts::g_valuePool->newInt(4));
    // The caller owns the returned set. Names come back in lower case, whatever case they were
    // declared in, and lookups such as isReadOnly("G") ignore case.
    std::unique_ptr<std::set<std::string>> names(inner.getVariableNames());
    EXPECT_EQ(*names, (std::set<std::string>{"g", "local"}));
    EXPECT_TRUE(inner.isReadOnly("G"));
    EXPECT_FALSE(root->isReadOnly("g"));
    scripts::CContext context(&inner);
    scripts::ValueHolder v(scripts::EvaluateExpression("g + local", &context));
    // 4 from the inner g plus 3 from local; had the root's g been found, the sum would be 4.
    EXPECT_EQ(v->toInt(), 7);
}

// What a debugger reads of the innermost call at its return statement.
class CFrameDebugger : public scripts::CDebuggerInterface {
public:
    void onStatement(scripts::CExecutable* statement, scripts::CContext* context) override {
        // Of the three returns in the test script, only inner's runs with two calls waiting, init
        // and outer; the returns of init and outer see fewer and are skipped.
        if (std::string(statement->GetClassName()) != "scripts::CReturn" ||
            scripts::g_interpreter->callStack.size() != 2)
            return;
        scripts::CNamespace* ns = context->getNamespace();
        std::unique_ptr<std::set<std::string>> all(ns->getVariableNames());
        names = *all;
        // The names are asked for in other cases than the script uses, and the entry found gives
        // back the declared spelling: "COUNT" finds Count. getVariableNames, by contrast, gives
        // lower case.
        for (const char* name : {"COUNT", "e", "local"})
            if (scripts::VariableEntry* e = ns->findEntry(scripts::PreparedName(name)))
                declared.push_back(*e->name);
        // The front of the stack is the outermost call and the back is the direct caller of the
        // running function.
        callers = scripts::g_interpreter->callStack.front().name() + " " +
                  scripts::g_interpreter->callStack.back().name();
        callerSeesX = scripts::g_interpreter->callStack.back().ns()->hasVariable("x");
    }
    std::set<std::string> names;
    std::vector<std::string> declared;
    std::string callers;
    bool callerSeesX = false;
};

TEST_F(DebuggerTest, ACallsFrameShowsItsVariablesAsDeclared) {
    // Five parameters: the last one goes past the first few a scope keeps in place.
    runner.Load("outer() { int x = 2; return inner(x, 2, 3, 4, 5); }\r\n"
                "inner(Count, b, c, d, E) { int Local = Count + E; return Local; }\r\n"
                "init() { return outer(); }");
    CFrameDebugger frames;
    scripts::g_debugger = &frames;
    // Count is 2, from x, and E is 5, so Local is 7.
    EXPECT_EQ(runner.Call("init"), "7");
    EXPECT_EQ(frames.names, (std::set<std::string>{"count", "b", "c", "d", "e", "local"}));
    EXPECT_EQ(frames.declared, (std::vector<std::string>{"Count", "E", "Local"}));
    EXPECT_EQ(frames.callers, "init outer");
    EXPECT_TRUE(frames.callerSeesX);
}

// What the debugger reads of the caller's frame in every statement of the innermost call: the
// variables of the blocks and loops the caller called from, and at each return the trace.
class CCallerDebugger : public scripts::CDebuggerInterface {
public:
    void onStatement(scripts::CExecutable* statement, scripts::CContext*) override {
        const auto& frames = scripts::g_interpreter->callStack;
        if (frames.empty() || statement->getOwner()->getName() != "inner")
            return;
        // The scope is put together from the frame's namespace and its locals, so variables of the
        // caller's open blocks and loops are listed by name even when they are kept in the frame.
        scripts::CCallerScope scope(frames.back().ns(), frames.back().locals());
        std::unique_ptr<std::set<std::string>> all(scope.get()->getVariableNames());
        std::string line;
        for (const std::string& name : *all)
            line += name + " ";
        seen.push_back(line + "| " + scripts::CallStackText(nullptr));
    }
    std::vector<std::string> seen;
};

// The same script must show the same frames with the fast forms on and off. inner is called three
// times: in the round with k at 1, where a, b and k are alive; in the block that declares c, after
// b and k have ended; and from the final return, with only a left.
TEST(DebuggerFramesTest, ACallersFrameShowsTheScopesItCalledFrom) {
    for (bool compiled : {true, false}) {
        SCOPED_TRACE(compiled);
        test::ScriptRunner runner;
        test::UseFastForms(compiled);
        runner.Load(
            "inner(n) { return n; }\r\n"
            "outer() { int a = 1; for (int k = 0; k < 2; k++) { if (k == 1) { int b = 5; inner(b); } }"
            " { int c = 3; inner(c); } return inner(a); }\r\n"
            "init() { return outer(); }");
        CCallerDebugger frames;
        scripts::g_debugger = &frames;
        EXPECT_EQ(runner.Call("init"), "1");
        // There is no fixture here to clear the hook, and frames goes out of scope at the end of
        // each round.
        scripts::g_debugger = nullptr;
        EXPECT_EQ(frames.seen, (std::vector<std::string>{
                                   "a b k |     outer (test.vscr 2:82) \n    init (test.vscr 3:22) \n",
                                   "a c |     outer (test.vscr 2:109) \n    init (test.vscr 3:22) \n",
                                   "a |     outer (test.vscr 2:128) \n    init (test.vscr 3:22) \n",
                               }));
    }
}

// copy is taken before the element is assigned, yet it reads [5] afterwards: getValue hands out a
// value that refers to the same list, not a duplicate of its elements.
TEST_F(DebuggerTest, ListVariablesShareTheirList) {
    scripts::CNamespace ns;
    ns.declareVariable("l", false,
                       runner.Eval("TOKENIZE(\"a\", \" \")") == "[\"a\"]"
                           ? scripts::EvaluateExpression("TOKENIZE(\"a\", \" \")", nullptr)
                           : nullptr);
    scripts::CContext context(&ns);
    scripts::ValueHolder copy(ns.getValue("L"));
    // The assignment is an expression with a result of its own, which has to be given back to the
    // pool even though nobody reads it.
    scripts::g_valuePool->release(scripts::EvaluateExpression("l[0] = 5", &context));
    EXPECT_EQ(copy->sourceText(), "[5]");
}

} // namespace

namespace {

// The text is rebuilt from the parsed statements rather than cut from the source: bool comes back
// as boolean, and the spaces around operators are gone.
TEST(StatementTextTest, TextsForInspection) {
    test::ScriptRunner runner;
    runner.Load("f(a) {\r\n  const int x = a + 1;\r\n  bool b;\r\n  if (x) return x; else return;\r\n"
                "  while (a) break;\r\n  do continue; while (a);\r\n  for (int i = 0; i < 2; i++) ;\r\n"
                "  list l[2];\r\n}\r\n");
    // The cast gives null both when f was not found and when the command is of another class, and
    // the assertion then stops the test before getBody is called.
    auto* f = dynamic_cast<scripts::CScriptCommand*>(scripts::g_commandRepository->findCommand("f"));
    ASSERT_NE(f, nullptr);
    // Texts follow the statements' own forms: a group of declarations adds ";\n" per declaration
    // and its block adds another.
    EXPECT_EQ(f->getBody()->text(),
              "{\nconst int x=a+1;\n;\n;\nboolean b;\n;\n;\nif (x)\nreturn x;\nelse\nreturn;\n;\n"
              "while (a)\nbreak;\n;\ndo\ncontinue;\nwhile (a)\n;\nfor (int i=0;i<2;i++)\n;\n;\n"
              "list l[2];\n;\n}\n");
}

// The class name is compared without regard to case, a mismatch throws with both names in the
// message, and a null object passes for whatever class is asked, giving null.
TEST(StatementTextTest, ObjectClassChecks) {
    test::ScriptRunner runner;
    scripts::ValueHolder map(scripts::g_valuePool->newObject(new scripts::CMap()));
    EXPECT_NE(map->toObject("SCRIPTS::cmap"), nullptr);
    try {
        map->toObject("scripts::CVector");
        FAIL();
    } catch (const scripts::CScriptException& e) {
        EXPECT_EQ(e.GetMessage(), "Invalid class, expected scripts::CVector found scripts::CMap");
    }
    scripts::ValueHolder none(scripts::g_valuePool->newObject(nullptr));
    EXPECT_EQ(none->toObject("anything"), nullptr);
    // A method without arguments accepts an absent argument list.
    scripts::ValueHolder size(map->toObject()->invoke(3005, nullptr));
    EXPECT_EQ(size->toInt(), 0);
}

} // namespace

namespace {

// A debugger attached by the script itself ("attach"), while calls are in progress that keep
// their variables in their frames: it sees them by name at every statement and in the call
// stack's frames, and what it assigns there stays.
class CLateDebugger : public scripts::CDebuggerInterface, public scripts::CCommandWrapper {
public:
    // The object is both the command's handler and the debugger, so calling attach in a script
    // reaches execute, which installs the object as the hook.
    void registerCommands() override {
        scripts::g_commandRepository->addCommand(new scripts::CNativeCommand("attach", 1, 0, this));
    }
    scripts::CValue* execute(int, scripts::ValueList*) override {
        scripts::g_debugger = this;
        return nullptr;
    }
    void onStatement(scripts::CExecutable* statement, scripts::CContext* context) override {
        scripts::CNamespace* ns = context->getNamespace();
        std::unique_ptr<std::set<std::string>> all(ns->getVariableNames());
        std::string line = statement->getOwner()->getName() + ":";
        for (const std::string& name : *all)
            line += " " + name;
        // back() needs at least one waiting call. That holds because the script attaches from
        // outer, which init called, and init has no further statement to run.
        const scripts::CallFrame& caller = scripts::g_interpreter->callStack.back();
        scripts::CCallerScope scope(caller.ns(), caller.locals());
        line += std::string(" | caller x ") + (scope.get()->hasVariable("x") ? "seen" : "unseen");
        seen.push_back(line);
        // The watch changes the caller's x before it is read.
        if (ns->hasVariable("w") && !ns->hasVariable("z"))
            scripts::ReleaseValue(scripts::EvaluateExpression("x = 10", context));
    }
    std::vector<std::string> seen;
};

TEST(LateDebuggerTest, SeesAndChangesTheVariablesOfCallsInProgress) {
    test::ScriptRunner runner;
    auto* debugger = new CLateDebugger();
    scripts::RegisterCommandWrapper(debugger);
    runner.Load(
        "inner(y) { int z = y + 1; if (z > 3) z = z * 2; return z; }\r\n"
        "outer(p) { int x = 2; attach(); int w = 1; w = x + 1; for (int k = 0; k < 2; k++) w--; if (w > "
        "0) w += 2; return inner(w); }\r\n"
        "init() { return outer(0); }");
    EXPECT_EQ(runner.Call("init"), "24");
    scripts::g_debugger = nullptr;
    // The first entry is "int w = 1", the statement after attach(), so w is not listed yet. The
    // four entries with k are two rounds of body and step. x is unseen while the caller is init
    // and seen once outer calls inner.
    EXPECT_EQ(debugger->seen, (std::vector<std::string>{
                                  "outer: p x | caller x unseen",
                                  "outer: p w x | caller x unseen",
                                  "outer: p w x | caller x unseen",
                                  "outer: p w x | caller x unseen",
                                  "outer: k p w x | caller x unseen",
                                  "outer: k p w x | caller x unseen",
                                  "outer: k p w x | caller x unseen",
                                  "outer: k p w x | caller x unseen",
                                  "outer: p w x | caller x unseen",
                                  "outer: p w x | caller x unseen",
                                  "outer: p w x | caller x unseen",
                                  "inner: y | caller x seen",
                                  "inner: y z | caller x seen",
                                  "inner: y z | caller x seen",
                                  "inner: y z | caller x seen",
                              }));
}

} // namespace
