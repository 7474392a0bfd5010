/*
 * Tests the compressed text form and the binary form with 8-byte floats. The first test packs a
 * real text file with its own compressor, parses both versions and compares their object counts
 * and raw data, then damages the packed copy and expects refusals. The second builds its file
 * token by token in memory and reads the floats back at normal width.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <zlib.h>

#include "platform/mesh/x_file.h"
#include "platform/mesh/x_file_error.h"
#include "x_file_test_util.h"

using namespace plat::mesh;
using mesh_test::Parse;
using mesh_test::ReadTestFile;

namespace {

// The compressed form of a file: its header with the new format, the total size, then blocks of
// up to 32 KB, each deflated with the block before it as the dictionary.
std::string Compress(const std::string& file, const char* format) {
    std::string out = file.substr(0, 8) + format + file.substr(12, 4);
    // The stated size counts the 16-byte header too, so the blocks together inflate to total - 16
    // bytes.
    uint32_t total = static_cast<uint32_t>(file.size());
    out.append(reinterpret_cast<const char*>(&total), 4);
    const std::string body = file.substr(16);
    for (size_t at = 0; at < body.size(); at += 32768) {
        const size_t length = std::min<size_t>(32768, body.size() - at);
        // A block is a complete raw deflate stream; the negative window bits leave out the zlib
        // header. History crosses blocks just through the dictionary, so that must be the 32768
        // plain bytes right before this block.
        z_stream z{};
        EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
        if (at > 0)
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(body.data() + at - 32768), 32768);
        std::string block(deflateBound(&z, static_cast<uLong>(length)) + 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + at));
        z.avail_in = static_cast<uInt>(length);
        z.next_out = reinterpret_cast<Bytef*>(block.data());
        z.avail_out = static_cast<uInt>(block.size());
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        block.resize(z.total_out);
        deflateEnd(&z);
        // The second size includes the two CK bytes: a stream of 100 bytes is stored as 102.
        uint16_t sizes[2] = {static_cast<uint16_t>(length), static_cast<uint16_t>(block.size() + 2)};
        out.append(reinterpret_cast<const char*>(sizes), 4);
        out += "CK" + block;
    }
    return out;
}

// Counts the object itself and its descendants. References are skipped, so a shared target counts
// once, where it is defined.
size_t CountObjects(const XFileData& d) {
    size_t n = 1;
    for (size_t i = 0; i < d.GetChildren(); ++i)
        if (!d.GetChild(i)->IsReference())
            n += CountObjects(*d.GetChild(i));
    return n;
}

TEST(XFileForms, CompressedTextSpanningManyBlocksReadsLikeThePlainText) {
    const std::string plain = ReadTestFile("BCN_Epileptic.X");
    const std::string packed = Compress(plain, "tzip");
    ASSERT_GT(plain.size(), 20 * 32768u);
    auto a = Parse(plain);
    auto b = Parse(packed);
    ASSERT_EQ(a->GetChildren(), b->GetChildren());
    for (size_t i = 0; i < a->GetChildren(); ++i) {
        EXPECT_EQ(CountObjects(*a->GetChild(i)), CountObjects(*b->GetChild(i)));
        auto x = a->GetChild(i)->Lock(), y = b->GetChild(i)->Lock();
        EXPECT_TRUE(std::equal(x.begin(), x.end(), y.begin(), y.end()));
    }
    // Cut short or with a block size that overshoots the stated total, it is refused.
    EXPECT_THROW(Parse(packed.substr(0, packed.size() / 2)), XFileError);
    // The stated total sits at offset 16, after the header; with 1000 there, the first block of
    // 32768 bytes already runs past it.
    std::string lying = packed;
    uint32_t small = 1000;
    std::memcpy(lying.data() + 16, &small, 4);
    EXPECT_THROW(Parse(lying), XFileError);
}

TEST(XFileForms, BinaryWithSixtyFourBitFloats) {
    // Header { 1; 2; 3; } then a Vector whose floats are 8 bytes wide.
    std::string file = "xof 0303bin 0064";
    auto u16 = [&](uint16_t v) { file.append(reinterpret_cast<const char*>(&v), 2); };
    auto u32 = [&](uint32_t v) { file.append(reinterpret_cast<const char*>(&v), 4); };
    auto name = [&](const std::string& s) {
        u16(1);
        u32(static_cast<uint32_t>(s.size()));
        file += s;
    };
    name("Vector");
    // The body is a float list: its token, the count 3, then three doubles, between an opening and
    // a closing token.
    u16(10);
    u16(7);
    u32(3);
    for (double d : {1.5, -2.25, 1e10}) {
        file.append(reinterpret_cast<const char*>(&d), 8);
    }
    u16(11);
    auto e = Parse(file);
    ASSERT_EQ(e->GetChildren(), 1u);
    XDataReader r(e->GetChild(0)->Lock());
    EXPECT_EQ(r.ReadFloat(), 1.5f);
    EXPECT_EQ(r.ReadFloat(), -2.25f);
    EXPECT_EQ(r.ReadFloat(), 1e10f);
    EXPECT_EQ(r.Remaining(), 0u);
}

} // namespace
