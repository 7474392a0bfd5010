/*
 * Builds packs byte by byte or with the writer, opens them again and compares names, contents,
 * metadata and exact error texts. A pack is an 18-byte header (VBIG, two version bytes, then
 * offset, stored size and unpacked size of the index), the entries' data, a deflated index and
 * trailing key and value pairs. The reader tests damage single parts of a good pack; the writer
 * tests read the output back or make writes fail at chosen points. Packs live in memory streams
 * except where a replaced file on disk is tested.
 */
#include "core/big_file.h"
#include "core/exceptions.h"
#include "core/memory_stream.h"
#include "core/replacing_file.h"
#include "data_folder.h"
#include "pack_bytes.h"
#include "platform/os/write_fault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

using pack_bytes::U32;

namespace {

// The stream is rewound after filling, since writing leaves the position at the end. The name
// matters because error messages quote it.
std::unique_ptr<CMemoryStream> MemoryOf(const std::string& text, const std::string& name = "test.vbg") {
    auto m = std::make_unique<CMemoryStream>();
    m->Write(text.data(), static_cast<std::uint32_t>(text.size()));
    m->Seek(0, 0);
    m->SetName(name);
    return m;
}

// Reads from the start whatever the position was, and shortens the text to the bytes read, so a
// short read shows up as a difference.
std::string ReadAll(CStream& s) {
    std::string out(s.GetSize(), '\0');
    s.Seek(0, 0);
    out.resize(s.Read(out.data(), static_cast<std::uint32_t>(out.size())));
    return out;
}

std::string StreamText(CMemoryStream& m) {
    return std::string(reinterpret_cast<char*>(m.GetBuffer()), m.GetSize());
}

// Returns the text of the error, or <opened> on success. An exception of an unrelated type is not
// caught and fails the calling test.
std::string OpenError(const std::string& bytes) {
    try {
        CBigFile pack(MemoryOf(bytes));
    } catch (const CFileSysException& e) {
        return e.GetMessage();
    }
    return "<opened>";
}

// Reads a little-endian number, highest byte first: the bytes 12 00 00 00 in hex give 18. The cast
// keeps bytes from 0x80 up from being sign-extended over the higher bits. The caller makes sure
// that at + 3 lies within s.
std::uint32_t Get32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

} // namespace

TEST(BigFile, ReadsAPackMadeByteByByte) {
    pack_bytes::Pack p;
    p.versionByte5 = 0x7e; // not examined
    p.Raw("Textures/Sky.DDS", "raw sky");
    p.Packed("scripts/main.vscr", std::string(3000, 'm') + "end");
    p.Folder("scripts/");
    p.Raw("textures/sky.dds", "second copy"); // a duplicate: the first record stays
    p.Raw("empty.txt", "");
    CBigFile pack(MemoryOf(p.Bytes()));
    EXPECT_EQ(pack.GetName(), "test.vbg");
    EXPECT_STREQ(pack.GetClassName(), "CBigFile");
    EXPECT_EQ(pack.GetIndex().Count(), 4u);

    auto sky = pack.OpenEntry("Textures\\Sky.DDS");
    ASSERT_TRUE(sky);
    EXPECT_STREQ(sky->GetClassName(), "CSmallFile");
    EXPECT_EQ(ReadAll(*sky), "raw sky");
    auto script = pack.OpenEntry("SCRIPTS//main.vscr");
    ASSERT_TRUE(script);
    EXPECT_STREQ(script->GetClassName(), "CCompressedSmallFile");
    EXPECT_EQ(ReadAll(*script), std::string(3000, 'm') + "end");
    // Members opened together keep their own positions.
    auto again = pack.OpenEntry("textures/sky.dds");
    // Offset 4 of "raw sky" is the s. With a shared position, again would take that s and sky
    // would get the k.
    sky->Seek(4, 0);
    char c;
    again->Read(&c, 1);
    sky->Read(&c, 1);
    EXPECT_EQ(c, 's');
    auto empty = pack.OpenEntry("empty.txt");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetSize(), 0u);

    EXPECT_TRUE(pack.Contains("scripts/"));
    EXPECT_TRUE(pack.Contains("textures/sky.dds"));
    EXPECT_FALSE(pack.Contains("Textures/Sky.DDS")); // callers normalise
    EXPECT_EQ(pack.OpenEntry("scripts/"), nullptr);  // a directory entry is no file
    EXPECT_EQ(pack.OpenEntry("missing.txt"), nullptr);
}

