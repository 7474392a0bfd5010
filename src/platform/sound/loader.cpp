/*
 * Turns RIFF wave data into segments, either by parsing a whole block in memory or by walking the
 * chunks of a stream up to its samples. The stream route reads headers only and gives the segment
 * the byte offset and length of the samples. Both routes leave the output untouched on failure.
 */
#include "platform/sound/loader.h"

#include <cstring>

namespace plat::sound {

namespace {

bool ReadExactly(SoundStream* stream, void* buffer, std::uint32_t count) {
    // A short read counts as failure even when the stream itself reports success.
    std::uint32_t read = 0;
    return stream->Read(buffer, count, &read) == kOk && read == count;
}

std::uint32_t Le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

} // namespace

Result Loader::LoadWaveFromMemory(const void* bytes, std::uint64_t size, std::shared_ptr<Segment>& out) {
    if (!bytes || size == 0 || size > 0xFFFFFFFFu)
        return kInvalidArg;
    auto* b = static_cast<const unsigned char*>(bytes);
    std::optional<WaveData> wave = ParseWave(b, static_cast<std::size_t>(size));
    if (!wave)
        return kFail;
    out = std::make_shared<Segment>(wave->format, b + wave->dataOffset, wave->dataSize);
    return kOk;
}

Result Loader::LoadWaveFromStream(SoundStream* stream, std::shared_ptr<Segment>& out) {
    if (!stream)
        return kPointer;
    std::uint64_t position = 0;
    if (stream->Seek(0, 0, &position) != kOk)
        return kFail;
    unsigned char head[12];
    if (!ReadExactly(stream, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return kFail;
    // Offset of the next unread byte, counted by hand. A file with a plain 16-byte format chunk
    // directly followed by its data reaches 12 + 8 + 16 + 8 = 44.
    std::uint64_t at = 12;
    bool haveFormat = false;
    WaveFormat format;
    // A wave header holds a handful of chunks before its samples.
    for (int chunks = 0; chunks < 64; ++chunks) {
        unsigned char chunk[8];
        if (!ReadExactly(stream, chunk, 8))
            return kFail;
        at += 8;
        std::uint32_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (size < 16 || !ReadExactly(stream, fmt, 16))
                return kFail;
            format = ReadWaveFormat(fmt);
            haveFormat = true;
            at += 16;
            // Format chunks may be longer than the 16 bytes used here, and odd-sized chunks carry
            // a pad byte. A size of 18 leaves 2 bytes to skip.
            std::uint64_t rest = size - 16 + (size & 1);
            if (rest > 0 && stream->Seek(static_cast<std::int64_t>(rest), 1, &position) != kOk)
                return kFail;
            at += rest;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The format must come before the samples, since the next step divides by its block
            // size.
            if (!haveFormat || !IsPlayableFormat(format))
                return kFail;
            // Drops an incomplete last frame: 1003 bytes with 4-byte frames become 1000.
            out = std::make_shared<Segment>(format, stream, at, size - size % format.blockAlign);
            return kOk;
        } else {
            // Widened before the pad is added, so the largest 32-bit size cannot wrap to zero.
            std::uint64_t skip = std::uint64_t(size) + (size & 1);
            if (stream->Seek(static_cast<std::int64_t>(skip), 1, &position) != kOk)
                return kFail;
            at += skip;
        }
    }
    return kFail;
}

} // namespace plat::sound
