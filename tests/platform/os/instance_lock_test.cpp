/*
 * Checks a named lock that one object holds at a time, along with the note its holder leaves for
 * those who are refused, and a folder comparison that looks past links. The lock test runs in a
 * fixture that points XDG_RUNTIME_DIR at a folder named after the process, then puts the variable
 * back, since the environment is shared by the whole test program.
 */
#include "platform/os/instance_lock.h"
#include "platform/os/paths.h"
#include "support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using plat::os::InstanceLock;

namespace {

// The lock files go to a runtime folder of the test's own.
class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // The text is copied because the pointer from getenv may not survive the setenv below.
        // m_hadOld keeps an unset variable apart from an empty one, so TearDown can restore
        // either.
        m_saved = old ? old : "";
        m_hadOld = old != nullptr;
        m_folder = fs::temp_directory_path() / ("qax_lock_" + std::to_string(getpid()));
        fs::create_directories(m_folder);
        setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
    }
    void TearDown() override {
        if (m_hadOld)
            setenv("XDG_RUNTIME_DIR", m_saved.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(m_folder);
    }
    fs::path m_folder;
    std::string m_saved;
    bool m_hadOld = false;
};

TEST_F(InstanceLockTest, TheRefusedReadTheHoldersNoteUntilItLetsGo) {
    InstanceLock holder;
    ASSERT_TRUE(holder.Create("Qax: Test-Mutex", "/games/first"));
    // Both objects live in one process, so the lock must also refuse a second taker there, not
    // just one in another process.
    InstanceLock second;
    EXPECT_FALSE(second.Create("Qax: Test-Mutex", "/games/second"));
    EXPECT_EQ(second.GetHolderNote(), "/games/first");

    holder.Release();
    ASSERT_TRUE(second.Create("Qax: Test-Mutex")); // no note
    InstanceLock third;
    EXPECT_FALSE(third.Create("Qax: Test-Mutex", "/games/third"));
    EXPECT_EQ(third.GetHolderNote(), ""); // the first's note went with its lock
}

TEST(SameFolder, FollowsLinksAndMatchesNothingUnknown) {
    TempFolder folder;
    const fs::path base = folder.Path();
    fs::create_directories(base / "real");
    fs::create_directory_symlink(base / "real", base / "link");
    EXPECT_TRUE(plat::os::SameFolder((base / "real").string(), (base / "link").string()));
    EXPECT_FALSE(plat::os::SameFolder((base / "real").string(), base.string()));
    EXPECT_FALSE(plat::os::SameFolder("", base.string()));
    // Two equal spellings still don't match when the folder doesn't exist: the answer depends on
    // what is on disk, not on the text.
    EXPECT_FALSE(plat::os::SameFolder((base / "gone").string(), (base / "gone").string()));
    EXPECT_EQ(fs::path(plat::os::CurrentFolder()), fs::current_path());
}

} // namespace
