// The game command set: the table, output, globals, values, commands and control.
#include "core/console.h"
#include "platform/window/message_queue.h"
#include "services/game_command_table.h"
#include "services/game_scripts.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using test::GameScripts;

struct Case {
    const char* expression;
    const char* expected;
};

void ExpectAll(GameScripts& s, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        std::string got;
        try {
            got = s.Eval(c.expression);
        } catch (const COurException& e) {
            got = "error: " + e.GetMessage();
        }
        EXPECT_EQ(got, c.expected) << c.expression;
    }
}

const std::string& LastLogLine() {
    return g_console->GetLines().back();
}

bool LogEndsWith(const std::string& text) {
    const std::string& last = LastLogLine();
    return last.size() >= text.size() && last.compare(last.size() - text.size(), text.size(), text) == 0;
}

TEST(GameCommandTable, EveryCommandOnceWithItsIdAndCount) {
    GameScripts s;
    std::set<int> ids;
    std::set<std::string> names;
    for (auto group : {game::ControlCommands, game::ScreenCommands, game::FogCommands, game::InputCommands,
                       game::CallCommands, game::ScriptControlCommands}) {
        for (const game::GameCommand& c : group()) {
            EXPECT_TRUE(ids.insert(c.id).second) << c.name;
            EXPECT_TRUE(names.insert(ToLower(c.name)).second) << c.name;
            EXPECT_GE(c.id, 1);
            EXPECT_LE(c.id, game::kCommandTableSize);
            auto* command =
                dynamic_cast<scripts::CNativeCommand*>(scripts::g_commandRepository->findCommand(c.name));
            ASSERT_NE(command, nullptr) << c.name;
            EXPECT_EQ(command->getName(), c.name);
            EXPECT_EQ(command->getId(), c.id);
            EXPECT_EQ(command->getArgCount(), c.args);
        }
    }
    // A wrapper asked for an id that has no handler answers nothing.
    scripts::CCommandRepository* shared = scripts::g_commandRepository;
    scripts::g_commandRepository = new scripts::CCommandRepository();
    game::CGameCommandWrapper wrapper;
    wrapper.registerCommands();
    delete scripts::g_commandRepository;
    scripts::g_commandRepository = shared;
    EXPECT_EQ(wrapper.execute(0, nullptr), nullptr);
    EXPECT_EQ(wrapper.execute(200, nullptr), nullptr);
    EXPECT_EQ(wrapper.execute(301, nullptr), nullptr);
}

TEST(GameCommandTable, CountsAreCheckedBeforeTheHandler) {
    GameScripts s;
    ExpectAll(
        s, {
               {"print()", "error: Invalid parameter count for command print needed:1 found:0"},
               {"PRINT(1, 2)", "error: Invalid parameter count for command print needed:1 found:2"},
               {"sendMessage(1, 2)", "null"},
               {"sendMessage(1)", "error: Invalid parameter count for command sendMessage needed:2 found:1"},
               {"breakpoint(1)", "null"},
               {"now(1)", "error: Invalid parameter count for command now needed:0 found:1"},
               {"setGlobalVariable(\"x\")",
                "error: Invalid parameter count for command setGlobalVariable needed:2 found:1"},
               {"create3DVector(1, 2)",
                "error: Invalid parameter count for command create3DVector needed:3 found:2"},
               {"saveScreenToFile(\"a.png\")",
                "error: Invalid parameter count for command saveScreenToFile needed:5 found:1"},
               {"createTimedCall(\"f\", 1)",
                "error: Invalid parameter count for command createTimedCall needed:3 found:2"},
               {"ShiftPressed()", "error: Invalid parameter count for command ShiftPressed needed:1 found:0"},
               {"getType(1)", "\"int\""},
           });
    // An engine caller without any argument list meets the missing-parameter test.
    EXPECT_THROW(
        {
            try {
                scripts::g_commandRepository->findCommand("print")->call(nullptr);
            } catch (const scripts::CScriptException& e) {
                EXPECT_EQ(e.GetMessage(), "Missing parameters for command print");
                throw;
            }
        },
        scripts::CScriptException);
}

