// Models in the field grid of the running engine: the fields a model blocks and stands on while it
// moves, leaves its fields, hides and outlives terrain rebuilds; paths round it; objects put on
// fields by scripts.
#include "support/engine_run.h"
#include "support/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>

using qaxtest::CrashText;
using qaxtest::EngineResult;
using qaxtest::EngineRun;
using qaxtest::Printed;

namespace {

void WriteGame(EngineRun& run, const std::string& script) {
    run.WriteData("errorMessages.dat", "INTERNAL_ERROR_OCCURED_P1=Internal error, see {0}.\n");
    run.WriteStandardConfig();
    run.WriteData("models/cube.x",
                  qaxtest::ReadFile(std::filesystem::path(QAX_SOURCE_DIR) / "data" / "models" / "cube.x"),
                  true);
    run.WriteData(
        "textures/grass.dds",
        qaxtest::ReadFile(std::filesystem::path(QAX_SOURCE_DIR) / "data" / "textures" / "grass.dds"), true);
    run.WriteData("start.vscr", script);
}

// The printed lines without the texture manager's complaints about the models' folder.
std::vector<std::string> PrintedByScript(const std::vector<std::string>& log) {
    std::vector<std::string> lines;
    for (const std::string& line : Printed(log))
        if (line.rfind("CFileSystem::OpenFile::File not found. models\\", 0) != 0)
            lines.push_back(line);
    return lines;
}

// A grid of 5 by 3 fields and script functions over it: "place(x)" puts the model "cube" (a cube
// of 0.6 units, inside one field) on field (x, 0, 1) and updates it; "state()" prints the flags
// of the middle row and the path along it from (0, 0, 1) to (4, 0, 1), which goes straight
// ([1,1,1,1]) while nothing blocks the row.
std::string ModelScript(const std::string& xflag, const std::string& steps) {
    return "object m;\nobject cube;\nlist costs = {0, 2, 3, 2, 3, 5};\n"
           "setCube(c)\n{\n  c.fileName = \"models\\\\cube.x\";\n  c.sizeX = 0.6;\n  c.sizeY = 0.6;\n"
           "  c.sizeZ = 0.6;\n  c.x = 1.5;\n  c.y = 1.0;\n  c.z = 1.5;\n  c.objectId = 7;\n  c.xflag = " +
           xflag +
           ";\n}\n"
           "place(x)\n{\n  cube.x = TOF(x) + 0.5;\n  cube.update();\n}\n"
           "state(what)\n{\n  string flags = \"\";\n"
           "  for (int x = 0; x < 5; x++)\n  {\n    flags = flags + m.getfield(x, 0, 1).getflag();\n  }\n"
           "  print(what + \" \" + flags + \" \" + m.findpath(0, 0, 1, 4, 0, 1, 0, false, false, "
           "costs));\n}\n"
           "init()\n{\n  m = createObject(\"CModel\");\n  m.create(5, 1, 3);\n"
           "  print(\"start\");\n"
           "  cube = createObject(\"CXFile\", \"setCube\");\n" +
           steps + "  print(\"end\");\n  exit(0);\n}\n";
}

// A model that blocks its fields and stands on them (flags 9: accurate map, 10: box map) gives
// every field back when it moves on, leaves its fields or hides; one that only blocks (flags 1)
// does so too.
TEST(EngineWorldModels, AModelGivesItsFieldsBackWhenItMovesLeavesThemOrHides) {
    const std::string steps = "  place(1);\n  state(\"at 1\");\n"
                              "  place(2);\n  state(\"at 2\");\n"
                              "  place(3);\n  state(\"at 3\");\n"
                              "  cube.unregister();\n  state(\"unregistered\");\n"
                              "  place(2);\n  state(\"back at 2\");\n"
                              "  cube.visible = false;\n  cube.update();\n  state(\"hidden\");\n";
    // Round the blocked field the way takes the first of the equal detours it finds.
    const std::vector<std::string> walkable = {"at 1 10111 [3,1,1,1,8]",    "at 2 11011 [8,1,1,2]",
                                               "at 3 11101 [1,8,1,1,3]",    "unregistered 11111 [1,1,1,1]",
                                               "back at 2 11011 [8,1,1,2]", "hidden 11111 [1,1,1,1]"};
    // Without 0x8 the model stands on no field, so "unregister" has nothing to give back.
    std::vector<std::string> control = walkable;
    control[3] = "unregistered 11101 [1,8,1,1,3]";
    struct Case {
        const char* xflag;
        std::vector<std::string> lines;
    };
    const Case cases[] = {{"9", walkable}, {"10", walkable}, {"1", control}};
    for (const Case& c : cases) {
        EngineRun run;
        WriteGame(run, ModelScript(c.xflag, steps));
        EngineResult r = run.Run();
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0) << CrashText(run) << r.stderrText;
        EXPECT_EQ(PrintedByScript(r.log), c.lines) << "xflag " << c.xflag << "\n"
                                                   << run.ReadFile("console.txt");
    }
}

