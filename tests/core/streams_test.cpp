/*
 * Exercises the stream classes side by side: growth and sharing of memory buffers, windows into a
 * parent stream, zlib data unpacked at opening or at the first read, and files on disk. The
 * helpers build rewound sources, pack test data and turn a thrown COurException into its text, so
 * that results and failures can both be compared as strings. Much of the checking concerns Clone:
 * the copy starts at the same position, then moves on its own.
 */
#include "core/compressed_stream.h"
#include "core/exceptions.h"
#include "core/file_stream.h"
#include "core/memory_stream.h"
#include "core/small_file.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Rewinds first and leaves the stream at its end. The string is cut to the count really read, so a
// short read shows up as a shorter result.
std::string ReadAll(CStream& s) {
    std::string out(s.GetSize(), '\0');
    s.Seek(0, 0);
    out.resize(s.Read(out.data(), static_cast<std::uint32_t>(out.size())));
    return out;
}

std::unique_ptr<CMemoryStream> MemoryOf(const std::string& text) {
    auto m = std::make_unique<CMemoryStream>();
    m->Write(text.data(), static_cast<std::uint32_t>(text.size()));
    m->Seek(0, 0);
    return m;
}

// compressBound gives the worst-case size for the buffer; compress2 then sets n to the real packed
// length, to which the string is cut.
std::string Deflate(const std::string& text) {
    uLongf n = compressBound(text.size());
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(text.data()),
              text.size(), 9);
    out.resize(n);
    return out;
}

// Catches COurException alone; another exception type passes through and fails the test. The fixed
// text for the quiet case makes a missing exception show up in the comparison.
std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const COurException& e) {
        return e.GetMessage();
    }
    return "<no exception>";
}

} // namespace