TEST(GameCommandTest, PrintAndBootprintLogALine) {
    GameScripts s;
    s.runner.Run("init() { PRINT(\"hello \" + 1); }\n");
    EXPECT_TRUE(LogEndsWith("hello 1"));
    s.Eval("bootprint(\"loading\")");
    EXPECT_TRUE(LogEndsWith("loading"));
}

TEST(GameCommandTest, TypesAndGlobals) {
    GameScripts s;
    ExpectAll(s, {
                     {"getType(1)", "\"int\""},
                     {"getType(1.5)", "\"float\""},
                     {"getType(\"a\")", "\"string\""},
                     {"getType(true)", "\"boolean\""},
                     {"getType(createObject(\"CScriptObject\"))", "\"object\""},
                     {"getType(MERGELISTS())", "\"list\""},
                     {"getType(null)", "\"null\""},
                     {"getGlobalVariable(\"cmdline\")", "\"start.vscr\""},
                     {"getGlobalVariable(\"nope\")", "error: Undeclared variable nope"},
                     {"testGlobalVariable(\"CmdLine\")", "true"},
                     {"testGlobalVariable(\"nope\")", "false"},
                     {"createGlobalVariable(\"Score\", 5)", "null"},
                     {"createGlobalVariable(\"score\", 6)", "error: Variable score already exists."},
                     {"getGlobalVariable(\"SCORE\")", "5"},
                     {"setGlobalVariable(\"score\", \"x\")", "null"},
                     {"getGlobalVariable(\"score\")", "\"x\""},
                     {"setGlobalVariable(\"nope\", 1)", "error: Can't set value, unknown variable nope"},
                     {"getGlobalNames()", "[\"cmdline\",\"score\"]"},
                 });
    scripts::g_globalContext->getNamespace()->declareVariable("fixed", true, scripts::g_valuePool->newInt(1));
    ExpectAll(s, {{"setGlobalVariable(\"fixed\", 2)", "error: Can't set value, variable fixed is readonly"}});
}

