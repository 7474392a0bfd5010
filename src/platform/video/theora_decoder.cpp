/*
 * Wraps libtheora's decoder for one stream. HeaderIn collects three headers and then calls
 * Restart, which allocates the decoder from the kept setup data; from then on Ready is true and
 * Decode accepts packets. A decoded frame stays in the decoder's own planes, which m_frame points
 * to, until PackYV12 copies the picture region out. m_haveFrame says whether those pointers can be
 * used.
 */
#include "platform/video/theora_decoder.h"

#include <algorithm>
#include <cstring>

namespace plat::video {

namespace {

// Copies a rectangle of a plane, rows top first.
void CopyPlane(const th_img_plane& plane, int x, int y, int width, int height, std::uint8_t*& out) {
    // Rows are stride bytes apart in the source but are written without gaps. The advanced out
    // pointer lets the next call append its plane.
    for (int row = 0; row < height; ++row) {
        const unsigned char* src = plane.data + static_cast<std::ptrdiff_t>(y + row) * plane.stride + x;
        std::memcpy(out, src, static_cast<std::size_t>(width));
        out += width;
    }
}

} // namespace

TheoraDecoder::TheoraDecoder() {
    th_info_init(&m_info);
    th_comment_init(&m_comment);
}

TheoraDecoder::~TheoraDecoder() {
    if (m_decoder)
        th_decode_free(m_decoder);
    // The setup data lives as long as this object because each Restart allocates from it.
    th_setup_free(m_setup);
    th_comment_clear(&m_comment);
    th_info_clear(&m_info);
}

bool TheoraDecoder::IsHeader(const OggPacket& packet) {
    // One type byte with its high bit set, then the six letters, hence at least 7 bytes.
    return packet.data.size() >= 7 && (packet.data[0] & 0x80) &&
           std::memcmp(packet.data.data() + 1, "theora", 6) == 0;
}

bool TheoraDecoder::HeaderIn(const OggPacket& packet) {
    if (m_decoder || packet.data.empty())
        return false;
    ogg_packet p = {};
    p.packet = const_cast<unsigned char*>(packet.data.data());
    p.bytes = static_cast<long>(packet.data.size());
    // libtheora wants the first header marked as the beginning of the stream, so the mark comes
    // from the header count and not from the packet.
    p.b_o_s = m_headers == 0;
    p.granulepos = packet.granule;
    // Zero means that a video data packet came where a header was due, so it is refused like an
    // error.
    if (th_decode_headerin(&m_info, &m_comment, &m_setup, &p) <= 0)
        return false;
    if (++m_headers < 3)
        return true;
    // Frames of absurd size are refused before any memory is taken for them.
    if (m_info.pic_width == 0 || m_info.pic_height == 0 || m_info.frame_width > 8192 ||
        m_info.frame_height > 8192 || m_info.fps_numerator == 0 || m_info.fps_denominator == 0)
        return false;
    Restart();
    return m_decoder != nullptr;
}

void TheoraDecoder::Restart() {
    if (m_decoder)
        th_decode_free(m_decoder);
    m_decoder = th_decode_alloc(&m_info, m_setup);
    // The old planes went with the old decoder; clearing the flag keeps PackYV12 from reading
    // them.
    m_haveFrame = false;
}

TheoraDecoder::Frame TheoraDecoder::Decode(const OggPacket& packet) {
    if (!m_decoder)
        return Frame::Error;
    if (packet.data.empty())
        return m_haveFrame ? Frame::Repeat : Frame::Error;
    ogg_packet p = {};
    p.packet = const_cast<unsigned char*>(packet.data.data());
    p.bytes = static_cast<long>(packet.data.size());
    p.granulepos = packet.granule;
    ogg_int64_t granule = 0;
    int r = th_decode_packetin(m_decoder, &p, &granule);
    // The library reports a duplicate of the previous frame, which is of use only if there was
    // one.
    if (r == TH_DUPFRAME)
        return m_haveFrame ? Frame::Repeat : Frame::Error;
    if (r != 0)
        return Frame::Error;
    if (th_decode_ycbcr_out(m_decoder, m_frame) != 0)
        return Frame::Error;
    m_haveFrame = true;
    return Frame::New;
}

std::size_t TheoraDecoder::YV12Size() const {
    std::size_t w = m_info.pic_width, h = m_info.pic_height;
    // A 320x240 picture takes 76800 bytes of Y and two planes of 19200, 115200 in all.
    return w * h + 2 * ((w / 2) * (h / 2));
}

void TheoraDecoder::PackYV12(std::vector<std::uint8_t>& out) const {
    out.resize(YV12Size());
    // Before the first frame only the size of the buffer is set and no picture is written.
    if (!m_haveFrame)
        return;
    int x = static_cast<int>(m_info.pic_x), y = static_cast<int>(m_info.pic_y);
    int w = Width(), h = Height();
    std::uint8_t* p = out.data();
    CopyPlane(m_frame[0], x, y, w, h, p);
    CopyPlane(m_frame[2], x / 2, y / 2, w / 2, h / 2, p); // V first in YV12
    CopyPlane(m_frame[1], x / 2, y / 2, w / 2, h / 2, p);
}

std::int64_t TheoraDecoder::FrameDuration() const {
    // Multiplies before dividing to keep precision: 30000/1001 frames a second gives 333666. The
    // numerator is nonzero once Ready is true, so call it after that.
    return static_cast<std::int64_t>(10000000LL * m_info.fps_denominator / m_info.fps_numerator);
}

} // namespace plat::video
