// Forms made by scripts, clicked through recorded input.
#include "support/engine_run.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <cstdlib>

using qaxtest::EngineResult;
using qaxtest::EngineRun;
using qaxtest::RunWithInput;

namespace {

TEST(EngineForms, ThePlaybackFileIsReadAndItsBadLinesReported) {
    EngineRun run;
    run.WriteGame("int frames = 0;\n"
                  "frame()\n{\n  frames++;\n  if (frames == 10)\n  {\n    exit(0);\n  }\n}\n"
                  "init()\n{\n  createObject(\"CFrameCall\", \"frame\").start();\n}\n");
    EngineResult r = RunWithInput(run, "0 move 10 10\n# a comment\n\n100 button 0 down\nnonsense\n"
                                       "200 key 300 down\n300 wheel -120\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    EXPECT_EQ(qaxtest::LinesStartingWith(r.log, "Input playback: "),
              (std::vector<std::string>{"Input playback: line 5 not understood",
                                        "Input playback: line 6 not understood"}));
}

// The cursor first pushed into the top-left corner, then onto the button.
constexpr const char* kOntoButton = "0 move -100000 -100000\n10 move 100 100\n";

TEST(EngineForms, AButtonDeletesItsOwnFormFromItsClickFunction) {
    EngineRun run;
    run.WriteGame("bool done = false;\n"
                  "object main = null;\n"
                  "onok(name)\n{\n  print(\"clicked \" + name);\n  deleteForm(main);\n  print(\"deleted\");\n"
                  "  done = true;\n}\n"
                  "over(name)\n{\n  print(\"over \" + name);\n}\n"
                  "frame()\n{\n  if (done)\n  {\n    exit(0);\n  }\n}\n"
                  "giveup(call)\n{\n  print(\"no click\");\n  exit(0);\n}\n"
                  "init()\n{\n  main = createForm(\"main\", \"\", \"\", \"\", 0, 0, 1024, 768);\n"
                  "  object ok = main.creategraphicbutton(\"ok\", \"\", \"\", 100, 100, 500, 400, \"main\", "
                  "\"onok\");\n"
                  "  ok.setonmouseovermethod(\"over\");\n"
                  "  createObject(\"CFrameCall\", \"frame\").start();\n"
                  "  createTimedCall(\"giveup\", 20000, true).start();\n}\n");
    EngineResult r = RunWithInput(run, std::string(kOntoButton) + "200 button 0 down\n250 button 0 up\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    EXPECT_EQ(qaxtest::LinesStartingWith(r.log, "over "), (std::vector<std::string>{"over ok"}))
        << run.ReadFile("console.txt");
    auto from = qaxtest::LinesFrom(r.log, "clicked ok");
    ASSERT_FALSE(from.empty()) << run.ReadFile("console.txt");
    EXPECT_TRUE(qaxtest::LogHas(from, "deleted"));
}

TEST(EngineForms, WrappersOfDeletedWidgetsFailAndFormCommandsCheckTheirArguments) {
    EngineRun run;
    run.WriteGame(
        "try(code)\n{\n  print(code);\n}\n"
        "init()\n{\n"
        "  object f = createForm(\"f\", \"\", \"\", \"\", 100, 50, 300, 200);\n"
        "  object l = f.createlabel(\"caption\", \"Hi\", \"font.vfn\", 17, 10, 10);\n"
        "  object again = f.findsubobject(\"CAPTION\");\n"
        "  print(\"found \" + again.getid());\n"
        "  print(\"parent \" + again.getparent().getid());\n"
        "  print(\"top parent null \" + (f.getparent() == null));\n"
        "  print(\"no image \" + (f.createimage(\"x\", \"\", 0, 0, 1, 1) == null));\n"
        "  print(\"missing form \" + (createForm(\"g\", \"nothere.dds\", \"\", \"\", 0, 0, 1, 1) == null));\n"
        "  print(\"drag map \" + startDrag(createObject(\"CMap\")));\n"
        "  stopDragging();\n"
        "  deleteForm(null);\n"
        "  f.deletesubobject(\"caption\");\n"
        "  print(\"deleted child\");\n"
        "  print(l.getid());\n"
        "}\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    // The last line's error ends the pass: the log is kept as a crash copy.
    EXPECT_NE(r.exitCode, 0);
    ASSERT_FALSE(run.CrashCopies().empty());
    const std::string log = run.ReadFile(run.CrashCopies()[0]);
    r.log = EngineRun::StripStamps(log);
    EXPECT_TRUE(qaxtest::LogHas(r.log, "found caption")) << log;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "parent f")) << log;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "top parent null true")) << log;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "no image true")) << log;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "missing form true")) << log;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "drag map false")) << log;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "deleted child")) << log;
    auto from = qaxtest::LinesFrom(r.log, "deleted child");
    ASSERT_GE(from.size(), 2u) << log;
    EXPECT_EQ(from[1], "Form was destroyed.");
}

} // namespace
