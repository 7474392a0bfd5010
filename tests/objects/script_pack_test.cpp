// Packs built by scripts and read back by a reader of this test's own; packs opened by scripts
// for reading, mounted and unmounted.
#include "core/pack_bytes.h"
#include "objects_fixture.h"

#include <zlib.h>

#include <map>

namespace {

using test::Lines;
using test::ObjectScripts;

// Builds packs through scripts and checks the saved bytes with an independent parser, so an error
// shared by the engine's writer and reader cannot hide. ReadPack takes the header, inflates the
// index, fetches each entry's data and then walks the metadata behind the index, with U32At
// decoding the little-endian numbers throughout. The other direction uses packs made from bytes,
// which scripts open, read, mount and unmount. Failed saves are checked by comparing the target
// file with its old content.
std::uint32_t U32At(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    // Starts at the highest byte, so the bytes 01 02 00 00 give 0x0201, which is 513. The cast
    // keeps bytes of 0x80 and above from turning negative, and at() throws when the data ends too
    // early.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return v;
}

// The unpacked field also tells the kind of entry: 0 means the data is stored raw and its length
// is in stored, 0xFFFFFFFF marks a folder without data, and another value is the size after
// inflating.
struct ReadEntry {
    std::uint32_t offset, stored, unpacked;
    std::string data; // unpacked
};

// Reads a pack as the format describes it, without the engine's reader.
struct ReadPack {
    // Uses EXPECT checks because googletest's fatal ASSERT ones cannot be used in a constructor. A
    // bad header is therefore recorded as a failure and parsing still goes on.
    explicit ReadPack(const std::string& bytes) {
        EXPECT_EQ(bytes.substr(0, 4), "VBIG");
        EXPECT_EQ(bytes.at(4), 3);
        // The header's numbers sit unaligned at 6, 10 and 14: where the index starts, its
        // compressed size and its inflated size.
        const std::uint32_t indexAt = U32At(bytes, 6), indexStored = U32At(bytes, 10),
                            indexSize = U32At(bytes, 14);
        std::string index(indexSize, '\0');
        // zlib reads this as the room in the buffer and overwrites it with the length produced,
        // which is why it is compared with indexSize afterwards.
        uLongf got = indexSize;
        EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(index.data()), &got,
                             reinterpret_cast<const Bytef*>(bytes.data() + indexAt), indexStored),
                  Z_OK);
        EXPECT_EQ(got, indexSize);
        // An index entry is three 32-bit numbers, a two-byte name length and the name, with no
        // terminator. The entry for short.txt takes 14 + 9 = 23 bytes. The condition makes sure
        // the fixed part is there before it is read.
        for (std::size_t at = 0; at + 14 <= index.size();) {
            ReadEntry e{U32At(index, at), U32At(index, at + 4), U32At(index, at + 8), {}};
            const std::size_t n = static_cast<unsigned char>(index[at + 12]) |
                                  static_cast<std::size_t>(static_cast<unsigned char>(index[at + 13])) << 8;
            const std::string name = index.substr(at + 14, n);
            at += 14 + n;
            // Zero must be handled before the inflating branch, since raw data is no zlib stream.
            // Folders match neither branch and keep empty data.
            if (e.unpacked == 0) {
                e.data = bytes.substr(e.offset, e.stored);
            } else if (e.unpacked != 0xFFFFFFFFu) {
                e.data.assign(e.unpacked, '\0');
                uLongf size = e.unpacked;
                EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(e.data.data()), &size,
                                     reinterpret_cast<const Bytef*>(bytes.data() + e.offset), e.stored),
                          Z_OK);
            }
            entries[name] = e;
        }
        // Metadata has no count of its own: pairs follow the index until the file ends, each as
        // key length, key, value length, value. The pair k, v takes 4 + 1 + 4 + 1 = 10 bytes.
        for (std::size_t at = indexAt + indexStored; at < bytes.size();) {
            const std::uint32_t k = U32At(bytes, at);
            const std::string key = bytes.substr(at + 4, k);
            const std::uint32_t v = U32At(bytes, at + 4 + k);
            metadata.emplace_back(key, bytes.substr(at + 8 + k, v));
            at += 8 + k + v;
        }
    }
    // Sorted by name and keeps one entry per name, so the order of entries in the file is not
    // visible here.
    std::map<std::string, ReadEntry> entries;
    // A vector rather than a map, because the tests check the order in which the pairs were
    // written.
    std::vector<std::pair<std::string, std::string>> metadata;
};

