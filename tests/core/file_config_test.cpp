/*
 * Checks how the configuration is read from its file, queried with types and written back.
 * Constructing a CFileConfig loads qax-qv.ini, or qax-safe.ini in safe mode, and destroying it
 * saves, so the tests put it in an inner scope and look at the file afterwards. Files live in a
 * temporary Data folder that serves as the global file system, and error texts come from a small
 * global resource bundle. Log lines are read from the global console. The last test breaks the
 * saving in four ways and checks that the previous content survives.
 */
#include "core/console.h"
#include "core/exceptions.h"
#include "core/file_config.h"
#include "core/resource_bundle.h"
#include "data_folder.h"
#include "platform/os/write_fault.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

using qaxtest::LoggedLast;

using config::CFileConfig;

namespace {

// A bundle with the configuration's texts, set as the global one for the test.
class WithBundle {
public:
    // Needs the DataFolder to exist already, and the text file to be written before the bundle
    // that is made from it.
    explicit WithBundle(DataFolder& data) {
        data.Put("errorMessages.dat", "ERROR_INI_DAMAGED=The settings are damaged.\r\n"
                                      "ERROR_SAFE_FAILED=Safe mode failed.\r\n");
        m_bundle = std::make_unique<CResourceBundle>("errorMessages.dat");
        m_saved = g_resourceBundle;
        g_resourceBundle = m_bundle.get();
    }
    // The old bundle is put back before the members are destroyed, so the global pointer does not
    // point to a deleted bundle.
    ~WithBundle() { g_resourceBundle = m_saved; }

private:
    std::unique_ptr<CResourceBundle> m_bundle;
    CResourceBundle* m_saved;
};

} // namespace

TEST(FileConfig, ReadsTypedValuesAndWritesThemBackSorted) {
    DataFolder data;
    WithBundle bundle(data);
    // The lines each test a case: spaces around key and value, a second '=', a key repeated in
    // other case, trailing text after a number, a number too large for 32 bits, an empty key, and
    // both kinds of comment.
    data.Put("qax-qv.ini", "[Section]\r\n"
                           "  Width  =  1024 \r\n"
                           "a=b=c\r\n"
                           "x=1\r\n"
                           "X=2\r\n"
                           "Flag=TRUE\r\n"
                           "One=1\r\n"
                           "Comment=value   // note\r\n"
                           "Neg=-5\r\n"
                           "Lead=  42abc\r\n"
                           "Huge=99999999999\r\n"
                           "Text=Mixed Case\r\n"
                           "=empty key\r\n"
                           "/* block\r\n"
                           "hidden=1\r\n"
                           "*/\r\n");
    {
        CFileConfig cfg(false);
        EXPECT_FALSE(cfg.IsSafeMode());
        int i = 0;
        // Keys are found whatever their case. The value comes back both as the result and through
        // the argument.
        EXPECT_EQ(cfg.getInt("WIDTH", i), 1024);
        EXPECT_EQ(i, 1024);
        std::string s;
        cfg.getString("a", s);
        // The line is split at its first '='; later ones belong to the value.
        EXPECT_EQ(s, "b=c");
        // "x=1" and "X=2" are the same key, and the first one read stays.
        EXPECT_EQ(cfg.getInt("X", i), 1);
        bool b = false;
        EXPECT_TRUE(cfg.getBool("flag", b));
        // "TRUE" counts as true in any case of letters, but "1" does not.
        EXPECT_FALSE(cfg.getBool("one", b));
        cfg.getString("comment", s);
        EXPECT_EQ(s, "value");
        std::uint32_t u = 0;
        // A negative number wraps around when read as unsigned: -5 gives 4294967291.
        EXPECT_EQ(cfg.getUInt("neg", u), 0u - 5u);
        EXPECT_EQ(cfg.getInt("neg", i), -5);
        // Reading stops at the first character that is no digit. Just the number is cut: the
        // stored text stays "42abc", as the saved file shows.
        EXPECT_EQ(cfg.getInt("lead", i), 42);
        // 99999999999 fits neither type, so the result is the type's largest value instead of a
        // wrapped one.
        EXPECT_EQ(cfg.getUInt("huge", u), 0xFFFFFFFFu);
        EXPECT_EQ(cfg.getInt("huge", i), INT_MAX);
        long l = 0;
        EXPECT_EQ(cfg.getInt("width", l), 1024);
        cfg.getString("text", s);
        EXPECT_EQ(s, "Mixed Case");
        // "=empty key" is kept as a value under the empty key, while the section line and the
        // commented block make no keys.
        EXPECT_TRUE(cfg.hasKey(""));
        EXPECT_FALSE(cfg.hasKey("hidden"));
        EXPECT_FALSE(cfg.hasKey("[section]"));

        // These go into the file when cfg is destroyed at the end of the scope: the keys in lower
        // case, the value's own case kept.
        cfg.setString("NewKey", "Added");
        cfg.setUInt("count", 4000000000u);
        cfg.setInt("offset", -3);
        cfg.setBool("flag", false);
    }
    // Keys are written in lower case and sorted, the empty one first. The section line and the
    // comments are not written back, and "huge" keeps its text although reading it was clamped.
    EXPECT_EQ(data.Get("qax-qv.ini"), "=empty key\r\n"
                                      "a=b=c\r\n"
                                      "comment=value\r\n"
                                      "count=4000000000\r\n"
                                      "flag=false\r\n"
                                      "huge=99999999999\r\n"
                                      "lead=42abc\r\n"
                                      "neg=-5\r\n"
                                      "newkey=Added\r\n"
                                      "offset=-3\r\n"
                                      "one=1\r\n"
                                      "text=Mixed Case\r\n"
                                      "width=1024\r\n"
                                      "x=1\r\n");
    // Saving goes through a temporary file, which must be gone once it has taken the target's
    // place.
    EXPECT_FALSE(std::filesystem::exists(data.Path() / "Data" / "qax-qv.ini.tmp"));
}

