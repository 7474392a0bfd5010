// Forms made by scripts, clicked through recorded input.
#include "support/engine_run.h"
#include "support/log_lines.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using qaxtest::EngineResult;
using qaxtest::EngineRun;
using qaxtest::RunWithInput;

namespace {

TEST(EngineForms, ThePlaybackFileIsReadAndItsBadLinesReported) {
    EngineRun run;
    // Ten frames are enough here because the playback file's messages are what is tested, not the
    // effect of its input.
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

// The click function deletes the form that holds the button while the click is still being
// handled. The exit is left to frame(), a separate call that looks at the done flag, so the engine
// has to get out of the click on a deleted form and go on running. A timed call ends the game if
// the click never comes.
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
    // The cursor rests on the button from 10 ms on, over several frames, yet the function may be
    // called only once, on entering.
    EXPECT_EQ(qaxtest::LinesStartingWith(r.log, "over "), (std::vector<std::string>{"over ok"}))
        << run.ReadFile("console.txt");
    // Searching from the click line on also proves the order: "deleted" has to come after "clicked
    // ok", so deleteForm returned to the script function that called it.
    auto from = qaxtest::LinesFrom(r.log, "clicked ok");
    ASSERT_FALSE(from.empty()) << run.ReadFile("console.txt");
    EXPECT_TRUE(qaxtest::LogHas(from, "deleted"));
}

TEST(EngineForms, WrappersOfDeletedWidgetsFailAndFormCommandsCheckTheirArguments) {
    EngineRun run;
    // The script goes from calls that must succeed or fail quietly to the one that must raise an
    // error. The label is found as "CAPTION", so the search ignores case. An image without a
    // texture and a form with a missing one give null, dragging a CMap gives false, and deleting a
    // null form does nothing. Only l, which still refers to the deleted label, ends the script, so
    // that call has to stay last.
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
    // The crash copy is raw text with a stamp on its lines. Stripped and split, it takes the place
    // of r.log so that the same helpers work on it.
    r.log = EngineRun::StripStamps(log);
    EXPECT_TRUE(qaxtest::LogHas(r.log, "found caption")) << log;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "parent f")) << log;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "top parent null true")) << log;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "no image true")) << log;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "missing form true")) << log;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "drag map false")) << log;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "deleted child")) << log;
    auto from = qaxtest::LinesFrom(r.log, "deleted child");
    // LinesFrom starts with the marker line itself, so from[1] is the line directly after it. The
    // size check keeps that index valid.
    ASSERT_GE(from.size(), 2u) << log;
    EXPECT_EQ(from[1], "Form was destroyed.");
}

// Clicks, double clicks and holds on a button of (100, 100, 300, 200): the recorded input goes
// through the real devices and the forms' handlers.
TEST(EngineForms, ClicksDoubleClicksAndHoldsComeFromRecordedInput) {
    EngineRun run;
    // frame() counts frames and onhold() notes the first and last frame with a hold. mark() prints
    // a divider between the input groups and clears holds and firstHold, so the numbers printed by
    // done() cover only what happened after the last mark, at 2900.
    run.WriteGame(R"(object main = null;
int frames = 0;
int holds = 0;
int firstHold = -1;
int lastHold = -1;
onok(name)
{
  print("click " + name);
}
ondbl(name)
{
  print("double " + name);
}
onhold(name)
{
  holds++;
  if (firstHold < 0)
  {
    firstHold = frames;
  }
  lastHold = frames;
}
frame()
{
  frames++;
}
mark(c)
{
  print("mark");
  holds = 0;
  firstHold = -1;
}
done(c)
{
  print("holds " + holds + " over frames " + (lastHold - firstHold + 1) + " button " + main.findsubobject("ok").getclickedbutton());
  exit(0);
}
init()
{
  main = createForm("main", "", "", "", 0, 0, 1024, 768);
  object ok = main.creategraphicbutton("ok", "", "", 100, 100, 300, 200, "main", "onok");
  ok.setondblclickmethod("ondbl");
  ok.setonholdmethod("onhold");
  createObject("CFrameCall", "frame").start();
  createTimedCall("mark", 900, true).start();
  createTimedCall("mark", 1900, true).start();
  createTimedCall("mark", 2900, true).start();
  createTimedCall("done", 4500, true).start();
}
)");
    // The marks at 900, 1900 and 2900 fall into the gaps between the groups, which leaves room for
    // timed calls and recorded input not counting from quite the same moment. The first two
    // presses are 150 ms apart, within the standard DblClickDelay of 400; the two from 2000 on are
    // 550 ms apart and so stay single clicks.
    EngineResult r = RunWithInput(run, std::string(kOntoButton) +
                                           // a click, and a second 100 ms after it: a double click
                                           "200 button 0 down\n250 button 0 up\n"
                                           "350 button 0 down\n400 button 0 up\n"
                                           // the right button, and a press moved off before its release
                                           "1000 button 1 down\n1050 button 1 up\n"
                                           "1200 button 0 down\n1250 move 500 0\n1300 button 0 up\n"
                                           "1350 move -500 0\n"
                                           // two clicks 500 ms apart
                                           "2000 button 0 down\n2050 button 0 up\n"
                                           "2550 button 0 down\n2600 button 0 up\n"
                                           // held for 600 ms
                                           "3300 button 0 down\n3900 button 0 up\n");
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << qaxtest::CrashText(run);
    // Read by the marks: one click and one double click, then nothing for the right button and the
    // press released off the button, then two single clicks, then the one click of the long press.
    // The double click replaces the second click and does not come on top of it.
    const std::vector<std::string> heard = qaxtest::OnlyLines(r.log, {"click ok", "double ok", "mark"});
    EXPECT_EQ(heard, (std::vector<std::string>{"click ok", "double ok", "mark", "mark", "click ok",
                                               "click ok", "mark", "click ok"}))
        << qaxtest::CrashText(run);
    // One hold in every frame of the last press.
    const std::vector<std::string> summary = qaxtest::LinesStartingWith(r.log, "holds ");
    ASSERT_EQ(summary.size(), 1u) << qaxtest::CrashText(run);
    // The summary is taken apart with sscanf because the number of frames in 600 ms depends on the
    // machine; only the relation between the numbers can be tested.
    int holds = 0, frames = 0, button = 0;
    ASSERT_EQ(std::sscanf(summary[0].c_str(), "holds %d over frames %d button %d", &holds, &frames, &button),
              3);
    EXPECT_GT(holds, 3);
    // The script computes the frames as last - first + 1, so holds in frames 10, 11 and 12 give 3
    // over 3. A frame without a hold would make frames the larger number, and two holds in one
    // frame would make holds the larger.
    EXPECT_EQ(holds, frames);
    // The recorded button 0 is reported to scripts as 1.
    EXPECT_EQ(button, 1);
}

