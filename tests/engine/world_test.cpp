// The field grid and its script faces in the running engine: grid files, paths and the errors
// scripts get.
#include "support/engine_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using qaxtest::CrashText;
using qaxtest::EngineResult;
using qaxtest::EngineRun;
using qaxtest::Printed;

namespace {

// The cost tables the scripts declare first.
const std::string kCostLists =
    "  list costs = {0, 2, 3, 2, 3, 5};\n  list turning = {2, 10, 14, 10, 14, 30};\n"
    "  list added = {0, 1, 1, 1, 1, 1, 1, 1, 3};\n  list dear = {0, 20};\n";
// The name of the script's list, not its values: spliced into a call, it makes the script pass its
// own "costs" list, so kCostLists has to stand earlier in the same script.
const std::string kCosts = "costs";

// Must be called before Run, since it puts the start script, the configuration and the error
// message table in place. The sample grids are copied on each call, whether the script loads them
// or not.
void WriteGame(EngineRun& run, const std::string& script) {
    run.WriteData("errorMessages.dat", "INTERNAL_ERROR_OCCURED_P1=Internal error, see {0}.\n");
    run.WriteStandardConfig();
    run.WriteData("start.vscr", script);
    for (const char* name : {"commented.grid", "commented_part.grid", "header_only.grid", "empty.grid",
                             "outside.grid", "short.grid"}) {
        // Binary mode keeps the line ends as stored, so the copy in the data folder has the same
        // bytes as the sample. A file without bytes gives an empty string and is still written.
        std::ifstream in(std::filesystem::path(QAX_SOURCE_DIR) / "tests/world/data" / name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        run.WriteData(name, bytes.str(), true);
    }
}

// Text of absent links as a saved grid holds them. A field has ten link slots of two numbers, the
// cost index and then the link's flag, and a slot without a neighbour is stored as 999 999. The
// trailing space is part of the format, so the next pair can follow directly.
std::string NoLinks(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "999 999 ";
    return text;
}

// Both saved files are compared as whole strings, so a change of spacing, line ends or number
// order in the writer fails here. They differ only by the effects of the one setflag call between
// the two saves.
TEST(EngineWorld, GridFilesAreWrittenByteForByteAndReadBack) {
    EngineRun run;
    // All steps use the same object m, and each load replaces the grid of the step before, so the
    // prints must stay directly behind the load they belong to.
    WriteGame(run, "init()\n{\n" + kCostLists +
                       "  object m = createObject(\"CModel\");\n"
                       "  m.create(2, 1, 1);\n"
                       "  m.save(\"before.grid\");\n"
                       "  object f = m.getfield(1, 0, 0);\n"
                       "  f.setflag(0);\n"
                       "  m.save(\"after.grid\");\n"
                       "  m.load(\"after.grid\");\n"
                       "  m.save(\"again.grid\");\n"
                       "  print(\"start\");\n"
                       "  m.load(\"commented.grid\");\n"
                       "  print(m.getfield(1, 0, 0).getflag());\n"
                       "  print(m.getfield(0, 0, 0).getlinkflag(0));\n"
                       "  print(m.getfield(0, 0, 1).getlinkcostindex(0));\n"
                       "  print(m.findpath(0, 0, 0, 2, 0, 0, 0, false, false, " +
                       kCosts +
                       "));\n"
                       "  m.load(\"header_only.grid\");\n"
                       "  print(m.getfield(1, 1, 1).getlinkcostindex(1));\n"
                       "  print(m.getfield(1, 0, 1).getlinkflag(8));\n"
                       "  m.load(\"empty.grid\");\n"
                       "  m.save(\"none.grid\");\n"
                       "  print(\"end\");\n"
                       "  exit(0);\n}\n");
    EngineResult r = run.Run();
    // Exit code and files say nothing useful after a timeout, so the test stops here. The EXPECT
    // checks below go on after a failure and show as many differences as possible.
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << CrashText(run) << r.stderrText;
    // A field line holds x, y, z, the field's flag and ten link pairs. In this 2 by 1 by 1 grid,
    // field (0, 0, 0) reaches its one neighbour through slot 0. Field (1, 0, 0) reaches back
    // through slot 4, so four absent pairs stand before its "1 1" and five after it.
    EXPECT_EQ(run.ReadFile("Data/before.grid"), "2 1 1 \r\n0 0 0 1 1 1 " + NoLinks(9) + "\r\n1 0 0 1 " +
                                                    NoLinks(4) + "1 1 " + NoLinks(5) + "\r\n");
    // Clearing the flag of field (1, 0, 0) also clears the flag of the link leading into it: slot
    // 0 of field (0, 0, 0) goes from "1 1" to "1 0". The link back out of the blocked field keeps
    // its 1.
    EXPECT_EQ(run.ReadFile("Data/after.grid"), "2 1 1 \r\n0 0 0 1 1 0 " + NoLinks(9) + "\r\n1 0 0 0 " +
                                                   NoLinks(4) + "1 1 " + NoLinks(5) + "\r\n");
    // Loading a saved grid and saving it again must give the same bytes, blocked field and cleared
    // link included.
    EXPECT_EQ(run.ReadFile("Data/again.grid"), run.ReadFile("Data/after.grid"));
    // Loading empty.grid leaves no grid to write, so the save after it makes no file, and the
    // script still runs on to exit(0).
    EXPECT_FALSE(std::filesystem::exists(run.DataFolder() / "none.grid"));
    EXPECT_FALSE(std::filesystem::exists(run.DataFolder() / "after.grid.tmp"));
    // Blocked in the middle of the first row (no diagonal passes it), the way goes round through
    // the second row; the link type 2.7 of the included file is read as 2.
    EXPECT_EQ(Printed(r.log), (std::vector<std::string>{"0", "4", "2", "[7,1,1,3]", "4", "7"}))
        << run.ReadFile("console.txt");
}

// A step in a returned path is the link slot plus one: 1 is +x, 3 is -z, 7 is +z, 8 is the
// diagonal +x +z and 9 is one level up. A link's cost index picks its price from the list, so with
// "costs" a straight step costs 2 and a diagonal 3. Entry 0 is not a step price but the charge for
// turning.
TEST(EngineWorld, PathsAndCosts) {
    EngineRun run;
    // Builds one script line that prints a path. Coordinates stay text, so a case can hand
    // fractions such as 2.9 to the script. After its leading 0, the rest holds the switch for
    // changing level, the switch for a wide walker and the name of the cost list.
    auto find = [](const std::string& from, const std::string& to, const std::string& rest) {
        return "  print(m.findpath(" + from + ", " + to + ", " + rest + "));\n";
    };
    // With the centre of the 3 by 3 grid blocked, the steps 7, 8, 1 would cost 2 + 3 + 2 = 7 and
    // beat four straight steps at 8, but a diagonal may not pass a blocked corner. Each create
    // starts an unblocked grid: the next path, [8,8,8], runs straight through (1, 0, 1), which was
    // blocked before.
    WriteGame(run, "init()\n{\n" + kCostLists +
                       "  object m = createObject(\"CModel\");\n"
                       "  m.create(3, 1, 3);\n"
                       "  print(\"start\");\n"
                       "  print(m.getcostto(1, 0, 1));\n"
                       "  m.getfield(1, 0, 1).setflag(0);\n" +
                       find("0, 0, 0", "2, 0, 2", "0, false, false, " + kCosts) + "  m.create(4, 1, 4);\n" +
                       find("0, 0, 0", "3, 0, 3", "0, false, false, " + kCosts) +
                       "  print(m.getcostto(3, 0, 3));\n" +
                       find("0, 0, 0", "2, 0, 0", "0, false, true, " + kCosts) +
                       find("0, 0, 0", "3, 0, 0", "0, false, true, " + kCosts) +
                       find("2.9, 0, 3.2", "3, 0, 3", "0, false, false, " + kCosts) +
                       "  m.create(11, 1, 11);\n"
                       "  m.precomputecost(5, 0, 5, false, false, 0, turning);\n"
                       "  print(\"\" + m.getcostto(4, 0, 5) + \" \" + m.getcostto(5, 0, 6) + \" \" + "
                       "m.getcostto(6, 0, 5));\n"
                       "  print(m.getcostto(-1, 0, 0));\n"
                       "  m.create(3, 1, 3);\n"
                       "  for (int x = 0; x < 3; x++)\n  {\n"
                       "    m.getfield(x, 0, 0).setflag(0);\n  }\n"
                       "  m.precomputecost(1, 0, 2, false, false, 0, " +
                       kCosts +
                       ");\n"
                       "  print(m.getcostto(0, 0, 0));\n"
                       "  m.create(2, 2, 1);\n" +
                       find("0, 0, 0", "1, 1, 0", "0, false, false, " + kCosts) +
                       find("0, 0, 0", "1, 1, 0", "0, true, false, " + kCosts) +
                       "  m.create(1, 1, 1);\n"
                       "  m.addlevel();\n" +
                       find("0, 0, 0", "0, 1, 0", "0, true, false, added") + "  m.create(3, 1, 1);\n" +
                       find("0, 0, 0", "2, 0, 0", "0, false, false, dear") +
                       "  print(m.getcostto(2, 0, 0));\n"
                       "  print(\"end\");\n"
                       "  exit(0);\n}\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << CrashText(run) << r.stderrText;
    // The 9 is three diagonals at 3. In "18 14 10" a straight step costs 10 and each eighth of a
    // turn away from +x adds 2: -x is 10 + 4 * 2, +z is 10 + 2 * 2 and +x is 10. The value
    // 1073741824, 2 to the power 30, means no way there, both for a place outside the grid and for
    // one in the blocked row. Then [] and [1,9] differ only by the level switch, and 40 is two
    // steps at 20.
    EXPECT_EQ(Printed(r.log), (std::vector<std::string>{"0",         // before any search
                                                        "[7,7,1,1]", // equal ways: the one found first
                                                        "[8,8,8]", "9", "[1,1]",
                                                        "[]",  // wide: the square would leave the grid
                                                        "[1]", // from (2, 0, 3)
                                                        "18 14 10", "1073741824", "1073741824", "[]", "[1,9]",
                                                        "[9]", "[1,1]", "40"}))
        << run.ReadFile("console.txt");
}

// Each frame runs one call that must fail; the frame-call handler logs each error.
TEST(EngineWorld, EveryErrorOfTheGridAndFieldFaces) {
    // Entry i runs in frame i + 1, and the order matters because the calls share m and field. The
    // refused creates keep the old grid, so the coordinate checks after them still meet a 2 by 1
    // by 2 grid. Loading outside.grid drops it, which the two entries after it depend on. The
    // number 24 used further down is the place of other.findpath and has to change if an entry is
    // added or removed before it.
    const std::vector<std::string> calls = {
        "fresh.findpath(0, 0, 0, 1, 0, 0, 0, false, false, c)",
        "fresh.precomputecost(0, 0, 0, false, false, 0, c)",
        "fresh.getcostto(0, 0, 0)",
        "m.create(0, 1, 1)",
        "m.create(5000, 5000, 5000)",
        "m.findpath(-1, 0, 0, 1, 0, 0, 0, false, false, c)",
        "m.findpath(0, 0, 0, 0, 0, 9, 0, false, false, c)",
        "m.findpath(0, 0, 0, 1, 0, 0, 0, false, false, 5)",
        "m.precomputecost(5, 0, 0, false, false, 0, c)",
        "m.getfield(0, 1, 0)",
        "m.create(1)",
        "field.getlinkflag(10)",
        "field.setlinkflag(-1, 0)",
        "field.addobject(createObject(\"C3DVector\"), 1, 0)",
        "field.addobject(null, 1, 0)",
        "field.removeobject(createObject(\"CVector\"))",
        "field.getflag(1)",
        "createObject(\"CAbstractObject\").gettype(1)",
        "m.load(\"outside.grid\")",
        "m.findpath(0, 0, 0, 1, 0, 0, 0, false, false, c)",
        "field.getflag()",
        "m.load(\"short.grid\")",
        "m.getfield(0, 0, 0)",
        "other.findpath(0, 0, 0, 1, 0, 0, 0, false, false, c)",
        "m.destroy(); m.getcostto(0, 0, 0)",
        "m.createrectsfromobject(createObject(\"CBillboard\"), 2, true)",
    };
    // These are script globals because init() fills them once and frame() uses them in later
    // calls. The counter goes up before the call is made, so the first frame runs call 1 and an
    // error cannot make a frame repeat the same call.
    std::string script = "list c = {0, 1};\nobject fresh = null;\nobject m = null;\nobject other = "
                         "null;\nobject field = null;\n"
                         "int n = 0;\n"
                         "frame()\n{\n  n++;\n  print(\"call \" + n);\n";
    // One block for each call, numbered from 1 to match n, so a frame runs a single entry and its
    // error cuts short only that frame.
    for (std::size_t i = 0; i < calls.size(); ++i)
        script += "  if (n == " + std::to_string(i + 1) + ")\n  {\n    " + calls[i] + ";\n  }\n";
    // An error in one frame does not stop the next, so with 26 calls it is frame 27 that ends the
    // run. The script takes field from the grid at the start and keeps it, so that a later call
    // can use a field whose grid is gone. The frame call starts last, when m and field are set.
    script += "  if (n > " + std::to_string(calls.size()) +
              ")\n  {\n    exit(0);\n  }\n}\n"
              "init()\n{\n"
              "  fresh = createObject(\"CModel\");\n"
              "  m = createObject(\"CModel\");\n"
              "  m.create(2, 1, 2);\n"
              "  field = m.getfield(0, 0, 0);\n"
              "  createObject(\"CFrameCall\", \"frame\").start();\n}\n";
    // "load" of a damaged file leaves no grid, and "create" of another face takes the grid.
    script.replace(script.find("  if (n == 24)"), 0,
                   "  if (n == 24)\n  {\n    other = createObject(\"CModel\");\n"
                   "    other.create(2, 1, 1);\n    m.create(2, 1, 1);\n  }\n");
    EngineRun run;
    WriteGame(run, script);
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << CrashText(run) << r.stderrText;
    std::vector<std::string> errors;
    // The prefix is 22 characters long, so substr leaves the bare message. A call that raised
    // nothing would shift all later messages against the expected list.
    for (const std::string& l : r.log)
        if (l.rfind("Error from frame call ", 0) == 0)
            errors.push_back(l.substr(22));
    // The three cost and path calls share this text, whether the grid was never created, was lost
    // in a failed load, was taken over by another object or was destroyed.
    const std::string notLoaded = "Can't find path. Model isn't loaded.";
    // One message for each call, in call order. A size of 5000 on each side would be
    // 125,000,000,000 fields and is refused with the same text as a zero side. The 24 numbers
    // expected on a grid line are three coordinates, the flag and ten links of two numbers. After
    // a failed load, getfield rejects even 0,0,0 as a coordinate, while findpath reports the
    // missing grid.
    EXPECT_EQ(
        errors,
        (std::vector<std::string>{
            notLoaded,
            notLoaded,
            notLoaded,
            "CModel::create Invalid grid size 0,1,1",
            "CModel::create Invalid grid size 5000,5000,5000",
            "CModel::findPath Invalid coordinates -1,0,0",
            "CModel::findPath Invalid coordinates 0,0,9",
            "Can't convert int to list.",
            "CModel::PreComputeCost Invalid coordinates 5,0,0",
            "Invalid field coordinates 0,1,0",
            "Invalid parameter count for method game::CModel.create needed:3 found:1",
            "Invalid link index 10 on field (0, 0, 0)",
            "Invalid link index -1 on field (0, 0, 0)",
            "CFieldWrapper.addObject::Improper class of object",
            "CFieldWrapper.addObject::Improper class of object",
            "CFieldWrapper.addObject::Improper class of object",
            "Invalid parameter count for method game::CFieldWrapper.getflag needed:0 found:1",
            "Invalid parameter count for method abstractModel::CAbstractObject.gettype needed:0 found:1",
            "LoadModel::Field 2,0,0 lies outside the grid in outside.grid line 2",
            notLoaded,
            "CFieldWrapper::Field (0, 0, 0) belongs to a grid that no longer exists",
            "LoadModel::Expected 24 numbers, found 6 in short.grid line 2",
            "Invalid field coordinates 0,0,0",
            notLoaded,
            notLoaded,
            "Invalid type of input object.",
        }))
        << run.ReadFile("console.txt");
}

TEST(EngineWorld, FieldsAndWorldObjects) {
    EngineRun run;
    // The steps build on each other. Closing f comes before link 4 of g is read, because it clears
    // that link too. Object a is unregistered once before it stands on a field, and b is removed
    // twice, to show that the extra call does nothing. After unregisterrects a can still be found
    // on the field; the later unregister takes it off.
    WriteGame(run, "init()\n{\n" + kCostLists +
                       "  object m = createObject(\"CModel\");\n"
                       "  m.create(3, 2, 5);\n"
                       "  object f = m.getfield(0, 0, 0);\n"
                       "  print(\"start\");\n"
                       "  print(\"\" + f.getlinkflag(3) + \" \" + f.getlinkcostindex(3) + \" \" + "
                       "f.getlinkcostindex(0));\n"
                       "  object g = m.getfield(1, 0, 0);\n"
                       "  f.setflag(0);\n"
                       "  g.setlinkflag(0, 64);\n"
                       "  print(\"\" + g.getlinkflag(4) + \" \" + g.getlinkflag(0) + \" \" + f.getflag());\n"
                       "  g.setlinkcostindex(0, 9);\n"
                       "  print(g.getlinkcostindex(0));\n"
                       "  object p = m.getfield(2, 1, 4).getposition();\n"
                       "  print(\"\" + p.x + \" \" + p.y + \" \" + p.z);\n"
                       "  print(g.getobjects());\n"
                       "  object a = createObject(\"CAbstractObject\");\n"
                       "  print(\"\" + a.gettype() + \" \" + a.getflags());\n"
                       "  a.unregister();\n"
                       "  object b = createObject(\"CAbstractObject\");\n"
                       "  object floor = createObject(\"CAbstractObject\");\n"
                       "  g.addobject(a, 3, 0);\n"
                       "  g.addobject(b, 4, 0);\n"
                       "  g.addobject(floor, 5, 8);\n"
                       "  list objects = g.getobjects();\n"
                       "  print(\"\" + objects[0].gettype() + \" \" + objects[1].gettype() + \" \" + "
                       "objects[2].gettype());\n"
                       "  print(\"\" + g.findobject(4).gettype() + \" \" + g.findobject(7));\n"
                       "  a.unregisterrects();\n"
                       "  print(g.findobject(3).gettype());\n"
                       "  a.unregister();\n"
                       "  g.removeobject(b);\n"
                       "  g.removeobject(b);\n"
                       "  print(\"\" + g.getobjects()[0].gettype() + \" \" + g.findobject(3));\n"
                       "  floor.settype(6);\n"
                       "  floor.setflags(0);\n"
                       "  print(\"\" + floor.gettype() + \" \" + floor.getflags());\n"
                       "  g.setvisibility(0.25);\n"
                       "  g.enable(false);\n"
                       "  print(\"\" + g.getvisibility() + \" \" + g.isenabled());\n"
                       "  m.addlevel();\n"
                       "  print(m.getfield(2, 2, 4).getlinkcostindex(9));\n"
                       "  print(\"end\");\n"
                       "  exit(0);\n}\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << CrashText(run) << r.stderrText;
    // A script reads -1 for a link that leads out of the grid, where a file has 999. In "5 3 4"
    // the floor comes first although it was added last, with flags 8, while a and b with flags 0
    // keep the order of adding. A field without objects gives null, not an empty list, and so does
    // findobject when no type matches. The final 8 is the cost index of the link down from the
    // level that addlevel put on top.
    EXPECT_EQ(Printed(r.log),
              (std::vector<std::string>{"-1 -1 1", "0 64 0", "9", "2 1 4", "null", "0 0", "5 3 4", "4 null",
                                        "3", "5 null", "6 0", "0.25 false", "8"}))
        << run.ReadFile("console.txt");
}

} // namespace

namespace {

// A save that cannot write its temporary file raises the file system's error and keeps the old
// file; a grid file that does not exist raises the not-found error. Either ends the start script.
TEST(EngineWorld, FailedSavesKeepTheOldFileAndMissingFilesAreReported) {
    // A script call that must fail, and the text its error has to leave in the log.
    struct Case {
        const char* call;
        const char* logLine;
    };
    const Case cases[] = {
        {"m.save(\"keep.grid\")", "CFileStream::openFile::Cannot create file"},
        {"m.load(\"missing.grid\")", "CFileSystem::OpenFile::File not found. missing.grid"},
    };
    // Each case needs an engine run of its own, because the error ends the start script and the
    // process with it.
    for (const Case& c : cases) {
        EngineRun run;
        // The print of "end" follows the call directly, so it can reach the log only if the call
        // came back without an error.
        WriteGame(run, std::string("init()\n{\n  object m = createObject(\"CModel\");\n  m.create(2, 1, 1);\n"
                                   "  print(\"start\");\n  ") +
                           c.call + ";\n  print(\"end\");\n  exit(0);\n}\n");
        // Gives the failing save something to lose: without an old file, the last check could not
        // tell a kept file from one never written.
        run.WriteData("keep.grid", "old", true);
        // A folder that already has the temporary file's name keeps the save from creating that
        // file. The load case gets the folder too, where it plays no part.
        std::filesystem::create_directories(run.DataFolder() / "keep.grid.tmp");
        EngineResult r = run.Run();
        ASSERT_FALSE(r.timedOut);
        // An error that leaves the start script gives exit code 1; the exit(0) behind the call
        // would give 0.
        EXPECT_EQ(r.exitCode, 1) << c.call;
        // The log of a pass that ended with an error is kept under a crash name.
        const std::string log = CrashText(run);
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        // The bracket ends the prefix of a log line, so this finds the printed word itself and not
        // an "end" inside some other message.
        EXPECT_EQ(log.find("] end"), std::string::npos) << log;
        // For the save this shows that the target is not touched before the temporary file has
        // been written.
        EXPECT_EQ(run.ReadFile("Data/keep.grid"), "old");
    }
}

} // namespace