TEST(BigFile, RejectsDamagedPacksWithClearErrors) {
    pack_bytes::Pack p;
    p.Raw("a.txt", "hello");
    p.Packed("b.txt", std::string(500, 'b'));
    const std::string good = p.Bytes();
    const std::string index = p.Index(18);
    EXPECT_EQ(OpenError(good), "<opened>");

    const std::string badHeader = "CBigFile::CBigFile::Invalid header or version.\n";
    EXPECT_EQ(OpenError(""), badHeader);
    EXPECT_EQ(OpenError("VBIG"), badHeader);
    EXPECT_EQ(OpenError("VBIX" + good.substr(4)), badHeader);
    std::string v2 = good;
    v2[4] = 2;
    EXPECT_EQ(OpenError(v2), badHeader);

    auto damaged = [](const std::string& why) { return "CBigFile::CBigFile::Damaged pack test.vbg: " + why; };
    // Twelve bytes hold the signature and version but not the full 18, so this error differs from
    // the one for a bad header.
    EXPECT_EQ(OpenError(good.substr(0, 12)), damaged("the header is cut short."));
    // Every cut of the pack short of its index is refused, none crashes.
    std::uint32_t indexOffset = Get32(good, 6);
    for (std::size_t n = 18; n < good.size(); ++n)
        EXPECT_NE(OpenError(good.substr(0, n)), "<opened>") << n;
    EXPECT_EQ(OpenError(good.substr(0, indexOffset + 3)), damaged("the index lies outside the pack."));

    // Replaces the three index fields at 6, 10 and 14 and keeps the rest of the good pack, so that
    // the header alone is wrong.
    auto withHeader = [&](std::uint32_t offset, std::uint32_t stored, std::uint32_t unpacked) {
        std::string s = good.substr(0, 6);
        U32(s, offset);
        U32(s, stored);
        U32(s, unpacked);
        return s + good.substr(18);
    };
    // In 32 bits this offset plus 100 wraps round to 84 instead of lying far beyond the end, so
    // the bounds check has to hold without overflow. The next case points into the header, which
    // ends at 18.
    EXPECT_EQ(OpenError(withHeader(0xFFFFFFF0u, 100, 100)), damaged("the index lies outside the pack."));
    EXPECT_EQ(OpenError(withHeader(2, 10, 10)), damaged("the index lies outside the pack."));
    // An unpacked size no zlib stream could reach is never allocated.
    EXPECT_EQ(OpenError(withHeader(indexOffset, Get32(good, 10), 0xFFFFFFF0u)),
              damaged("the index lies outside the pack."));
    std::string flipped = good;
    flipped[indexOffset + 5] ^= 0x5a;
    flipped[indexOffset + 2] ^= 0x33;
    EXPECT_EQ(OpenError(flipped).substr(0, 43), damaged("").substr(0, 43));

    // Index records that do not fit the pack.
    auto withIndex = [&](const std::string& records) {
        // The records are deflated afresh and the sizes in the header match them, so opening gets
        // past the header and the inflation and reaches the records themselves.
        std::string packed = pack_bytes::Deflate(records);
        std::string s = good.substr(0, 6);
        U32(s, indexOffset);
        U32(s, static_cast<std::uint32_t>(packed.size()));
        U32(s, static_cast<std::uint32_t>(records.size()));
        return s + good.substr(18, indexOffset - 18) + packed;
    };
    // Two bytes off the end shorten the last name; in the next case two bytes too many begin a
    // record that cannot be complete.
    EXPECT_EQ(OpenError(withIndex(index.substr(0, index.size() - 2))),
              damaged("an index record is cut short."));
    EXPECT_EQ(OpenError(withIndex(index + "\x01\x02")), damaged("an index record is cut short."));
    // A record is offset, stored size, unpacked size, name length and name. Here the end is 10 +
    // 0x7FFFFFFF = 0x80000009, which is beyond the pack and negative if taken as a signed 32-bit
    // number.
    std::string far;
    U32(far, 10);
    U32(far, 0x7FFFFFFF);
    U32(far, 0);
    pack_bytes::U16(far, 3);
    far += "x.y";
    EXPECT_EQ(OpenError(withIndex(far)), damaged("the entry x.y lies outside the pack."));
    // Five stored bytes fit in the pack but cannot unpack to 0xF0000000 bytes, since deflate
    // reaches about 1032 to 1.
    std::string huge;
    U32(huge, 18);
    U32(huge, 5);
    U32(huge, 0xF0000000u);
    pack_bytes::U16(huge, 3);
    huge += "h.z";
    EXPECT_EQ(OpenError(withIndex(huge)), damaged("the entry h.z has an impossible size."));

    // A damaged member is reported when it is opened.
    pack_bytes::Pack q;
    // 15 stored bytes claiming to unpack to 40 are plausible, so the pack opens and the damage
    // shows on unpacking.
    q.entries.push_back({"bad.txt", "not zlib at all", 40});
    CBigFile pack(MemoryOf(q.Bytes()));
    try {
        pack.OpenEntry("bad.txt");
        ADD_FAILURE();
    } catch (const CFileSysException& e) {
        EXPECT_EQ(e.GetMessage(),
                  "CCompressed::unpack - the compressed input data was corrupted or incomplete");
    }
}

