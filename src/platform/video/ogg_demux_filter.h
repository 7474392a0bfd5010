#pragma once
// The source of Ogg files: loading a file reads the headers of its Theora and Vorbis streams,
// which become the filter's output pins. The graph reads the file again from its start on its
// streaming thread every time it starts.
#include "platform/video/filter.h"
#include "platform/video/ogg_packet_reader.h"

#include <cstdint>
#include <string>

namespace plat::video {

struct OggStreamsInfo {
    bool hasVideo = false;
    bool videoIs420 = false;
    std::int32_t width = 0, height = 0;
    std::int64_t frameDuration = 0; // 100 ns
    bool hasAudio = false;
    std::uint32_t sampleRate = 0, channels = 0;
};

class OggDemuxFilter : public Filter {
public:
    static constexpr const char* kVideoPin = "Theora Out";
    static constexpr const char* kAudioPin = "Vorbis Out";

    FilterKind GetKind() const override { return FilterKind::OggDemux; }
    // The path is resolved as the os layer does (either separator, any case). Fails for a file
    // that cannot be read or holds neither stream.
    HRESULT Load(const std::string& path);
    std::vector<std::string> GetOutputPins() const override;

    const std::string& GetPath() const { return m_path; }
    const OggStreamsInfo& GetInfo() const { return m_info; }

private:
    std::string m_path;
    OggStreamsInfo m_info;
};

// Reads the headers of the first Theora and Vorbis streams of Ogg bytes.
OggStreamsInfo ProbeOggStreams(OggPacketReader& reader);

} // namespace plat::video
