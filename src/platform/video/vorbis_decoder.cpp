/*
 * Wraps libvorbis for one stream of one or two channels. Three headers passed to HeaderIn set up
 * the synthesis state, and m_ready marks that m_dsp and m_block exist. Decode then turns each
 * packet into 16-bit samples at the end of the caller's buffer, and Restart drops the overlap
 * state but keeps the headers.
 */
#include "platform/video/vorbis_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat::video {

VorbisDecoder::VorbisDecoder() {
    vorbis_info_init(&m_info);
    vorbis_comment_init(&m_comment);
}

VorbisDecoder::~VorbisDecoder() {
    // The block and the synthesis state are initialised by the third header, so they are cleared
    // only if it was accepted. The info goes last because the others refer to it.
    if (m_ready) {
        vorbis_block_clear(&m_block);
        vorbis_dsp_clear(&m_dsp);
    }
    vorbis_comment_clear(&m_comment);
    vorbis_info_clear(&m_info);
}

bool VorbisDecoder::IsHeader(const OggPacket& packet) {
    // Type 1 is the identification header, so the two later headers do not match.
    return packet.data.size() >= 7 && packet.data[0] == 1 &&
           std::memcmp(packet.data.data() + 1, "vorbis", 6) == 0;
}

bool VorbisDecoder::HeaderIn(const OggPacket& packet) {
    if (m_ready || packet.data.empty())
        return false;
    ogg_packet p = {};
    p.packet = const_cast<unsigned char*>(packet.data.data());
    p.bytes = static_cast<long>(packet.data.size());
    p.b_o_s = m_headers == 0;
    if (vorbis_synthesis_headerin(&m_info, &m_comment, &p) != 0)
        return false;
    if (++m_headers < 3)
        return true;
    if (m_info.channels < 1 || m_info.channels > 2 || m_info.rate < 1000 || m_info.rate > 192000)
        return false;
    if (vorbis_synthesis_init(&m_dsp, &m_info) != 0)
        return false;
    vorbis_block_init(&m_dsp, &m_block);
    m_ready = true;
    return true;
}

void VorbisDecoder::Restart() {
    if (m_ready)
        vorbis_synthesis_restart(&m_dsp);
}

bool VorbisDecoder::Decode(const OggPacket& packet, std::vector<std::int16_t>& out) {
    if (!m_ready || packet.data.empty())
        return false;
    ogg_packet p = {};
    p.packet = const_cast<unsigned char*>(packet.data.data());
    p.bytes = static_cast<long>(packet.data.size());
    p.granulepos = packet.granule;
    if (vorbis_synthesis(&m_block, &p) != 0)
        return false;
    // Each block overlaps with the one before, so the first packet after a start gives no samples
    // and Decode still returns true.
    vorbis_synthesis_blockin(&m_dsp, &m_block);
    float** pcm = nullptr;
    int frames = 0;
    while ((frames = vorbis_synthesis_pcmout(&m_dsp, &pcm)) > 0) {
        std::size_t base = out.size();
        out.resize(base + static_cast<std::size_t>(frames) * static_cast<std::size_t>(m_info.channels));
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < m_info.channels; ++c) {
                // Decoded values can go past full scale and would overflow 16 bits. After the
                // clamp, 1.0 gives 32767, -1.0 gives -32767 and 0.5 gives 16384.
                float v = std::clamp(pcm[c][i], -1.0f, 1.0f);
                out[base + static_cast<std::size_t>(i * m_info.channels + c)] =
                    static_cast<std::int16_t>(std::lround(v * 32767.0f));
            }
        // Marks the frames as consumed; without it pcmout would offer the same ones again and the
        // loop would not end.
        vorbis_synthesis_read(&m_dsp, frames);
    }
    return true;
}

} // namespace plat::video
