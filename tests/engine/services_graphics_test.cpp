// The texture, state-texture, vector, globe and graphics service commands in the running engine.
#include "support/engine_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using qaxtest::EngineResult;
using qaxtest::EngineRun;
using qaxtest::LinesStartingWith;

namespace {

// An uncompressed 32-bit Targa image of one row, top row first: texel i has red reds[i].
std::string StateImage(const std::vector<std::uint8_t>& reds) {
    // Zero bytes for the id length and the colour map fields let the texels start right after the
    // 18-byte header.
    std::string bytes(18, '\0');
    bytes[2] = 2; // true colour
    // Targa stores the width as two bytes, low byte first. Byte 13 stays 0, so reds may hold at
    // most 255 texels.
    bytes[12] = static_cast<char>(reds.size());
    bytes[14] = 1;
    bytes[16] = 32;
    bytes[17] = 0x28; // eight alpha bits, top-left origin
    for (std::uint8_t red : reds)
        bytes += std::string{'\x10', '\x20', static_cast<char>(red), '\xff'}; // blue, green, red, alpha
    return bytes;
}

// expression is script source and result is the exact text it must print. The script joins the
// expression to a string with +, so a comparison needs its own parentheses, as in
// "(GetUsedTextureMemory() > 0)".
struct Case {
    std::string expression;
    std::string result;
};

// A start script that prints "case <n>: <value>" for every case, in order, then ends.
std::string CaseScript(const std::vector<Case>& cases, const std::string& before) {
    // The helpers stand ahead of init() for the cases to call. fly() starts n at 1 and adds 1 for
    // each call that returns false, so its result counts the arriving call too. The ship is 1000
    // from the centre, so a step of 0.01 rad is 10 units: the speed of 36000 divided by 3600.
    std::string script =
        "colour(r) { object o = createObject(\"CScriptObject\"); o.addProperty(\"r\", r);"
        " return o; }\n"
        "ship() { object o = createObject(\"CScriptObject\");\n"
        "  o.addProperty(\"x\", TOF(1000)); o.addProperty(\"y\", TOF(0)); o.addProperty(\"z\", TOF(0));\n"
        "  o.addProperty(\"speed\", 36000);\n"
        "  o.addProperty(\"flightVector\", create3DVector(0, 1000, 0)); return o; }\n"
        "fly() { object o = ship(); object t = create3DVector(0, 0, 1000); int n = 1;\n"
        "  while (!updateShipPositionOnGlobe(o, t, 1, 0.5, 1000)) { n = n + 1; }\n"
        "  return n; }\n"
        "init()\n{\n" +
        before;
    // The cases share one run and are evaluated in order, so a case sees what the earlier ones
    // loaded or changed. The number printed is the index into cases, which the test uses to find
    // the line again.
    for (std::size_t i = 0; i < cases.size(); ++i)
        script += "  print(\"case " + std::to_string(i) + ": \" + " + cases[i].expression + ");\n";
    return script + "  exit(0);\n}\n";
}

TEST(EngineGraphicsServices, StateTexturesVectorsGlobeAndGraphicModes) {
    EngineRun run;
    run.WriteData("maps/state.tga", StateImage({171, 99, 243, 27, 108, 189, 36, 0}), true);
    // u is the middle of texel i of eight, such as 5.5 / 8 = 0.6875 for texel 5, so rounding can't
    // move the lookup to a neighbour. v = 0.5 is the middle of the single row.
    auto texel = [](int i) { return "\"maps\\\\state.tga\", " + std::to_string((i + 0.5) / 8) + ", 0.5"; };
    // The expected reds fit 9 * (9 * owner + state + 1), with states 0 to 8 and owners 0 to 2: (8,
    // 2) gives 9 * 27 = 243, and arguments outside those ranges give 255. The way back divides by
    // 9 and drops the remainder: red 100 gives 11, less 1 is 10, which is owner 1 and state 1. A
    // colour object without a red property gives -1.
    std::vector<Case> cases = {
        {"GetStateTextureValue(0, 0)", "9"},    {"GetStateTextureValue(8, 2)", "243"},
        {"GetStateTextureValue(9, 0)", "255"},  {"GetStateTextureValue(0, 3)", "255"},
        {"GetStateTextureValue(-1, 0)", "255"}, {"GetStateFromARGB(colour(9))", "0"},
        {"GetStateFromARGB(colour(17))", "0"},  {"GetStateFromARGB(colour(100))", "1"},
        {"GetStateFromARGB(colour(180))", "1"}, {"GetStateFromARGB(createObject(\"CScriptObject\"))", "-1"},
    };
    // Texels 3, 4 and 5 hold state 2 for the owners 0, 1 and 2 (27, 108 and 189). Red 0 lies below
    // the first value, 9, and gives -1.
    const char* states[8] = {"0", "1", "8", "2", "2", "2", "3", "-1"};
    for (int i = 0; i < 8; ++i)
        cases.push_back({"GetStateFromUV(" + texel(i) + ")", states[i]});
    cases.push_back({"GetStateFromUV(\"maps\\\\none.tga\", 0, 0)", "-1"});
    // The colour lookups below must follow this case. It gives the texels of state 2 to owner 1,
    // so 27, 108 and 189 all become 9 * (9 + 2 + 1) = 108, while the other reds stay.
    cases.push_back({"ChangeStateOwner(\"maps\\\\state.tga\", 2, 1)", "null"});
    const char* reds[8] = {"171", "99", "243", "108", "108", "108", "36", "0"};
    for (int i = 0; i < 8; ++i)
        cases.push_back({"GetARGBFromUV(" + texel(i) + ").r", reds[i]});
    cases.push_back({"GetARGBFromUV(" + texel(0) + ").g", "32"});
    cases.push_back({"GetARGBFromUV(" + texel(0) + ").b", "16"});
    // Texel 5 went from red 189 to 108, a change of owner that keeps its state.
    cases.push_back({"GetStateFromUV(" + texel(5) + ")", "2"});
    // The same call stands twice: the first loads the set and gives 1, the repeat gives 0 and logs
    // that the set is already loaded.
    cases.push_back({"LoadTextureSetFromFile(\"maps\", \"maps\\\\maps.set\", true)", "1"});
    cases.push_back({"LoadTextureSetFromFile(\"maps\", \"maps\\\\maps.set\", true)", "0"});
    cases.push_back({"LoadTextureSetFromFile(\"gone\", \"maps\\\\gone.set\", false)", "0"});
    cases.push_back({"PreloadTextureSet(\"maps\", 0)", "0"});
    cases.push_back({"PreloadTextureSet(\"gone\", 0)", "-1"});
    cases.push_back({"FreeTextureSet(\"gone\")", "0"});
    cases.push_back({"getType(GetAvailTextureMemory())", "int"});
    cases.push_back({"(GetUsedTextureMemory() > 0)", "true"});
    // The x axis turned about the y axis gives z = -sin(pi / 2) = -1. With the two vectors swapped
    // z would be +1.
    cases.push_back(
        {"rotateVector(3.14159265 / 2, create3DVector(1, 0, 0), create3DVector(0, 1, 0)).z", "-1"});
    // 6 is the product 2 * 3, so the normal counts with its full length; a unit normal would give
    // 2 or 3.
    cases.push_back({"getPlaneDistance(create3DVector(0, 2, 0), create3DVector(0, 0, 0), "
                     "create3DVector(0, 3, 0))",
                     "6"});
    // Three turns of 0.5 rad onto the heading, then 0.01 rad a step: a quarter of the globe, less
    // the arrival margin of pi / 200, at the 157th step.
    cases.push_back({"fly()", "157"});
    cases.push_back({"GetAntialiasingCaps()", "scripts::CVector{0}"});
    cases.push_back({"listGraphicModes().get(listGraphicModes().size() - 1).width", "1024"});
    cases.push_back({"listGraphicModes().get(listGraphicModes().size() - 1).height", "768"});
    cases.push_back({"listGraphicModes().get(listGraphicModes().size() - 1).format", "0"});
    cases.push_back({"getAllocatedUnits().size()", "0"});
    cases.push_back({"resetAllocatedUnits()", "null"});

    run.WriteData("maps/maps.set", "maps\\*.tga\n");
    run.WriteGame(CaseScript(cases, ""));
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The colon and space close the number, so the prefix of case 1 doesn't match the line of
        // case 10.
        const std::string prefix = "case " + std::to_string(i) + ": ";
        const auto lines = LinesStartingWith(r.log, prefix);
        // A script that stopped early leaves no line for its later cases. The assertion also has
        // to come before lines[0] is read.
        ASSERT_EQ(lines.size(), 1u) << cases[i].expression << "\n" << run.ReadFile("console.txt");
        EXPECT_EQ(lines[0], prefix + cases[i].result) << cases[i].expression;
    }
    EXPECT_TRUE(qaxtest::LogHas(r.log, "Cannot load texture set 'maps' => Already loaded"));
    EXPECT_TRUE(qaxtest::LogHas(r.log, "Cannot load texture set 'gone' => File not found: 'maps\\gone.set'"));
    EXPECT_TRUE(qaxtest::LogHas(r.log, "CTextureManager::GetPixelFromUV error: 'maps\\none.tga' not found!"));
}

