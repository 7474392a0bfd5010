// The cost of the video texture's frame conversion: the YV12 conversion of a 1280 x 720 frame
// against libyuv's stock I420 to ARGB conversion of the same frame and against a plain copy of the
// same output bytes, and decoding a clip with the conversion against decoding it alone. The two sides take
// turns for several rounds, so that both see the same load of a shared machine; prints the median times and
// the median of the rounds' ratios.
#include "forms/video_conversion.h"
#include "platform/video/ogg_packet_reader.h"
#include "platform/video/theora_decoder.h"
#include "theora_writer.h"

#include <libyuv/convert_argb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

double Seconds(const std::function<void()>& work) {
    auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Compare(const char* what, const char* a, const char* b, const std::function<void()>& first,
             const std::function<void()>& second, int rounds) {
    std::vector<double> ta, tb, ratios;
    for (int r = 0; r < rounds; ++r) {
        double x = Seconds(first), y = Seconds(second);
        ta.push_back(x);
        tb.push_back(y);
        ratios.push_back(x / y);
    }
    std::printf("%s\n  %-28s %9.3f ms\n  %-28s %9.3f ms\n  ratio %.2f\n", what, a, Median(ta) * 1e3, b,
                Median(tb) * 1e3, Median(ratios));
}

// Decodes every frame of the clip and packs it; with a target, converts it too.
void Decode(const std::string& clip, std::vector<std::uint8_t>* texture) {
    std::size_t at = 0;
    plat::video::OggPacketReader reader([&](void* buffer, std::size_t count) {
        std::size_t n = std::min(count, clip.size() - at);
        std::memcpy(buffer, clip.data() + at, n);
        at += n;
        return n;
    });
    plat::video::TheoraDecoder theora;
    std::vector<std::uint8_t> frame;
    plat::video::OggPacket packet;
    while (reader.Next(packet)) {
        if (!theora.Ready()) {
            theora.HeaderIn(packet);
            continue;
        }
        if (theora.Decode(packet) == plat::video::TheoraDecoder::Frame::Error)
            continue;
        theora.PackYV12(frame);
        if (texture)
            graphic::ConvertYV12ToX8R8G8B8(frame.data(), theora.Width(), theora.Height(), 0, texture->data(),
                                           theora.Width() * 4);
    }
}

} // namespace

int main() {
    const int w = 1280, h = 720;
    std::vector<std::uint8_t> yv12(static_cast<std::size_t>(w * h * 3 / 2));
    for (std::size_t i = 0; i < yv12.size(); ++i)
        yv12[i] = static_cast<std::uint8_t>(i * 7 + i / 1280);
    std::vector<std::uint8_t> texture(static_cast<std::size_t>(w * h * 4)), source(texture.size(), 1);
    const int frames = 50;
    const std::uint8_t* luma = yv12.data();
    const std::uint8_t* v = luma + w * h;
    const std::uint8_t* u = v + (w / 2) * (h / 2);
    Compare(
        "YV12 conversion of a 1280 x 720 frame against libyuv (50 frames a round)", "conversion",
        "libyuv I420ToARGB",
        [&] {
            for (int i = 0; i < frames; ++i)
                graphic::ConvertYV12ToX8R8G8B8(yv12.data(), w, h, 0, texture.data(), w * 4);
        },
        [&] {
            for (int i = 0; i < frames; ++i)
                libyuv::I420ToARGB(luma, w, u, w / 2, v, w / 2, texture.data(), w * 4, w, h);
        },
        9);
    Compare(
        "YV12 conversion of a 1280 x 720 frame (50 frames a round)", "conversion", "copy of the output bytes",
        [&] {
            for (int i = 0; i < frames; ++i)
                graphic::ConvertYV12ToX8R8G8B8(yv12.data(), w, h, 0, texture.data(), w * 4);
        },
        [&] {
            for (int i = 0; i < frames; ++i) {
                std::memcpy(texture.data(), source.data(), texture.size());
                source[static_cast<std::size_t>(i)] ^= texture[static_cast<std::size_t>(i) + 1];
            }
        },
        9);

    theorawriter::Clip clip;
    clip.width = 1280;
    clip.height = 720;
    clip.fps = 25;
    clip.frames = 25;
    clip.pixel = [](int frame, int x, int y) {
        return theorawriter::Yuv{static_cast<std::uint8_t>(16 + (x + y + frame * 8) % 200),
                                 static_cast<std::uint8_t>(64 + x % 128),
                                 static_cast<std::uint8_t>(64 + y % 128)};
    };
    const std::string ogg = theorawriter::Encode(clip);
    Compare(
        "A 1280 x 720 clip of 25 frames", "decode and conversion", "decode alone",
        [&] { Decode(ogg, &texture); }, [&] { Decode(ogg, nullptr); }, 7);
    return 0;
}
