// Edit boxes typed into through recorded input, and the scripts' scroll areas, list boxes and
// scrollbars.
#include "support/engine_run.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qaxtest::EngineResult;
using qaxtest::EngineRun;
using qaxtest::RunWithInput;

namespace {

// Scan codes of the keys the tests type.
constexpr int kW = 17, kA = 30, kB = 48, kC = 46, kD = 32, kX = 45, k5 = 6, k7 = 8, kEsc = 1, kEnter = 28,
              kBackspace = 14, kHome = 199, kEnd = 207, kLeft = 203, kRight = 205, kDelete = 211;

// Playback lines: one key pressed and released at a time, 60 ms apart from `start`.
std::string Keys(int start, const std::vector<int>& codes) {
    std::string out;
    // Keys(300, {30, 48}) gives 30 down at 300 and up at 320, then 48 down at 360 and up at 380.
    // Every key is released before the next goes down, and the last one is up 40 ms before the
    // time a further key would start.
    for (int code : codes) {
        out += std::to_string(start) + " key " + std::to_string(code) + " down\n";
        out += std::to_string(start + 20) + " key " + std::to_string(code) + " up\n";
        start += 60;
    }
    return out;
}

// The cursor pushed into the top-left corner, then moved to (x, y) and clicked at `at`.
std::string ClickAt(int at, int x, int y, bool fromCorner = true) {
    std::string out;
    if (fromCorner)
        out += std::to_string(at) + " move -100000 -100000\n";
    // Moves are relative, so x and y are screen positions only after the push into the corner;
    // without it they are an offset from wherever the cursor stands. The 40 ms between move and
    // press let the cursor arrive first. ClickAt(0, 150, 120) moves at 10, presses at 50 and
    // releases at 80.
    out += std::to_string(at + 10) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n";
    out += std::to_string(at + 50) + " button 0 down\n" + std::to_string(at + 80) + " button 0 up\n";
    return out;
}

// Ends the game when Escape reaches the keyboard state; a timed call ends it in any case.
constexpr const char* kEndOnEscape =
    "giveup(call)\n{\n  print(\"gave up\");\n  exit(0);\n}\n"
    "ending()\n{\n  if (keyPressedBuffered(1))\n  {\n    report();\n    exit(0);\n  }\n}\n"
    "watch()\n{\n  createObject(\"CFrameCall\", \"ending\").start();\n"
    "  createTimedCall(\"giveup\", 30000, true).start();\n}\n";

// The first box takes at most three characters and the second only digits. The script's keys()
// function watches the buffered keyboard state beside them, so the log also tells which keys the
// focused box kept for itself and which went past it.
TEST(EngineFormsEntry, TypedKeysEditTheFocusedBoxWithinItsLimitAndMode) {
    EngineRun run;
    run.WriteGame(
        std::string(kEndOnEscape) +
        "object box = null;\nobject num = null;\nint changes = 0;\n"
        "changed(name)\n{\n  changes++;\n  print(\"change \" + name + \" [\" + box.gettext() + \"]\");\n}\n"
        "numchanged(name)\n{\n  print(\"num [\" + num.gettext() + \"]\");\n}\n"
        "keys()\n{\n  if (keyPressedBuffered(30))\n  {\n    print(\"letter passed\");\n  }\n"
        "  if (keyPressedBuffered(28))\n  {\n    print(\"enter passed\");\n  }\n}\n"
        "report()\n{\n  print(\"box [\" + box.gettext() + \"] \" + changes);\n}\n"
        "object f = null;\ninit()\n{\n  f = createForm(\"f\", \"\", \"\", \"\", 0, 0, 1024, 768);\n"
        "  box = f.createedit(\"box\", \"\", \"\", \"\", \"\", \"font.vfn\", 100, 100, 400, 40);\n"
        "  box.setmaxtextlength(3);\n  box.setonchangemethod(\"changed\");\n"
        "  num = f.createedit(\"num\", \"\", \"\", \"\", \"\", \"font.vfn\", 100, 300, 400, 40);\n"
        "  num.acceptchartype(1);\n  num.setonchangemethod(\"numchanged\");\n"
        "  createObject(\"CFrameCall\", \"keys\").start();\n  watch();\n}\n");
    // Into the first box: a b c d (one too many), Delete and Backspace at the ends, then Enter
    // (which leaves the box and goes on); a letter then reaches the keyboard state. Into the
    // second: 5 x 7 in digits mode. Escape ends the run.
    std::string input = ClickAt(0, 150, 120) + Keys(300, {kA, kB, kC, kD, kDelete, kHome, kBackspace, kEnd});
    // The stages must not overlap. The eight keys from 300 end with End going down at 720 and up
    // at 740, before Enter at 900. The letter at 1100 comes while no box has the focus, the click
    // at 1300 is released at 1380 before the digits start at 1600, and the last of those is up at
    // 1740, before Escape at 2000.
    input += Keys(900, {kEnter}) + Keys(1100, {kA}) + ClickAt(1300, 150, 320) + Keys(1600, {k5, kX, k7});
    input += Keys(2000, {kEsc});
    EngineResult r = RunWithInput(run, input);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    // "gave up" is in the filter but not in the expected list, so a run ended by the timed call
    // fails here. "letter passed" is expected once although the A key is pressed twice: the first
    // press went into the box and must not show up in the keyboard state. The final count of 3
    // shows that d, Delete at the end and Backspace at the start reported no change.
    EXPECT_EQ(
        qaxtest::OnlyLines(r.log, {"change box [a]", "change box [ab]", "change box [abc]", "enter passed",
                                   "letter passed", "num [5]", "num [57]", "box [abc] 3", "gave up"}),
        (std::vector<std::string>{"change box [a]", "change box [ab]", "change box [abc]", "enter passed",
                                  "letter passed", "num [5]", "num [57]", "box [abc] 3"}))
        << run.ReadFile("console.txt");
    // The filter above drops lines it does not know, such as a change to [abcd]. This check takes
    // every line with the prefix, so an extra change of any text fails.
    EXPECT_EQ(qaxtest::LinesStartingWith(r.log, "change "), (std::vector<std::string>{
                                                                "change box [a]",
                                                                "change box [ab]",
                                                                "change box [abc]",
                                                            }));
}

// The script's track() runs each frame and prints the text's x only when it differs from the last
// one, so the log holds one line for each scroll position reached. lastx starts at 1.0, a value
// the test does not expect, so that the first position is printed as well.
TEST(EngineFormsEntry, TypingPastTheRightEdgeScrollsByAQuarterAndTheCaretKeysMove) {
    EngineRun run;
    // A box 200 wide without a frame: the inner width is 200, a quarter 50.
    run.WriteGame(std::string(kEndOnEscape) +
                  "object box = null;\nfloat lastx = 1.0;\n"
                  "changed(name)\n{\n  print(\"text [\" + box.gettext() + \"]\");\n}\n"
                  "track()\n{\n  float x = box.findsubobject(\"boxText\").getposition().x;\n"
                  "  if (x != lastx)\n  {\n    print(\"x \" + x);\n    lastx = x;\n  }\n}\n"
                  "report()\n{\n  print(\"done\");\n}\n"
                  "object f = null;\ninit()\n{\n  f = createForm(\"f\", \"\", \"\", \"\", 0, 0, 1024, 768);\n"
                  "  box = f.createedit(\"box\", \"\", \"\", \"\", \"\", \"font.vfn\", 100, 100, 200, 40);\n"
                  "  box.settext(\"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\");\n"
                  "  box.setonchangemethod(\"changed\");\n"
                  "  createObject(\"CFrameCall\", \"track\").start();\n  watch();\n}\n");
    std::string input = ClickAt(0, 150, 120) + Keys(300, {kHome});
    // Fourteen w typed at the start: the caret passes the right edge.
    std::vector<int> typed(14, kW);
    // The fourteen w start at 500 and the last is released at 1300. Left, x and Right follow from
    // 1500 to 1640, Home, End and Home from 1700 to 1840, and Escape, which makes the script
    // report and exit, comes last at 2000.
    input += Keys(500, typed) + Keys(1500, {kLeft, kX, kRight}) + Keys(1700, {kHome, kEnd, kHome}) +
             Keys(2000, {kEsc});
    EngineResult r = RunWithInput(run, input);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    std::vector<double> xs;
    for (const std::string& line : qaxtest::LinesStartingWith(r.log, "x "))
        xs.push_back(std::stod(line.substr(2)));
    // Six is the least the steps below can produce: the starting position, the first Home, one
    // scroll, and the three positions of the closing Home, End and Home. It also guards the
    // indexing that follows.
    ASSERT_GE(xs.size(), 6u) << run.ReadFile("console.txt");
    // The text set last puts the caret at its end, a quarter of the box to the left; Home
    // brings its start back to the left edge.
    EXPECT_DOUBLE_EQ(xs[0], -50);
    EXPECT_DOUBLE_EQ(xs[1], 0);
    // Typing (and stepping) past the right edge scrolls by a quarter at a time.
    std::size_t i = 2;
    // The loop runs until Home brings x back to 0, because the number of scrolls depends on the
    // letter widths in the font. With i starting at 2 the expected values are -50, -100, -150 and
    // so on, and leaving the loop at i = 5 means exactly three scrolls were seen.
    for (; i < xs.size() && xs[i] != 0; ++i)
        EXPECT_DOUBLE_EQ(xs[i], -50.0 * double(i - 1)) << "scroll " << i;
    EXPECT_GE(i, 5u) << "three quarters at least";
    // Home, End (the end at the right edge), Home.
    ASSERT_EQ(xs.size(), i + 3) << run.ReadFile("console.txt");
    // The size check above leaves exactly three entries from i on. End puts the end of the text at
    // the right edge of the 200 wide box, so x below -400 means the 45 letters are more than 600
    // wide.
    EXPECT_DOUBLE_EQ(xs[i], 0);
    EXPECT_LT(xs[i + 1], -400);
    EXPECT_DOUBLE_EQ(xs[i + 2], 0);
    // The change function is set after settext in the script, so the long starting text reports
    // nothing. What remains is one line for each of the fourteen w and one for the x; the caret
    // keys must add none.
    const std::vector<std::string> texts = qaxtest::LinesStartingWith(r.log, "text [");
    // Escape goes on and leaves the text alone.
    ASSERT_EQ(texts.size(), 15u) << run.ReadFile("console.txt");
    EXPECT_EQ(texts[13], "text [" + std::string(14, 'w') + std::string(30, 'W') + "]");
    EXPECT_EQ(texts[14], "text [" + std::string(13, 'w') + "xw" + std::string(30, 'W') + "]")
        << "Left, then x before the last w";
}

TEST(EngineFormsEntry, ScriptsDriveListsAreasScrollbarsAndEditBoxes) {
    EngineRun run;
    // The list starts as a, b, c. Inserting z at 0 and w at 4, which is then the count and so
    // appends, gives z a b c w, and entries 0, 1, 3 and 4 read "zacw". Removing 1 takes out a
    // together with its widget listItem0. Removing 3 takes out w, and changing 0 leaves y b c with
    // c selected.
    run.WriteGame(
        "object f = null;\nobject lb = null;\nint step = 0;\n"
        // One bad index a frame: each error ends only its frame's call.
        "frame()\n{\n  step++;\n"
        "  if (step == 1)\n  {\n    lb.remove(3);\n  }\n"
        "  if (step == 2)\n  {\n    lb.setselected(-1);\n  }\n"
        "  if (step == 3)\n  {\n    lb.change(3, \"x\");\n  }\n"
        "  if (step == 4)\n  {\n    print(lb.at(3));\n  }\n"
        "  if (step == 5)\n  {\n    lb.insert(4, \"x\");\n  }\n"
        "  if (step == 6)\n  {\n    print(\"count \" + lb.getcount() + \" \" + lb.at(0));\n    exit(0);\n  "
        "}\n}\n"
        "init()\n{\n  f = createForm(\"f\", \"\", \"\", \"\", 0, 0, 1024, 768);\n"
        "  list items = {\"a\", \"b\", \"c\"};\n"
        "  lb = f.createlistbox(\"list\", \"\", items, \"font.vfn\", 20, \"\", \"\", \"\", "
        "\"\", \"\", \"\", \"\", 10, 10, 300, 200, 16, -1, 5);\n"
        "  print(\"start\");\n  print(\"count \" + lb.getcount());\n"
        "  lb.insert(0, \"z\");\n  lb.insert(4, \"w\");\n"
        "  print(lb.at(0) + lb.at(1) + lb.at(3) + lb.at(4));\n"
        "  print(\"named \" + lb.findsubobject(\"listItem3\").getid());\n"
        "  lb.remove(1);\n  print(\"gone \" + (lb.findsubobject(\"listItem0\") == null));\n"
        "  lb.remove(3);\n  lb.change(0, \"y\");\n  lb.setselected(2);\n"
        "  print(\"selected \" + lb.getselected() + \" \" + lb.at(0) + lb.at(1) + lb.at(2));\n"
        "  print(\"height \" + lb.getscrollableheight());\n  lb.setframetextures(\"\", \"\");\n"
        "  object area = f.createscrollarea(\"area\", \"\", \"\", \"\", \"\", \"\", \"font.dds\", \"\", 400, "
        "10, "
        "200, "
        "200, 200, 300, 20, 40, 10);\n"
        "  object top = area.createlabel(\"top\", \"\", \"font.vfn\", 10, 10, 10);\n"
        "  object low = area.createlabel(\"low\", \"\", \"font.vfn\", 10, 10, 250);\n"
        "  area.setupperleftcorner(0, 60);\n"
        "  print(\"corner \" + area.getupperleftcornerx() + \" \" + area.getupperleftcornery());\n"
        "  print(\"shown \" + top.getvisible() + \" \" + low.getvisible() + \" at \" + "
        "low.getrealposition().y);\n"
        "  area.setscrollablewidth(500);\n"
        "  print(\"width \" + area.getscrollablewidth() + \" \" + area.scrollableWidth);\n"
        "  object bar = area.getverticalscrollbar();\n"
        "  print(\"bar \" + bar.getid());\n"
        "  bar.createimage(\"knob\", \"font.dds\", 0, 0, 5, 5);\n  bar.changepanelwidget(\"knob\");\n"
        "  print(\"thumb \" + (bar.findsubobject(\"panel\") == null) + \" \" + "
        "bar.findsubobject(\"knob\").getposition().y);\n"
        "  object e = f.createedit2(\"e\", \"\", \"\", \"\", \"\", 0, 1.2, \"hello\", \"font.vfn\", 0, 10, "
        "300, "
        "200, 30);\n"
        "  e.font = \"font2.vfn\";\n"
        "  print(\"font \" + e.findsubobject(\"eText\").font + \" \" + e.gettext());\n"
        "  e.settext(\"bye\");\n  e.setmaxtextlength(2);\n"
        "  print(\"edit \" + e.gettext() + \" \" + e.getmaxtextlength() + \" \" + "
        "e.findsubobject(\"eText\").font);\n"
        "  print(\"end\");\n"
        "  createObject(\"CFrameCall\", \"frame\").start();\n}\n");
    // The same font under a second name, so the script can switch e.font to a file that exists and
    // read the new name back from the text widget.
    run.WriteData("font2.vfn", run.ReadFile("Data/font.vfn"), true);
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    // These are the lines printed between the script's "start" and "end". The height of 60 is
    // three entries at 20 each. With the area's corner moved to 60, the label at 10 is above the
    // visible part and hidden, while the one at 250 shows at 250 - 60 = 190. Setting a maximum
    // length of 2 cuts the text "bye" already in the box to "by", and the font set earlier
    // survives settext.
    EXPECT_EQ(qaxtest::Printed(r.log), (std::vector<std::string>{
                                           "count 3",
                                           "zacw",
                                           "named listItem3",
                                           "gone true",
                                           "selected 2 ybc",
                                           "height 60",
                                           "corner 0 60",
                                           "shown false true at 190",
                                           "width 500 200",
                                           "bar areavertScrollbar",
                                           "thumb true 92",
                                           "font font2.vfn hello",
                                           "edit by 2 font2.vfn",
                                       }))
        << run.ReadFile("console.txt");
    // The list holds three entries here, so 3 is the first index past the end for remove, change
    // and at. insert also accepts the count itself, which makes 4 its first bad index. The order
    // is that of the steps, one in each frame.
    EXPECT_EQ(qaxtest::LinesStartingWith(r.log, "Error from frame call"),
              (std::vector<std::string>{
                  "Error from frame call Invalid index 3 for method CScriptFormListBox.remove",
                  "Error from frame call Invalid index -1 for method CScriptFormListBox.setselected",
                  "Error from frame call Invalid index 3 for method CScriptFormListBox.change",
                  "Error from frame call Invalid index 3 for method CScriptFormListBox.at",
                  "Error from frame call Invalid index 4 for method CScriptFormListBox.insert",
              }))
        << run.ReadFile("console.txt");
    // Printed in the sixth frame, after all five refused calls: the list still has its three
    // entries and y in front, so none of them altered it.
    EXPECT_TRUE(qaxtest::LogHas(r.log, "count 3 y"));
}

} // namespace
