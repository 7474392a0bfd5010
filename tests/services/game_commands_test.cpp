// The game command set: the table, output, globals, values, commands and control.
#include "core/console.h"
#include "platform/window/message_queue.h"
#include "services/game_command_table.h"
#include "services/game_scripts.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using test::GameScripts;

// One script expression and the text it must give: the value as Eval prints it, strings in their
// quotes, or "error: " and the message.
struct Case {
    const char* expression;
    const char* expected;
};

// Runs the cases in order in one interpreter, so a case sees what earlier ones left behind: a
// global created in one can be read in the next. A mismatch is reported and the remaining cases
// still run.
void ExpectAll(GameScripts& s, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        std::string got;
        try {
            got = s.Eval(c.expression);
        } catch (const COurException& e) {
            // The prefix keeps a thrown message apart from a returned value. Only COurException
            // and what derives from it is turned into text; another exception type leaves the
            // helper.
            got = "error: " + e.GetMessage();
        }
        EXPECT_EQ(got, c.expected) << c.expression;
    }
}

// Needs at least one line in the log, since back() of an empty container is undefined. Callers log
// something first.
const std::string& LastLogLine() {
    return g_console->GetLines().back();
}

// Compares only the tail, so whatever stands before the text in the line doesn't matter. The size
// test must come first: with a line of 2 characters and a text of 3, the unsigned subtraction
// would wrap and compare would throw.
bool LogEndsWith(const std::string& text) {
    const std::string& last = LastLogLine();
    return last.size() >= text.size() && last.compare(last.size() - text.size(), text.size(), text) == 0;
}

