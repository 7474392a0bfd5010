// Sight in the running engine: vision passes and watcher sets, line traces through rects that
// scripts make with "createRect", throws and their interpolators, and the errors scripts get.
#include "support/engine_run.h"

#include <gtest/gtest.h>

using qaxtest::CrashText;
using qaxtest::EngineResult;
using qaxtest::EngineRun;
using qaxtest::Printed;

namespace {

// Script helpers: the positions of a vector of fields, one "x,level,z" each, and a point.
const std::string kHelpers =
    "names(v)\n{\n  string s = \"\";\n  for (int i = 0; i < v.size(); i++)\n  {\n"
    "    if (i > 0)\n    {\n      s = s + \" \";\n    }\n"
    "    object p = v.get(i).getposition();\n    s = s + p.x + \",\" + p.y + \",\" + p.z;\n"
    "  }\n  return s;\n}\n"
    "point(x, y, z)\n{\n  object p = createObject(\"C3DVector\");\n"
    "  p.x = x;\n  p.y = y;\n  p.z = z;\n  return p;\n}\n"
    "text(p)\n{\n  if (p == null)\n  {\n    return \"null\";\n  }\n"
    "  return \"\" + p.x + \" \" + p.y + \" \" + p.z;\n}\n";

// A rect over the whole cell face: kind, plane, opacity, blocks sight, counts.
std::string Rect(int kind, const std::string& plane, int opacity, bool sight, bool counts) {
    // The eleven arguments run x1, x2, y1, y2, plane, kind, opacity and four switches, of which
    // the second is sight and the fourth counts. A script reads them back packed in "flag": the
    // kind in the low bits, 16 for sight, 32 for the third switch, 64 for the first, 128 for
    // counts, and the opacity times 256. So kind 0, opacity 15 and sight alone give 15 * 256 + 16
    // = 3856.
    return "createRect(0, 1, 0, 1, " + plane + ", " + std::to_string(kind) + ", " + std::to_string(opacity) +
           ", false, " + (sight ? "true" : "false") + ", true, " + (counts ? "true" : "false") + ")";
}

// Runs one script in a fresh engine and hands back what it printed. The body is pasted into
// "init", so it can use "m", a model without a grid yet, and "wall", an object that serves as the
// owner of rects. A body has to call "m.create" before it touches a field.
std::vector<std::string> RunGame(const std::string& body) {
    EngineRun run;
    run.WriteGame(kHelpers +
                  "init()\n{\n  object m = createObject(\"CModel\");\n"
                  "  object wall = createObject(\"CAbstractObject\");\n  print(\"start\");\n" +
                  body + "  print(\"end\");\n  exit(0);\n}\n");
    EngineResult r = run.Run();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in
    // functions that return void. After a failure here the lines still go back, and the caller's
    // comparison shows how far the script got.
    EXPECT_FALSE(r.timedOut);
    // The crash text is gathered just when the check fails, since the streamed operands are not
    // evaluated otherwise.
    EXPECT_EQ(r.exitCode, 0) << CrashText(run) << r.stderrText;
    return Printed(r.log);
}

// The arguments of "checkvision" are the field (x, level, z), a fourth that is 0 throughout, the
// radius, the half angle, the facing, the watcher's number and a switch that picks the set to
// write: false for watchers, true for targets. The half angle 6.3 is just over 2 pi, so it takes
// in the full circle.
TEST(EngineSight, VisionListsSectorsAndWatcherSets) {
    const std::string counted = Rect(0, "0.5", 15, true, true);
    // Differs from "counted" in the last switch alone, so the two runs with a wall on field (1, 0,
    // 0) show what that switch does to vision.
    const std::string open = Rect(0, "0.5", 15, true, false);
    // Kind 1 lies flat, and its plane is a height inside the cell. At 0 on a field of level 1 it
    // sits exactly between the two levels, which is why a single layer of floors hides level 1
    // from below and level 0 from above.
    const std::string floor = Rect(1, "0", 15, true, true);
    // Cases share one model, and "create" starts each group with an empty grid. Without it the
    // counted wall would still hide field 3 in the uncounted case, and watcher 2 would turn up
    // among the ids of the last group.
    const std::vector<std::string> printed =
        RunGame("  m.create(5, 1, 5);\n"
                "  print(names(m.checkvision(2, 0, 2, 0, 1, 6.3, 0.0, 0, false)));\n"
                // A counted wall hides what lies behind it; an uncounted one does not.
                "  m.create(8, 1, 8);\n"
                "  m.getfield(1, 0, 0).addrect(" +
                counted +
                ", wall);\n"
                "  m.checkvision(0, 0, 0, 0, 5, 6.3, 0.0, 0, false);\n"
                "  print(\"\" + m.isseenby(1, 0, 0, 0) + \" \" + m.isseenby(3, 0, 0, 0));\n"
                "  m.create(8, 1, 8);\n"
                "  m.getfield(1, 0, 0).addrect(" +
                open +
                ", wall);\n"
                "  m.checkvision(0, 0, 0, 0, 5, 6.3, 0.0, 0, false);\n"
                "  print(\"\" + m.isseenby(1, 0, 0, 0) + \" \" + m.isseenby(3, 0, 0, 0));\n"
                // A counted floor on level 1 parts the levels, both ways.
                "  m.create(3, 2, 3);\n"
                "  for (int x = 0; x < 3; x++)\n  {\n    for (int z = 0; z < 3; z++)\n    {\n"
                "      m.getfield(x, 1, z).addrect(" +
                floor +
                ", wall);\n    }\n  }\n"
                "  print(\"\" + m.checkvision(1, 0, 1, 0, 2, 6.3, 0.0, 0, false).size() + \" \" + "
                "m.isseenby(1, 1, 1, 0));\n"
                "  print(\"\" + m.checkvision(1, 1, 1, 0, 2, 6.3, 0.0, 1, false).size() + \" \" + "
                "m.isseenby(1, 0, 1, 1));\n"
                "  print(m.getfield(1, 1, 1).getrects());\n"
                "  m.getfield(1, 1, 1).deleterect(wall);\n"
                "  print(m.getfield(1, 1, 1).getrects());\n"
                // Facing +x with a quarter circle on each side: the sector spans the angle 0.
                "  m.create(9, 1, 9);\n"
                "  m.checkvision(4, 0, 4, 0, 3, 0.785398, 0.0, 2, false);\n"
                "  print(\"\" + m.isseenby(6, 0, 3, 2) + \" \" + m.isseenby(6, 0, 5, 2) + \" \" + "
                "m.isseenby(6, 0, 4, 2) + "
                "\" \" + m.isseenby(2, 0, 4, 2));\n"
                // Watchers and targets.
                "  m.create(9, 1, 9);\n"
                "  m.checkvision(4, 0, 4, 0, 3, 6.3, 0.0, 40, false);\n"
                "  m.checkvision(4, 0, 4, 0, 3, 6.3, 0.0, 3, false);\n"
                "  m.checkvision(4, 0, 4, 0, 3, 6.3, 0.0, 63, true);\n"
                "  print(m.getwatcherids(4, 0, 4));\n"
                "  print(m.gettargetids(4, 0, 4));\n"
                "  print(\"\" + m.isshootto(4, 0, 4, 63) + \" \" + m.isseenby(4, 0, 4, 63));\n"
                "  m.deletevision(4, 0, 4, 1, 40, false);\n"
                "  print(\"\" + m.getwatcherids(4, 0, 4) + \" \" + m.getwatcherids(6, 0, 6) + \" \" + "
                "m.gettargetids(4, 0, 4));\n"
                "  m.deletevision(4, 0, 4, 1, 63, true);\n"
                "  print(m.gettargetids(4, 0, 4));\n");
    // Fields are listed by x, then z. The counted wall's own field is still seen, the one behind
    // it is not. In the sector case (6, 0, 3) lies 2 along x and 1 across, about 27 degrees off
    // the axis and so inside the 45 degrees of 0.785398, while (2, 0, 4) lies behind. Ids come out
    // ascending though 40 was entered before 3. Deleting 40 with radius 1 clears it at (4, 0, 4)
    // but leaves it at (6, 0, 6), and leaves the targets alone.
    EXPECT_EQ(printed, (std::vector<std::string>{
                           "1,0,1 1,0,2 1,0,3 2,0,1 2,0,2 2,0,3",
                           "true false",
                           "true true",
                           "9 false",
                           "9 false",
                           "[game::CRectWrapper]",
                           "[]",
                           "true true true false",
                           "scripts::CVector{3,40}",
                           "scripts::CVector{63}",
                           "true false",
                           "scripts::CVector{3} scripts::CVector{3,40} scripts::CVector{63}",
                           "scripts::CVector{}",
                       }));
}

// The third argument of a trace picks which switch of a rect stops it, and the fourth names an
// owner whose rects it passes through. A trace that nothing stops gives null. The variant
// "withrect" gives a list of the point and the rect instead.
TEST(EngineSight, TracesStopAtRectsAndHandThemBack) {
    // Sight is the one switch set. A trace with true stops here and one with false goes through,
    // and as "counts" is off, the hits also show that line traces, unlike vision, do not ask for
    // it.
    const std::string sightWall = "createRect(0, 1, 0, 1, 0.5, 0, 15, false, true, false, false)";
    // Opacity 8 lets the line pass alone. Two of them make 16, past the 15 at which a single wall
    // stops it, so the hit is reported at the second rect.
    const std::string half = "createRect(0, 1, 0, 1, 0.5, 0, 8, false, true, false, false)";
    const std::vector<std::string> printed = RunGame(
        "  object from = point(0.5, 0.5, 0.5);\n"
        "  object far = point(5.5, 0.5, 0.5);\n"
        "  object other = createObject(\"CAbstractObject\");\n"
        "  m.create(6, 1, 1);\n"
        "  m.getfield(3, 0, 0).addrect(" +
        sightWall +
        ", wall);\n"
        // The ray runs on past the point it is aimed through.
        "  print(text(m.checkvisibilityline(from, point(1.5, 0.5, 0.5), true, null)));\n"
        "  print(text(m.checkvisibilityline(from, far, false, null)));\n"
        "  print(text(m.checkvisibilityline(from, far, true, wall)));\n"
        "  print(text(m.checkvisibilityline(from, far, true, other)));\n"
        "  list hit = m.checkvisibilitylinewithrect(from, far, true, null);\n"
        "  print(text(hit[0]) + \" \" + hit[1].flag + \" \" + hit[1].x2 + \" \" + hit[1].z);\n"
        "  print(m.checkvisibilitylinewithrect(from, far, true, wall));\n"
        // Two halves in two cells add up.
        "  m.create(6, 1, 1);\n"
        "  m.getfield(1, 0, 0).addrect(" +
        half +
        ", wall);\n"
        "  m.getfield(2, 0, 0).addrect(" +
        half +
        ", other);\n"
        "  print(text(m.checkvisibilityline(from, far, true, null)));\n"
        "  m.getfield(2, 0, 0).deleterect(other);\n"
        "  print(text(m.checkvisibilityline(from, far, true, null)));\n"
        // The script's order x1, x2, y1, y2; the kind as given, the opacity clamped.
        "  object r = createRect(0, 10, 0, 20, 1, 3, 20, true, false, false, true);\n"
        "  print(\"\" + r.x1 + \" \" + r.x2 + \" \" + r.y1 + \" \" + r.y2 + \" \" + r.z + \" \" + r.flag);\n"
        "  object f = m.getfield(4, 0, 0);\n"
        "  f.addrect(r, wall);\n"
        "  print(f.getrects());\n"
        // Later assignments change the properties, not the rect a field copies.
        "  object w = createRect(0.25, 0.75, 0, 1, 0.5, 2, 15, false, true, true, true);\n"
        "  w.x1 = 5;\n"
        "  f.addrect(w, wall);\n"
        "  f.addrect(createRect(0, 1, 0, 1, 0.5, 1, 15, false, true, true, true), wall);\n"
        "  f.addrect(createRect(0, 1, 0, 1, 0.5, 0, 15, false, true, true, true), wall);\n"
        "  list rects = f.getrects();\n"
        "  print(\"\" + w.x1 + \" \" + rects[0].x1 + \" \" + rects[0].flag + \" \" + rects[1].flag + \" \" + "
        "rects[2].flag);\n");
    // A hit is the field's x plus the plane: 3 + 0.5 for the wall, 2 + 0.5 for the second half.
    // Opacity 20 is cut to 15, so "r" has the flag 15 * 256 + 128 + 64 + 3 = 4035. A field takes
    // no rect of kind 3, hence the empty list after "addrect". The last line pins that a field
    // keeps 0.25 although "w.x1" now reads 5, and that its rects come back in the order they were
    // added: kinds 2, 1, 0.
    EXPECT_EQ(printed, (std::vector<std::string>{
                           "3.5 0.5 0.5",
                           "null",
                           "null",
                           "3.5 0.5 0.5",
                           "3.5 0.5 0.5 3856 1 0.5",
                           "null",
                           "2.5 0.5 0.5",
                           "null",
                           "0 10 0 20 1 4035",
                           "[]",
                           "5 0.25 4018 4017 4016",
                       }));
}

// "checkthrow" returns the speed a throw needs and writes its direction into the third argument,
// so each line prints both. The fourth argument limits the speed, the fifth is an owner whose
// rects do not stop the arc. A throw that cannot be made returns -1.
TEST(EngineSight, ThrowsAndTheirInterpolators) {
    const std::string ground = "createRect(0, 1, 0, 1, 0, 1, 15, false, true, true, false)";
    // Placed on level 1 at x 2, it spans the heights 1.3 to 2 at x 2.5. Over a distance of 4 the
    // 45 degree arc peaks 1 above its start, at 1.5, and hits it; the 30 degree arc peaks at about
    // 1.08 and passes below.
    const std::string lintel = "createRect(0, 1, 0.3, 1, 0.5, 0, 15, false, true, true, false)";
    // Its height of 0.5 on level 0 is the height of the target point, so the flatter arc comes
    // down right on it.
    const std::string table = "createRect(0, 1, 0, 1, 0.5, 1, 15, false, true, true, false)";
    // The grid is made anew before the drop and again before the flight, so the lintel and table
    // stay out of both. The drop needs four levels to start at height 3.5, and the flight needs
    // ground on its whole row to be stopped.
    const std::vector<std::string> printed =
        RunGame("  object from = point(0.5, 0.5, 0.5);\n"
                "  object to = point(4.5, 0.5, 0.5);\n"
                "  object d = point(0, 0, 0);\n"
                "  m.create(6, 3, 1);\n"
                "  for (int x = 0; x < 6; x++)\n  {\n    m.getfield(x, 0, 0).addrect(" +
                ground +
                ", wall);\n  }\n"
                "  print(\"\" + m.checkthrow(from, to, d, 100.0, null) + \" \" + text(d));\n"
                // A lintel over the middle stops the high arc; the 30 degree arc gets under it onto a table.
                "  object beam = createObject(\"CAbstractObject\");\n"
                "  m.getfield(2, 1, 0).addrect(" +
                lintel +
                ", beam);\n"
                "  m.getfield(4, 0, 0).addrect(" +
                table +
                ", wall);\n"
                "  print(\"\" + m.checkthrow(from, to, d, 100.0, null) + \" \" + text(d));\n"
                "  print(\"\" + m.checkthrow(from, to, d, 100.0, beam) + \" \" + text(d));\n"
                "  print(\"\" + m.checkthrow(from, to, d, 1.0, null) + \" \" + text(d));\n"
                "  print(\"\" + m.checkthrow(from, from, d, 100.0, null) + \" \" + text(d));\n"
                "  m.create(1, 4, 1);\n"
                "  m.getfield(0, 0, 0).addrect(" +
                ground +
                ", wall);\n"
                "  print(\"\" + m.checkthrow(point(0.5, 3.5, 0.5), from, d, 0.0, null) + \" \" + text(d));\n"
                // A flight at speed 4 is sampled every 0.0625 s until the ground stops it.
                "  m.create(6, 1, 1);\n"
                "  for (int x = 0; x < 6; x++)\n  {\n    m.getfield(x, 0, 0).addrect(" +
                ground +
                ", wall);\n  }\n"
                "  object flight = m.getthrowinterpolator(from, point(1, 0, 0), 4.0, "
                "createObject(\"CAbstractObject\"));\n"
                "  print(\"\" + flight.length + \" \" + text(flight.getposition(0.0)) + \" \" + "
                "text(flight.getposition(0.09375)));\n"
                "  print(text(flight.getposition(10.0)));\n");
    // With gravity 9.81 a distance of 4 takes sqrt(9.81 * 4 / sin 90) = 6.26418 at 45 degrees and
    // 6.7313 at 30, where the sine is 0.866. The straight drop gives 2 even under a limit of 0.
    // The flight lasts six samples, 0.375 s. Time 0.09375 lies halfway between the samples at
    // heights 0.48084 and 0.42336, and the result 0.4521 is their mean, not the parabola's 0.4569.
    // Times past the end give the last point, where the chord of the last step meets the ground.
    EXPECT_EQ(printed, (std::vector<std::string>{
                           "6.26418 0.707107 0.707107 0",
                           "6.7313 0.866025 0.5 0",
                           "6.26418 0.707107 0.707107 0",
                           "-1 1 0 0",
                           "-1 1 0 0",
                           "2 0 -1 0",
                           "0.375 0.5 0.5 0.5 0.875 0.4521 0.5",
                           "1.7749 0 0.5",
                       }));
}

// Each frame runs one call that must fail; the frame-call handler logs each error.
TEST(EngineSight, EveryErrorOfTheSightMethods) {
    struct Call {
        const char* call;
        const char* error;
    };
    // Several methods share a message: the line traces and "deletevision" report the vision one as
    // well. The constants keep the expected text the same across those entries.
    const std::string vision = "Can't check visibility. Model isn't loaded.";
    const std::string watchers = "Can't get watcher ids. Model isn't loaded.";
    const std::string targets = "Can't get target ids. Model isn't loaded.";
    const std::string throws = "Can't check throw. Model isn't loaded.";
    // The order matters, since the calls share the objects made in "init". The entries with "m"
    // and "field" rely on the grid of 2 by 1 by 2, so the one that makes 33 levels and the one
    // that destroys the grid have to stay last. New entries belong before them.
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"fresh.checkvision(0, 0, 0, 0, 1, 1.0, 0.0, 0, false)", vision},
        {"fresh.isseenby(0, 0, 0, 0)", watchers},
        {"fresh.getwatcherids(0, 0, 0)", watchers},
        {"fresh.isshootto(0, 0, 0, 0)", targets},
        {"fresh.gettargetids(0, 0, 0)", targets},
        {"fresh.deletevision(0, 0, 0, 1, 0, false)", vision},
        {"fresh.checkvisibilityline(v, v, true, null)", vision},
        {"fresh.checkvisibilitylinewithrect(v, v, true, null)", vision},
        {"fresh.checkthrow(v, v, d, 10.0, null)", throws},
        {"fresh.getthrowinterpolator(v, d, 4.0, a)", throws},
        {"m.checkvision(2, 0, 0, 0, 1, 1.0, 0.0, 0, false)", "Invalid field coordinates 2,0,0"},
        {"m.checkvision(0, 0, 0, 0, 33, 1.0, 0.0, 0, false)",
         "CModel::checkVision Invalid radius 33, the largest is 32"},
        {"m.checkvision(0, 0, 0, 0, 1, 1.0, 0.0, 64, false)",
         "CModel::checkVision Invalid watcher 64, watchers are 0 to 63"},
        {"m.isseenby(0, 0, 0, -1)", "CModel::isSeenBy Invalid watcher -1, watchers are 0 to 63"},
        {"m.isshootto(0, 0, 0, 64)", "CModel::isShootTo Invalid watcher 64, watchers are 0 to 63"},
        {"m.deletevision(0, 0, 0, 1, 99, true)",
         "CModel::deleteVision Invalid watcher 99, watchers are 0 to 63"},
        {"m.getwatcherids(0, 0, 5)", "Invalid field coordinates 0,0,5"},
        {"m.gettargetids(0, -1, 0)", "Invalid field coordinates 0,-1,0"},
        {"m.checkvision(0, 0, 0)",
         "Invalid parameter count for method game::CModel.checkvision needed:9 found:3"},
        {"m.checkvisibilityline(createObject(\"CVector\"), v, true, null)",
         "Invalid type of from parameter, expected C3DVector."},
        {"m.checkvisibilityline(v, null, true, null)", "Invalid type of to parameter, expected C3DVector."},
        {"m.checkvisibilityline(v, 5, true, null)", "Can't convert int to object."},
        {"m.checkvisibilitylinewithrect(v, high, true, null)",
         "Invalid coordinates 0.500000,1.000000,0.500000"},
        {"m.checkvisibilityline(low, v, true, null)", "Invalid coordinates -0.500000,0.500000,0.500000"},
        {"m.checkthrow(v, v, null, 10.0, null)", "Invalid type of to parameter, expected C3DVector."},
        {"m.getthrowinterpolator(v, d, 4.0, null)",
         "Invalid type of owner parameter, expected CAbstractObject."},
        {"m.getthrowinterpolator(v, d, 0.0, a)",
         "CModel::getThrowInterpolator Invalid speed 0.000000, expected a positive number"},
        {"m.getthrowinterpolator(v, d, -2.5, a)",
         "CModel::getThrowInterpolator Invalid speed -2.500000, expected a positive number"},
        {"m.getthrowinterpolator(v, d, huge, a)",
         "CModel::getThrowInterpolator Invalid speed inf, expected a positive number"},
        {"m.getthrowinterpolator(v, d, 1.0, a).getposition()",
         "Invalid parameter count for method abstractModel::CThrowInterpolator.getposition needed:1 found:0"},
        {"field.addrect(v, a)", "CFieldWrapper.addRect::First parameter must be a rect object, not object"},
        {"field.addrect(3, a)", "CFieldWrapper.addRect::First parameter must be a rect object, not int"},
        {"field.addrect(r, v)",
         "CFieldWrapper.addRect::Second parameter must be an abstractObject, not object"},
        {"field.addrect(r, null)",
         "CFieldWrapper.addRect::Second parameter must be an abstractObject, not null"},
        {"field.deleterect(\"a\")",
         "CFieldWrapper.deleteRects::Second parameter must be an abstractObject, not string"},
        {"field.getrects(1)",
         "Invalid parameter count for method game::CFieldWrapper.getrects needed:0 found:1"},
        {"createRect(0, 1, 0, 1, 0)", "Invalid parameter count for command createRect needed:11 found:5"},
        {"m.create(1, 33, 1); m.checkvision(0, 0, 0, 0, 1, 1.0, 0.0, 0, false)",
         "CModel::checkVision Vision works on at most 32 levels, the grid has 33"},
        {"m.destroy(); m.isseenby(0, 0, 0, 0)", watchers},
    };
    // The objects are globals so that "frame" can reach what "init" made. "n" goes up before the
    // call is tried: the error ends the function there, and with the step already taken the next
    // frame moves on instead of repeating the same failure.
    std::string script = "object fresh = null;\nobject m = null;\nobject field = null;\nobject v = null;\n"
                         "object d = null;\nobject high = null;\nobject low = null;\nobject a = null;\n"
                         "object r = null;\nfloat huge = 1.0;\nint n = 0;\n"
                         "frame()\n{\n  n++;\n  print(\"call \" + n);\n";
    // Numbered from 1, because "n" has already been raised when the first call runs. The semicolon
    // is added here, so an entry is written without a final one and may hold two statements, as
    // the one with "m.destroy()" does.
    for (std::size_t i = 0; i < calls.size(); ++i)
        script += "  if (n == " + std::to_string(i + 1) + ")\n  {\n    " + calls[i].first + ";\n  }\n";
    // The exit waits for the frame after the last call, as that call's error leaves "frame" before
    // reaching this line. In "init", "high" has y 1, just outside a grid of one level, so it pins
    // the upper bound as exclusive. Forty multiplications by 10 push "huge" past the largest
    // float, about 3.4e38, to infinity. The frame call starts last, when everything it uses
    // exists.
    script += "  if (n > " + std::to_string(calls.size()) + ")\n  {\n    exit(0);\n  }\n}\n" + kHelpers +
              "init()\n{\n"
              "  fresh = createObject(\"CModel\");\n"
              "  m = createObject(\"CModel\");\n"
              "  m.create(2, 1, 2);\n"
              "  field = m.getfield(0, 0, 0);\n"
              "  v = point(0.5, 0.5, 0.5);\n  d = point(1, 0, 0);\n"
              "  high = point(0.5, 1, 0.5);\n  low = point(-0.5, 0.5, 0.5);\n"
              "  a = createObject(\"CAbstractObject\");\n"
              "  r = createRect(0, 1, 0, 1, 0, 0, 15, false, true, true, true);\n"
              "  for (int i = 0; i < 40; i++)\n  {\n    huge = huge * 10.0;\n  }\n"
              "  createObject(\"CFrameCall\", \"frame\").start();\n}\n";
    EngineRun run;
    run.WriteGame(script);
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << CrashText(run) << r.stderrText;
    // The raw log is searched here, because this script prints no "start" and "end" round its
    // output. The prefix is 22 characters long with its final space, so the cut leaves just the
    // message.
    std::vector<std::string> errors;
    for (const std::string& l : r.log)
        if (l.rfind("Error from frame call ", 0) == 0)
            errors.push_back(l.substr(22));
    std::vector<std::string> expected;
    for (const auto& c : calls)
        expected.push_back(c.second);
    // Comparing whole lists catches a call that fails to raise its error too: its entry is missing
    // and the later ones move up by one.
    EXPECT_EQ(errors, expected) << run.ReadFile("console.txt");
}

} // namespace
