// Frame calls and timed calls in the running engine.
#include "support/engine_run.h"

#include <gtest/gtest.h>

using qaxtest::EngineResult;
using qaxtest::EngineRun;

namespace {

// start() in init only arms the call; the frames come once init is over. The count is kept in a
// script global, which lasts from one call to the next.
TEST(EngineServices, AFrameCallRunsEachFrameUntilItEndsTheProgram) {
    EngineRun run;
    run.WriteGame(
        "int frames = 0;\n"
        "frame()\n{\n  frames++;\n  print(\"frame \" + frames);\n"
        "  if (frames == 3)\n  {\n    exit(0);\n  }\n}\n"
        "init()\n{\n  object call = createObject(\"CFrameCall\", \"frame\");\n  call.start();\n}\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    // The quit message is taken before another idle step runs the call again.
    EXPECT_EQ(qaxtest::LinesStartingWith(r.log, "frame "),
              (std::vector<std::string>{"frame 1", "frame 2", "frame 3"}));
    EXPECT_EQ(r.log.back(), "filesys done");
}

// The last argument chooses between a repeated call (false) and a single one (true). Three ticks
// of period 50 need about 150, so the single call at 600 comes well after the third. Its "with 3"
// shows that stop() held, since more ticks would have fitted in by then.
TEST(EngineServices, TimedCallsFireOnceOrEveryPeriod) {
    EngineRun run;
    run.WriteGame(
        "int ticks = 0;\n"
        "tick(call)\n{\n  ticks++;\n  print(\"tick \" + ticks);\n"
        "  if (ticks == 3)\n  {\n    call.stop();\n  }\n}\n"
        "done(call)\n{\n  print(\"done after \" + call.period + \" with \" + ticks);\n  exit(0);\n}\n"
        "init()\n{\n  createTimedCall(\"tick\", 50, false).start();\n"
        "  createTimedCall(\"done\", 600, true).start();\n  print(\"armed\");\n}\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    auto from = qaxtest::LinesFrom(r.log, "armed");
    EXPECT_EQ(qaxtest::LinesStartingWith(from, "tick "),
              (std::vector<std::string>{"tick 1", "tick 2", "tick 3"}));
    EXPECT_TRUE(qaxtest::LogHas(from, "done after 600 with 3")) << run.ReadFile("console.txt");
}

// The first call fails before its print, so "frame 1" is missing. But n was already raised to 1
// and keeps that value, so the next call prints "frame 2". The failed call stays armed, and only
// exit(0) at n == 3 ends the program.
TEST(EngineServices, AnErrorOfAFrameCallIsLoggedAndTheProgramGoesOn) {
    EngineRun run;
    run.WriteGame("int n = 0;\n"
                  "frame()\n{\n  n++;\n  if (n == 1)\n  {\n    int zero = 0;\n    print(1 / zero);\n  }\n"
                  "  print(\"frame \" + n);\n  if (n == 3)\n  {\n    exit(0);\n  }\n}\n"
                  "init()\n{\n  createObject(\"CFrameCall\", \"frame\").start();\n}\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    auto from = qaxtest::LinesFrom(r.log, "Error from frame call Division by zero");
    // The stack line is read at index 1, so the error line must have at least one line after it.
    ASSERT_GE(from.size(), 2u) << run.ReadFile("console.txt");
    EXPECT_EQ(from[1], "    frame (start.vscr 8:10) "); // the script's call stack follows
    EXPECT_EQ(qaxtest::LinesStartingWith(from, "frame "), (std::vector<std::string>{"frame 2", "frame 3"}));
}

} // namespace