// The whole command set as the game's scripts know it: id, name and argument count (-1: any).
struct TableRow {
    int id;
    const char* name;
    int args;
};
// The expected set is written out here rather than taken from the command groups, so a changed id,
// name or count in a group fails until this table is changed too. Ids run from 1 to 135, then jump
// to 300. The order of the rows has no effect, as the test indexes them by id.
const TableRow kCommandTable[] = {
    {1, "print", 1},
    {2, "assert", 2},
    {3, "keyPressed", -1},
    {4, "getTerrainY", 3},
    {5, "createGlobalVariable", 2},
    {6, "getGlobalVariable", 1},
    {7, "setGlobalVariable", 2},
    {8, "createObject", -1},
    {9, "createTimedCall", 3},
    {10, "preloadTexture", 1},
    {11, "listProperties", 1},
    {12, "now", 0},
    {13, "mouseClicked", 0},
    {14, "getMousePosition", 1},
    {15, "openFile", 2},
    {16, "closeFile", 1},
    {17, "listFiles", 3},
    {18, "create3DVector", 3},
    {19, "bootprint", 1},
    {20, "testGlobalVariable", 1},
    {21, "keyPressedBuffered", -1},
    {22, "createForm", 8},
    {23, "deleteForm", 1},
    {24, "drawDecal", 8},
    {25, "invoke", -1},
    {26, "invokeParams", 2},
    {27, "getGlobalNames", 0},
    {28, "getType", 1},
    {29, "createRect", 11},
    {30, "deleteShadowsAndCollisions", 0},
    {31, "createFloorRect", 6},
    {32, "drawLine", 10},
    {33, "registerMouseWheel", 1},
    {34, "enableFogOfWar", 3},
    {35, "disableFogOfWar", 0},
    {36, "setFogDensity", 4},
    {37, "getFogDensity", 3},
    {38, "setMinimalFogDensity", 1},
    {39, "openPack", 2},
    {40, "closePack", 1},
    {41, "startServer", -1},
    {42, "receiveMessage", 1},
    {43, "sendMessage", 2},
    {44, "enable3DRendering", 1},
    {45, "sleep", 1},
    {46, "createResourceBundle", 1},
    {47, "createDropArea", 7},
    {48, "createFloatRect", 4},
    {49, "render", 0},
    {50, "renameFile", 2},
    {51, "makeDirectory", 1},
    {52, "deleteFile", 1},
    {53, "deleteDirectory", 1},
    {54, "printf", -1},
    {55, "setPrintStatus", 1},
    {56, "fstr", -1},
    {57, "updateDecals", 0},
    {58, "drawShadow", 11},
    {59, "deleteShadow", 1},
    {60, "preloadTextureEx", 3},
    {61, "ChangeStateOwner", 3},
    {62, "stopDragging", 0},
    {63, "getMouseLine", 0},
    {64, "SetCursor", 3},
    {65, "GetStateFromUV", 3},
    {66, "GetAvailTextureMemory", 0},
    {67, "GetUsedTextureMemory", 0},
    {68, "alphaGroupZBuffer", 1},
    {69, "rotateVector", 3},
    {70, "showDebugAxis", 0},
    {71, "setBackground", 1},
    {72, "getButtonState", 1},
    {73, "registerMouseButtonPress", 1},
    {74, "registerMouseButtonRelease", 1},
    {75, "getPlaneNormalVector", 2},
    {76, "getVectorAngle", 2},
    {77, "updateShipPositionOnGlobe", 5},
    {78, "project3DPoint", 1},
    {79, "project3DPointVirtual", 1},
    {80, "saveScreenToFile", 5},
    {81, "deleteTexture", 1},
    {82, "setConsoleVisible", 1},
    {83, "getPredictedShipPositionOnGlobe", 5},
    {84, "getPredictedTargetShipPositionOnGlobe", 10},
    {85, "GetStateTextureValue", 2},
    {86, "GenerateBatches", 0},
    {87, "clearMouseClicked", 0},
    {88, "startDrag", 1},
    {89, "fileExists", 1},
    {90, "updateProjectilePositionOnGlobe", 2},
    {91, "testCommand", 1},
    {92, "GetARGBFromUV", 3},
    {93, "setBackgroundColor", 3},
    {94, "breakpoint", 1},
    {95, "exit", 1},
    {96, "dump", -1},
    {97, "getPlaneLineIntersection", 3},
    {98, "DeleteMissionGraphic", 0},
    {99, "SetCurrentLevel", 1},
    {100, "registerMouseRelMove", 1},
    {101, "dumpValue", -1},
    {102, "startDebugger", -1},
    {103, "patternMatch", 2},
    {104, "getPlaneDistance", 3},
    {105, "GetStateFromARGB", 1},
    {106, "AfterFogAGroupZBuffer", 1},
    {107, "DrawLine2", 7},
    {108, "LineIntersectsPlane", 4},
    {109, "UnProjectPoint", 2},
    {110, "GetCursorScreenPos", 0},
    {111, "getAddres", 1},
    {112, "createMemoryStream", 1},
    {113, "createEmptyPack", 0},
    {114, "readMetadataFromFile", 1},
    {115, "LoadTextureSetFromFile", 3},
    {116, "PreloadTextureSet", 2},
    {117, "FreeTextureSet", 1},
    {118, "anyKeyPressedBuffered", 0},
    {119, "UpdateShipPositionAvoid", 10},
    {120, "getAllDecals", 0},
    {121, "getAllocatedUnits", 0},
    {122, "resetAllocatedUnits", 0},
    {123, "unloadObjects", 1},
    {124, "sendMouseEventsToScriptsOnly", 1},
    {125, "onFrame", 0},
    {126, "setQuitOnEsc", 1},
    {127, "UpdateFieldsYVisibleInternal", 2},
    {128, "createStreamFromFile", 1},
    {129, "GetAntialiasingCaps", 0},
    {130, "ShiftPressed", 1},
    {131, "enableRendering", 1},
    {132, "waitForRefresh", 1},
    {133, "GetFPS", 0},
    {134, "listGraphicModes", 0},
    {135, "checkVisionInternal", 3},
    {300, "checkVisionInternalNightE", 5},
};