TEST(GameCommandTest, GlobalsHoldCopiesThatShareObjectsAndLists) {
    GameScripts s;
    EXPECT_EQ(s.runner.RunError("int n = 1;\n"
                                "init() {\n"
                                "  list l = {1};\n"
                                "  object o = createObject(\"CMap\");\n"
                                "  createGlobalVariable(\"n\", n);\n"
                                "  createGlobalVariable(\"l\", l);\n"
                                "  createGlobalVariable(\"o\", o);\n"
                                "  n = 2;\n"
                                "  l[0] = 2;\n"
                                "  o.put(\"k\", 3);\n"
                                "  out(getGlobalVariable(\"n\"));\n"
                                "  out(getGlobalVariable(\"l\")[0]);\n"
                                "  out(getGlobalVariable(\"o\").get(\"k\"));\n"
                                "}\n"),
              "<no error>");
    EXPECT_EQ(s.Lines(), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(GameCommandTest, CommandsPatternsVectorsAndClock) {
    GameScripts s;
    s.runner.Load("mine() { }\n");
    ExpectAll(s,
              {
                  {"testCommand(\"print\")", "true"},
                  {"testCommand(\"SQRT\")", "true"},
                  {"testCommand(\"Mine\")", "true"},
                  {"testCommand(\"undefined\")", "false"},
                  {"patternMatch(\"unit_12\", \"unit_[0-9]*\")", "true"},
                  {"patternMatch(\"Unit\", \"u*\")", "false"},
                  {"patternMatch(\"a?c\", \"a\\\\?c\")", "true"},
                  {"create3DVector(1, 2.5, \"3\").y", "2.5"},
                  {"create3DVector(1, 2, 3).z", "3"},
                  {"create3DVector(1, 2, createObject(\"CMap\"))", "error: Can't convert object to float."},
                  {"now()", "1000"},
              });
    test::g_testClock = 1250;
    ExpectAll(s, {{"now()", "1250"}, {"sleep(-5)", "null"}, {"sleep(1)", "null"}});
}

TEST(GameCommandTest, ListPropertiesLogsEachProperty) {
    GameScripts s;
    s.Eval("listProperties(create3DVector(1, 2, 3))");
    auto& lines = g_console->GetLines();
    ASSERT_GE(lines.size(), 3u);
    std::multiset<std::string> tails;
    for (std::size_t i = lines.size() - 3; i < lines.size(); ++i)
        tails.insert(lines[i]);
    EXPECT_EQ(tails, (std::multiset<std::string>{"x = 1", "y = 2", "z = 3"}));
    ExpectAll(s, {{"listProperties(1)", "error: Can't convert int to object."},
                  {"listProperties(null)", "error: Can't list the properties of a null object."}});
}

TEST(GameCommandTest, CreateObject) {
    GameScripts s;
    ExpectAll(s, {
                     {"createObject(\"cvector\").getClassName()", "\"scripts::CVector\""},
                     {"createObject(\"CMap\", \"ignored\")", "scripts::CMap{}"},
                     {"createObject(\"C3DVector\").z", "0"},
                     {"createObject(\"cscriptobject\")", "scripts::CScriptObject"},
                     {"createObject(\"CFrameCall\", \"print\").getClassName()", "\"game::CFrameCall\""},
                     {"createObject(\"CFrameCall\", \"nothing\")", "error: Command not found nothing"},
                     {"createObject(\"CFrameCall\")", "error: Command not found "},
                     {"createObject(\"CTimedCall\", \"print\")", "error: Unknown object type CTimedCall"},
                     {"createObject(\"\")", "error: Object name is unknown."},
                     {"createObject(\"CNope\")", "error: Unknown object type CNope"},
                     {"createObject()",
                      "error: Invalid parameter count for command createObject needed:1 or 2 found:0"},
                     {"createObject(\"CMap\", 1, 2)",
                      "error: Invalid parameter count for command createObject needed:1 or 2 found:3"},
                 });
}

TEST(GameCommandTest, ExitPostsTheQuitCodeAndTheScriptGoesOn) {
    GameScripts s;
    s.runner.Run("init() { exit(\"3\"); out(\"goes on\"); }\n");
    EXPECT_EQ(s.Lines(), std::vector<std::string>{"goes on"});
    plat::window::Message message;
    bool quit = false;
    while (plat::window::PeekMessage(message))
        if (message.message == plat::window::WM_QUIT) {
            quit = true;
            EXPECT_EQ(message.wParam, 3u);
        }
    EXPECT_TRUE(quit);
}

TEST(GameCommandTest, OnFrameFiresTimersThenFrameCallsAndLogsTheirErrors) {
    GameScripts s;
    EXPECT_EQ(s.runner.RunError("tick(t) { out(\"timer\"); }\n"
                                "each() { out(\"frame\"); }\n"
                                "bad() { out(\"bad\"); int zero = 0; int x = 1 / zero; }\n"
                                "init() {\n"
                                "  createTimedCall(\"tick\", 0, true).start();\n"
                                "  createObject(\"CFrameCall\", \"each\").start();\n"
                                "  createObject(\"CFrameCall\", \"bad\").start();\n"
                                "  onFrame();\n" // applies the starts
                                "  out(\"-\");\n"
                                "  onFrame();\n"
                                "  out(\"after\");\n"
                                "}\n"),
              "<no error>");
    EXPECT_EQ(s.Lines(), (std::vector<std::string>{"timer", "-", "frame", "bad", "after"}));
    bool logged = false;
    for (const std::string& line : g_console->GetLines())
        logged = logged || line.rfind("Error from frame call Division by zero", 0) == 0;
    EXPECT_TRUE(logged);
    EXPECT_EQ(s.EvalError("render()"), "Renderer is not initialized.");
}

} // namespace