// One letter repeated compresses very well, which makes the writer choose the compressed form.
const std::string kLong(400, 'a');

TEST(ScriptPack, ASavedPackHoldsItsFilesDirectoryAndMetadataInKeyOrder) {
    ObjectScripts t;
    t.data.Put("short.txt", "ten bytes!");
    t.data.Put("long.txt", kLong);
    // The doubled escapes leave the script with single backslashes, which the pack must turn into
    // forward slashes. The second setmetadata replaces the first, so the key "dropped" must not
    // appear.
    EXPECT_EQ(
        t.Run("init()\n{\n  makeDirectory(\"saves\");\n  object pack = createEmptyPack();\n"
              "  pack.addfiletocompress(createStreamFromFile(\"long.txt\"), \"maps\\\\big\\\\long.txt\");\n"
              "  pack.addfiletocompress(createStreamFromFile(\"short.txt\"), \"short.txt\");\n"
              "  object first = createObject(\"CMap\");\n  first.put(\"dropped\", 1);\n"
              "  pack.setmetadata(first);\n"
              "  object meta = createObject(\"CMap\");\n  meta.put(\"Version\", 5);\n"
              "  meta.put(\"author\", \"me\");\n  meta.put(\"b\", 1.5);\n  pack.setmetadata(meta);\n"
              "  pack.savepack(\"saves/game.vbg\");\n  out(pack.getClassName());\n}\n"),
        Lines{"game::CScriptPack"});
    ReadPack pack(t.data.Get("saves/game.vbg"));
    // Two files and one folder entry. Only the full folder maps/big/ is listed; a separate one for
    // maps/ would make it four.
    ASSERT_EQ(pack.entries.size(), 3u);
    EXPECT_EQ(pack.entries["maps/big/long.txt"].data, kLong);
    EXPECT_EQ(pack.entries["maps/big/long.txt"].unpacked, kLong.size()); // compressed: it pays
    EXPECT_EQ(pack.entries["short.txt"].data, "ten bytes!");
    EXPECT_EQ(pack.entries["short.txt"].unpacked, 0u); // stored raw: it does not
    const ReadEntry& folder = pack.entries["maps/big/"];
    EXPECT_EQ(folder.offset, 0xFFFFFFFFu);
    EXPECT_EQ(folder.stored, 0xFFFFFFFFu);
    EXPECT_EQ(folder.unpacked, 0xFFFFFFFFu);
    // Keys come out in lower case and sorted, and numbers are stored as text: 5 as "5" and 1.5 as
    // "1.5".
    EXPECT_EQ(pack.metadata, (std::vector<std::pair<std::string, std::string>>{
                                 {"author", "me"}, {"b", "1.5"}, {"version", "5"}}));
    // The engine's own reader agrees, through the scripts' metadata command.
    EXPECT_EQ(t.Eval("readMetadataFromFile(\"saves/game.vbg\").get(\"version\")"), "\"5\"");
}

// Even with no entries the header must give the right place and size for the index, or the
// metadata behind it could not be found.
TEST(ScriptPack, AnEmptyPackIsValid) {
    ObjectScripts t;
    t.Run("init()\n{\n  object m = createObject(\"CMap\");\n  m.put(\"k\", \"v\");\n"
          "  object p = createEmptyPack();\n  p.setmetadata(m);\n  p.savepack(\"empty.vbg\");\n}\n");
    ReadPack pack(t.data.Get("empty.vbg"));
    EXPECT_TRUE(pack.entries.empty());
    EXPECT_EQ(pack.metadata, (std::vector<std::pair<std::string, std::string>>{{"k", "v"}}));
}

