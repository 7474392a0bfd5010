#pragma once
// Presents raw PCM as a wave file: a 44-byte RIFF/WAVE header in front of the samples.
#include "audio/ogg_to_raw_stream.h"
#include "core/core.h"

#include <cstdint>
#include <memory>

namespace Audio {

class CRawToWavStream : public CStream {
public:
    static constexpr std::uint32_t kHeaderSize = 44;

    CRawToWavStream(std::unique_ptr<COggToRawStream> raw, int sampleRate, int bitsPerSample, int channels,
                    bool flag);

    std::uint32_t Read(void* buffer, std::uint32_t count) override;
    std::uint32_t Write(const void* buffer, std::uint32_t count) override;
    // Moves the position, and the decoder to the sample frame there (to the start of the music
    // for a position in the header).
    std::uint32_t Seek(std::int32_t offset, int origin) override;
    std::uint32_t GetSize() override { return kHeaderSize + m_raw->GetSize(); }
    std::unique_ptr<CStream> Clone() override;

    CMemoryStream& GetHeader() { return *m_header; }

private:
    std::unique_ptr<CMemoryStream> m_header;
    std::unique_ptr<COggToRawStream> m_raw;
    int m_sampleRate;
    int m_bitsPerSample;
    int m_channels;
    bool m_flag;
};

} // namespace Audio
