#pragma once
// RIFF files in memory: finding chunks, and the format and samples of a PCM wave file.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace plat::sound {

struct RiffChunk {
    std::size_t offset = 0; // of the chunk's data
    std::uint32_t size = 0; // as the chunk header says; may run past the end of the bytes
};

// The first chunk with the four-character id among the chunks in [begin, end) of the bytes.
std::optional<RiffChunk> FindRiffChunk(const unsigned char* bytes, std::size_t begin, std::size_t end,
                                       const char id[4]);
// The chunks of a "RIFF" file of form "WAVE": the data range after the form type.
std::optional<RiffChunk> FindWaveForm(const unsigned char* bytes, std::size_t size);

struct WaveFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t avgBytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

// The format fields of a "fmt " chunk of at least 16 bytes.
WaveFormat ReadWaveFormat(const unsigned char* chunk);

// Whether the sound layer plays this format: PCM, 8 or 16 bits, one or two channels, a rate and
// a block size that agree.
bool IsPlayableFormat(const WaveFormat& format);

struct WaveData {
    WaveFormat format;
    std::size_t dataOffset = 0;
    std::uint32_t dataSize = 0; // whole sample frames only, cut to the bytes present
};

// Parses a whole wave file in memory; nothing for a file it cannot play.
std::optional<WaveData> ParseWave(const unsigned char* bytes, std::size_t size);

} // namespace plat::sound
