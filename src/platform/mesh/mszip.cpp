/*
 * Turns the block-wise compressed body of an X file into one contiguous string. A single zlib
 * stream walks the blocks from front to back; it is reset for each one and primed with the tail of
 * the output so far, so blocks cannot be inflated out of order. Sizes stated by the input are
 * checked before they steer a read or a resize, and bad input ends in an XFileError.
 */
#include "platform/mesh/mszip.h"

#include <cstdint>
#include <cstring>
#include <zlib.h>

#include "platform/mesh/x_file_error.h"

namespace plat::mesh {

namespace {
constexpr size_t kMaxBlock = 32768;
// What a compressed file may state as its inflated size: real models stay far below both.
constexpr uint64_t kMaxInflated = 256u << 20;
constexpr uint64_t kMaxRatio = 1024;

struct Inflater {
    z_stream stream{};
    Inflater() {
        // Negative window bits select raw deflate, since the blocks carry no zlib header or
        // checksum.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            throw XFileError("cannot start decompression");
    }
    ~Inflater() { inflateEnd(&stream); }
};
} // namespace

std::string InflateMsZip(std::string_view data) {
    if (data.size() < 4)
        throw XFileError("compressed file without size");
    uint32_t total;
    std::memcpy(&total, data.data(), 4);
    if (total < 16)
        throw XFileError("compressed file with a wrong size");
    // The total includes the 16-byte file header: 1016 stated means 1000 bytes of output.
    const uint64_t expected = total - 16u;
    if (expected > kMaxInflated || expected > kMaxRatio * data.size())
        throw XFileError("compressed file states an inflated size of " + std::to_string(expected) +
                         " bytes, more than 256 MiB or 1024 times its compressed size");
    std::string out;
    size_t at = 4;
    Inflater inflater;
    while (at < data.size() && out.size() < expected) {
        if (data.size() - at < 4)
            throw XFileError("truncated compressed block header");
        uint16_t inflatedSize, storedSize;
        std::memcpy(&inflatedSize, data.data() + at, 2);
        std::memcpy(&storedSize, data.data() + at + 2, 2);
        at += 4;
        if (storedSize < 2 || storedSize > data.size() - at)
            throw XFileError("truncated compressed block");
        if (data[at] != 'C' || data[at + 1] != 'K')
            throw XFileError("compressed block without signature");
        if (inflatedSize > kMaxBlock || inflatedSize > expected - out.size())
            throw XFileError("compressed block larger than the file");
        const size_t blockStart = out.size();
        if (inflateReset(&inflater.stream) != Z_OK)
            throw XFileError("cannot restart decompression");
        // A block starting at 40000 gets bytes 7232 to 39999 as its dictionary, the full 32 KiB
        // window.
        if (blockStart > 0) {
            size_t history = blockStart < kMaxBlock ? blockStart : kMaxBlock;
            inflateSetDictionary(&inflater.stream,
                                 reinterpret_cast<const Bytef*>(out.data() + blockStart - history),
                                 static_cast<uInt>(history));
        }
        // Growing the string may move it, so next_out is taken afterwards; zlib has already copied
        // the dictionary.
        out.resize(blockStart + inflatedSize);
        inflater.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at + 2));
        inflater.stream.avail_in = storedSize - 2u;
        inflater.stream.next_out = reinterpret_cast<Bytef*>(out.data() + blockStart);
        inflater.stream.avail_out = inflatedSize;
        int rc = inflate(&inflater.stream, Z_FINISH);
        // A filled output decides: a block may stop short of its end mark as long as it yields the
        // stated size.
        if ((rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR) || inflater.stream.avail_out != 0)
            throw XFileError("damaged compressed block");
        at += storedSize;
    }
    if (out.size() != expected)
        throw XFileError("compressed data shorter than its stated size");
    return out;
}

} // namespace plat::mesh
