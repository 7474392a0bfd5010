#pragma once
// A Theora stream: its three headers, then frames decoded and packed as YV12 (the picture
// region's Y plane, then V, then U).
#include "platform/video/ogg_packet_reader.h"

#include <theora/theoradec.h>

#include <cstdint>
#include <vector>

namespace plat::video {

class TheoraDecoder {
public:
    TheoraDecoder();
    ~TheoraDecoder();
    TheoraDecoder(const TheoraDecoder&) = delete;
    TheoraDecoder& operator=(const TheoraDecoder&) = delete;

    static bool IsHeader(const OggPacket& packet);
    // Takes one header packet; false when it is not a valid one. After the third the decoder is
    // ready.
    bool HeaderIn(const OggPacket& packet);
    bool Ready() const { return m_decoder != nullptr; }

    // Forgets the decoded frames, for a start from the first frame again.
    void Restart();

    enum class Frame { New, Repeat, Error };
    // A zero-byte packet repeats the previous frame.
    Frame Decode(const OggPacket& packet);
    // The last decoded frame in YV12 (4:2:0 streams only).
    void PackYV12(std::vector<std::uint8_t>& out) const;
    std::size_t YV12Size() const;

    bool Is420() const { return m_info.pixel_fmt == TH_PF_420; }
    std::int32_t Width() const { return static_cast<std::int32_t>(m_info.pic_width); }
    std::int32_t Height() const { return static_cast<std::int32_t>(m_info.pic_height); }
    // Length of a frame in 100 ns.
    std::int64_t FrameDuration() const;

private:
    th_info m_info;
    th_comment m_comment;
    th_setup_info* m_setup = nullptr;
    th_dec_ctx* m_decoder = nullptr;
    int m_headers = 0;
    th_ycbcr_buffer m_frame = {};
    bool m_haveFrame = false;
};

} // namespace plat::video