// The pack reads its streams when it is saved, not when they are added. Closing one in between
// therefore makes the save fail, and that must happen before the existing file is replaced.
TEST(ScriptPack, AStreamClosedBeforeTheSaveLeavesTheFileAsItWas) {
    ObjectScripts t;
    t.data.Put("a.txt", "a");
    t.data.Put("out.vbg", "old pack");
    EXPECT_EQ(
        t.Run("init()\n{\n  object s = createStreamFromFile(\"a.txt\");\n  object p = createEmptyPack();\n"
              "  p.addfiletocompress(s, \"a.txt\");\n  s.close();\n  p.savepack(\"out.vbg\");\n}\n"),
        Lines{"error: CScriptPack::SavePack::Stream for a.txt is closed."});
    EXPECT_EQ(t.data.Get("out.vbg"), "old pack");
    // A stream the script let go of stays with the pack until the save.
    EXPECT_EQ(t.Eval("createEmptyPack().addfiletocompress(createStreamFromFile(\"a.txt\"), \"kept.txt\")"),
              "null");
    // A global keeps the pack alive between the separate Eval calls. The stream added next is a
    // temporary of its own call, so its content reaches the file only if the pack holds on to it.
    EXPECT_EQ(t.Eval("createGlobalVariable(\"p\", createEmptyPack())"), "null");
    EXPECT_EQ(t.Eval("p.addfiletocompress(createStreamFromFile(\"a.txt\"), \"kept.txt\")"), "null");
    EXPECT_EQ(t.Eval("p.savepack(\"out.vbg\")"), "null");
    EXPECT_EQ(ReadPack(t.data.Get("out.vbg")).entries["kept.txt"].data, "a");
}

TEST(ScriptPack, WrongArgumentsAndTheWrongKindOfPack) {
    ObjectScripts t;
    t.data.Put("a.txt", "a");
    pack_bytes::Pack bytes;
    bytes.Packed("inside.txt", "the unpacked bytes");
    t.data.Put("read.vbg", bytes.Bytes());
    // A string fails at the conversion to an object, before the pack's own type check. The CMap in
    // the first row below is an object and so gets as far as that check.
    EXPECT_EQ(t.Run("init()\n{\n  object p = createEmptyPack();\n"
                    "  p.addfiletocompress(\"a\", \"x\");\n}\n"),
              Lines{"error: Can't convert string to object."});
    // The kind of a pack is fixed when it is made: an empty one is for writing, an opened one for
    // reading, and a call of the other kind is an error. A missing entry is no error but null, and
    // INSIDE.TXT finds inside.txt because entry names ignore case.
    const std::pair<const char*, const char*> cases[] = {
        {"createEmptyPack().addfiletocompress(createObject(\"CMap\"), \"x\")",
         "error: CScriptPack::AddFileToCompress::First argument must be a CScriptStream instance."},
        {"createEmptyPack().setmetadata(createObject(\"CVector\"))",
         "error: CScriptPack::SetMetadata::Parameter must be a CMap instance."},
        {"createEmptyPack().savepack()",
         "error: Invalid parameter count for method game::CScriptPack.savepack needed:1 found:0"},
        {"createEmptyPack().getfile(\"x\")",
         "error: CScriptPack::GetFile::The pack was made for writing and holds no readable files."},
        {"openPack(\"read.vbg\", false).addfiletocompress(createStreamFromFile(\"a.txt\"), \"x\")",
         "error: CScriptPack::AddFileToCompress::The pack was opened for reading and cannot be written."},
        {"openPack(\"read.vbg\", false).savepack(\"read.vbg\")",
         "error: CScriptPack::SavePack::The pack was opened for reading and cannot be written."},
        {"openPack(\"read.vbg\", false).setmetadata(createObject(\"CMap\"))",
         "error: CScriptPack::SetMetadata::The pack was opened for reading and cannot be written."},
        {"openPack(\"read.vbg\", false).getfile(\"missing.txt\")", "null"},
        {"openPack(\"read.vbg\", false).getfile(\"INSIDE.TXT\").getClassName()", "\"game::CScriptStream\""},
        {"openPack(\"a.txt\", false)", "error: CBigFile::CBigFile::Invalid header or version.\n"},
        {"openPack(\"none.vbg\", false)", "error: CFileSystem::OpenFile::File not found. none.vbg"},
    };
    for (const auto& [call, expected] : cases)
        EXPECT_EQ(t.Eval(call), expected) << call;
    // The refused savepack was aimed at this very file, so its bytes must be unchanged.
    EXPECT_EQ(t.data.Get("read.vbg"), bytes.Bytes());
    // The entry's stream holds its unpacked bytes.
    EXPECT_EQ(t.Eval("openPack(\"read.vbg\", false).getfile(\"inside.txt\").savetofile(\"copy.txt\")"),
              "null");
    EXPECT_EQ(t.data.Get("copy.txt"), "the unpacked bytes");
}

