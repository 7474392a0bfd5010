// A restart (exit code 100) runs the same game again in the same process: the second pass must
// start from nothing the first one left, and so print exactly what the first printed.
#include "support/engine_run.h"

#include <gtest/gtest.h>

using qaxtest::EngineResult;
using qaxtest::EngineRun;

namespace {

// Frame calls, timed calls, script objects with their own and class-wide properties, maps, lists,
// recursion and loops; the first pass ends with 100, the second with 0. What is printed does not
// depend on how fast the frames come: the one-shot call is armed by the last tick, and the frame
// call ends the pass once both are done.
constexpr const char* kGame = R"(int frames = 0;
int ticks = 0;
bool fired = false;
bool finished = false;
object frameCall = null;

fib(n)
{
  if (n < 2)
  {
    return n;
  }
  return fib(n - 1) + fib(n - 2);
}

tick(call)
{
  ticks++;
  print("tick " + ticks);
  if (ticks == 3)
  {
    call.stop();
    createTimedCall("once", 30, true).start();
  }
}

once(call)
{
  fired = true;
  print("once after " + call.period + " with " + ticks);
}

frame()
{
  frames++;
  if (finished || frames < 5 || ticks < 3 || !fired)
  {
    return;
  }
  finished = true;
  frameCall.stop();
  object m = createObject("CMap");
  m.put("fib", fib(12));
  m.put("ticks", ticks);
  print("finished " + m.getKeys() + " " + m.get("fib") + " " + m.get("ticks"));
  if (getGlobalVariable("wasRestarted"))
  {
    exit(0);
  }
  else
  {
    exit(100);
  }
}

init()
{
  object o = createObject("CScriptObject");
  o.addProperty("count", 1);
  o.addProperty("shared", 3, true);
  o.count = o.count + 41;
  object p = createObject("CScriptObject");
  print("object " + o.count + " " + p.shared + " " + o.getPropertyNames() + " " + p.getPropertyNames());
  string s = "";
  for (int i = 0; i < 6; i++)
  {
    s = s + (i * i) + ",";
  }
  list l = {1, "two", 3.5, {4}};
  print("values " + s + " " + l + " " + #l + " " + fib(15));
  createTimedCall("tick", 20, false).start();
  frameCall = createObject("CFrameCall", "frame");
  frameCall.start();
  print("armed");
}
)";

// The lines of the pass that begins at line `from` of the log: what its scripts printed and the
// value pool's statistics, up to "scripts done".
std::vector<std::string> PassOutput(const std::vector<std::string>& log, std::size_t& from) {
    std::vector<std::string> lines;
    while (from < log.size() && log[from] != "Initializing scripts")
        ++from;
    for (++from; from < log.size() && log[from] != "scripts done"; ++from)
        if (log[from].rfind("TInputMouse::", 0) != 0 && log[from] != "Initialization done")
            lines.push_back(log[from]);
    return lines;
}

TEST(EngineRestart, TheSecondPassRunsTheSameGameAsTheFirst) {
    EngineRun run;
    run.WriteGame(kGame);
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << run.ReadFile("console.txt") << r.stderrText;
    std::size_t at = 0;
    const std::vector<std::string> first = PassOutput(r.log, at);
    const std::vector<std::string> second = PassOutput(r.log, at);
    ASSERT_FALSE(first.empty()) << run.ReadFile("console.txt");
    EXPECT_EQ(first.front(), "object 42 3 [\"count\",\"shared\"] [\"shared\"]");
    EXPECT_TRUE(qaxtest::LogHas(first, "finished [\"ticks\",\"fib\"] 144 3")) << run.ReadFile("console.txt");
    EXPECT_EQ(second, first) << run.ReadFile("console.txt");
    // Two passes, each with its own start-up and shutdown, and nothing leaked (the sanitizers
    // would have ended the process with an error).
    EXPECT_EQ(qaxtest::OnlyLines(r.log, {"Initializing scripts", "scripts done", "event done"}).size(), 6u);
    EXPECT_EQ(r.log.back(), "filesys done");
    EXPECT_EQ(r.stderrText.find("ERROR: "), std::string::npos) << r.stderrText;
}

} // namespace
