/*
 * Runs the whole libvorbis pipeline in one call: three header packets first, then samples pulled
 * from a callback in chunks, analysed into blocks, turned into packets and gathered into Ogg pages
 * that are appended to a string. The encoder objects build on one another, so they are set up in
 * order and cleared in reverse.
 */
#pragma once
// Encodes 16-bit PCM into an Ogg Vorbis file in memory (libvorbisenc). Used by the sample-data
// builder and by the tests that need music files.
#include <vorbis/vorbisenc.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace oggwriter {

// The sample of (frame, channel) in -1..1.
using Generator = std::function<double(std::uint32_t frame, int channel)>;

// Returns an empty string when the encoder rejects the channels, rate and quality. The callback is
// asked for frames in rising order, for each channel in turn.
inline std::string Encode(int channels, long rate, std::uint32_t frames, const Generator& sample,
                          float quality = 0.1f) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return std::string();
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    std::string out;
    auto writePage = [&](const ogg_page& page) {
        out.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
    };
    ogg_packet header, commentPacket, codePacket;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codePacket);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codePacket);
    ogg_page page;
    // Flushing forces the headers out even if their page is not full, because Vorbis audio has to
    // begin on a fresh page.
    while (ogg_stream_flush(&stream, &page) != 0)
        writePage(page);
    const std::uint32_t chunk = 1024;
    std::uint32_t done = 0;
    bool finished = false;
    while (!finished) {
        // 2500 frames go in as 1024, 1024 and 452, then a last round has n = 0. Since done never
        // passes frames, the unsigned subtraction cannot wrap.
        std::uint32_t n = frames - done < chunk ? frames - done : chunk;
        if (n == 0) {
            // Writing zero samples marks the end of the stream, which lets the encoder release its
            // remaining blocks and flag the last packet.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (std::uint32_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = static_cast<float>(sample(done + i, c));
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        }
        // A chunk may complete no block or several, so this drains whatever is ready.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                // Unlike a flush, this yields a page only once enough data has gathered or the
                // stream has ended.
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    writePage(page);
                    if (ogg_page_eos(&page))
                        finished = true;
                }
            }
        }
        if (n == 0)
            finished = true;
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        writePage(page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

} // namespace oggwriter
