/*
 * Checks path lookup and file operations on a real temporary folder against Windows habits: case
 * is ignored, both separators work, and failures carry distinct error numbers. Each test fills a
 * TempFolder of its own and then asks for the entries in spellings that differ from those on disk.
 * Opening also follows sharing rules, so the order in which handles are opened and closed matters:
 * a writer shuts out later openings, while readers admit each other but no writer.
 */
#include "support/temp_folder.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace plat::os;

TEST(Paths, ResolvesEachComponentWithoutRegardToCaseAndEitherSeparator) {
    TempFolder dir;
    dir.Write("Data/Scripts/Main.vscr", "x");
    std::string root = dir.Path().string();
    EXPECT_EQ(ResolvePathUnder(root, "data\\scripts\\MAIN.VSCR"), root + "/Data/Scripts/Main.vscr");
    EXPECT_EQ(ResolvePath(root + "\\DATA/scripts\\main.vscr"), root + "/Data/Scripts/Main.vscr");
    // A missing file keeps its spelling under the folders that were found.
    EXPECT_EQ(ResolvePathUnder(root, "data/scripts/New.txt"), root + "/Data/Scripts/New.txt");
    EXPECT_EQ(ResolvePathUnder(root, "data/nothing/x.txt"), root + "/Data/nothing/x.txt");
    EXPECT_TRUE(PathExists(root + "\\data\\SCRIPTS"));
    EXPECT_TRUE(IsFolder(root + "/data/scripts/"));
    EXPECT_FALSE(IsFolder(root + "/data/scripts/main.vscr"));
}

TEST(Files, OpenModesAndErrorNumbers) {
    TempFolder dir;
    int error = 0;
    EXPECT_EQ(OpenFile(dir / "missing.bin", kFileRead, error), -1);
    EXPECT_EQ(error, kErrorFileNotFound);
    // A missing folder on the way gives a different error from a missing file in a folder that
    // exists, even when opening for writing.
    EXPECT_EQ(OpenFile(dir / "nofolder/missing.bin", kFileWrite, error), -1);
    EXPECT_EQ(error, kErrorPathNotFound);
    EXPECT_EQ(OpenFile(dir.Path().string(), kFileRead, error), -1);
    EXPECT_EQ(error, kErrorAccessDenied);

    dir.Write("a.bin", "old contents");
    // A.BIN has to find the existing a.bin and empty it, so the size drops from 12 bytes to 0 and
    // no second file appears beside it.
    int w = OpenFile(dir / "A.BIN", kFileCreate, error);
    ASSERT_GE(w, 0);
    EXPECT_EQ(FileSize(w), 0); // emptied
    EXPECT_EQ(WriteFile(w, "hello", 5), 5);
    // Not shared: a second opening is a sharing violation and leaves the file alone.
    EXPECT_EQ(OpenFile(dir / "a.bin", kFileCreate, error), -1);
    EXPECT_EQ(error, kErrorSharingViolation);
    EXPECT_EQ(OpenFile(dir / "a.bin", kFileRead, error), -1);
    EXPECT_EQ(error, kErrorSharingViolation);
    // Still five bytes: the refused kFileCreate above must be turned away before it empties
    // anything.
    EXPECT_EQ(FileSize(w), 5);
    CloseFile(w);

    int r1 = OpenFile(dir / "a.bin", kFileRead, error);
    int r2 = OpenFile(dir / "a.bin", kFileRead, error);
    ASSERT_GE(r1, 0);
    ASSERT_GE(r2, 0); // readers share
    // The last argument picks the origin: 0 is the start, 1 the current position, 2 the end. In
    // the five bytes of "hello", -1 from the end is offset 4, where the next read finds 'o'.
    EXPECT_EQ(SeekFile(r1, 2, 0), 2);
    EXPECT_EQ(SeekFile(r1, 0, 1), 2);
    EXPECT_EQ(SeekFile(r1, -1, 2), 4);
    char c = 0;
    EXPECT_EQ(ReadFile(r1, &c, 1), 1);
    EXPECT_EQ(c, 'o');
    EXPECT_EQ(OpenFile(dir / "a.bin", kFileWrite, error), -1);
    EXPECT_EQ(error, kErrorSharingViolation);
    CloseFile(r1);
    CloseFile(r2);
}

