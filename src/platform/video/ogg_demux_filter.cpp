/*
 * Turns an Ogg file into a description of its video and audio streams, from which the output pins
 * follow. Load opens the file and hands a packet reader to ProbeOggStreams, which feeds header
 * packets to two short-lived decoders and copies out their sizes and rates. GetOutputPins then
 * reports what the last successful Load stored.
 */
#include "platform/video/ogg_demux_filter.h"

#include "platform/os/paths.h"
#include "platform/video/theora_decoder.h"
#include "platform/video/vorbis_decoder.h"

#include <fstream>

namespace plat::video {

namespace {
constexpr HRESULT kFileNotFound = MakeResult(0x80070002u);
// Headers come first; a stream whose headers are not complete after this many packets is not
// taken.
constexpr int kProbePackets = 64;
} // namespace

OggStreamsInfo ProbeOggStreams(OggPacketReader& reader) {
    OggStreamsInfo info;
    TheoraDecoder theora;
    VorbisDecoder vorbis;
    int theoraSerial = -1, vorbisSerial = -1;
    OggPacket packet;
    // The count covers packets of any stream. A file with just one of the two streams is read up
    // to 64 packets or to its end.
    for (int n = 0; n < kProbePackets && (!theora.Ready() || !vorbis.Ready()) && reader.Next(packet); ++n) {
        if (theoraSerial < 0 && packet.bos && TheoraDecoder::IsHeader(packet))
            theoraSerial = packet.serial;
        else if (vorbisSerial < 0 && packet.bos && VorbisDecoder::IsHeader(packet))
            vorbisSerial = packet.serial;
        // The bos packet that picks a stream is also its first header, so it goes on to HeaderIn
        // in the same round.
        if (packet.serial == theoraSerial && !theora.Ready() && !theora.HeaderIn(packet))
            theoraSerial = -2;
        else if (packet.serial == vorbisSerial && !vorbis.Ready() && !vorbis.HeaderIn(packet))
            vorbisSerial = -2;
    }
    if (theora.Ready()) {
        info.hasVideo = true;
        info.videoIs420 = theora.Is420();
        info.width = theora.Width();
        info.height = theora.Height();
        info.frameDuration = theora.FrameDuration();
    }
    if (vorbis.Ready()) {
        info.hasAudio = true;
        info.sampleRate = vorbis.Rate();
        info.channels = vorbis.Channels();
    }
    return info;
}

HRESULT OggDemuxFilter::Load(const std::string& path) {
    std::string resolved = plat::os::ResolvePath(path);
    std::ifstream in(resolved, std::ios::binary);
    if (!in)
        return kFileNotFound;
    // The last read may be short and still gives its bytes through gcount; the 0 after it tells
    // the reader that the input has ended.
    OggPacketReader reader([&in](void* buffer, std::size_t count) {
        in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
        return static_cast<std::size_t>(in.gcount());
    });
    OggStreamsInfo info = ProbeOggStreams(reader);
    if (!info.hasVideo && !info.hasAudio)
        return VFW_E_UNSUPPORTED_STREAM;
    // Set after both failure returns, so a failed Load leaves the earlier path and pins in place.
    m_path = resolved;
    m_info = info;
    return S_OK;
}

std::vector<std::string> OggDemuxFilter::GetOutputPins() const {
    std::vector<std::string> pins;
    if (m_info.hasVideo)
        pins.emplace_back(kVideoPin);
    if (m_info.hasAudio)
        pins.emplace_back(kAudioPin);
    return pins;
}

} // namespace plat::video