TEST(GameCommandTable, EveryCommandOnceWithItsIdAndCount) {
    GameScripts s;
    std::map<int, const TableRow*> table;
    for (const TableRow& row : kCommandTable)
        table[row.id] = &row;
    // A repeated id in the table above would overwrite its map entry and leave fewer than 136, so
    // this checks the expectation itself before it is used on the groups.
    ASSERT_EQ(table.size(), 136u);
    std::set<int> ids;
    std::set<std::string> names;
    // Each group is a function returning its commands. A new group has to be added to this list,
    // or its commands are not compared with the table.
    for (auto group :
         {game::ControlCommands, game::ScreenCommands, game::FogCommands, game::InputCommands,
          game::CallCommands, game::ScriptControlCommands, game::FileCommands, game::DumpCommands,
          game::FormatCommands, game::TextureCommands, game::RendererCommands, game::VectorCommands,
          game::GlobeCommands, game::ServiceCommands, game::UnitCommands, game::SceneObjectCommands}) {
        for (const game::GameCommand& c : group()) {
            EXPECT_TRUE(ids.insert(c.id).second) << c.name;
            // Names are compared in lower case because scripts call commands without regard to
            // case: "print" and "PRINT" would be one command, though they differ as strings.
            EXPECT_TRUE(names.insert(ToLower(c.name)).second) << c.name;
            auto row = table.find(c.id);
            // Has to be an ASSERT: the next lines read through the iterator, which must not happen
            // at end().
            ASSERT_NE(row, table.end()) << c.name << " has no id of the table: " << c.id;
            EXPECT_STREQ(c.name, row->second->name) << c.id;
            EXPECT_EQ(c.args, row->second->args) << c.name;
            // The cast gives null both when no command has the name and when the one found isn't a
            // native command, so the ASSERT below covers both before the pointer is used.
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
    // The fixture has already registered the game commands in the shared repository, so a second
    // wrapper registers into an empty one instead. The shared one must be put back before the test
    // ends, as the fixture goes on using it.
    scripts::g_commandRepository = new scripts::CCommandRepository();
    game::CGameCommandWrapper wrapper;
    wrapper.registerCommands();
    delete scripts::g_commandRepository;
    scripts::g_commandRepository = shared;
    // The ids lie below the first command, in the gap between 135 and 300, and just past the last.
    // The null argument list is never read, as no handler runs.
    EXPECT_EQ(wrapper.execute(0, nullptr), nullptr);
    EXPECT_EQ(wrapper.execute(200, nullptr), nullptr);
    EXPECT_EQ(wrapper.execute(301, nullptr), nullptr);
}

TEST(GameCommandTable, CountsAreCheckedBeforeTheHandler) {
    GameScripts s;
    // The message carries the registered spelling even when the script writes PRINT. Calls with
    // the right count, such as sendMessage(1, 2), stand beside the wrong ones to show that the
    // check lets them through.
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
                // Calls the command straight from C++ with no list at all, which gives a different
                // message from the empty list that "print()" passes.
                scripts::g_commandRepository->findCommand("print")->call(nullptr);
            } catch (const scripts::CScriptException& e) {
                EXPECT_EQ(e.GetMessage(), "Missing parameters for command print");
                // Passes the exception on so that EXPECT_THROW sees it; the inner catch is there
                // only to check the text.
                throw;
            }
        },
        scripts::CScriptException);
}

TEST(GameCommandTest, PrintAndBootprintLogALine) {
    GameScripts s;
    // The upper-case name reaches the same command, and the number is joined to the string before
    // it is logged. Each check directly follows its call because only the newest log line is
    // looked at.
    s.runner.Run("init() { PRINT(\"hello \" + 1); }\n");
    EXPECT_TRUE(LogEndsWith("hello 1"));
    s.Eval("bootprint(\"loading\")");
    EXPECT_TRUE(LogEndsWith("loading"));
}

TEST(GameCommandTest, TypesAndGlobals) {
    GameScripts s;
    // The order of the cases matters. "Score" is created with 5, so "score" is refused as a
    // duplicate and "SCORE" reads 5; setting it to "x" then shows that a global may change its
    // type. The final list holds the fixture's "CmdLine" and this one, both in lower case.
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
    // Declared directly in the global namespace, because createGlobalVariable takes just a name
    // and a value and so can't ask for a read-only variable.
    scripts::g_globalContext->getNamespace()->declareVariable("fixed", true, scripts::g_valuePool->newInt(1));
    ExpectAll(s, {{"setGlobalVariable(\"fixed\", 2)", "error: Can't set value, variable fixed is readonly"}});
}