TEST(Files, FindItemsUsesWindowsStyleWildcards) {
    TempFolder dir;
    dir.Write("Sub/One.TXT", "1");
    dir.Write("Sub/two.txt", "2");
    dir.Write("Sub/readme", "3");
    dir.Write("Sub/Inner/x.txt", "4");
    // Sorting makes the comparison independent of the order in which the folder is listed, and the
    // added slash tells folders from files.
    auto names = [](const std::vector<FoundItem>& items) {
        std::vector<std::string> n;
        for (auto& i : items)
            n.push_back(i.name + (i.isFolder ? "/" : ""));
        std::sort(n.begin(), n.end());
        return n;
    };
    // Inner/x.txt is absent because the search covers one folder and doesn't descend.
    EXPECT_EQ(names(FindItems(dir / "sub\\*.txt")), (std::vector<std::string>{"One.TXT", "two.txt"}));
    EXPECT_EQ(names(FindItems(dir / "sub/*")),
              (std::vector<std::string>{"Inner/", "One.TXT", "readme", "two.txt"}));
    // As on Windows, *.* also takes names without a dot, so readme and Inner count too. For the
    // same reason readme.* finds readme.
    EXPECT_EQ(names(FindItems(dir / "sub/*.*")).size(), 4u);
    EXPECT_EQ(names(FindItems(dir / "sub/readme.*")), (std::vector<std::string>{"readme"}));
    EXPECT_EQ(names(FindItems(dir / "sub/t?o.txt")), (std::vector<std::string>{"two.txt"}));
    EXPECT_EQ(names(FindItems(dir / "SUB/ONE.txt")), (std::vector<std::string>{"One.TXT"}));
    EXPECT_TRUE(FindItems(dir / "nothing/*").empty());
}

TEST(Files, RenameReplacesDeleteCreateAndWriteTime) {
    TempFolder dir;
    dir.Write("from.txt", "new");
    dir.Write("to.txt", "old");
    int error = 0;
    EXPECT_TRUE(RenameReplacing(dir / "FROM.txt", dir / "to.txt", error));
    EXPECT_EQ(dir.Read("to.txt"), "new");
    // The source is gone after the first rename. The failed second call must leave the target as
    // it is, so the target can't be removed before the source is known to exist.
    EXPECT_FALSE(RenameReplacing(dir / "from.txt", dir / "to.txt", error));
    EXPECT_EQ(error, kErrorFileNotFound);
    EXPECT_EQ(dir.Read("to.txt"), "new");

    EXPECT_TRUE(CreateFolder(dir / "Folder"));
    EXPECT_FALSE(CreateFolder(dir / "a/b")); // one level only
    EXPECT_TRUE(IsFolder(dir / "folder"));
    EXPECT_TRUE(RemoveFolder(dir / "FOLDER"));
    EXPECT_TRUE(RemoveFile(dir / "TO.TXT"));
    EXPECT_FALSE(PathExists(dir / "to.txt"));

    dir.Write("t.txt", "x");
    // The second entry is the modification time, 1000000000 s and 500 ns after 1970. The expected
    // value counts 100 ns units from 1601: the seconds are shifted by 11644473600 and multiplied
    // by ten million, and 500 ns adds 5 units.
    struct timespec times[2] = {{0, 0}, {1000000000, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "t.txt").c_str(), times, 0), 0);
    EXPECT_EQ(LastWriteTime(dir / "T.TXT"), (1000000000ULL + 11644473600ULL) * 10000000ULL + 5);
    EXPECT_EQ(LastWriteTime(dir / "none"), 0u);
}
