/*
 * Turns a clip's callbacks into one Ogg file held in a string. Encode asks for pixels frame by
 * frame and then for samples in blocks, feeds them to the two encoders, and copies each finished
 * page into a list with its end time. Video is encoded to its end before audio starts, so the
 * streams are interleaved only at the close, when the data pages are sorted by time and joined
 * after the headers.
 */
#pragma once
// Encodes a short Ogg Theora video, with an optional Vorbis track, in memory (libtheoraenc and
// libvorbisenc). The encoders are deterministic, so the same clip gives the same bytes. Used by
// the sample-video builder and by the benchmarks.
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace theorawriter {

// The bytes reach the encoder unchanged; there is no conversion from RGB.
struct Yuv {
    std::uint8_t y, u, v;
};

// pixel has no default and must be set, since calling an empty std::function throws. repeats is
// asked only about frames after the first, so frame 0 is always coded.
struct Clip {
    int width = 320, height = 240; // even
    int fps = 10;
    int frames = 20;
    // The colour of a pixel of a frame.
    std::function<Yuv(int frame, int x, int y)> pixel;
    // Frames that repeat the one before them are written as zero-byte packets.
    std::function<bool(int frame)> repeats = [](int) { return false; };
    // A mono sound track of the clip's length, -1..1; none when empty.
    std::function<double(std::uint32_t frame)> sound;
    long sampleRate = 44100;
};

namespace detail {

// time is in seconds and marks the end of what a data page holds. Header pages carry negative
// times and are joined in list order, without sorting.
struct Page {
    double time;
    int order;
    std::string bytes;
};

// Copies header and body, because an ogg_page only points into its stream's buffers, which later
// calls on that stream may overwrite.
inline std::string PageBytes(const ogg_page& page) {
    std::string s(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
    s.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
    return s;
}

} // namespace detail

inline std::string Encode(const Clip& clip) {
    th_info info;
    th_info_init(&info);
    // Theora codes whole 16 x 16 blocks, so the frame is rounded up and the picture size tells
    // players what to show: a height of 120 gives a frame of 128, while 240 stays 240.
    info.frame_width = static_cast<ogg_uint32_t>((clip.width + 15) & ~15);
    info.frame_height = static_cast<ogg_uint32_t>((clip.height + 15) & ~15);
    info.pic_width = static_cast<ogg_uint32_t>(clip.width);
    info.pic_height = static_cast<ogg_uint32_t>(clip.height);
    info.pic_x = info.pic_y = 0;
    info.fps_numerator = static_cast<ogg_uint32_t>(clip.fps);
    info.fps_denominator = 1;
    info.aspect_numerator = info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    // A zero bitrate selects constant quality, and 63 is the top of that scale.
    info.target_bitrate = 0;
    info.quality = 63;
    info.keyframe_granule_shift = 6;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    if (!encoder)
        return {};
    ogg_stream_state video, audio;
    // The serial numbers must differ, as they are how a demuxer tells the streams' pages apart.
    ogg_stream_init(&video, 1);
    ogg_stream_init(&audio, 2);
    th_comment comment;
    th_comment_init(&comment);
    std::vector<detail::Page> headers, data;
    int order = 0;
    ogg_packet packet;
    ogg_page page;
    // Every stream's first page comes before any other header page.
    bool first = true;
    // Each call yields one header packet until none is left; all must be taken before the first
    // frame is submitted. Flushing forces the first packet onto a page of its own.
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&video, &packet);
        if (first) {
            while (ogg_stream_flush(&video, &page) != 0)
                headers.push_back({-2, order++, detail::PageBytes(page)});
            first = false;
        }
    }
    std::vector<detail::Page> videoHeaderRest;
    while (ogg_stream_flush(&video, &page) != 0)
        videoHeaderRest.push_back({-1, order++, detail::PageBytes(page)});

    vorbis_info vinfo;
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_comment vcomment;
    const bool withSound = static_cast<bool>(clip.sound);
    if (withSound) {
        vorbis_info_init(&vinfo);
        vorbis_encode_init_vbr(&vinfo, 1, clip.sampleRate, 0.3f);
        vorbis_comment_init(&vcomment);
        vorbis_analysis_init(&dsp, &vinfo);
        vorbis_block_init(&dsp, &block);
        ogg_packet h1, h2, h3;
        vorbis_analysis_headerout(&dsp, &vcomment, &h1, &h2, &h3);
        ogg_stream_packetin(&audio, &h1);
        while (ogg_stream_flush(&audio, &page) != 0)
            headers.push_back({-2, order++, detail::PageBytes(page)});
        // Flushing after these two ends the headers on a page boundary, so audio data starts on a
        // fresh page, as Vorbis in Ogg requires.
        ogg_stream_packetin(&audio, &h2);
        ogg_stream_packetin(&audio, &h3);
        while (ogg_stream_flush(&audio, &page) != 0)
            videoHeaderRest.push_back({-1, order++, detail::PageBytes(page)});
    }
    headers.insert(headers.end(), videoHeaderRest.begin(), videoHeaderRest.end());

    // Video: one page per frame, timed by the frame's end.
    const int chromaW = info.frame_width / 2, chromaH = info.frame_height / 2;
    // One full-size luma plane and two chroma planes halved both ways: 320 x 240 needs 76800 bytes
    // and twice 19200. They are refilled for each coded frame.
    std::vector<std::uint8_t> planes[3] = {
        std::vector<std::uint8_t>(static_cast<std::size_t>(info.frame_width) * info.frame_height),
        std::vector<std::uint8_t>(static_cast<std::size_t>(chromaW) * chromaH),
        std::vector<std::uint8_t>(static_cast<std::size_t>(chromaW) * chromaH)};
    int frame = 0;
    while (frame < clip.frames) {
        // Counts the run of repeats after this frame, stopping at the clip's end. With 20 frames
        // where all but 0 and 10 repeat, frame 0 gets 9 and the loop next codes frame 10.
        int dups = 0;
        while (frame + dups + 1 < clip.frames && clip.repeats(frame + dups + 1))
            ++dups;
        for (int y = 0; y < static_cast<int>(info.frame_height); ++y)
            for (int x = 0; x < static_cast<int>(info.frame_width); ++x) {
                // Clamping fills the padding with the picture's edge, so pixel is never asked for
                // a point outside the picture: at height 120, rows 120 to 127 copy row 119.
                Yuv c = clip.pixel(frame, std::min(x, clip.width - 1), std::min(y, clip.height - 1));
                planes[0][static_cast<std::size_t>(y) * info.frame_width + x] = c.y;
                // Chroma is taken from the top left pixel of each 2 x 2 square, not averaged.
                if (x % 2 == 0 && y % 2 == 0) {
                    planes[1][static_cast<std::size_t>(y / 2) * chromaW + x / 2] = c.u;
                    planes[2][static_cast<std::size_t>(y / 2) * chromaW + x / 2] = c.v;
                }
            }
        th_ycbcr_buffer buffer;
        buffer[0] = {static_cast<int>(info.frame_width), static_cast<int>(info.frame_height),
                     static_cast<int>(info.frame_width), planes[0].data()};
        buffer[1] = {chromaW, chromaH, chromaW, planes[1].data()};
        buffer[2] = {chromaW, chromaH, chromaW, planes[2].data()};
        // The count applies only to the next frame submitted, so it must be set before that frame
        // goes in and needs no reset afterwards.
        if (dups > 0)
            th_encode_ctl(encoder, TH_ENCCTL_SET_DUP_COUNT, &dups, sizeof(dups));
        th_encode_ycbcr_in(encoder, buffer);
        int emitted = 0;
        // Yields the coded frame and then one packet per repeat; it must be drained or the repeats
        // are lost. The second argument is true once this run reaches the clip's last frame, which
        // lets the encoder mark the end of the stream.
        while (th_encode_packetout(encoder, frame + dups + 1 >= clip.frames, &packet) > 0) {
            ogg_stream_packetin(&video, &packet);
            ++emitted;
            // For the run starting at frame 10, the third packet at 10 fps ends at (10 + 3) / 10 =
            // 1.3 s.
            double end = static_cast<double>(frame + emitted) / clip.fps;
            while (ogg_stream_flush(&video, &page) != 0)
                data.push_back({end, order++, detail::PageBytes(page)});
        }
        frame += dups + 1;
    }

    if (withSound) {
        // Samples matching the video's length: 44100 * 20 / 10 = 88200 for two seconds.
        const std::uint32_t total = static_cast<std::uint32_t>(clip.sampleRate * clip.frames / clip.fps);
        std::uint32_t done = 0;
        bool finished = false;
        while (!finished) {
            std::uint32_t n = std::min<std::uint32_t>(1024, total - done);
            // Writing zero samples declares the end of input. The encoder then releases its last
            // blocks, and the packet flagged e_o_s ends the outer loop.
            if (n == 0) {
                vorbis_analysis_wrote(&dsp, 0);
            } else {
                float** in = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
                for (std::uint32_t i = 0; i < n; ++i)
                    in[0][i] = static_cast<float>(clip.sound(done + i));
                vorbis_analysis_wrote(&dsp, static_cast<int>(n));
                done += n;
            }
            // The encoder buffers input, so one write may release no block or several.
            while (vorbis_analysis_blockout(&dsp, &block) == 1) {
                vorbis_analysis(&block, nullptr);
                vorbis_bitrate_addblock(&block);
                ogg_packet p;
                while (vorbis_bitrate_flushpacket(&dsp, &p) == 1) {
                    ogg_stream_packetin(&audio, &p);
                    // Unlike the video, audio fills its pages before they are released. The
                    // granule position counts the samples finished by the page's end, so 44100 at
                    // the default rate means 1.0 s.
                    while (ogg_stream_pageout(&audio, &page) != 0)
                        data.push_back({static_cast<double>(ogg_page_granulepos(&page)) / clip.sampleRate,
                                        order++, detail::PageBytes(page)});
                    if (p.e_o_s)
                        finished = true;
                }
            }
        }
        // Takes out the packets still waiting in a page that never filled.
        while (ogg_stream_flush(&audio, &page) != 0)
            data.push_back({static_cast<double>(ogg_page_granulepos(&page)) / clip.sampleRate, order++,
                            detail::PageBytes(page)});
        // Cleared in reverse order of setup, because the block refers to dsp and dsp refers to
        // vinfo.
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&vcomment);
        vorbis_info_clear(&vinfo);
    }
    // Stability matters for equal times: pages of one stream keep their sequence, and a video page
    // goes before an audio page ending at the same moment, since video was added first.
    std::stable_sort(data.begin(), data.end(),
                     [](const detail::Page& a, const detail::Page& b) { return a.time < b.time; });
    std::string out;
    for (const auto& p : headers)
        out += p.bytes;
    for (const auto& p : data)
        out += p.bytes;
    ogg_stream_clear(&video);
    ogg_stream_clear(&audio);
    th_comment_clear(&comment);
    th_encode_free(encoder);
    th_info_clear(&info);
    return out;
}

} // namespace theorawriter