TEST(GameCommandTest, GlobalsHoldCopiesThatShareObjectsAndLists) {
    GameScripts s;
    // The globals are created before the locals change. Setting n to 2 leaves the global at 1, but
    // the new list element 2 and the map entry 3 are seen through the globals, since those still
    // refer to the same list and object.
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
    // Gives testCommand a script function to find beside the native commands; "Mine" matches it
    // without regard to case.
    s.runner.Load("mine() { }\n");
    // Unlike command names, patterns do respect case. The escaped one is unquoted twice: by C++,
    // then by the script's string literal, so the matcher gets a\?c, where the question mark
    // stands for itself.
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
    // Sets the clock directly instead of through Advance, so due timers aren't fired; now() simply
    // reads the new value. A negative sleep is accepted without an error.
    test::g_testClock = 1250;
    ExpectAll(s, {{"now()", "1250"}, {"sleep(-5)", "null"}, {"sleep(1)", "null"}});
}

TEST(GameCommandTest, ListPropertiesLogsEachProperty) {
    GameScripts s;
    s.Eval("listProperties(create3DVector(1, 2, 3))");
    auto& lines = g_console->GetLines();
    // Stops the test before the subtraction below could wrap around on a log shorter than three
    // lines.
    ASSERT_GE(lines.size(), 3u);
    // A multiset leaves the order of the properties open but still counts repeats, so "x = 1"
    // logged twice in place of "y = 2" would fail.
    std::multiset<std::string> tails;
    for (std::size_t i = lines.size() - 3; i < lines.size(); ++i)
        tails.insert(lines[i]);
    EXPECT_EQ(tails, (std::multiset<std::string>{"x = 1", "y = 2", "z = 3"}));
    ExpectAll(s, {{"listProperties(1)", "error: Can't convert int to object."},
                  {"listProperties(null)", "error: Can't list the properties of a null object."}});
}

TEST(GameCommandTest, CreateObject) {
    GameScripts s;
    // What the second argument means is up to the class: CMap ignores it, while CFrameCall takes
    // it as a command name and fails at creation if there is no such command. CTimedCall is not
    // among the table's names, so it is refused here; scripts get timers from createTimedCall. The
    // command is registered for any count, hence its own "1 or 2" message.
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
    // exit only posts a message, so the statement after it still runs. The code is given as a
    // string and must arrive as the number 3.
    s.runner.Run("init() { exit(\"3\"); out(\"goes on\"); }\n");
    EXPECT_EQ(s.Lines(), std::vector<std::string>{"goes on"});
    plat::window::Message message;
    bool quit = false;
    // Empties the queue, as other messages may stand before the quit. The fixture reset it at the
    // start, so a quit found here comes from this script.
    while (plat::window::PeekMessage(message))
        if (message.message == plat::window::WM_QUIT) {
            quit = true;
            EXPECT_EQ(message.wParam, 3u);
        }
    // Without the flag, a queue holding no quit message would pass, because the check inside the
    // loop would never run.
    EXPECT_TRUE(quit);
}

TEST(GameCommandTest, OnFrameFiresTimersThenFrameCallsAndLogsTheirErrors) {
    GameScripts s;
    // The first onFrame fires the timer, then only applies the two starts, so neither frame call
    // prints before the "-". The second runs "each" and then "bad", whose division fails. That
    // error goes to the log and not to the caller, so "after" is printed and the run reports no
    // error.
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
    // Searches the whole log, since the error need not be the last line. rfind with position 0 can
    // match only at the start of a line, which makes it a prefix test.
    for (const std::string& line : g_console->GetLines())
        logged = logged || line.rfind("Error from frame call Division by zero", 0) == 0;
    EXPECT_TRUE(logged);
    // In contrast to onFrame, render passes its error on to the script.
    EXPECT_EQ(s.EvalError("render()"), "Renderer is not initialized.");
}

} // namespace
