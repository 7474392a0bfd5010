/*
 * Serves decoded PCM as one continuous wave file. The constructor builds the 44-byte header in
 * memory from the format and the decoder's size; reads take bytes from that header first and then
 * from the decoder. m_position counts from the start of the header. Read repositions the header
 * for itself but takes the decoder where it stands, so Seek has to move the decoder along with
 * m_position.
 */
#include "audio/raw_to_wav_stream.h"

#include "audio/audio_exceptions.h"

#include <algorithm>
#include <cstring>

namespace Audio {

namespace {

void Put16(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* p, std::uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

} // namespace

CRawToWavStream::CRawToWavStream(std::unique_ptr<COggToRawStream> raw, int sampleRate, int bitsPerSample,
                                 int channels, bool flag)
    : m_header(std::make_unique<CMemoryStream>(kHeaderSize)), m_raw(std::move(raw)), m_sampleRate(sampleRate),
      m_bitsPerSample(bitsPerSample), m_channels(channels), m_flag(flag) {
    m_name = m_raw->GetName();
    const std::uint32_t rawSize = m_raw->GetSize();
    const auto block = static_cast<std::uint32_t>(bitsPerSample / 8 * channels);
    unsigned char* h = m_header->GetBuffer();
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own 8 leading bytes: 44 - 8 = 36, plus the samples.
    Put32(h + 4, rawSize + 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, static_cast<std::uint32_t>(channels));
    Put32(h + 24, static_cast<std::uint32_t>(sampleRate));
    // For 16-bit stereo at 44100, block is 16 / 8 * 2 = 4 and this gives 176400 bytes per second.
    Put32(h + 28, block * static_cast<std::uint32_t>(sampleRate));
    Put16(h + 32, block);
    Put16(h + 34, static_cast<std::uint32_t>(bitsPerSample));
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, rawSize);
    // Seeks from the end count from the whole wave.
    m_size = kHeaderSize + rawSize;
}

std::uint32_t CRawToWavStream::Read(void* buffer, std::uint32_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::uint32_t got = 0;
    if (m_position < kHeaderSize) {
        const std::uint32_t wanted = std::min(count, kHeaderSize - m_position);
        m_header->Seek(static_cast<std::int32_t>(m_position), 0);
        if (m_header->Read(out, wanted) != wanted)
            throw CException(
                "CRawToWavStream::Read::Reading started in the header, but didn't read enough data.");
        got = wanted;
    }
    // A read may cross the boundary: at position 40 with count 100, 4 bytes come from the header
    // and 96 are asked of the decoder.
    if (got < count)
        got += m_raw->Read(out + got, count - got);
    m_position += got;
    return got;
}

std::uint32_t CRawToWavStream::Write(const void*, std::uint32_t) {
    throw CException("CRawToWavStream::Write::Not implemented.");
}

std::uint32_t CRawToWavStream::Seek(std::int32_t offset, int origin) {
    m_position = SeekTarget(offset, origin);
    const std::uint32_t block = static_cast<std::uint32_t>(m_bitsPerSample / 8 * m_channels);
    // Position 1044 with 4-byte frames gives frame (1044 - 44) / 4 = 250. The second test avoids a
    // division by a zero frame size.
    if (m_position >= kHeaderSize && block > 0)
        m_raw->SeekFrame((m_position - kHeaderSize) / block);
    else
        m_raw->SeekFrame(0);
    return m_position;
}

std::unique_ptr<CStream> CRawToWavStream::Clone() {
    std::unique_ptr<CStream> rawClone = m_raw->Clone();
    // The cast relies on the decoder's Clone returning another COggToRawStream.
    std::unique_ptr<COggToRawStream> raw(static_cast<COggToRawStream*>(rawClone.release()));
    auto clone =
        std::make_unique<CRawToWavStream>(std::move(raw), m_sampleRate, m_bitsPerSample, m_channels, m_flag);
    clone->SetName(m_name);
    clone->Seek(static_cast<std::int32_t>(m_position), 0);
    return clone;
}

} // namespace Audio
