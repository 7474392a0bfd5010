#pragma once
// The filters a video graph is built from: the Ogg demultiplexer, the two decoders, the video
// renderer that receives the frames, and sources of the engine's own. A filter is known to its
// graph by the name it was added under.
#include "platform/video/media_type.h"
#include "platform/video/result_codes.h"

#include <memory>
#include <string>
#include <vector>

namespace plat::video {

enum class FilterKind { Source, OggDemux, TheoraDecode, VorbisDecode, VideoRenderer };

class Filter {
public:
    virtual ~Filter() = default;
    virtual FilterKind GetKind() const = 0;
    // The name given when the filter was added to a graph; empty outside a graph.
    const std::string& GetName() const { return m_name; }
    // The names of its output pins.
    virtual std::vector<std::string> GetOutputPins() const { return {}; }

private:
    friend class FilterGraph;
    std::string m_name;
    bool m_inGraph = false;
};

class TheoraDecodeFilter : public Filter {
public:
    FilterKind GetKind() const override { return FilterKind::TheoraDecode; }
};

class VorbisDecodeFilter : public Filter {
public:
    FilterKind GetKind() const override { return FilterKind::VorbisDecode; }
};

// The sink of decoded frames. The graph calls it on its streaming thread.
class VideoRenderer : public Filter {
public:
    FilterKind GetKind() const override { return FilterKind::VideoRenderer; }
    virtual HRESULT CheckMediaType(const MediaType* type) = 0;
    virtual HRESULT SetMediaType(const MediaType& type) = 0;
    virtual HRESULT DoRenderSample(const MediaSample* sample) = 0;
};

} // namespace plat::video
