// Text files, packs, plain file operations and the state dump of the scripts in the running engine.
#include "support/engine_run.h"

#include <gtest/gtest.h>

#include <sstream>

using qaxtest::EngineResult;
using qaxtest::EngineRun;

namespace {

using qaxtest::LinesStartingWith;

// The file is written raw but read with its directives carried out. The "#include" line is
// replaced by the text of part.txt, and a comment is cut off at its slashes. The space before the
// comment remains, so the script prints "at " there without a space of its own. checknextline only
// looks: it answers true twice and readline still returns "first".
TEST(EngineFiles, TextFilesAreWrittenWithTheirBytesAndReadBackLineByLine) {
    EngineRun run;
    run.WriteGame(
        "init()\n{\n"
        "  object out = openFile(\"notes.txt\", true);\n"
        "  out.writeline(\"first\");\n  out.writeline(42);\n"
        "  out.writeline(\"#include part.txt\");\n  out.writeline(\"last /\" + \"/ comment\");\n"
        "  closeFile(out);\n"
        "  object in = openFile(\"notes.txt\", false);\n"
        "  print(\"look \" + in.checknextline(\"first\") + \" \" + in.checknextline(\"first\"));\n"
        "  print(\"read \" + in.readline() + \" at \" + in.getfilename() + \":\" + in.getlinenumber());\n"
        "  print(\"read \" + in.readline());\n"
        "  print(\"read \" + in.readline() + \" at \" + in.getfilename() + \":\" + in.getlinenumber());\n"
        "  print(\"read \" + in.readline() + \"at \" + in.getfilename() + \":\" + in.getlinenumber());\n"
        "  print(\"read more \" + in.hasmorelines());\n"
        "  closeFile(in);\n  exit(0);\n}\n");
    run.WriteData("part.txt", "inside\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    // On disk the directive and the comment are plain text, each line ending in \r\n. The number
    // 42 is written as its digits.
    EXPECT_EQ(run.ReadFile("Data/notes.txt"), "first\r\n42\r\n#include part.txt\r\nlast // comment\r\n");
    EXPECT_EQ(LinesStartingWith(r.log, "look "), std::vector<std::string>{"look true true"});
    EXPECT_EQ(LinesStartingWith(r.log, "read "),
              (std::vector<std::string>{"read first at notes.txt:1", "read 42", "read inside at part.txt:2",
                                        "read last at notes.txt:4", "read more false"}));
}

// The script uses the file after it was closed, which raises an error, so exit(0) is not reached
// and the exit code is 1.
TEST(EngineFiles, AClosedFileAnswersThatItIsNotOpen) {
    EngineRun run;
    run.WriteGame("init()\n{\n  object f = openFile(\"errorMessages.dat\", false);\n  closeFile(f);\n"
                  "  closeFile(f);\n  f.readline();\n  exit(0);\n}\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    const auto copies = run.CrashCopies();
    ASSERT_EQ(copies.size(), 1u);
    const std::string log = run.ReadFile(copies[0]);
    EXPECT_NE(log.find("File is not open."), std::string::npos) << log;
}

// The script makes the directory before it saves the pack there. The packed name
// texts\briefing.txt has no loose file beside it, so "before false" and "inside" together show
// that the text comes out of the mounted pack. The metadata is read before the pack is opened.
// closePack is given "sion01", a piece of "mission01", and afterwards openFile returns null for
// the same name.
TEST(EngineFiles, APackSavedByTheScriptIsMountedReadAndUnmountedByPartOfItsName) {
    EngineRun run;
    run.WriteGame(
        "init()\n{\n  makeDirectory(\"mods\");\n  object pack = createEmptyPack();\n"
        "  pack.addfiletocompress(createStreamFromFile(\"source.txt\"), \"texts\\\\briefing.txt\");\n"
        "  object meta = createObject(\"CMap\");\n  meta.put(\"name\", \"first mod\");\n"
        "  pack.setmetadata(meta);\n  pack.savepack(\"mods\\\\mission01.vbg\");\n"
        "  print(\"meta \" + readMetadataFromFile(\"mods/mission01.vbg\").get(\"name\"));\n"
        "  print(\"before \" + fileExists(\"texts/briefing.txt\"));\n"
        "  openPack(\"mods/mission01.vbg\", true);\n"
        "  print(\"inside \" + openFile(\"texts/briefing.txt\", false).readline());\n"
        "  closePack(\"sion01\");\n"
        "  print(\"after \" + fileExists(\"texts/briefing.txt\") + \" \" +\n"
        "        getType(openFile(\"texts/briefing.txt\", false)));\n  exit(0);\n}\n");
    run.WriteData("source.txt", "Take the bridge.\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    EXPECT_TRUE(qaxtest::LogHas(r.log, "meta first mod")) << run.ReadFile("console.txt");
    EXPECT_TRUE(qaxtest::LogHas(r.log, "before false"));
    EXPECT_TRUE(qaxtest::LogHas(r.log, "inside Take the bridge."));
    EXPECT_TRUE(qaxtest::LogHas(r.log, "after false null"));
}

// The second rename has the same source and target. If it removed the target before moving the
// source, the text would be lost, so the script reads the file afterwards.
TEST(EngineFiles, RenamingReplacesTheTargetAndOntoItselfKeepsIt) {
    EngineRun run;
    run.WriteGame(
        "init()\n{\n  renameFile(\"new.txt\", \"old.txt\");\n  renameFile(\"old.txt\", \"old.txt\");\n"
        "  print(\"new \" + fileExists(\"new.txt\") + \" old \" +\n"
        "        openFile(\"old.txt\", false).readline());\n  exit(0);\n}\n");
    run.WriteData("new.txt", "new text\n");
    run.WriteData("old.txt", "old text\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    EXPECT_TRUE(qaxtest::LogHas(r.log, "new false old new text")) << run.ReadFile("console.txt");
    // The text was handed over with \n but the file on disk has \r\n, so the comparison uses that.
    EXPECT_EQ(run.ReadFile("Data/old.txt"), "new text\r\n");
}

// The script calls dump() without a name for the console and with a name for the file, both from
// within inner, so the two texts describe the same variables and calls. The printed markers fence
// off the console's share of the log.
TEST(EngineFiles, TheWholeStateOnTheConsoleIsTheTextOfTheDumpFile) {
    EngineRun run;
    run.WriteGame("int count = 2;\nobject settings;\n"
                  "inner(depth)\n{\n  string label = \"in\";\n  print(\"-- console --\");\n  dump();\n"
                  "  print(\"-- end --\");\n  dump(\"state.txt\");\n}\n"
                  "init()\n{\n  settings = createObject(\"CMap\");\n  settings.put(\"volume\", 7);\n"
                  "  inner(1);\n  exit(0);\n}\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    auto from = qaxtest::LinesFrom(r.log, "-- console --");
    ASSERT_FALSE(from.empty()) << run.ReadFile("console.txt");
    // The first line is the start marker and is skipped. The resize then cuts at the end marker;
    // were that missing, find would return the end, all lines would stay and the size check below
    // would fail.
    std::vector<std::string> console(from.begin() + 1, from.end());
    console.resize(
        static_cast<std::size_t>(std::find(console.begin(), console.end(), "-- end --") - console.begin()));
    std::vector<std::string> file;
    std::istringstream text(run.ReadFile("Data/state.txt"));
    for (std::string line; std::getline(text, line);)
        file.push_back(line);
    // The two calls of dump stand on different lines; all else is the same text.
    ASSERT_EQ(console.size(), file.size());
    for (std::size_t i = 0; i < file.size(); ++i) {
        // This heading holds the position of the dump call in progress, 7:7 for the console and
        // 9:7 for the file, so it is left out here and both forms are checked below.
        if (file[i].rfind("Function inner ", 0) != 0) {
            EXPECT_EQ(console[i], file[i]) << i;
        }
    }
    // Headings, the start script's globals with the map expanded, one frame per call in progress.
    ASSERT_GE(file.size(), 14u);
    EXPECT_EQ(file[0], "Global namespace variables:");
    EXPECT_EQ(
        LinesStartingWith(file, "Function "),
        (std::vector<std::string>{"Function inner (start.vscr 9:7) ", "Function init (start.vscr 15:8) "}));
    EXPECT_TRUE(qaxtest::LogHas(file, "Script global variables:"));
    EXPECT_TRUE(qaxtest::LogHas(file, "    count 2"));
    // The map's entry is indented by eight spaces, one level deeper than the globals with their
    // four.
    EXPECT_TRUE(qaxtest::LogHas(file, "        volume 7"));
    EXPECT_TRUE(qaxtest::LogHas(file, "    depth 1"));
    EXPECT_TRUE(qaxtest::LogHas(file, "    label \"in\""));
    EXPECT_TRUE(qaxtest::LogHas(console, "Function inner (start.vscr 7:7) "));
}

} // namespace