// Passing true to openPack mounts the pack, so its files open and exist like ordinary ones.
// "sion0" is found inside mission01.vbg but not in common.vbg, so closing by it takes away
// briefing.txt and leaves other.txt.
TEST(ScriptPack, MountedByNameAndUnmountedByAPartOfIt) {
    ObjectScripts t;
    pack_bytes::Pack mission;
    mission.Raw("briefing.txt", "from the pack\r\n");
    t.data.Put("mission01.vbg", mission.Bytes());
    pack_bytes::Pack other;
    other.Raw("other.txt", "other\r\n");
    t.data.Put("common.vbg", other.Bytes());
    EXPECT_EQ(
        t.Run("init()\n{\n  openPack(\"common.vbg\", true);\n  openPack(\"mission01.vbg\", true);\n"
              "  out(openFile(\"briefing.txt\", false).readline());\n  out(fileExists(\"briefing.txt\"));\n"
              "  closePack(\"sion0\");\n  out(openFile(\"briefing.txt\", false));\n"
              "  out(fileExists(\"other.txt\"));\n  openPack(\"nothing.vbg\", true);\n}\n"),
        (Lines{"from the pack", "true", "null", "true"}));
    EXPECT_EQ(t.data.Fs().GetPacks().size(), 1u);
    // Mounting a pack that does not exist is no script error, as the four output lines above show;
    // it is reported on the console under its name.
    EXPECT_NE(g_console->GetLines().back().find("nothing.vbg"), std::string::npos);
}

TEST(ScriptPack, ASaveThatCannotBeWrittenLeavesTheFileAsItWas) {
    ObjectScripts t;
    t.data.Put("big.txt", std::string(5000, 'q') + "not compressible? " + std::to_string(12345));
    t.data.Put("game.vbg", "old pack");
    Lines lines;
    {
        // The limit lives in its own block so that it covers the save alone and is lifted before
        // the checks read files. That is also why lines is declared outside.
        test::FileSizeLimit limit(20);
        lines = t.Run("init()\n{\n  object p = createEmptyPack();\n"
                      "  p.addfiletocompress(createStreamFromFile(\"big.txt\"), \"big.txt\");\n"
                      "  p.savepack(\"game.vbg\");\n}\n");
    }
    // Stops the test here if there is no line, since the next check indexes the first one.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "error: CScriptPack::SavePack::Cannot write game.vbg, it is left as it was.");
    EXPECT_EQ(t.data.Get("game.vbg"), "old pack");
    // A failed save must also remove its partly written temporary file.
    EXPECT_FALSE(std::filesystem::exists(t.data / "Data/game.vbg.tmp"));
}

} // namespace
