// The scripts' plain file operations, byte streams and pack metadata.
#include "core/pack_bytes.h"
#include "datafiles/datafiles.h"
#include "objects_fixture.h"
#include "services/services.h"

namespace {

using test::Lines;
using test::ObjectScripts;

// Each rename must return null, so an error text from Eval would fail the comparison as well as a
// wrong file content.
TEST(FileCommands, RenamingReplacesTheTargetAndOntoItselfKeepsTheFile) {
    ObjectScripts t;
    t.data.Put("a.txt", "a");
    t.data.Put("b.txt", "b");
    EXPECT_EQ(t.Eval("renameFile(\"a.txt\", \"b.txt\")"), "null");
    // The source is looked for on disk, under the Data folder, to show that it was moved and not
    // copied.
    EXPECT_FALSE(std::filesystem::exists(t.data / "Data/a.txt"));
    EXPECT_EQ(t.data.Get("b.txt"), "a");
    EXPECT_EQ(t.Eval("renameFile(\"b.txt\", \"b.txt\")"), "null");
    // Here the names differ only in case, and the content must still be found under the lower-case
    // name afterwards.
    EXPECT_EQ(t.Eval("renameFile(\"b.txt\", \"B.TXT\")"), "null");
    EXPECT_EQ(t.data.Get("b.txt"), "a");
}

// The four expected lines match the four out calls: the file just written, the packed file before
// and after its pack is opened, and the deleted file. Deleting never.txt must raise nothing,
// because Run would append a fifth line with the error.
TEST(FileCommands, FoldersFilesAndExistence) {
    ObjectScripts t;
    pack_bytes::Pack pack;
    pack.Raw("packed/only.txt", "x");
    // Putting the pack into the data folder does not open it; its content counts as existing only
    // after openPack.
    t.data.Put("p.vbg", pack.Bytes());
    EXPECT_EQ(t.Run("init()\n{\n  makeDirectory(\"logs\");\n  openFile(\"logs/x.txt\", true).writeline(1);\n"
                    "  out(fileExists(\"logs/x.txt\"));\n  out(fileExists(\"packed/only.txt\"));\n"
                    "  openPack(\"p.vbg\", true);\n  out(fileExists(\"packed/only.txt\"));\n"
                    "  deleteFile(\"logs/x.txt\");\n  out(fileExists(\"logs/x.txt\"));\n"
                    "  deleteDirectory(\"logs\");\n  deleteFile(\"never.txt\");\n}\n"),
              (Lines{"true", "false", "true", "false"}));
    EXPECT_FALSE(std::filesystem::exists(t.data / "Data/logs"));
}

TEST(FileCommands, StreamsAndMetadata) {
    ObjectScripts t;
    pack_bytes::Pack pack;
    // In byte order the keys are Alpha, Zeta, alpha. Setting alpha last replaces "upper" with
    // "first", and two entries remain.
    pack.metadata = {{"Zeta", "last"}, {"alpha", "first"}, {"Alpha", "upper"}};
    t.data.Put("meta.vbg", pack.Bytes());
    t.data.Put("bytes.bin", "0123");
    const std::pair<const char*, const char*> cases[] = {
        {"createStreamFromFile(\"bytes.bin\").getClassName()", "\"game::CScriptStream\""},
        {"createStreamFromFile(\"none.bin\")", "error: CFileSystem::OpenFile::File not found. none.bin"},
        {"createMemoryStream(-1)", "error: Invalid capacity -1 for command createMemoryStream"},
        {"createMemoryStream(0).getClassName()", "\"game::CScriptStream\""},
        {"readMetadataFromFile(\"meta.vbg\").size()", "2"},
        {"readMetadataFromFile(\"meta.vbg\").get(\"zeta\")", "\"last\""},
        // Keys are set in ascending byte order and the map ignores their case: the later wins.
        {"readMetadataFromFile(\"meta.vbg\").get(\"ALPHA\")", "\"first\""},
        {"readMetadataFromFile(\"none.vbg\")", "error: CFileSystem::OpenFile::File not found. none.vbg"},
    };
    for (const auto& [call, expected] : cases)
        EXPECT_EQ(t.Eval(call), expected) << call;
    // A memory stream takes its capacity at once.
    scripts::ValueHolder stream(
        scripts::EvaluateExpression("createMemoryStream(1000)", scripts::g_globalContext));
    // The script stream wraps the real one, hence two casts. The pointer is borrowed: the holder
    // above has to outlive its use.
    auto* memory =
        dynamic_cast<CMemoryStream*>(dynamic_cast<game::CScriptStream*>(stream->toObject())->GetStream());
    ASSERT_NE(memory, nullptr);
    // Capacity is only reserved room, so the size stays 0 until something is written.
    EXPECT_EQ(memory->GetSize(), 0u);
    EXPECT_EQ(memory->GetCapacity(), 1000u);
}

TEST(FileCommands, DumpToAFileWritesWhatTheConsoleWouldShow) {
    ObjectScripts t;
    // An empty result means that the script neither called out nor failed; the dumps go to files
    // only.
    EXPECT_EQ(t.Run("int n = 2;\nf(x)\n{\n  dump(\"state.txt\");\n  list l = {1, \"a\"};\n  dumpValue(l, "
                    "\"value.txt\", false);\n}\n"
                    "init()\n{\n  f(3);\n}\n"),
              Lines{});
    // Functions are listed from the innermost call outwards, each with the line and column of the
    // parenthesis of the call it is in: dump( is at 4:7 and f(3) at 10:4. The list l is declared
    // after the dump and so does not appear.
    EXPECT_EQ(t.data.Get("state.txt"), "Global namespace variables:\n\n"
                                       "    cmdline \"start.vscr\"\n"
                                       "Script global variables:\n\n"
                                       "    n 2\n"
                                       "\nLocal variables:\n\n"
                                       "\nFunction f (test.vscr 4:7) \n\n"
                                       "    x 3\n"
                                       "\nFunction init (test.vscr 10:4) \n\n");
    const std::string value = t.data.Get("value.txt");
    // The first ten characters are compared, then everything from the closing bracket on; what
    // stands between the brackets is left unchecked. Without a closing bracket substr would throw
    // and fail the test.
    EXPECT_EQ(value.substr(0, 10), "    list [");
    EXPECT_EQ(value.substr(value.find("]\n")), "]\n        0 1\n        1 \"a\"\n");
    // Searching backwards from position 0 matches only a prefix, so the rest of the message may
    // vary.
    EXPECT_EQ(
        t.Eval("dump(\"no/folder/x.txt\")").rfind("error: CFileStream::openFile::Cannot create file", 0), 0u);
}

} // namespace
