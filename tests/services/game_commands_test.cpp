// The game command set: print, exit, getGlobalVariable, getType and createObject.
#include "core/console.h"
#include "core/memory_stream.h"
#include "platform/window/message_queue.h"
#include "scripts/internal_command_wrapper.h"
#include "scripts/loader.h"
#include "scripts/namespace.h"
#include "scripts/script_exception.h"
#include "scripts/statement.h"
#include "scripts/value_pool.h"
#include "services/game_command_wrapper.h"

#include <gtest/gtest.h>

namespace {

class GameCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        scripts::g_valuePool = new scripts::CValuePool();
        scripts::g_commandRepository = new scripts::CCommandRepository();
        scripts::RegisterCommandWrapper(new scripts::CInternalCommandWrapper());
        scripts::RegisterCommandWrapper(new game::CGameCommandWrapper());
        scripts::g_globalContext = new scripts::CContext(new scripts::CNamespace());
        scripts::g_globalContext->getNamespace()->declareVariable(
            "CmdLine", false, scripts::g_valuePool->newString("Start.vscr"));
        plat::window::ResetQueue();
    }

    void TearDown() override {
        delete scripts::g_globalContext->getNamespace();
        delete scripts::g_commandRepository;
        scripts::g_commandRepository = nullptr;
        scripts::ShutdownScripts();
        scripts::ClearLoadedScripts();
        delete scripts::g_valuePool;
        scripts::g_valuePool = nullptr;
        delete scripts::g_globalContext;
        scripts::g_globalContext = nullptr;
        plat::window::ResetQueue();
    }

    // Runs "init" of the script; answers the error text, empty when it ran.
    static std::string Run(const std::string& text) {
        CMemoryStream stream;
        stream.Write(text.data(), static_cast<std::uint32_t>(text.size()));
        stream.Seek(0, 0);
        try {
            scripts::LoadScript(&stream, "start.vscr");
            scripts::ValueHolder result(scripts::g_commandRepository->findCommand("init")->call(nullptr));
        } catch (const COurException& e) {
            return e.GetMessage();
        }
        return std::string();
    }

    static std::string Eval(const std::string& expression) {
        try {
            scripts::ValueHolder v(scripts::EvaluateExpression(expression, scripts::g_globalContext));
            return v->sourceText();
        } catch (const COurException& e) {
            return "error: " + e.GetMessage();
        }
    }
};

TEST_F(GameCommandTest, PrintLogsALine) {
    EXPECT_EQ(Run("init() { PRINT(\"hello \" + 1); }\r\n"), "");
    ASSERT_FALSE(g_console->GetLines().empty());
    const std::string& last = g_console->GetLines().back();
    EXPECT_EQ(last.substr(last.size() - 7), "hello 1");
    EXPECT_EQ(Eval("print()"), "error: Invalid parameter count for command print needed:1 found:0");
}

TEST_F(GameCommandTest, TypesAndGlobals) {
    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"getType(1)", "\"int\""},
        {"getType(1.5)", "\"float\""},
        {"getType(\"a\")", "\"string\""},
        {"getType(true)", "\"boolean\""},
        {"getType(createObject(\"CScriptObject\"))", "\"object\""},
        {"getType(MERGELISTS())", "\"list\""},
        {"getType(null)", "\"null\""},
        {"getGlobalVariable(\"cmdline\")", "\"Start.vscr\""},
        {"getGlobalVariable(\"nope\")", "error: Undeclared variable nope"},
        {"CmdLine", "\"Start.vscr\""}, // evaluated in the global context itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
    // Script code does not see the global namespace.
    EXPECT_EQ(Run("init() { return CmdLine; }\r\n").substr(0, 29), "Undeclared variable CmdLine(s");
}

TEST_F(GameCommandTest, CreateObject) {
    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"createObject(\"cvector\").getClassName()", "\"scripts::CVector\""},
        {"createObject(\"CMap\", \"ignored\")", "scripts::CMap{}"},
        {"createObject(\"C3DVector\").z", "0"},
        {"createObject(\"cscriptobject\")", "scripts::CScriptObject"},
        {"createObject(\"\")", "error: Object name is unknown."},
        {"createObject(\"CNope\")", "error: Unknown object type CNope"},
        {"createObject()", "error: Invalid parameter count for command createObject needed:1 or 2 found:0"},
        {"createObject(\"CMap\", 1, 2)",
         "error: Invalid parameter count for command createObject needed:1 or 2 found:3"},
        {"createObject(createObject(\"CMap\"))", "error: Unknown object type scripts::CMap{}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(GameCommandTest, ExitPostsTheQuitCode) {
    EXPECT_EQ(Run("init() { exit(\"3\"); print(\"goes on\"); }\r\n"), "");
    EXPECT_EQ(g_console->GetLines().back().substr(g_console->GetLines().back().size() - 7), "goes on");
    plat::window::Message message;
    bool quit = false;
    while (plat::window::PeekMessage(message))
        if (message.message == plat::window::WM_QUIT) {
            quit = true;
            EXPECT_EQ(message.wParam, 3u);
        }
    EXPECT_TRUE(quit);
}

} // namespace
