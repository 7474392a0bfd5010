#pragma once
// Decodes an Ogg Vorbis stream into raw little-endian PCM as it is read.
#include "core/core.h"

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Audio {

class COggToRawStream : public CStream {
public:
    // Takes the source over; an open failure deletes it and throws CVorbisException naming it.
    COggToRawStream(std::unique_ptr<CStream> source, int wordBits, bool isSigned);
    ~COggToRawStream() override;
    COggToRawStream(const COggToRawStream&) = delete;
    COggToRawStream& operator=(const COggToRawStream&) = delete;

    std::uint32_t Read(void* buffer, std::uint32_t count) override;
    std::uint32_t Write(const void* buffer, std::uint32_t count) override;
    // The decoder does not move with the position; see SeekFrame.
    std::uint32_t Seek(std::int32_t, int) override { return 0; }
    std::uint32_t Tell() override { return 0; }
    std::uint32_t GetSize() override;
    // A new decoder over a clone of the source, from the beginning of the music.
    std::unique_ptr<CStream> Clone() override;

    // Moves the decoder to a sample frame of the music.
    void SeekFrame(std::int64_t frame);

    int GetChannels() const { return m_channels; }
    long GetSampleRate() const { return m_rate; }
    std::int64_t GetTotalFrames() const { return m_total; }

private:
    static std::size_t readCallback(void* out, std::size_t size, std::size_t count, void* self);
    static int seekCallback(void* self, ogg_int64_t offset, int origin);
    static int closeCallback(void* self);
    static long tellCallback(void* self);
    void throwPending();

    std::unique_ptr<CStream> m_source;
    int m_wordBits;
    bool m_signed;
    std::uint32_t m_startOffset;
    OggVorbis_File m_file{};
    bool m_open = false;
    int m_channels = 0;
    long m_rate = 0;
    std::int64_t m_total = 0;
    int m_bitstream = 0;
    // An error of a callback, thrown once the decoder has returned.
    std::string m_pendingError;
};

} // namespace Audio
