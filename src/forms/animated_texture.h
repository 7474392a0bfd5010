#pragma once
// A video played into a texture: builds the video graph for a file (the Ogg source with its
// decoders, or the generic source for other names), runs, pauses, stops and steps it for the
// animation widget, and tears it down. Every operation logs its failure on the console and
// answers 0 or 27; nothing throws.
#include "forms/animated_texture_renderer.h"
#include "platform/video/filter_graph.h"
#include "platform/video/ogg_demux_filter.h"

#include <cstdint>
#include <memory>
#include <string>

namespace graphic {

class CFileSystemSourceFilter;

class CAnimatedTexture {
public:
    CAnimatedTexture();
    ~CAnimatedTexture();
    CAnimatedTexture(const CAnimatedTexture&) = delete;
    CAnimatedTexture& operator=(const CAnimatedTexture&) = delete;

    // The file-system source request is not used: the video is read from the disk path.
    int Init(const std::string& fileName, bool keep, bool play, bool fileSystemSourceRequest,
             std::uint32_t chromaRowThreshold, bool renderEachFrame);
    int ChangeAnimation(const std::string& fileName, bool play);
    void Play();
    void Pause();
    void Stop();
    void StepFrames(int count);
    // Seeking is not offered; the time is taken and nothing changes.
    int Seek(double seconds);
    // The end of the stream and a pause waiting for the first frame to be shown.
    void CheckAnimationStatus();
    void OnBeforeReset();
    void OnAfterReset();

    bool IsPlaying() const { return m_playing; }
    bool GetRenderEachFrame() const { return m_renderEachFrame; }
    CAnimatedTextureRenderer* GetRenderer() const { return m_renderer.get(); }

private:
    int CreateSourceFilter(const std::string& fileName);
    int CreateRendererFilter();
    int RenderPins();
    void ClearGraph();
    void ReleaseGraph();

    bool m_keep = false;
    bool m_playing = false;
    bool m_play = false;
    bool m_pendingPause = false;
    std::shared_ptr<CAnimatedTextureRenderer> m_renderer;
    std::shared_ptr<CFileSystemSourceFilter> m_fileSystemSource;
    std::shared_ptr<plat::video::OggDemuxFilter> m_oggDemux;
    std::shared_ptr<plat::video::TheoraDecodeFilter> m_theoraDecoder;
    std::shared_ptr<plat::video::VorbisDecodeFilter> m_vorbisDecoder;
    // The graph with its control, position, event and step operations.
    std::unique_ptr<plat::video::FilterGraph> m_graph;
    std::shared_ptr<plat::video::Filter> m_rendererFilter;
    std::shared_ptr<plat::video::Filter> m_sourceFilter;
    bool m_renderEachFrame = false;
    bool m_fileSystemSourceFlag = true;
    std::uint32_t m_chromaRowThreshold = 0;
};

} // namespace graphic
