// The terrain in the running engine: its file, heights and floors, flags, textures and
// orientations, meshes on the fields, the grid's links, and the errors scripts get.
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

// Sets up the data folder for the terrain tests: the messages, the configuration, the start script
// and the two textures the scripts name. The textures are read in binary mode so that their bytes
// arrive unchanged.
void WriteGame(EngineRun& run, const std::string& script) {
    run.WriteData("errorMessages.dat", "INTERNAL_ERROR_OCCURED_P1=Internal error, see {0}.\n");
    run.WriteStandardConfig();
    run.WriteData("start.vscr", script);
    for (const char* name : {"grass.dds", "rock.dds"}) {
        std::ifstream in(std::filesystem::path(QAX_SOURCE_DIR) / "data/textures" / name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        run.WriteData(std::string("textures/") + name, bytes.str(), true);
    }
}

// Builds the text of one field as a terrain file holds it: a line "x;y;z" for each corner, then a
// line with the orientation and the texture, all ended by CR LF. The callers give the corners in
// the file's order: (x, z + 1), (x + 1, z + 1), (x + 1, z), (x, z).
std::string Record(std::initializer_list<const char*> corners, const char* texture) {
    std::string text;
    for (const char* c : corners)
        text += std::string(c) + "\r\n";
    return text + texture + "\r\n";
}

TEST(EngineTerrain, FileQueriesFloorsAndMeshes) {
    EngineRun run;
    // The order of the script matters. gen.ter is saved before the floor on level 1 exists and
    // floor.ter after it, and the queries then run on the terrain loaded back from floor.ter, so
    // they test the loading too. The first height is asked before generate and gives 0.
    WriteGame(run, R"(init()
{
  object m = createObject("CModel");
  m.create(3, 2, 2);
  object t = createObject("CTerrain");
  createGlobalVariable("terrain", t);
  print("start");
  print(getTerrainY(1.5, 0, 1.5));
  t.generate(3, 2, 2, "textures\\grass.dds");
  t.raise(1, 1, 0.5);
  t.setorientation(2, 0, 1, 3);
  t.save("gen.ter");
  t.createfloor(0, 1, 0, "textures\\rock.dds");
  t.save("floor.ter");
  t.load("floor.ter", true);
  print(getType(m.getfield(0, 0, 0).findobject(1)));
  print("" + getTerrainY(0, 0, 1) + " " + t.getterrainy(2.5, 1, 0.5) + " " + t.getterrainy(0.5, 1, 0.5));
  print("" + m.getfield(0, 1, 0).getfloory(0.5, 0.5) + " " + m.getfield(2, 1, 0).getfloory(2.5, 0.5));
  print("" + m.getfield(0, 1, 0).hasfloor() + " " + m.getfield(2, 1, 0).hasfloor());
  print("" + t.gettexture(0, 1, 0) + " " + t.getorientation(2, 0, 1) + " " + t.getflag(0, 1, 0));
  t.setflag(1, 0, 0, 49);
  print(t.getflag(1, 0, 0));
  t.settexture(1, 0, 1, "textures\\rock.dds");
  print(t.gettexture(1, 0, 1));
  t.removefloor(0, 1, 0);
  print("" + t.getterrainy(0.5, 1, 0.5) + " " + getType(m.getfield(0, 1, 0).findobject(1)));
  t.createfloor(1, 1, 1, "textures\\rock.dds");
  t.updatelinks();
  print("" + m.getfield(1, 1, 1).getlinkflag(9) + " " + m.getfield(1, 0, 1).getlinkflag(8) + " " +
        m.getfield(1, 1, 1).getlinkcostindex(0) + " " + m.getfield(1, 1, 1).getflag() + " " +
        m.getfield(2, 1, 1).getflag());
  t.quality = 2;
  print("" + getType(m.getfield(2, 0, 1).findobject(1)) + " " + t.getterrainy(2.5, 0, 1.5));
  print("end");
  exit(0);
}
)");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << CrashText(run) << r.stderrText;
    // The border corners are not raised: only (1, 1) and (2, 1) are inner corners.
    const std::string level0 =
        Record({"0.0;0.0;1.0", "1.0;0.5;1.0", "1.0;0.0;0.0", "0.0;0.0;0.0"}, "1;textures\\grass.dds") +
        Record({"1.0;0.5;1.0", "2.0;0.5;1.0", "2.0;0.0;0.0", "1.0;0.0;0.0"}, "1;textures\\grass.dds") +
        Record({"2.0;0.5;1.0", "3.0;0.0;1.0", "3.0;0.0;0.0", "2.0;0.0;0.0"}, "1;textures\\grass.dds") +
        Record({"0.0;0.0;2.0", "1.0;0.0;2.0", "1.0;0.5;1.0", "0.0;0.0;1.0"}, "1;textures\\grass.dds") +
        Record({"1.0;0.0;2.0", "2.0;0.0;2.0", "2.0;0.5;1.0", "1.0;0.5;1.0"}, "1;textures\\grass.dds") +
        Record({"2.0;0.0;2.0", "3.0;0.0;2.0", "3.0;0.0;1.0", "2.0;0.5;1.0"}, "3;textures\\grass.dds");
    // The first line repeats the sizes given to generate. The fields follow with x running
    // fastest, then z, and the last one carries the orientation 3 set by the script. Level 1 has
    // no floor yet, so it adds no records.
    EXPECT_EQ(run.ReadFile("Data/gen.ter"), "3*2*2\r\n" + level0);
    // The one floor on level 1 adds a single record after those of level 0. Its corners lie at y =
    // 2, the height of one level.
    EXPECT_EQ(
        run.ReadFile("Data/floor.ter"),
        "3*2*2\r\n" + level0 +
            Record({"0.0;2.0;1.0", "1.0;2.0;1.0", "1.0;2.0;0.0", "0.0;2.0;0.0"}, "1;textures\\rock.dds"));
    // A finished save must leave no temporary file beside its result.
    EXPECT_FALSE(std::filesystem::exists(run.DataFolder() / "gen.ter.tmp"));
    // In "0 -1 0" the -1 is the height where level 1 has no floor, and the last 0 is measured from
    // the level's own base. getfloory gives 2 for both fields, with or without a floor, because it
    // adds the level's height. After removefloor the same place turns from 0 to -1 and its mesh is
    // gone. At quality 2 the height in the middle of the field is 0.113636, where the plain mean
    // of its corners (0.5, 0, 0, 0) would be 0.125.
    EXPECT_EQ(Printed(r.log), (std::vector<std::string>{
                                  "0",
                                  "object",
                                  "0 -1 0",
                                  "2 2",
                                  "true false",
                                  "textures\\rock.dds 3 15",
                                  "49",
                                  "textures\\rock.dds",
                                  "-1 null",
                                  "-1 -1 1 1 129",
                                  // Rebuilt at quality 2, smoothed with the B-spline.
                                  "object 0.113636",
                              }))
        << run.ReadFile("console.txt");
}

TEST(EngineTerrain, PartFilesAndRects) {
    EngineRun run;
    // Each output file is closed before the script goes on, so flags.part is complete when it is
    // opened again for reading. The flags saved from the fields (0, 0, 0) and (1, 0, 0) are then
    // loaded at (2, 0, 2), turned.
    WriteGame(run, R"(init()
{
  object m = createObject("CModel");
  m.create(4, 2, 4);
  object t = createObject("CTerrain");
  createGlobalVariable("terrain", t);
  t.generate(4, 2, 4, "textures\\grass.dds", true);
  t.rebuild();
  t.setflag(0, 0, 0, 49);
  object out = openFile("flags.part", true);
  t.savepartflags(out, 0, 0, 0, 2, 1, 1);
  closeFile(out);
  out = openFile("textures.part", true);
  t.saveparttextures(out);
  closeFile(out);
  object in = openFile("flags.part", false);
  t.loadpartflags(in, 2, 0, 2, 2, false);
  closeFile(in);
  print("start");
  print("" + t.getflag(2, 0, 3) + " " + t.getflag(2, 0, 2));
  print(m.getfield(1, 0, 1).getrects());
  t.buildrects(0);
  print(m.getfield(1, 0, 1).getrects());
  print("end");
  exit(0);
}
)");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << CrashText(run) << r.stderrText;
    // The header gives the size of the saved part, and each field's flag takes two hex digits: 49
    // is 31 and the default 15 is 0f.
    EXPECT_EQ(run.ReadFile("Data/flags.part"), "2;1;1\r\n// level:0\r\n310f\r\n");
    // Without a range the whole terrain is written, so the header shows its full size. The 47
    // characters are the first three lines with their line ends: 7 + 18 + 22.
    EXPECT_EQ(run.ReadFile("Data/textures.part").substr(0, 47),
              "4;2;4\r\n//// level:0 z:0\r\n1;textures\\grass.dds\r\n");
    // Turned a quarter: the first field of the row lands at the far end of the column.
    const std::vector<std::string> printed = Printed(r.log);
    ASSERT_EQ(printed.size(), 3u) << CrashText(run);
    // The turn also moves the low four bits of a flag: 49 is 0x31 and becomes 0x34, which is 52.
    // 15 has all four of them set, so it stays the same.
    EXPECT_EQ(printed[0], "52 15");
    // The terrain's rects reach the grid's fields.
    EXPECT_EQ(printed[1], "[]");
    EXPECT_NE(printed[2].find("game::CRectWrapper"), std::string::npos) << printed[2];
}

// Each frame runs one call that must fail; the frame-call handler logs each error.
TEST(EngineTerrain, ErrorsOfTheTerrainFace) {
    // The calls share their state, so their order is part of the test. The second one leaves the
    // global "terrain" holding the number 5, which is why the next two fail with another message
    // than the first. The grid is destroyed in the twelfth call and created again in the last, so
    // that setflag gets as far as its check of the coordinates.
    const std::vector<std::string> calls = {
        "getTerrainY(1, 0, 1)",
        "createGlobalVariable(\"terrain\", 5); drawDecal(0, 1, 1, 0, 1, 1, 10, \"grass\")",
        "getTerrainY(1, 0, 1)",
        "m.getfield(0, 0, 0).hasfloor()",
        "t.generate(3, 1, 3)",
        "t.generate(3, 1, 3, \"grass\", true, 1)",
        "t.raise(1, 1)",
        "t.getfloory(1, 0, 1)",
        "t.savepartpoints(openFile(\"start.vscr\", false))",
        "t.loadpartflags(openFile(\"p.txt\", true))",
        "t.savepartpoints(openFile(\"p.txt\", true), 1)",
        "m.destroy(); UpdateFieldsYVisibleInternal(1, 0)",
        // The terrain's own errors are not script errors: the first one ends the run.
        "m.create(4, 1, 4); t.setflag(9, 0, 0, 1)",
    };
    std::string script = "object m = null;\nobject t = null;\nint n = 0;\n"
                         "frame()\n{\n  n++;\n";
    // n is raised before the comparisons, so call i runs in frame i + 1. An error ends that
    // frame's call, and the next frame goes on with the next entry.
    for (std::size_t i = 0; i < calls.size(); ++i)
        script += "  if (n == " + std::to_string(i + 1) + ")\n  {\n    " + calls[i] + ";\n  }\n";
    // This exit is reached just when the last call fails to end the run; its code 0 would then
    // break the check of the exit code below.
    script += "  if (n > " + std::to_string(calls.size()) +
              ")\n  {\n    exit(0);\n  }\n}\n"
              "init()\n{\n"
              "  m = createObject(\"CModel\");\n"
              "  m.create(4, 1, 4);\n"
              "  t = createObject(\"CTerrain\");\n"
              "  t.generate(4, 1, 4, \"grass\");\n"
              "  createObject(\"CFrameCall\", \"frame\").start();\n}\n";
    EngineRun run;
    WriteGame(run, script);
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_NE(r.exitCode, 0);
    // A run ended by an error leaves its log in the crash copy.
    const std::string text = CrashText(run);
    std::vector<std::string> errors;
    const std::string prefix = "Error from frame call ";
    // Collects the rest of each line after the prefix. The search goes on from at + 1, past the
    // match just used. If the last line has no line end, end is npos and substr takes all that is
    // left.
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        const std::size_t end = text.find_first_of("\r\n", at);
        errors.push_back(text.substr(at + prefix.size(), end - at - prefix.size()));
    }
    // There are twelve messages for thirteen calls, in the order of the calls.
    EXPECT_EQ(errors,
              (std::vector<std::string>{
                  "Undeclared variable terrain",
                  "Invalid object type, expected CTerrain.",
                  "Can't find terrain in global namespace.",
                  "Can't find terrain in global namespace.",
                  "Invalid parameter count for method game::CTerrain.generate needed 4 or 5 found:3",
                  "Invalid parameter count for method game::CTerrain.generate needed 4 or 5 found:6",
                  "Invalid parameter count for method game::CTerrain.raise needed:3 found:2",
                  "Invalid method id 700004 for class game::CTerrain",
                  "Invalid type of from parameter, expected COutputFile.",
                  "Invalid type of from parameter, expected CInputFile.",
                  "Invalid parameter count for method game::CTerrain.savePartPoints needed 1 or 7 found:2",
                  "UpdateFieldsYVisibleInternal: there is no field grid.",
              }))
        << text;
    // The thirteenth error isn't reported by the frame-call handler, so it lacks the prefix and is
    // looked for in the whole text.
    EXPECT_NE(text.find("Invalid flag coordinates. (9,0,0)"), std::string::npos) << text;
}

