/*
 * Checks the file system that looks for a name in the opened packs first and then in the Data
 * folder on disk, and the file cache built on it. Packs are assembled in memory by a helper,
 * written into a temporary Data folder and opened from there. The tests cover path handling, the
 * order of lookup, refused packs, listing and pattern search, and changes on disk. Errors are
 * compared by their exact text, names by content and not by order.
 */
#include "core/big_file.h"
#include "core/console.h"
#include "core/exceptions.h"
#include "core/file_cache.h"
#include "core/file_stream.h"
#include "core/stream.h"
#include "data_folder.h"
#include "pack_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Reads from the start whatever the stream's position was. The result is cut to the number of
// bytes read, so a short read shows up as a shorter text.
std::string ReadAll(CStream& s) {
    std::string out(s.GetSize(), '\0');
    s.Seek(0, 0);
    out.resize(s.Read(out.data(), static_cast<std::uint32_t>(out.size())));
    return out;
}

// Gives the message of the exception f throws, or a marker no message looks like. Exceptions of
// other types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const COurException& e) {
        return e.GetMessage();
    }
    return "<no exception>";
}

using V = std::vector<std::string>;

// Search results are compared without regard to order. Duplicates stay, so how often a name was
// found is still checked.
V Sorted(V v) {
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(FileSystem, TextOperations) {
    EXPECT_EQ(CFileSystem::NormalizePath("Data\\Textures\\\\Sky.DDS"), "data/textures/sky.dds");
    // Runs of two to four slashes end as one, but five leave two. Two passes that turn pairs into
    // single slashes give these numbers: 5 becomes 3, then 2. Backslashes count as slashes.
    struct {
        const char* in;
        const char* out;
    } slashes[] = {
        {"a//b", "a/b"}, {"a///b", "a/b"}, {"a////b", "a/b"}, {"a/////b", "a//b"}, {"a\\/b", "a/b"}};
    for (auto& c : slashes)
        EXPECT_EQ(CFileSystem::NormalizePath(c.in), c.out) << c.in;
    // Without a separator there is no path, and a separator at the very start gives an empty one
    // too.
    EXPECT_EQ(CFileSystem::ExtractFilePath("a.txt"), "");
    EXPECT_EQ(CFileSystem::ExtractFilePath("\\a.txt"), "");
    EXPECT_EQ(CFileSystem::ExtractFilePath("x/y\\z.txt"), "x/y");
    // A separator in first place stays part of the name, unlike one further in, which is cut off
    // along with the path.
    EXPECT_EQ(CFileSystem::ExtractFileName("/a.txt"), "/a.txt");
    EXPECT_EQ(CFileSystem::ExtractFileName("x/y\\z.txt"), "z.txt");
    EXPECT_EQ(ErrorOf([] { CFileSystem::ExtractFilePath(""); }),
              "CFileSystem::ExtractFilePath::Invalid argument.\n");
}

TEST(FileSystem, ReadsFromPacksInOpeningOrderThenFromDisk) {
    DataFolder data;
    // Both packs and the disk hold scripts/shared.txt with different texts, so the content read
    // tells where it came from.
    pack_bytes::Pack patch, common;
    patch.Raw("scripts/shared.txt", "from patch");
    common.Raw("scripts/shared.txt", "from common");
    common.Packed("scripts/only.txt", std::string(300, 'c'));
    common.Folder("scripts/");
    common.Folder("packonly/");
    data.Put("patch.vbg", patch.Bytes());
    data.Put("Common.vbg", common.Bytes());
    data.Put("Scripts/Shared.txt", "from disk");
    data.Put("Scripts/Disk.txt", "disk only");
    CFileSystem& fs = data.Fs();
    EXPECT_EQ(fs.GetRootPath(true), data.Path().string() + "\\Data\\");

    // The patch is opened before the common pack, and this order decides which one wins for shared
    // names.
    fs.OpenPack("patch.vbg");
    CBigFile* c = fs.OpenPack("common.vbg");
    EXPECT_EQ(c->GetName(), fs.GetRootPath(true) + "common.vbg");
    auto shared = fs.OpenFileForReading("Scripts\\Shared.TXT");
    EXPECT_EQ(ReadAll(*shared), "from patch");
    // The lookup ignores case and the kind of slash, but the stream keeps the name as the caller
    // wrote it.
    EXPECT_EQ(shared->GetName(), "Scripts\\Shared.TXT");
    EXPECT_EQ(ReadAll(*fs.OpenFileForReading("scripts/only.txt")), std::string(300, 'c'));
    EXPECT_EQ(ReadAll(*fs.OpenFileForReading("scripts\\disk.txt")), "disk only");
    // Writing goes to the disk even when a pack holds the name.
    EXPECT_EQ(ReadAll(*fs.OpenFile("scripts/shared.txt", 3)), "from disk");

    EXPECT_TRUE(fs.FileExists("SCRIPTS\\ONLY.TXT"));
    EXPECT_TRUE(fs.FileExists("scripts/"));
    EXPECT_TRUE(fs.FileExists("scripts\\disk.txt"));
    EXPECT_FALSE(fs.FileExists("nothing.txt"));

    EXPECT_EQ(ErrorOf([&] { fs.OpenFileForReading("nothing.txt"); }),
              "CFileSystem::OpenFile::File not found. nothing.txt");
    // A pack's directory entry is no file; neither is a folder on disk.
    EXPECT_TRUE(fs.FileExists("packonly/"));
    EXPECT_EQ(ErrorOf([&] { fs.OpenFileForReading("packonly/"); }),
              "CFileSystem::OpenFile::File not found. packonly/");
    // The folder does exist on disk, so the lookup succeeds and it is the opening that fails,
    // hence another message than "File not found".
    EXPECT_EQ(ErrorOf([&] { fs.OpenFileForReading("scripts"); }),
              "CFileStream::openFile::Cannot open file " + fs.GetRootPath(true) + "scripts error 5");

    auto created = fs.OpenFile("new.txt", 0);
    created->Write("abc", 3);
    // Closes the stream before the file is read back from disk.
    created.reset();
    EXPECT_EQ(data.Get("new.txt"), "abc");

    // The pack counts as open although the name is written in other case.
    EXPECT_EQ(ErrorOf([&] { fs.OpenPack("COMMON.vbg"); }), "CFileSystem::OpenPack::Pack is already open.");
    // TryOpenPack turns the exception into false and two log lines, the pack's name first and the
    // reason after it.
    EXPECT_FALSE(fs.TryOpenPack("common.vbg"));
    ASSERT_GE(g_console->GetLines().size(), 2u);
    const auto& lines = g_console->GetLines();
    EXPECT_NE(lines[lines.size() - 2].find("Error: Can't open pack common.vbg"), std::string::npos);
    EXPECT_NE(lines.back().find("CFileSystem::OpenPack::Pack is already open."), std::string::npos);
    EXPECT_EQ(fs.GetPacks().size(), 2u);

    // The name is given without its extension. With the patch gone the same lookup reaches the
    // common pack.
    fs.ClosePack("patch");
    EXPECT_EQ(ReadAll(*fs.OpenFileForReading("scripts/shared.txt")), "from common");
    // An unknown name is ignored: the common pack stays open.
    fs.ClosePack("no such pack");
    EXPECT_EQ(fs.GetPacks().size(), 1u);
    fs.CloseAllPacks();
    EXPECT_EQ(ReadAll(*fs.OpenFileForReading("scripts/shared.txt")), "from disk");
}

TEST(FileSystem, BadPacksAreRefusedAndLeaveTheOthersOpen) {
    DataFolder data;
    pack_bytes::Pack good;
    good.Raw("a.txt", "a");
    std::string bytes = good.Bytes();
    data.Put("good.vbg", bytes);
    // Four bytes are missing at the end, so the beginning is intact and the damage lies further
    // in. The error must name the pack.
    data.Put("cut.vbg", bytes.substr(0, bytes.size() - 4));
    data.Put("junk.vbg", "not a pack at all");
    CFileSystem& fs = data.Fs();
    EXPECT_TRUE(fs.TryOpenPack("good.vbg"));
    EXPECT_NE(ErrorOf([&] { fs.OpenPack("cut.vbg"); }).find("cut.vbg"), std::string::npos);
    EXPECT_EQ(ErrorOf([&] { fs.OpenPack("junk.vbg"); }), "CBigFile::CBigFile::Invalid header or version.\n");
    // Just the first 39 characters are compared, the fixed part of the message; what follows
    // depends on the temporary folder.
    EXPECT_EQ(ErrorOf([&] { fs.OpenPack("missing.vbg"); }).substr(0, 39),
              "CFileStream::openFile::Cannot open file");
    // Failed openings must leave no half-opened pack in the list.
    EXPECT_EQ(fs.GetPacks().size(), 1u);
}

TEST(FileSystem, ListsAndSearchesPacksAndDisk) {
    DataFolder data;
    // The pack and the disk overlap in scripts/main.vscr, and both have a folder below scripts, ai
    // and Sub, to test searches that go deeper.
    pack_bytes::Pack p;
    p.Raw("scripts/main.vscr", "1");
    p.Raw("scripts/ai/brain.vscr", "2");
    p.Folder("scripts/");
    p.Folder("scripts/ai/");
    p.Raw("top.vscr", "3");
    p.Raw("scripts/notes.txt", "4");
    data.Put("p.vbg", p.Bytes());
    data.Put("scripts/main.vscr", "disk");
    data.Put("Scripts/Main.vscr", "disk, other case");
    data.Put("scripts/extra.vscr", "disk");
    data.Put("scripts/Sub/deep.vscr", "disk");
    CFileSystem& fs = data.Fs();
    fs.OpenPack("p.vbg");

    // "scripts" and "Scripts" are two folders on this disk; each lists its own.
    EXPECT_EQ(Sorted(fs.ListFiles("scripts", "vscr", false)),
              Sorted({"scripts\\main.vscr", "scripts\\extra.vscr"}));
    // The pack matches in any case and gives its own spelling. The two names differ in case, so
    // both are listed, whereas above the identical names from pack and disk appear once.
    EXPECT_EQ(Sorted(fs.ListFiles("Scripts", "vscr", false)),
              Sorted({"scripts\\main.vscr", "Scripts\\Main.vscr"}));
    // With true the folders below are included, ai from the pack and Sub from the disk.
    EXPECT_EQ(Sorted(fs.ListFiles("scripts", "vscr", true)),
              Sorted({"scripts\\main.vscr", "scripts\\ai\\brain.vscr", "scripts\\extra.vscr",
                      "scripts\\Sub\\deep.vscr"}));
    // An empty folder name means the root; files in folders below it are left out.
    EXPECT_EQ(Sorted(fs.ListFiles("", "vscr", false)), V{"top.vscr"});
    // With any extension the folder's own directory entry is listed too.
    EXPECT_EQ(Sorted(fs.ListFiles("scripts", "*", false)),
              Sorted({"scripts\\", "scripts\\main.vscr", "scripts\\notes.txt", "scripts\\extra.vscr"}));

    // In packs the pattern's '*' runs across folders, and nothing found twice is dropped.
    V found;
    // The flags after the result list ask, in this order, for folders instead of files, for a
    // search through subfolders, and for names with their path. The list is emptied by the call,
    // so it can be used again.
    fs.FindFiles("scripts/*.vscr", found, false, false, false);
    EXPECT_EQ(Sorted(found), Sorted({"main.vscr", "ai/brain.vscr", "main.vscr", "extra.vscr"}));
    // With paths the source is visible: pack names have slashes, names from disk backslashes.
    fs.FindFiles("scripts\\*.vscr", found, false, false, true);
    EXPECT_EQ(Sorted(found), Sorted({"scripts/main.vscr", "scripts/ai/brain.vscr", "scripts\\main.vscr",
                                     "scripts\\extra.vscr"}));
    fs.FindFiles("scripts/*", found, true, false, true);
    EXPECT_EQ(Sorted(found), Sorted({"scripts/", "scripts/ai/", "scripts\\Sub"}));
    // The counts fit one search with the pattern itself and one more for the pack folders scripts/
    // and scripts/ai/: main is found by the first two, brain by all three.
    fs.FindFiles("scripts/*.vscr", found, false, true, true);
    EXPECT_EQ(Sorted(found), Sorted({"scripts/main.vscr", "scripts/main.vscr", "scripts/ai/brain.vscr",
                                     "scripts/ai/brain.vscr", "scripts/ai/brain.vscr", "scripts\\main.vscr",
                                     "scripts\\extra.vscr", "scripts\\Sub\\deep.vscr"}));
    // A pattern that starts with the full root path finds the same as the relative one.
    fs.FindFiles(fs.GetRootPath(true) + "scripts\\*.vscr", found, false, false, false);
    EXPECT_EQ(Sorted(found), Sorted({"main.vscr", "ai/brain.vscr", "main.vscr", "extra.vscr"}));
    fs.FindFiles("*.vscr", found, false, false, false);
    EXPECT_EQ(found, V{}); // pack entries outside folders are not searched, and Data holds none
    // Names found in pack folders below the searched one keep their path below it, whole.
    fs.FindFiles("*.vscr", found, false, true, false);
    EXPECT_EQ(Sorted(found), Sorted({"scripts/main.vscr", "scripts/ai/brain.vscr", "scripts/ai/brain.vscr",
                                     "scripts\\main.vscr", "scripts\\extra.vscr", "scripts\\Sub\\deep.vscr",
                                     "Scripts\\Main.vscr"}));
}

TEST(FileSystem, DiskOperations) {
    DataFolder data;
    CFileSystem& fs = data.Fs();
    data.Put("from.sav", "new");
    data.Put("to.sav", "old");
    // The source is found in spite of its case, and an existing target is replaced.
    fs.RenameFile("FROM.sav", "to.sav");
    EXPECT_EQ(data.Get("to.sav"), "new");
    EXPECT_FALSE(fs.DiskFileExists("from.sav"));
    // The source is gone by now. This does not throw: the target stays as it is and the error goes
    // to the log.
    fs.RenameFile("from.sav", "to.sav");
    EXPECT_EQ(data.Get("to.sav"), "new");
    ASSERT_FALSE(g_console->GetLines().empty());
    // The message is 65 characters long, so finding it at size - 65 means the line ends with it,
    // whatever stands before it.
    EXPECT_EQ(g_console->GetLines().back().find(
                  "CFileSystem::RenameFile::Cannot rename from.sav to to.sav error 2"),
              g_console->GetLines().back().size() - 65);

    fs.MakeDirectory("Saves");
    EXPECT_TRUE(fs.DiskFileExists("saves/"));
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the next calls.
    fs.OpenFile("saves\\slot1.sav", 0)->Write("x", 1);
    fs.DeleteDirectory("saves"); // not empty: stays
    EXPECT_TRUE(fs.DiskFileExists("Saves\\slot1.sav"));
    fs.DeleteFile("SAVES/SLOT1.SAV");
    EXPECT_FALSE(fs.DiskFileExists("saves/slot1.sav"));
    fs.DeleteDirectory("saves");
    EXPECT_FALSE(fs.DiskFileExists("saves"));
}

TEST(FileCache, KeepsFilesWithinItsBudget) {
    DataFolder data;
    data.Put("a.x", std::string(40, 'a'));
    data.Put("b.x", std::string(40, 'b'));
    data.Put("big.x", std::string(300, 'g'));
    // The budget is 100 bytes: the two files of 40 fit together, the one of 300 does not fit at
    // all.
    CFileCache cache(100);
    const unsigned char* a = cache.Get("a.x");
    EXPECT_EQ(a[39], 'a');
    data.Put("a.x", "changed on disk");
    // The same pointer means no second read. This Get also takes a second reference, which is why
    // two releases follow.
    EXPECT_EQ(cache.Get("a.x"), a); // read once
    EXPECT_EQ(cache.GetSize("a.x"), 40u);
    EXPECT_EQ(cache.GetSize("A.x"), 0u); // names are case-sensitive
    cache.Release("a.x");
    cache.Release("a.x");
    // Without references an entry may be dropped, but it stays until room is needed.
    EXPECT_TRUE(cache.IsCached("a.x"));
    cache.Get("b.x");
    EXPECT_TRUE(cache.IsCached("a.x")); // room enough: nothing goes
    EXPECT_EQ(cache.GetUsed(), 80u);
    // Larger than the budget: every unreferenced entry goes, and it is cached all the same.
    EXPECT_EQ(cache.Get("big.x")[299], 'g');
    EXPECT_FALSE(cache.IsCached("a.x"));
    EXPECT_TRUE(cache.IsCached("b.x")); // still referenced
    // 40 bytes of b.x and 300 of big.x: referenced entries are kept even when the total goes
    // beyond the budget.
    EXPECT_EQ(cache.GetUsed(), 340u);
    EXPECT_EQ(ErrorOf([&] { cache.Get("none.x"); }), "CFileSystem::OpenFile::File not found. none.x");
    // A failed read must leave no entry behind under the name.
    EXPECT_FALSE(cache.IsCached("none.x"));
}
