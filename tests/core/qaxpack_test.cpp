#include "core/big_file.h"
#include "core/stream.h"
#include "data_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The pack tool, when it has been built beside the tests.
TEST(QaxPack, PacksEveryFileOfAFolderUnderItsRelativeName) {
    std::string tool = std::string(QAX_TOOLS_DIR) + "/qaxpack";
    if (!std::filesystem::exists(tool))
        GTEST_SKIP() << "qaxpack is not built";
    DataFolder data;
    data.Write("src/Scripts/Main.vscr", std::string(2000, 'm'));
    data.Write("src/top.txt", "top");
    std::string command = tool + " " + (data / "src") + " " + (data / "Data/made.vbg") + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    data.Fs().OpenPack("made.vbg");
    auto main = data.Fs().OpenFileForReading("scripts\\main.vscr");
    std::string text(main->GetSize(), '\0');
    main->Read(text.data(), main->GetSize());
    EXPECT_EQ(text, std::string(2000, 'm'));
    EXPECT_TRUE(data.Fs().GetPacks()[0]->Contains("top.txt"));
    EXPECT_TRUE(data.Fs().GetPacks()[0]->Contains("scripts/"));
    EXPECT_NE(std::system((tool + " " + (data / "none") + " x.vbg 2> /dev/null").c_str()), 0);
}

// With no room for the new pack (a file size limit stands in for a full disk), the tool fails with
// the system's reason and the previous pack stays as it was.
TEST(QaxPack, APackThatCannotBeWrittenWhollyKeepsThePreviousOne) {
    std::string tool = std::string(QAX_TOOLS_DIR) + "/qaxpack";
    if (!std::filesystem::exists(tool))
        GTEST_SKIP() << "qaxpack is not built";
    DataFolder data;
    std::string noise;
    std::uint32_t state = 12345;
    for (int i = 0; i < 100000; ++i) {
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>(state >> 24);
    }
    data.Write("src/noise.bin", noise);
    data.Put("made.vbg", "previous pack");
    // The shell counts the limit in blocks of 512 bytes; a write past it fails instead of
    // stopping the process.
    std::string command = "ulimit -f 64; trap '' XFSZ; " + tool + " " + (data / "src") + " " +
                          (data / "Data/made.vbg") + " > /dev/null 2> " + (data / "err.txt");
    EXPECT_NE(std::system(("sh -c \"" + command + "\"").c_str()), 0);
    EXPECT_NE(data.Read("err.txt").find("qaxpack: CReplacingFile::Write::Cannot write "), std::string::npos)
        << data.Read("err.txt");
    EXPECT_EQ(data.Get("made.vbg"), "previous pack");
    EXPECT_FALSE(std::filesystem::exists(data.Path() / "Data" / "made.vbg.tmp"));
}
