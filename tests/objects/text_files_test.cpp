// Text files of the scripts: lines read through the text reader with a look-ahead, lines written
// through a temporary file that replaces the target when the file is closed.
#include "objects_fixture.h"

namespace {

using test::Lines;
using test::ObjectScripts;

TEST(TextFiles, LinesWrittenAreTheExactBytesAndReplaceTheFileOnClose) {
    ObjectScripts t;
    t.data.Put("out.txt", "old");
    // The file is stored in a global variable because a local one would be released at the end of
    // init, which closes the file. The later Eval calls reach it by its name f.
    EXPECT_EQ(
        t.Run("init()\n{\n  object f = openFile(\"out.txt\", true);\n  createGlobalVariable(\"f\", f);\n"
              "  f.writeline(5);\n"
              "  f.writeline(\"two words\");\n  f.writeline(1.5);\n  out(f.getClassName());\n}\n"),
        Lines{"game::COutputFile"});
    // Nothing reaches the file before it is closed.
    EXPECT_EQ(t.data.Get("out.txt"), "old");
    EXPECT_EQ(t.Eval("closeFile(f)"), "null");
    // Each value is written as its script text followed by CR LF, and the old content is replaced,
    // not appended to.
    EXPECT_EQ(t.data.Get("out.txt"), "5\r\ntwo words\r\n1.5\r\n");
    EXPECT_FALSE(std::filesystem::exists(t.data / "Data/out.txt.tmp"));
    // The object outlives its file: writing reports an error, while closing a second time does
    // nothing.
    EXPECT_EQ(t.Eval("f.writeline(1)"), "error: File is not open.");
    EXPECT_EQ(t.Eval("closeFile(f)"), "null");
    // closeFile also accepts null and objects that are no files, and gives null for them without
    // an error.
    EXPECT_EQ(t.Eval("closeFile(createObject(\"CMap\"))"), "null");
    EXPECT_EQ(t.Eval("closeFile(null)"), "null");
    EXPECT_EQ(t.Eval("openFile(\"out2.txt\", true).writeline()"),
              "error: Invalid parameter count for method game::COutputFile.writeline needed:1 found:0");
}

TEST(TextFiles, AFileNobodyClosesIsWrittenWhenItsLastReferenceGoes) {
    ObjectScripts t;
    // The local f holds the only reference. When init returns it is released, and that closes the
    // file and moves the line into place without a closeFile.
    t.Run("init()\n{\n  object f = openFile(\"kept.txt\", true);\n  f.writeline(\"line\");\n}\n");
    EXPECT_EQ(t.data.Get("kept.txt"), "line\r\n");
}

TEST(TextFiles, FilesThatCannotBeOpenedGiveNoObject) {
    ObjectScripts t;
    // A missing file or folder is an ordinary outcome that scripts test for null, and no folder is
    // created. A second argument that cannot become a bool is an error instead.
    EXPECT_EQ(t.Eval("openFile(\"missing.txt\", false)"), "null");
    EXPECT_EQ(t.Eval("openFile(\"no/such/folder/x.txt\", true)"), "null");
    EXPECT_EQ(t.Eval("openFile(\"x.txt\", createObject(\"CMap\"))"), "error: Can't convert object to bool.");
}

TEST(TextFiles, ReadingWithLookAheadCommentsAndIncludes) {
    ObjectScripts t;
    // The comment is cut from the first line but the blank before it stays, so the line reads
    // "first ". The second line holds only a comment and is skipped, and the include puts the
    // lines of the other file in its place.
    t.data.Put("in.txt", "first // note\r\n/* gone */\r\n#include part.txt\r\nlast\r\n");
    t.data.Put("part.txt", "inner one\r\ninner two\r\n");
    // checknextline compares without consuming: after a match and a mismatch, readline still gives
    // the first line. At the end hasmorelines is false and readline gives an empty string, so a
    // loop has to ask hasmorelines.
    EXPECT_EQ(t.Run("init()\n{\n  object f = openFile(\"in.txt\", false);\n"
                    "  out(f.checknextline(\"first \"));\n  out(f.checknextline(\"other\"));\n"
                    "  out(f.readline());\n  out(f.getfilename() + \" \" + f.getlinenumber());\n"
                    "  out(f.readline());\n  out(f.getfilename() + \" \" + f.getlinenumber());\n"
                    "  out(f.readline());\n  out(f.readline());\n"
                    "  out(f.getfilename() + \" \" + f.getlinenumber());\n"
                    "  out(f.checknextline(\"\"));\n  out(f.hasmorelines());\n  out(f.readline());\n"
                    "  closeFile(f);\n  out(f.hasmorelines());\n}\n"),
              (Lines{"true", "false", "first ", "in.txt 1", "inner one", "part.txt 2", "inner two", "last",
                     "in.txt 4", "true", "false", "", "error: File is not open."}));
}

TEST(TextFiles, TheLastLineTakenIntoTheLookAheadIsStillRead) {
    ObjectScripts t;
    // The last line has no line break. checknextline has already pulled it out of the reader, so
    // hasmorelines must count the line that waits in the look-ahead.
    t.data.Put("two.txt", "a\r\nb");
    t.data.Put("empty.txt", "");
    EXPECT_EQ(t.Run("init()\n{\n  object f = openFile(\"two.txt\", false);\n  out(f.readline());\n"
                    "  out(f.checknextline(\"b\"));\n  out(f.hasmorelines());\n  out(f.readline());\n"
                    "  object e = openFile(\"empty.txt\", false);\n  out(e.hasmorelines());\n"
                    "  out(\"[\" + e.readline() + \"]\");\n  out(e.checknextline());\n}\n"),
              (Lines{"a", "true", "false", "b", "false", "[]",
                     "error: Invalid parameter count for method game::CInputFile.checknextline needed:1 "
                     "found:0"}));
}

TEST(TextFiles, AWriteThatFailsIsReportedAndLeavesTheFileAsItWas) {
    ObjectScripts t;
    t.data.Put("log.txt", "previous");
    Lines lines;
    {
        // The first line takes 10 + 2 = 12 bytes and fits under 16; the second would make 24 and
        // fails. The error ends the script, so "not reached" is missing from the output. The block
        // lifts the limit before the results are checked.
        test::FileSizeLimit limit(16);
        lines = t.Run("init()\n{\n  object f = openFile(\"log.txt\", true);\n  f.writeline(\"0123456789\");\n"
                      "  out(\"written\");\n  f.writeline(\"0123456789\");\n  out(\"not reached\");\n}\n");
    }
    EXPECT_EQ(lines,
              (Lines{"written", "error: COutputFile::writeline::Cannot write log.txt, the file is left "
                                "as it was."}));
    EXPECT_EQ(t.data.Get("log.txt"), "previous");
    EXPECT_FALSE(std::filesystem::exists(t.data / "Data/log.txt.tmp"));
}

TEST(TextFiles, AFileThatCannotTakeItsPlaceIsReportedWhenClosed) {
    ObjectScripts t;
    // The target is a directory with something in it, which a file cannot replace. Opening and
    // writing go through, and the failure shows only at the close.
    std::filesystem::create_directories(t.data / "Data/taken/inside");
    const Lines lines = t.Run("init()\n{\n  object f = openFile(\"taken\", true);\n  f.writeline(1);\n"
                              "  closeFile(f);\n}\n");
    ASSERT_EQ(lines.size(), 1u);
    // The test is on the start of the message alone, because the error number after it depends on
    // the platform.
    EXPECT_EQ(lines[0].rfind("error: COutputFile::Close::Cannot replace taken, error ", 0), 0u) << lines[0];
    EXPECT_TRUE(std::filesystem::is_directory(t.data / "Data/taken/inside"));
    // The temporary file is removed even though it could not take its place.
    EXPECT_FALSE(std::filesystem::exists(t.data / "Data/taken.tmp"));
}

} // namespace
