/*
 * Walks the chunk list of a RIFF file held in memory and reduces a PCM wave to its format and the
 * byte range of its samples. ParseWave drives the rest: FindWaveForm bounds the chunk list,
 * FindRiffChunk looks up "fmt " and "data" inside those bounds, and IsPlayableFormat must accept
 * the format before its block size is used. No samples are copied; results are offsets into the
 * caller's bytes.
 */
#include "platform/sound/riff_reader.h"

#include <cstring>

namespace plat::sound {

namespace {

std::uint32_t Le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

} // namespace

std::optional<RiffChunk> FindRiffChunk(const unsigned char* bytes, std::size_t begin, std::size_t end,
                                       const char id[4]) {
    std::size_t at = begin;
    // Testing end first keeps the unsigned end - 8 from wrapping on a range too short for a
    // header.
    while (end >= 8 && at <= end - 8) {
        std::uint32_t size = Le32(bytes + at + 4);
        if (std::memcmp(bytes + at, id, 4) == 0)
            return RiffChunk{at + 8, size};
        // Chunks are padded to an even size.
        std::uint64_t next = std::uint64_t(at) + 8 + size + (size & 1);
        // The 64-bit sum cannot wrap for a huge size. A chunk at 12 with size 5 leads to 12 + 8 +
        // 5 + 1 = 26.
        if (next > end)
            break;
        at = static_cast<std::size_t>(next);
    }
    return std::nullopt;
}

std::optional<RiffChunk> FindWaveForm(const unsigned char* bytes, std::size_t size) {
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return std::nullopt;
    std::uint32_t riffSize = Le32(bytes + 4);
    // A declared size below 4 or beyond the bytes present falls back to the whole buffer. For 44
    // bytes declaring 36, 32 <= 32 holds and end is 44.
    std::size_t end = riffSize >= 4 && riffSize - 4 <= size - 12 ? 12 + (riffSize - 4) : size;
    return RiffChunk{12, static_cast<std::uint32_t>(end - 12)};
}

WaveFormat ReadWaveFormat(const unsigned char* chunk) {
    WaveFormat f;
    f.formatTag = Le16(chunk);
    f.channels = Le16(chunk + 2);
    f.sampleRate = Le32(chunk + 4);
    f.avgBytesPerSecond = Le32(chunk + 8);
    f.blockAlign = Le16(chunk + 12);
    f.bitsPerSample = Le16(chunk + 14);
    return f;
}

bool IsPlayableFormat(const WaveFormat& f) {
    if (f.formatTag != 1 || (f.bitsPerSample != 8 && f.bitsPerSample != 16))
        return false;
    if (f.channels != 1 && f.channels != 2)
        return false;
    if (f.sampleRate < 1000 || f.sampleRate > 384000)
        return false;
    // Also guarantees a nonzero block size, which ParseWave and Segment divide by; 16-bit stereo
    // needs 2 * 16 / 8 = 4.
    return f.blockAlign == f.channels * f.bitsPerSample / 8;
}

std::optional<WaveData> ParseWave(const unsigned char* bytes, std::size_t size) {
    std::optional<RiffChunk> form = FindWaveForm(bytes, size);
    if (!form)
        return std::nullopt;
    std::size_t end = form->offset + form->size;
    std::optional<RiffChunk> fmt = FindRiffChunk(bytes, form->offset, end, "fmt ");
    if (!fmt || fmt->size < 16 || fmt->offset + 16 > end)
        return std::nullopt;
    WaveData wave;
    wave.format = ReadWaveFormat(bytes + fmt->offset);
    if (!IsPlayableFormat(wave.format))
        return std::nullopt;
    std::optional<RiffChunk> data = FindRiffChunk(bytes, form->offset, end, "data");
    if (!data)
        return std::nullopt;
    // Cannot wrap, because FindRiffChunk returns only chunks whose 8-byte header lies before end.
    std::size_t present = end - data->offset;
    std::size_t length = data->size < present ? data->size : present;
    length -= length % wave.format.blockAlign;
    wave.dataOffset = data->offset;
    wave.dataSize = static_cast<std::uint32_t>(length);
    return wave;
}

} // namespace plat::sound
