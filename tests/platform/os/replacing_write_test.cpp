// Whole files written beside their target and put in its place only when complete.
#include "platform/os/files.h"
#include "platform/os/write_fault.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes unchanged. A file that can't be opened reads as an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ReplacingWrite : public ::testing::Test {
protected:
    ReplacingWrite() : folder_(fs::temp_directory_path() / ("qax-replacing-" + std::to_string(::getpid()))) {
        fs::create_directories(folder_);
        // The temporary stream closes at the end of this statement, so the old contents are on
        // disk before a test body starts.
        std::ofstream(folder_ / "shot.png", std::ios::binary) << "old picture";
    }
    ~ReplacingWrite() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(ReplacingWrite, ReplacesTheTargetOnlyWhenEverythingWasWritten) {
    const std::string target = (folder_ / "shot.png").string();
    const std::string data(100000, 'n');
    for (auto kind : {plat::os::WriteFault::kShortWrite, plat::os::WriteFault::kFailedWrite}) {
        // The fault begins with the first write and lasts until this object leaves scope at the
        // end of the pass. Whether the write falls short or fails outright, the caller must see
        // the same result: disk full, the old target intact and no .tmp file left.
        plat::os::WriteFault full(1, kind);
        int error = 0;
        EXPECT_FALSE(plat::os::WriteFileReplacing(target, data.data(), data.size(), error));
        EXPECT_EQ(error, plat::os::kErrorDiskFull);
        EXPECT_EQ(plat::os::ErrorText(error), "There is not enough space on the disk.");
        EXPECT_EQ(ReadAll(target), "old picture");
        EXPECT_FALSE(fs::exists(target + ".tmp"));
    }
    // No fault is active any more, so the same call now goes through and the .tmp file has become
    // the target.
    int error = 0;
    EXPECT_TRUE(plat::os::WriteFileReplacing(target, data.data(), data.size(), error));
    EXPECT_EQ(ReadAll(target), data);
    EXPECT_FALSE(fs::exists(target + ".tmp"));
}

TEST_F(ReplacingWrite, TheSeamFailsTheNthWriteAndEveryOneAfterIt) {
    int error = 0;
    int handle = plat::os::OpenFile((folder_ / "log.bin").string(), plat::os::kFileCreate, error);
    ASSERT_GE(handle, 0);
    {
        // Counting starts here: write 1 passes whole, write 2 stores two of its four bytes, and
        // write 3 stores none and sets errno.
        plat::os::WriteFault full(2, plat::os::WriteFault::kShortWrite);
        EXPECT_EQ(plat::os::WriteFile(handle, "abcd", 4), 4);
        EXPECT_EQ(plat::os::WriteFile(handle, "efgh", 4), 2);
        EXPECT_EQ(plat::os::WriteFile(handle, "ijkl", 4), -1);
        EXPECT_EQ(errno, ENOSPC);
    }
    // With the fault gone, the same handle writes again right behind the partial data: "abcd",
    // "ef", then "mn".
    EXPECT_EQ(plat::os::WriteFile(handle, "mn", 2), 2);
    plat::os::CloseFile(handle);
    EXPECT_EQ(ReadAll(folder_ / "log.bin"), "abcdefmn");
}

} // namespace
