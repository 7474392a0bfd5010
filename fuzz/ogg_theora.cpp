// Video files: Ogg pages split into packets, the Theora and Vorbis headers, frames decoded and
// packed as YV12, converted into a texture as the video renderer does, and the sound decoded.
// Seeds: data/videos/*.ogg
// Reader: src/platform/video/ogg_packet_reader.cpp src/platform/video/theora_decoder.cpp
// src/platform/video/vorbis_decoder.cpp src/platform/video/ogg_demux_filter.cpp
// src/forms/video_conversion.cpp
#include "forms/video_conversion.h"
#include "platform/video/ogg_demux_filter.h"
#include "platform/video/theora_decoder.h"
#include "platform/video/vorbis_decoder.h"
#include "support/fuzz_engine.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

plat::video::OggPacketReader::Source Memory(const std::uint8_t* data, std::size_t size, std::size_t& at) {
    return [=, &at](void* buffer, std::size_t count) {
        std::size_t n = std::min(count, size - at);
        std::memcpy(buffer, data + at, n);
        at += n;
        return n;
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace plat::video;
    std::size_t at = 0;
    {
        OggPacketReader probe(Memory(data, size, at));
        ProbeOggStreams(probe);
    }
    at = 0;
    OggPacketReader reader(Memory(data, size, at));
    TheoraDecoder theora;
    VorbisDecoder vorbis;
    int theoraSerial = -1, vorbisSerial = -1, converted = 0;
    OggPacket packet;
    std::vector<std::uint8_t> frame, texture;
    std::vector<std::int16_t> pcm;
    // A bounded amount: a damaged stream may hold any number of packets.
    for (int n = 0; n < 2000 && reader.Next(packet); ++n) {
        if (packet.bos && theoraSerial < 0 && TheoraDecoder::IsHeader(packet))
            theoraSerial = packet.serial;
        else if (packet.bos && vorbisSerial < 0 && VorbisDecoder::IsHeader(packet))
            vorbisSerial = packet.serial;
        if (packet.serial == theoraSerial) {
            if (!theora.Ready()) {
                theora.HeaderIn(packet);
                continue;
            }
            if (theora.Decode(packet) == TheoraDecoder::Frame::Error || !theora.Is420())
                continue;
            theora.PackYV12(frame);
            // The conversion does the same to every frame of a stream, pixel by pixel: the
            // first frame shows it all, and converting each one would spend most of the run.
            if (++converted > 1)
                continue;
            const int w = theora.Width(), h = theora.Height();
            texture.resize(static_cast<std::size_t>(w) * h * 4);
            graphic::ConvertYV12ToX8R8G8B8(frame.data(), w, h, 0, texture.data(), w * 4);
        } else if (packet.serial == vorbisSerial) {
            if (!vorbis.Ready())
                vorbis.HeaderIn(packet);
            else
                vorbis.Decode(packet, pcm);
            if (pcm.size() > (1u << 20))
                pcm.clear();
        }
    }
    return 0;
}