TEST(EngineTerrain, ShadowCommands) {
    EngineRun run;
    // init builds the terrain but doesn't publish it, so frame 1 finds no global at all and frame
    // 2 finds a number. Frame 3 puts the real terrain in its place, which leaves the size of 0 as
    // the one cause of failure. The gen.ter saved in init is what frame 4 merges.
    WriteGame(run, R"(object t = null;
int n = 0;
frame()
{
  n++;
  if (n == 1)
  {
    drawShadow(-1, 0, 2.5, 2.5, 0, 1, 1, 1, "textures\\grass.dds", false, 0);
  }
  if (n == 2)
  {
    createGlobalVariable("terrain", 5);
    drawShadow(-1, 0, 2.5, 2.5, 0, 1, 1, 1, "textures\\grass.dds", false, 0);
  }
  if (n == 3)
  {
    setGlobalVariable("terrain", t);
    drawShadow(-1, 0, 2.5, 2.5, 0, 0, 1, 1, "textures\\grass.dds", false, 0);
  }
  if (n == 4)
  {
    print("start");
    print("" + drawShadow(-1, 0, 2.5, 2.5, 0, 1, 1, 1, "textures\\grass.dds", false, 0) + " " +
          drawShadow(4, 0, 2.5, 2.5, 0, 1, 1, 1, "textures\\grass.dds", false, 0) + " " +
          drawShadow(-1, 0, 2.5, 2.5, 0.5, 1, 1, 2, "textures\\grass.dds", false, 0x40));
    deleteShadow(3);
    deleteShadow(99);
    print(drawShadow(-1, 1, 1.5, 1.5, 0, 1, 1, 1, "textures\\grass.dds", false, 0));
    deleteShadowsAndCollisions();
    print(drawShadow(-1, 0, 2.5, 2.5, 0, 1, 1, 1, "textures\\grass.dds", false, 0));
    t.merge("gen.ter");
    print(drawShadow(-1, 0, 2.5, 2.5, 0, 1, 1, 1, "textures\\grass.dds", false, 0));
    print("end");
    exit(0);
  }
}
init()
{
  object m = createObject("CModel");
  m.create(4, 2, 4);
  t = createObject("CTerrain");
  t.generate(4, 2, 4, "textures\\grass.dds", true);
  t.rebuild();
  t.save("gen.ter");
  createObject("CFrameCall", "frame").start();
}
)");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << CrashText(run) << r.stderrText;
    // This run ends through exit(0), so its log is read from console.txt and not from a crash
    // copy.
    const std::string text = run.ReadFile("console.txt");
    std::vector<std::string> errors;
    const std::string prefix = "Error from frame call ";
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        const std::size_t end = text.find_first_of("\r\n", at);
        errors.push_back(text.substr(at + prefix.size(), end - at - prefix.size()));
    }
    // One message for each of the first three frames; the calls in frame 4, deleteShadow(99) with
    // its unused id among them, add none.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Undeclared variable terrain",
                          "Can't find terrain in global namespace.",
                          "drawShadow: invalid shadow size 0 x 1, sizes must be above 0.",
                      }))
        << text;
    // Ids 1 and 2 went to the failed draws; 4 is taken explicitly, so -1 skips it.
    EXPECT_EQ(Printed(r.log), (std::vector<std::string>{"3 4 5", "6", "7", "8"})) << text;
}

} // namespace