TEST(FileConfig, AMissingKeyIsReportedAndThrown) {
    DataFolder data;
    WithBundle bundle(data);
    data.Put("qax-qv.ini", "Width=800\r\n");
    CFileConfig cfg(false);
    EXPECT_FALSE(cfg.hasKey("Height"));
    // A value that cannot be mistaken for a default: it must be untouched after the failed read.
    int value = 7;
    try {
        cfg.getInt("Height", value);
        ADD_FAILURE();
    } catch (const config::CNotFoundException& e) {
        // The message names the key in the caller's spelling, not in lower case.
        EXPECT_EQ(e.GetMessage(), "CFileConfig::findOrThrow::Height not found");
    }
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(LoggedLast("The settings are damaged."));
}

TEST(FileConfig, SafeModeReadsTheSafeFileAndWritesItOutAtOnce) {
    DataFolder data;
    WithBundle bundle(data);
    data.Put("qax-safe.ini", "Format=0\r\nWidth=640\r\n");
    {
        // The main file is missing: safe mode.
        CFileConfig cfg(false);
        EXPECT_TRUE(cfg.IsSafeMode());
        EXPECT_TRUE(LoggedLast("Failed loading configuration file qax-qv.ini. Trying safe mode now ..."));
        // Checked while cfg still lives, so this content comes from the save right after loading,
        // not from the destructor.
        EXPECT_EQ(data.Get("qax-qv.ini"), "format=0\r\nwidth=640\r\n");
        cfg.setInt("width", 1280);
    }
    EXPECT_EQ(data.Get("qax-qv.ini"), "format=0\r\nwidth=1280\r\n");
    {
        // Asked for: the safe values replace the main file's.
        CFileConfig cfg(true);
        int w = 0;
        // The 1280 saved by the first block must not show through: safe mode does not merge the
        // two files.
        EXPECT_EQ(cfg.getInt("width", w), 640);
        EXPECT_EQ(data.Get("qax-qv.ini"), "format=0\r\nwidth=640\r\n");
    }
    // With the safe file gone there is nothing left to fall back on, so the constructor has to
    // throw.
    std::filesystem::remove(data.Path() / "Data" / "qax-safe.ini");
    try {
        CFileConfig cfg(true);
        ADD_FAILURE();
    } catch (const CFileSysException& e) {
        EXPECT_EQ(e.GetMessage(), "CFileSystem::OpenFile::File not found. qax-safe.ini");
    }
    EXPECT_TRUE(LoggedLast("Safe mode failed."));
}