TEST(BigFile, ReadsMetadataAndStopsQuietlyAtACutTrailer) {
    pack_bytes::Pack p;
    p.Raw("a.txt", "x");
    p.metadata = {{"version", "1.2"}, {"author", "team"}, {"version", "ignored"}, {"", "empty key"}};
    std::string bytes = p.Bytes();
    std::map<std::string, std::string> meta;
    CBigFile::ReadMetadata(MemoryOf(bytes).get(), meta);
    // The first value of a repeated key wins, and an empty key is accepted like another.
    EXPECT_EQ(meta, (std::map<std::string, std::string>{
                        {"version", "1.2"}, {"author", "team"}, {"", "empty key"}}));

    p.metadata = {{"one", "1"}, {"two", "22"}};
    bytes = p.Bytes();
    for (std::size_t cut = 1; cut <= 4 + 3 + 4 + 1 + 4 + 3 + 4 + 2; ++cut) {
        std::map<std::string, std::string> m;
        CBigFile::ReadMetadata(MemoryOf(bytes.substr(0, bytes.size() - cut)).get(), m);
        // A pair takes 4 + key + 4 + value bytes, so "two" takes 13 and "one" 12. Cuts of 1 to 13
        // bytes leave "one" whole, and cuts of 14 to 25 leave no complete pair.
        EXPECT_EQ(m.size(), cut <= 4 + 3 + 4 + 2 ? 1u : 0u) << cut;
    }
    // A length far beyond the pack is not allocated.
    std::string wild = p.Bytes().substr(0, p.Bytes().size() - (4 + 3 + 4 + 2 + 4 + 3 + 4 + 1));
    U32(wild, 0xFFFFFFF0u);
    wild += "abc";
    std::map<std::string, std::string> m;
    CBigFile::ReadMetadata(MemoryOf(wild).get(), m);
    EXPECT_TRUE(m.empty());
}