// The first press of a run is a click however soon after start-up it comes; the next press within
// the delay is the double click. The delay is long, so that the time the run takes to start does
// not matter.
TEST(EngineForms, NoDoubleClickComesBeforeTheFirstClick) {
    EngineRun run;
    run.WriteGame(R"(onok(name)
{
  print("click " + name);
}
ondbl(name)
{
  print("double " + name);
}
done(c)
{
  exit(0);
}
init()
{
  object main = createForm("main", "", "", "", 0, 0, 1024, 768);
  object ok = main.creategraphicbutton("ok", "", "", 100, 100, 300, 200, "main", "onok");
  ok.setondblclickmethod("ondbl");
  createGlobalVariable("main", main);
  createTimedCall("done", 1500, true).start();
}
)");
    std::string config = EngineRun::StandardConfig();
    const std::string delay = "DblClickDelay=400";
    // The exact setting has to be in the standard configuration: with npos as its position,
    // replace would throw instead of failing with a readable message.
    ASSERT_NE(config.find(delay), std::string::npos);
    config.replace(config.find(delay), delay.size(), "DblClickDelay=600000");
    run.WriteData("qax-qv.ini", config);
    // The presses come at 200 and 600. With a delay of 600000 ms, ten minutes, a click time that
    // began at zero or at start-up would already turn the first press into a double click. The
    // second press is 400 ms after the first and has to be one.
    EngineResult r = RunWithInput(run, std::string(kOntoButton) + "200 button 0 down\n250 button 0 up\n"
                                                                  "600 button 0 down\n650 button 0 up\n");
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << qaxtest::CrashText(run);
    EXPECT_EQ(qaxtest::OnlyLines(r.log, {"click ok", "double ok"}),
              (std::vector<std::string>{"click ok", "double ok"}))
        << qaxtest::CrashText(run);
}