TEST(MemoryStream, GrowsByPowersOfTwoAndReadsWhatWasWritten) {
    CMemoryStream m;
    std::vector<std::uint32_t> capacities;
    for (char c : std::string("abcdefghi")) {
        m.Write(&c, 1);
        capacities.push_back(m.GetCapacity());
    }
    // Capacity is the smallest power of two that holds the size: the third byte raises it to 4,
    // the fifth to 8 and the ninth to 16.
    EXPECT_EQ(capacities, (std::vector<std::uint32_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    // Writes within the capacity leave the buffer where it is.
    const unsigned char* buffer = m.GetBuffer();
    for (char c : std::string("jklmnop"))
        m.Write(&c, 1);
    EXPECT_EQ(m.GetBuffer(), buffer);
    EXPECT_EQ(m.GetCapacity(), 16u);
    EXPECT_EQ(m.GetSize(), 16u);
    EXPECT_EQ(ReadAll(m), "abcdefghijklmnop");
    char buf[4];
    EXPECT_EQ(m.Read(buf, 4), 0u); // at the end
    // Origin 2 counts from the end, so -2 in a stream of 16 bytes gives 14, and a read of 4 finds
    // just the last 2.
    m.Seek(-2, 2);
    EXPECT_EQ(m.Tell(), 14u);
    EXPECT_EQ(m.Read(buf, 4), 2u);
    m.Seek(3, 7); // unknown origin: nothing changes
    EXPECT_EQ(m.Tell(), 16u);
}

TEST(MemoryStream, ClonesShareTheBufferAndASharedBufferNeverShrinks) {
    CMemoryStream a;
    std::string text(100, 'x');
    a.Write(text.data(), 100);
    a.Seek(10, 0);
    auto b = a.Clone();
    EXPECT_EQ(b->Tell(), 10u);
    EXPECT_EQ(b->GetData(), a.GetData());
    // The clone grows the shared buffer far beyond the original's size.
    std::string more(1000, 'y');
    b->Seek(0, 2);
    b->Write(more.data(), 1000);
    EXPECT_EQ(b->GetSize(), 1100u);
    // The original appends a little: its power of two (128) is below the shared capacity,
    // which must stay, or the clone's bytes would be cut away.
    a.Seek(0, 2);
    a.Write("z", 1);
    EXPECT_GE(a.GetCapacity(), 1100u);
    std::string all = ReadAll(*b);
    EXPECT_EQ(all.size(), 1100u);
    EXPECT_EQ(all[100], 'z');
    EXPECT_EQ(all.substr(101), std::string(999, 'y'));
}

TEST(MemoryStream, CopyFromTakesTheWholeSourceFromItsStartWhenCountIsZero) {
    std::string text;
    for (int i = 0; i < 150000; ++i)
        text.push_back(static_cast<char>('a' + i % 26));
    auto source = MemoryOf(text);
    // The position is moved off the start on purpose: a count of 0 must rewind the source, while
    // the count of 3 below copies from where the source stands, at 5.
    source->Seek(1234, 0);
    CMemoryStream dest;
    dest.Write("<", 1);
    dest.CopyFrom(source.get(), 0);
    EXPECT_EQ(ReadAll(dest), "<" + text);
    source->Seek(5, 0);
    CMemoryStream part;
    part.CopyFrom(source.get(), 3);
    EXPECT_EQ(ReadAll(part), text.substr(5, 3));
}

TEST(SmallFile, IsAWindowWithItsOwnPosition) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text.push_back(static_cast<char>(i));
    auto parent = MemoryOf(text);
    // The window covers parent bytes 50 to 149. A read of 200 is cut to those 100, and window
    // offset 10 is parent byte 60.
    CSmallFile w(parent.get(), 50, 100);
    char buf[200];
    EXPECT_EQ(w.Read(buf, 200), 100u);
    EXPECT_EQ(std::string(buf, 100), text.substr(50, 100));
    EXPECT_EQ(w.Tell(), 100u);
    EXPECT_EQ(w.Read(buf, 200), 0u);
    w.Seek(0, 2);
    EXPECT_EQ(w.Tell(), 100u);
    w.Seek(10, 0);
    auto c = w.Clone();
    EXPECT_EQ(c->Tell(), 10u);
    EXPECT_EQ(c->Read(buf, 1), 1u);
    EXPECT_EQ(buf[0], text[60]);
    EXPECT_EQ(w.Tell(), 10u);
    EXPECT_EQ(parent->Tell(), 0u); // the window reads through a clone of the parent
    EXPECT_EQ(MessageOf([&] { w.Write("a", 1); }), "CSmallFile::Write::Not implemented.");
}

TEST(CompressedStream, InflatesOnceAndClonesShareTheUnpackedBuffer) {
    std::string text(5000, 'q');
    text += "tail";
    // "HEAD" and "junk" surround the packed bytes, so unpacking succeeds only if both offset 4 and
    // the packed length are respected.
    std::string packed = "HEAD" + Deflate(text);
    auto parent = MemoryOf(packed + "junk");
    CCompressedSmallFile c(parent.get(), 4, static_cast<std::uint32_t>(packed.size() - 4),
                           static_cast<std::uint32_t>(text.size()));
    EXPECT_EQ(c.GetSize(), text.size());
    EXPECT_EQ(ReadAll(c), text);
    c.Seek(5000, 0);
    auto clone = c.Clone();
    EXPECT_STREQ(clone->GetClassName(), "CCompressedSmallFile");
    EXPECT_EQ(clone->Tell(), 5000u);
    EXPECT_EQ(clone->GetData(), c.GetData());
    EXPECT_EQ(ReadAll(*clone), text);
    EXPECT_EQ(MessageOf([&] { c.Write("a", 1); }), "CCompressed::Write::Not implemented.");

    // A packed stream unpacks on its first read.
    CCompressed lazy(MemoryOf(Deflate("lazy text")), 9);
    // The unpacked size is not reported before the first read, although it was given to the
    // constructor.
    EXPECT_EQ(lazy.GetSize(), 0u);
    char buf[16];
    EXPECT_EQ(lazy.Read(buf, 16), 9u);
    EXPECT_EQ(std::string(buf, 9), "lazy text");
}

TEST(CompressedStream, DamagedDataIsReportedAtOpeningAndAReadGivesNothing) {
    std::string packed = Deflate(std::string(1000, 'a') + "b");
    std::string corrupt = packed;
    // Damages one byte in the middle and the first one after the two-byte zlib header, so the
    // header itself stays valid.
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt[2] ^= 0x7f;
    auto parent = MemoryOf(corrupt);
    EXPECT_EQ(MessageOf([&] {
                  CCompressedSmallFile(parent.get(), 0, static_cast<std::uint32_t>(corrupt.size()), 1001);
              }),
              "CCompressed::unpack - the compressed input data was corrupted or incomplete");
    // Cut short, or promising more than it holds, is damage too.
    auto whole = MemoryOf(packed);
    // A zlib stream ends in a four-byte checksum, so cutting 6 bytes also removes part of the
    // packed data.
    EXPECT_EQ(MessageOf([&] {
                  CCompressedSmallFile(whole.get(), 0, static_cast<std::uint32_t>(packed.size() - 6), 1001);
              }),
              "CCompressed::unpack - the compressed input data was corrupted or incomplete");
    EXPECT_EQ(MessageOf([&] {
                  CCompressedSmallFile(whole.get(), 0, static_cast<std::uint32_t>(packed.size()), 2000);
              }),
              "CCompressed::unpack - the compressed input data was corrupted or incomplete");
    // The data unpacks to 1001 bytes. Promising 2000 counts as corruption, but promising 10
    // overflows the output and has a message of its own.
    EXPECT_EQ(MessageOf([&] {
                  CCompressedSmallFile(whole.get(), 0, static_cast<std::uint32_t>(packed.size()), 10);
              }),
              "CCompressed::unpack - there was not enough room in the output buffer during decompression");
    EXPECT_EQ(MessageOf([&] { CCompressedSmallFile(whole.get(), 0, 0, 10); }),
              "CCompressed::unpack::Cannot read from source.");

    // The same damage that throws when CCompressedSmallFile is constructed gives a count of 0 when
    // CCompressed meets it in Read.
    CCompressed lazy(MemoryOf(corrupt), 1001);
    char buf[8];
    EXPECT_EQ(lazy.Read(buf, 8), 0u);
    CCompressed empty(MemoryOf("x"), 0);
    EXPECT_EQ(MessageOf([&] { empty.Clone(); }), "CCompressed::Clone::No compressed data");
}

TEST(FileStream, ModesClonesAndErrors) {
    TempFolder dir;
    {
        // Mode 0 creates the file and mode 1 opens an existing one. The inner scope closes the
        // writer before the file is opened again, this time under a name in another case.
        CFileStream out(dir / "f.bin", 0);
        EXPECT_EQ(out.Write("0123456789", 10), 10u);
        EXPECT_EQ(out.GetSize(), 10u);
        EXPECT_STREQ(out.GetClassName(), "CFileStream");
        EXPECT_EQ(out.GetName(), dir / "f.bin");
    }
    CFileStream in(dir / "F.BIN", 1);
    in.Seek(3, 0);
    auto clone = in.Clone();
    EXPECT_EQ(clone->Tell(), 3u);
    char buf[32] = {};
    EXPECT_EQ(clone->Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "3456");
    EXPECT_EQ(in.Tell(), 3u); // the clone has a handle of its own
    // Seven bytes remain after offset 3, whatever the clone has read.
    EXPECT_EQ(in.Read(buf, 20), 7u);

    std::string missing = dir / "missing.bin";
    EXPECT_EQ(MessageOf([&] { CFileStream f(missing, 1); }),
              "CFileStream::openFile::Cannot open file " + missing + " error 2");
    // Here the folder is absent, not just the file, which gives error 3 with its explanation
    // instead of error 2.
    std::string deep = dir / "no/such.bin";
    EXPECT_EQ(MessageOf([&] { CFileStream f(deep, 0); }),
              "CFileStream::openFile::Cannot create file " + deep +
                  " error 3 (The system cannot find the path specified.)");
    EXPECT_EQ(MessageOf([&] { CFileStream f(dir / "missing.bin", 2); }).substr(0, 39),
              "CFileStream::openFile::Cannot open file");
    CHandleStream bare;
    EXPECT_EQ(MessageOf([&] { bare.Clone(); }), "CHandleStream::Clone not implemented.");
    EXPECT_EQ(MessageOf([&] { bare.Seek(0, 0); }), "CHandleStream::Seek::Cannot seek.");
}
