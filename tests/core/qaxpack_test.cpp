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