// Each way a save can fail logs one line with the reason, leaves the previous file byte for
// byte and no temporary file: the temporary file cannot be made, the disk fills up during a
// write (short or failed), and the file cannot take the target's place.
TEST(FileConfig, AFailedSaveIsLoggedOnceAndLeavesTheOldFile) {
    enum Fault { kFolderInTheWay, kShortWrite, kFailedWrite, kTargetIsAFolder };
    // The expected beginning of the reason in the log. The last entry stops at "error", so the
    // number that follows is not compared.
    const std::pair<Fault, const char*> cases[] = {
        {kFolderInTheWay, "Error:CFileStream::openFile::Cannot create file qax-qv.ini.tmp error 5 "
                          "(Access is denied.)"},
        {kShortWrite, "Error:CReplacingFile::Write::Cannot write qax-qv.ini error 112 (There is not enough "
                      "space on the disk.)"},
        {kFailedWrite, "Error:CReplacingFile::Write::Cannot write qax-qv.ini error 112 (There is not enough "
                       "space on the disk.)"},
        {kTargetIsAFolder, "Error:CReplacingFile::Commit::Cannot replace qax-qv.ini error"},
    };
    for (const auto& [fault, message] : cases) {
        DataFolder data;
        WithBundle bundle(data);
        // Keeps a capital key and unsorted lines on purpose: a successful save would write lower
        // case and sort, so even a rewrite with the same values would be noticed.
        const std::string old = "Width=800\r\nheight=600\r\n";
        // In the last case a folder takes the main file's name, so the settings have to come from
        // the safe file.
        data.Put(fault == kTargetIsAFolder ? "qax-safe.ini" : "qax-qv.ini", old);
        if (fault == kTargetIsAFolder)
            std::filesystem::create_directories(data.Path() / "Data" / "qax-qv.ini" / "inside");
        std::size_t before = g_console->GetLines().size();
        {
            std::unique_ptr<plat::os::WriteFault> full; // outlives the configuration, which saves last
            // Safe mode saves right after loading, the destructor saves again.
            CFileConfig cfg(fault == kTargetIsAFolder);
            cfg.setInt("width", 1);
            // The obstacles are put up after loading and after the change, so that they hit the
            // save in the destructor.
            if (fault == kFolderInTheWay)
                std::filesystem::create_directories(data.Path() / "Data" / "qax-qv.ini.tmp");
            if (fault == kShortWrite || fault == kFailedWrite)
                full = std::make_unique<plat::os::WriteFault>(2, fault == kShortWrite
                                                                     ? plat::os::WriteFault::kShortWrite
                                                                     : plat::os::WriteFault::kFailedWrite);
        }
        std::vector<std::string> logged(g_console->GetLines().begin() + static_cast<long>(before),
                                        g_console->GetLines().end());
        int failures = 0;
        for (const std::string& line : logged) {
            // The failure may be reported by the replacing file alone, not a second time by the
            // file system's RenameFile.
            EXPECT_EQ(line.find("RenameFile"), std::string::npos) << line;
            if (line.find("Failed to save configuration file qax-qv.ini. " + std::string(message)) !=
                std::string::npos)
                ++failures;
        }
        // The folder case runs in safe mode and so saves twice, after loading and in the
        // destructor, and both attempts fail. The other cases save once.
        EXPECT_EQ(failures, fault == kTargetIsAFolder ? 2 : 1) << message;
        if (fault == kTargetIsAFolder) {
            EXPECT_TRUE(std::filesystem::is_directory(data.Path() / "Data" / "qax-qv.ini"));
        } else {
            EXPECT_EQ(data.Get("qax-qv.ini"), old) << message;
        }
        // In the first case the test itself put a folder under the temporary name, so that one is
        // expected to exist.
        if (fault != kFolderInTheWay) {
            EXPECT_FALSE(std::filesystem::exists(data.Path() / "Data" / "qax-qv.ini.tmp")) << message;
        }
    }
}