TEST(EngineForms, AModalFormKeepsPressesFromOlderFormsAndTheMouseBridge) {
    EngineRun run;
    run.WriteGame(R"(object back = null;
object dialog = null;
onback(name)
{
  print("click " + name);
}
check(c)
{
  print("clicked " + mouseClicked());
}
unmodal(c)
{
  dialog.showmodal(false);
  print("modal off");
}
done(c)
{
  exit(0);
}
init()
{
  back = createForm("back", "", "", "", 0, 0, 500, 400);
  back.creategraphicbutton("b", "", "", 100, 100, 300, 200, "back", "onback");
  dialog = createForm("dialog", "", "", "", 600, 500, 200, 100);
  dialog.showmodal(true);
  createTimedCall("check", 800, true).start();
  createTimedCall("unmodal", 900, true).start();
  createTimedCall("check", 1900, true).start();
  createTimedCall("check", 2000, true).start();
  createTimedCall("done", 2100, true).start();
}
)");
    // Pressed on the older form's button and beside every form, while modal and after.
    const std::string presses = "200 button 0 down\n250 button 0 up\n300 move 550 450\n"
                                "400 button 0 down\n450 button 0 up\n"
                                "1000 move -550 -450\n1100 button 0 down\n1150 button 0 up\n"
                                "1300 move 550 450\n1400 button 0 down\n1450 button 0 up\n";
    // Moves add up from (100, 100), the corner of the button: 550 and 450 lead to (650, 550), and
    // the same amounts back to the button. The pair of presses at 200 and 400 falls before the
    // modal state is switched off at 900, the pair at 1100 and 1400 after it, so both positions
    // are tried in both states.
    EngineResult r = RunWithInput(run, std::string(kOntoButton) + presses);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << qaxtest::CrashText(run);
    std::vector<std::string> heard;
    // The prefix takes in both "click b" from the button and "clicked n" from the check function,
    // and one list keeps the order between them.
    for (const std::string& l : r.log)
        if (l.rfind("click", 0) == 0 || l == "modal off")
            heard.push_back(l);
    // The first check reads 0, so neither press made under the modal form reached the button or
    // mouseClicked. After "modal off" the same two presses give the button's click and a 1. The
    // last check, 100 ms later without another press, reads 0 again: asking for the click uses it
    // up.
    EXPECT_EQ(heard,
              (std::vector<std::string>{"clicked 0", "modal off", "click b", "clicked 1", "clicked 0"}))
        << qaxtest::CrashText(run);
}

// The bounds of what is not background in a screenshot: left, top, right and bottom (exclusive).
struct Bounds {
    // The starting values lie beyond any picture, so the first drawn pixel replaces all four. If
    // nothing is drawn, left and top stay at the largest unsigned value and right and bottom at 0.
    unsigned left = ~0u, top = ~0u, right = 0, bottom = 0;
};

// Background means pure black, so a script has to set a black background before its screenshot,
// and black pixels of a widget do not count. The right and bottom edges are one past the last
// drawn pixel: a single pixel at (5, 7) gives left 5, top 7, right 6 and bottom 8, and right -
// left is the width.
Bounds Drawn(const qaxtest::Screenshot& shot) {
    Bounds b;
    for (unsigned y = 0; y < shot.Height(); ++y)
        for (unsigned x = 0; x < shot.Width(); ++x)
            if (shot.Rgb(x, y) != 0) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}

TEST(EngineForms, TooltipsStandRightOfTheCursorAndFlipBeforeTheRightEdge) {
    EngineRun run;
    // Both buttons are made without textures, so they leave the black background as it is and the
    // bounds measured later are those of the tooltip. Button b reaches from 900 to 1024, right up
    // to the edge of the screen, which is what forces the flip.
    run.WriteGame(R"(object main = null;
shot(c)
{
  saveScreenToFile("right.png", 0, 0, 1024, 768);
}
flipped(c)
{
  saveScreenToFile("flipped.png", 0, 0, 1024, 768);
  exit(0);
}
init()
{
  setBackgroundColor(0, 0, 0);
  main = createForm("main", "", "", "", 0, 0, 1024, 768);
  object a = main.creategraphicbutton("a", "", "", 600, 400, 200, 200, "main", "");
  a.tooltip = "Hint";
  object b = main.creategraphicbutton("b", "", "", 900, 200, 124, 200, "main", "");
  b.tooltip = "Hint";
  createTimedCall("shot", 3000, true).start();
  createTimedCall("flipped", 6500, true).start();
}
)");
    std::filesystem::copy(std::filesystem::path(QAX_SOURCE_DIR) / "data/forms", run.DataFolder() / "forms");
    // Over the first button at (700, 500), then over the second at (1000, 300). The played-back
    // input counts from the first frame and the timed calls from init(), which comes earlier by
    // however long the start-up takes on a loaded machine: each shot leaves that much room after
    // its tooltip's delay of 700 ms.
    EngineResult r = RunWithInput(run, "0 move -100000 -100000\n10 move 700 500\n3500 move 300 -200\n");
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << qaxtest::CrashText(run);
    // With the cursor at (700, 500) the tooltip starts 3 pixels to its right, at 703, and its
    // lower edge is level with the cursor, at 500.
    const Bounds right = Drawn(qaxtest::Screenshot(run.DataFolder() / "right.png"));
    EXPECT_EQ(right.left, 703u) << qaxtest::CrashText(run);
    EXPECT_EQ(right.bottom, 500u);
    EXPECT_GT(right.right, 703u + 8);
    // With the cursor at (1000, 300) a tooltip on the right would start at 1003 and have 21 pixels
    // left before the edge at 1024. Flipped, it ends 3 pixels left of the cursor, at 997, again
    // level with it at the bottom.
    const Bounds flipped = Drawn(qaxtest::Screenshot(run.DataFolder() / "flipped.png"));
    EXPECT_EQ(flipped.right, 997u);
    EXPECT_EQ(flipped.bottom, 300u);
    // The same tooltip, only placed elsewhere; the first one is gone.
    EXPECT_EQ(flipped.right - flipped.left, right.right - right.left);
    // Equal sizes also show that only one tooltip was drawn: a first one still standing would
    // stretch the bounds down to 500 and left to 703.
    EXPECT_EQ(flipped.bottom - flipped.top, right.bottom - right.top);
}