TEST(BigFile, WriterStoresRawOrCompressedRecordsFoldersAndMetadata) {
    std::string longText;
    for (int i = 0; i < 2000; ++i)
        longText += "line " + std::to_string(i % 17) + "\r\n";
    auto shortText = MemoryOf("0123456789");
    auto big = MemoryOf(longText);
    auto first = MemoryOf("first version");
    auto second = MemoryOf(std::string(400, 's'));
    auto top = MemoryOf("top");
    CBigFile writer;
    writer.AddFile(shortText.get(), "Short.txt", true);
    writer.AddFile(big.get(), "a\\b\\Long.txt", true);
    writer.AddFile(first.get(), "dup.txt", false);
    writer.AddFile(top.get(), "top.txt", false);
    writer.AddFile(second.get(), "dup.txt", true);
    writer.GetMetadata()["zeta"] = "last";
    writer.GetMetadata()["alpha"] = "first";
    CMemoryStream out;
    writer.Save(&out);

    std::string bytes = StreamText(out);
    EXPECT_EQ(bytes.substr(0, 6), std::string("VBIG\x03\x00", 6));
    EXPECT_NE(bytes.find("first version"), std::string::npos); // both blocks of dup.txt are there

    CBigFile reader(MemoryOf(bytes));
    const CBigIndex& index = reader.GetIndex();
    std::vector<std::string> names;
    for (auto& e : index.Entries())
        names.push_back(e.first);
    // Names are stored in lower case with forward slashes, the folder a/b/ follows the file that
    // brought it in, and the second dup.txt keeps the place of the first.
    EXPECT_EQ(names, (std::vector<std::string>{"short.txt", "a/b/long.txt", "a/b/", "dup.txt", "top.txt"}));
    EXPECT_EQ(index.Find("short.txt")->unpackedSize, 0u); // 10 bytes do not compress well enough
    EXPECT_EQ(index.Find("a/b/long.txt")->unpackedSize, longText.size());
    EXPECT_LT(index.Find("a/b/long.txt")->storedSize, longText.size());
    EXPECT_TRUE(index.Find("a/b/")->IsDirectory());
    EXPECT_EQ(index.Find("a/"), nullptr);
    EXPECT_EQ(index.Find("dup.txt")->unpackedSize, 400u);

    EXPECT_EQ(ReadAll(*reader.OpenEntry("short.txt")), "0123456789");
    EXPECT_EQ(ReadAll(*reader.OpenEntry("A/B/LONG.TXT")), longText);
    EXPECT_EQ(ReadAll(*reader.OpenEntry("dup.txt")), std::string(400, 's'));
    EXPECT_EQ(ReadAll(*reader.OpenEntry("top.txt")), "top");

    std::map<std::string, std::string> meta;
    CBigFile::ReadMetadata(MemoryOf(bytes).get(), meta);
    EXPECT_EQ(meta, (std::map<std::string, std::string>{{"alpha", "first"}, {"zeta", "last"}}));
    // The two pairs take 18 and 16 bytes, so the first begins 34 bytes before the end. Nine bytes
    // from there are the length 5 and the key alpha. The literal is split because an a right after
    // \x00 would be read as part of the hex escape.
    EXPECT_EQ(bytes.substr(bytes.size() - (4 + 5 + 4 + 5) - (4 + 4 + 4 + 4), 4 + 5),
              std::string("\x05\x00\x00\x00"
                          "alpha",
                          9)); // written in key order
}

TEST(BigFile, CompressKeepsExactlyNinetyFivePercent) {
    // Find sources whose compressed size lands just on and just above 0.95 of their size.
    auto sizeOf = [](const std::string& text) { return pack_bytes::Deflate(text).size(); };
    std::string noise;
    std::uint32_t x = 12345;
    for (int i = 0; i < 4000; ++i) {
        x = x * 1103515245u + 12345u;
        noise.push_back(static_cast<char>(x >> 24));
    }
    bool sawEqual = false, sawAbove = false;
    for (std::size_t repeat = 0; repeat < 600; ++repeat) {
        // 200 bytes of noise hardly shrink, while the run of a's costs next to nothing, so
        // lengthening the run moves the ratio from above the limit to far below it.
        std::string text = noise.substr(0, 200) + std::string(repeat, 'a');
        double packed = static_cast<double>(sizeOf(text));
        double limit = 0.95 * static_cast<double>(text.size());
        auto source = MemoryOf(text);
        bool kept = true;
        try {
            CBigFile::Compress(source.get(), false);
        } catch (const CCantCompressException& e) {
            kept = false;
            EXPECT_EQ(e.GetMessage(), "Compression is not efficient enough.");
        }
        // The limit itself counts as good enough: for 400 bytes it is 380, so a packed size of 380
        // is kept and 381 is refused.
        EXPECT_EQ(kept, packed <= limit) << repeat;
        sawEqual |= packed == limit;
        sawAbove |= packed > limit;
        // Forced compression is always kept.
        EXPECT_EQ(CBigFile::Compress(source.get(), true)->GetSize(), static_cast<std::uint32_t>(packed));
    }
    EXPECT_TRUE(sawAbove);
}

