#pragma once
// A Vorbis stream: its three headers, then packets decoded into interleaved 16-bit PCM.
#include "platform/video/ogg_packet_reader.h"

#include <vorbis/codec.h>

#include <cstdint>
#include <vector>

namespace plat::video {

class VorbisDecoder {
public:
    VorbisDecoder();
    ~VorbisDecoder();
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    static bool IsHeader(const OggPacket& packet);
    bool HeaderIn(const OggPacket& packet);
    bool Ready() const { return m_ready; }
    void Restart();

    // Appends the packet's samples; false for a packet that cannot be decoded.
    bool Decode(const OggPacket& packet, std::vector<std::int16_t>& out);

    std::uint32_t Rate() const { return static_cast<std::uint32_t>(m_info.rate); }
    std::uint32_t Channels() const { return static_cast<std::uint32_t>(m_info.channels); }

private:
    vorbis_info m_info;
    vorbis_comment m_comment;
    vorbis_dsp_state m_dsp;
    vorbis_block m_block;
    int m_headers = 0;
    bool m_ready = false;
};

} // namespace plat::video