TEST(EngineForms, AWidgetIsDraggedByItsCentreAndDroppedByAnyRelease) {
    EngineRun run;
    run.WriteGame(R"(object main = null;
object piece = null;
dragged(phase, x, y, widget)
{
  print("drag " + phase + " " + x + " " + y + " " + widget.getid());
}
report(c)
{
  object p = piece.getposition();
  print("at " + p.x + " " + p.y);
}
done(c)
{
  report(c);
  exit(0);
}
init()
{
  main = createForm("main", "", "", "", 0, 0, 1024, 768);
  main.usednd();
  piece = main.createimage("piece", "forms\\frameBack.dds", 400, 300, 128, 96);
  piece.dragable = true;
  piece.setondragmethod("dragged");
  createTimedCall("report", 800, true).start();
  createTimedCall("done", 1500, true).start();
}
)");
    // The dragged image is loaded from this folder, which has to be in place before the run
    // starts.
    std::filesystem::copy(std::filesystem::path(QAX_SOURCE_DIR) / "data/forms", run.DataFolder() / "forms");
    // Picked up by a click at (460, 340), carried to (700, 500), dropped by the right button.
    EngineResult r = RunWithInput(run, "0 move -100000 -100000\n10 move 460 340\n200 button 0 down\n"
                                       "250 button 0 up\n400 move 240 160\n950 button 1 down\n"
                                       "1000 button 1 up\n1100 move -300 -300\n");
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << qaxtest::CrashText(run);
    // Drag reports and position reports are collected in one list, because it is their order that
    // shows the first position was read while the piece was still being carried.
    std::vector<std::string> heard;
    for (const std::string& l : r.log)
        if (l.rfind("drag ", 0) == 0 || l.rfind("at ", 0) == 0)
            heard.push_back(l);
    // Reported at the cursor: phase 0 at the pick-up, 1 at the drop; the centre followed the
    // cursor while carried and stays where it was dropped.
    EXPECT_EQ(heard, (std::vector<std::string>{"drag 0 460 340 piece", "at 636 452", "drag 1 700 500 piece",
                                               "at 636 452"}))
        << qaxtest::CrashText(run);
}

TEST(EngineForms, AGradualImageRefusesAPartOutsideItsImages) {
    // The image is made of two textures, so its parts are 0 and 1. Both sides of that range are
    // tried, each in a run of its own because the error ends the script.
    for (const char* index : {"2", "-1"}) {
        EngineRun run;
        // The raw string ends at the first closing bracket followed by a quote, right after
        // "setpart(", so the index lands between the brackets: bar.setpart(2, 0.25). The valid
        // call before it, on part 1, shows that the last part is still accepted.
        run.WriteGame(std::string(R"(init()
{
  object f = createForm("f", "", "", "", 0, 0, 1024, 768);
  list textures = {"forms\\frameBack.dds", "forms\\frameEdge.dds"};
  list portions = {0.5, 0.5};
  object bar = f.creategradualimage("bar", textures, portions, 0, 10, 10, 200, 20);
  bar.setpart(1, 0.25);
  print("part 1 set");
  bar.setpart()") + index + R"(, 0.25);
  print("not refused");
}
)");
        std::filesystem::copy(std::filesystem::path(QAX_SOURCE_DIR) / "data/forms",
                              run.DataFolder() / "forms");
        EngineResult r = run.Run();
        ASSERT_FALSE(r.timedOut);
        EXPECT_NE(r.exitCode, 0);
        ASSERT_FALSE(run.CrashCopies().empty()) << run.ReadFile("console.txt");
        const std::vector<std::string> log = EngineRun::StripStamps(run.ReadFile(run.CrashCopies()[0]));
        std::vector<std::string> from = qaxtest::LinesFrom(log, "part 1 set");
        ASSERT_GE(from.size(), 2u) << qaxtest::CrashText(run);
        // The error has to follow the marker directly, which ties it to the second setpart call
        // and not to making the image or to the valid call.
        EXPECT_EQ(from[1],
                  std::string("Invalid index ") + index + " for method CScriptFormGradualImage.setpart");
        EXPECT_FALSE(qaxtest::LogHas(log, "not refused"));
    }
}

} // namespace