// A pack written to a disk that fills up at any of its writes fails with the reason and leaves
// the previous pack as it was, with no temporary file beside it.
TEST(BigFile, APackCutShortAtAnyWriteKeepsThePreviousPack) {
    DataFolder data;
    data.Put("game.vbg", "previous pack");
    auto text = MemoryOf(std::string(3000, 't'));
    auto small = MemoryOf("0123456789");
    int writes = 0;
    {
        // Count the writes of a whole save first.
        plat::os::WriteFault never(1 << 30, plat::os::WriteFault::kFailedWrite);
        CBigFile pack;
        pack.AddFile(text.get(), "a/text.txt", true);
        pack.AddFile(small.get(), "small.txt", false);
        pack.GetMetadata()["key"] = "value";
        auto file = data.Fs().CreateReplacing("other.vbg");
        pack.Save(file.get());
        file->Commit();
        writes = never.GetWrites();
    }
    ASSERT_GT(writes, 5);
    for (int nth = 1; nth <= writes; ++nth) {
        for (auto kind : {plat::os::WriteFault::kShortWrite, plat::os::WriteFault::kFailedWrite}) {
            CBigFile pack;
            pack.AddFile(text.get(), "a/text.txt", true);
            pack.AddFile(small.get(), "small.txt", false);
            pack.GetMetadata()["key"] = "value";
            plat::os::WriteFault full(nth, kind);
            try {
                auto file = data.Fs().CreateReplacing("game.vbg");
                pack.Save(file.get());
                file->Commit();
                ADD_FAILURE() << "write " << nth << " failed unnoticed";
            } catch (const CFileSysException& e) {
                EXPECT_NE(e.GetMessage().find("There is not enough space on the disk."), std::string::npos)
                    << e.GetMessage();
            }
            // The replacing file was destroyed when the exception left the try block, so whatever
            // it leaves behind is visible now.
            EXPECT_EQ(data.Get("game.vbg"), "previous pack");
            EXPECT_FALSE(std::filesystem::exists(data.Path() / "Data" / "game.vbg.tmp"));
        }
    }
}

// Every write of the writer is checked, whatever the stream.
TEST(BigFile, AStreamThatTakesNoMoreBytesFailsTheSave) {
    class CFullStream : public CMemoryStream {
    public:
        std::uint32_t Write(const void* buffer, std::uint32_t count) override {
            // Takes 40 bytes in total: at size 30 a write of 20 stores 10 and returns 10, and from
            // size 40 on a write returns 0.
            std::uint32_t room = GetSize() >= 40 ? 0 : std::min<std::uint32_t>(count, 40 - GetSize());
            return room ? CMemoryStream::Write(buffer, room) : 0;
        }
    };
    auto text = MemoryOf(std::string(300, 'x'));
    CBigFile pack;
    pack.AddFile(text.get(), "x.txt", false);
    CFullStream out;
    out.SetName("out.vbg");
    try {
        pack.Save(&out);
        ADD_FAILURE();
    } catch (const CFileSysException& e) {
        EXPECT_EQ(e.GetMessage(), "CBigFile::Save::Cannot write out.vbg.");
    }
}
