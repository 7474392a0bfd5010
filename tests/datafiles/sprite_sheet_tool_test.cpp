// The data build's sprite-sheet tool, run as the build runs it.
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// The description uses CRLF line ends, and the check on built.txt below expects them in the result
// as well.
const char* const kDescription =
    "root\r\n{\r\n    scout\r\n    {\r\n        animation\r\n        {\r\n"
    "            walk\r\n            {\r\n                frameCount 4\r\n"
    "                direction_0\r\n                {\r\n                    body\r\n"
    "                    {\r\n                        filename src\\walk_direction_0\\body*.tga\r\n"
    "                    }\r\n                }\r\n            }\r\n        }\r\n"
    "        order\r\n        {\r\n        }\r\n    }\r\n}\r\n";

// The code is the status answered by pclose, not a plain exit code: 0 means a normal exit with
// success, and -1 stays when the pipe could not be opened.
struct ToolRun {
    int code;
    std::string out;
};

ToolRun run(const std::string& arguments) {
    // Error output is merged into the same pipe, so messages of a failed run can be checked in
    // out.
    std::string command = std::string(QAX_TOOLS_DIR) + "/qaxsheets " + arguments + " 2>&1";
    ToolRun result{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer;
    std::size_t n;
    // The pipe is read to its end before pclose, so a tool that prints a lot is not cut off while
    // writing.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.out.append(buffer.data(), n);
    result.code = pclose(pipe);
    return result;
}

} // namespace

TEST(SpriteSheetTool, BuildsOnceThenKeepsWhatDidNotChange) {
    if (!std::filesystem::exists(std::string(QAX_TOOLS_DIR) + "/qaxsheets"))
        GTEST_SKIP() << "qaxsheets is not built";
    TempFolder folder;
    const std::string data = folder / "Data";
    // The sample frames go where the pattern in the description looks, under Data/src.
    ASSERT_EQ(run("--sample-frames '" + data + "/src'").code, 0);
    folder.Write("Data/source.txt", kDescription);

    // The single quotes keep the shell from eating the backslash in the sheet folder.
    ToolRun first = run("'" + data + "' source.txt built.txt 'out\\sheets'");
    ASSERT_EQ(first.code, 0) << first.out;
    EXPECT_NE(first.out.find("Loading src\\walk_direction_0\\body3.tga"), std::string::npos) << first.out;
    EXPECT_TRUE(std::filesystem::exists(data + "/out/sheets/scout/walk/direction_0/body.tga"));
    std::string built = folder.Read("Data/built.txt");
    EXPECT_NE(built.find("filename out\\sheets\\scout\\walk\\direction_0\\body.tga\r\n"), std::string::npos)
        << built;
    // The record takes the name of the result file with another extension: built.txt gives
    // built.iii.
    EXPECT_TRUE(std::filesystem::exists(data + "/built.iii"));

    ToolRun second = run("'" + data + "' source.txt built.txt 'out\\sheets'");
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_EQ(second.out.find("loading images"), std::string::npos) << second.out;
    // The skipped pieces must be described exactly as in the run that built them, so the text has
    // to be identical.
    EXPECT_EQ(folder.Read("Data/built.txt"), built);

    // The direction comes before the animation here, unlike their order in the path that is
    // printed.
    ToolRun files = run("--collect '" + data + "' built.txt scout direction_0 walk body");
    EXPECT_EQ(files.out, "out\\sheets\\scout\\walk\\direction_0\\body.tga\n");

    ToolRun missing = run("'" + data + "' nothing.txt built.txt");
    EXPECT_NE(missing.code, 0);
    EXPECT_NE(missing.out.find("qaxsheets: "), std::string::npos);
}
