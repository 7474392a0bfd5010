// Script streams: closing and copying their whole content into files.
#include "platform/os/write_fault.h"
#include "script_fixture.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(DataScriptTest, StreamsAreSavedWholeAndClosedOnce) {
    // The old content has 27 bytes and the new one 7, so a save that overwrote only the start
    // would leave a visible tail.
    data.Put("out.bin", "an older and longer content");
    // The folder is made as "saves" while the script asks for "Saves\\Copy.bin": the save has to
    // accept the backslash and find the folder despite the different case.
    std::filesystem::create_directories(data.Path() / "Data" / "saves");
    runner.Load(R"(
object s;
open() {
    s = memoryStream("abc\ndef"); streamText(s); s.saveToFile("out.bin"); s.saveToFile("Saves\\Copy.bin");
}
close() { s.close(); }
save() { s.saveToFile("late.bin"); }
count() { s.saveToFile(); }
)");
    EXPECT_EQ(CallError("open"), "<no error>");
    EXPECT_EQ(data.Get("out.bin"), "abc\ndef");
    EXPECT_EQ(data.Get("saves/Copy.bin"), "abc\ndef");
    EXPECT_EQ(CallError("count"),
              "Invalid parameter count for method game::CScriptStream.savetofile needed:1 found:0");
    EXPECT_EQ(CallError("close"), "<no error>");
    // Closing is not repeatable: the second close raises an error, and so does a save afterwards,
    // which must not leave an empty late.bin behind.
    EXPECT_EQ(CallError("close"), "CScriptStream::SaveToFile::Stream is already closed.");
    EXPECT_EQ(CallError("save"), "CScriptStream::SaveToFile::Stream is closed.");
    EXPECT_FALSE(std::filesystem::exists(data.Path() / "Data" / "late.bin"));
}

TEST_F(DataScriptTest, AFailedSaveKeepsTheOldFile) {
    data.Put("keep.bin", "old");
    // A folder occupies the name keep.bin.tmp, so the temporary file cannot be created there and
    // the save fails before keep.bin is touched.
    std::filesystem::create_directories(data.Path() / "Data" / "keep.bin.tmp");
    runner.Load(R"(
save() { object s = memoryStream("new"); s.saveToFile("keep.bin"); }
)");
    EXPECT_NE(CallError("save"), "<no error>");
    EXPECT_EQ(data.Get("keep.bin"), "old");
}

// Every script save on a disk that fills up gets a script error naming the reason and keeps its
// old file byte for byte.
TEST_F(DataScriptTest, SavesOnAFullDiskFailAndKeepTheOldFile) {
    runner.Load(R"(
config() { object c = createObject("CScriptConfig"); c.writeValue("a.b", 5); c.writeValue("a.c", "x"); c.save("old.txt"); }
savegame() {
    object f = createObject("CObjectFactory");
    object o = createObject("CMap");
    o.put("health", 5);
    f.saveObject(o, "hero");
    f.saveSavegame("old.txt");
}
stream() { object s = memoryStream("new content"); s.saveToFile("old.txt"); }
)");
    // Three ways of saving times two kinds of fault give six runs, and each run starts from a
    // newly written old file.
    for (const char* save : {"config", "savegame", "stream"}) {
        for (auto kind : {plat::os::WriteFault::kShortWrite, plat::os::WriteFault::kFailedWrite}) {
            data.Put("old.txt", "the old file");
            // Created after data.Put and destroyed at the end of each turn, so the old file is set
            // up outside the lifetime of the fault.
            plat::os::WriteFault full(1, kind);
            const std::string error = CallError(save);
            // Only this part is searched for, as the text around it may differ between the three
            // ways of saving.
            EXPECT_NE(error.find("Cannot write old.txt error 112 (There is not enough space on the disk.)"),
                      std::string::npos)
                << save << ": " << error;
            EXPECT_EQ(data.Get("old.txt"), "the old file") << save;
            EXPECT_FALSE(std::filesystem::exists(data.Path() / "Data" / "old.txt.tmp")) << save;
        }
    }
}

} // namespace