TEST(EngineGraphicsServices, FilesAreListedFromPacksFirstThenFolders) {
    EngineRun run;
    run.WriteData("lists/a.txt", "a\n");
    run.WriteData("lists/b.dat", "b\n");
    run.WriteData("lists/sub/c.txt", "c\n");
    run.WriteData("packed.txt", "p\n");
    run.WriteData("plain/a.txt", "a\n");
    run.WriteData("plain/b.dat", "b\n");
    // Both pack entries are filled from packed.txt, as the lists show names and not contents. The
    // pack must be saved before openPack can open it by name.
    run.WriteGame(
        "show(title, names) {\n"
        "  for (int i = 0; i < #names; i = i + 1) { print(title + \" \" + names[i]); } }\n"
        "init()\n{\n"
        "  object pack = createEmptyPack();\n"
        "  pack.addfiletocompress(createStreamFromFile(\"packed.txt\"), \"lists\\\\p.txt\");\n"
        "  pack.addfiletocompress(createStreamFromFile(\"packed.txt\"), \"lists\\\\deep\\\\q.txt\");\n"
        "  pack.savepack(\"lists.vbg\");\n"
        "  openPack(\"lists.vbg\", true);\n"
        "  show(\"flat\", listFiles(\"lists\", \"txt\", false));\n"
        "  show(\"deep\", listFiles(\"lists\", \"txt\", true));\n"
        "  show(\"any\", listFiles(\"plain\", \"\", false));\n"
        "  print(\"type \" + getType(listFiles(\"lists\", \"*\", false)));\n"
        "  exit(0);\n}\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    // The exact order can be compared here because a.txt is the one loose file that matches: b.dat
    // has another extension and c.txt lies in a subfolder.
    EXPECT_EQ(LinesStartingWith(r.log, "flat "),
              (std::vector<std::string>{"flat lists\\p.txt", "flat lists\\a.txt"}));
    // Packs first, then the folder and its subfolders in the order the disk gives them.
    std::vector<std::string> deep = LinesStartingWith(r.log, "deep ");
    ASSERT_EQ(deep.size(), 4u) << run.ReadFile("console.txt");
    EXPECT_EQ(std::vector<std::string>(deep.begin(), deep.begin() + 2),
              (std::vector<std::string>{"deep lists\\p.txt", "deep lists\\deep\\q.txt"}));
    // The sort leaves out the first two entries; sorting the whole list would hide whether the
    // packs came first.
    std::sort(deep.begin() + 2, deep.end());
    EXPECT_EQ(deep[2], "deep lists\\a.txt");
    EXPECT_EQ(deep[3], "deep lists\\sub\\c.txt");
    // Any extension: every file of the folder.
    std::vector<std::string> any = LinesStartingWith(r.log, "any ");
    std::sort(any.begin(), any.end());
    EXPECT_EQ(any, (std::vector<std::string>{"any plain\\a.txt", "any plain\\b.dat"}));
    EXPECT_TRUE(qaxtest::LogHas(r.log, "type list"));
}

} // namespace