// Terrain operations that rebuild the terrain's subdivided grid leave the models' maps alone: a
// model moved afterwards frees the field it stood on.
TEST(EngineWorldModels, AModelMovedAfterATerrainRebuildFreesItsOldField) {
    const char* rebuilds[] = {"t.rebuild()", "t.smooth()", "t.raise(2, 2, 0.1)", "t.lower(2, 2, 0.1)",
                              "t.quality = 2"};
    for (const char* rebuild : rebuilds) {
        EngineRun run;
        WriteGame(run,
                  ModelScript("9", std::string("  object t = createObject(\"CTerrain\");\n"
                                               "  createGlobalVariable(\"terrain\", t);\n"
                                               "  t.generate(5, 1, 3, \"textures\\\\grass.dds\", true);\n"
                                               "  t.rebuild();\n"
                                               "  state(\"before\");\n  ") +
                                       rebuild +
                                       ";\n  state(\"rebuilt\");\n  place(2);\n  state(\"moved\");\n"));
        EngineResult r = run.Run();
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0) << CrashText(run) << r.stderrText;
        EXPECT_EQ(PrintedByScript(r.log),
                  (std::vector<std::string>{"before 10111 [3,1,1,1,8]", "rebuilt 10111 [3,1,1,1,8]",
                                            "moved 11011 [8,1,1,2]"}))
            << rebuild << "\n"
            << run.ReadFile("console.txt");
    }
}

// A search without a cost table logs its complaint and finds no way, whatever the search before
// it found; a second "addobject" of an object to its field changes nothing, so "unregister"
// takes it off for good.
TEST(EngineWorldModels, ASearchWithoutCostsFindsNothingAndAnObjectStandsOnAFieldOnce) {
    const std::string kObject = "abstractModel::CAbstractObject";
    EngineRun run;
    WriteGame(run, "init()\n{\n  list costs = {0, 2, 3, 2, 3, 5};\n"
                   "  object m = createObject(\"CModel\");\n  m.create(4, 1, 1);\n"
                   "  print(\"start\");\n"
                   "  print(m.findpath(0, 0, 0, 3, 0, 0, 0, false, false, costs));\n"
                   "  print(m.findpath(0, 0, 0, 3, 0, 0, 0, false, false, null));\n"
                   "  object f = m.getfield(1, 0, 0);\n"
                   "  object a = createObject(\"CAbstractObject\");\n"
                   "  object b = createObject(\"CAbstractObject\");\n"
                   "  f.addobject(a, 3, 0);\n  f.addobject(b, 4, 0);\n  f.addobject(a, 3, 0);\n"
                   "  print(f.getobjects());\n"
                   "  a.unregister();\n"
                   "  print(\"\" + f.getobjects() + \" \" + f.findobject(3));\n"
                   "  print(\"end\");\n  exit(0);\n}\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << CrashText(run) << r.stderrText;
    EXPECT_EQ(Printed(r.log),
              (std::vector<std::string>{"[1,1,1]", "path precomputing error - costs array parameter is NULL",
                                        "[]", "[" + kObject + "," + kObject + "]", "[" + kObject + "] null"}))
        << run.ReadFile("console.txt");
}

} // namespace
