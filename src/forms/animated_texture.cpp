/*
 * Builds a filter graph for one video file and drives it, with the decoded frames ending up in the
 * renderer's texture. Init makes the graph, adds the source and renderer filters and renders the
 * pins last, because that step reads them from the source filter; ChangeAnimation repeats these
 * stages on the graph it already has. A still picture is made by running the graph with
 * m_pendingPause set, and CheckAnimationStatus must then be called repeatedly, since it carries
 * out that pause. ReleaseGraph takes everything down again.
 */
#include "forms/animated_texture.h"

#include "core/console.h"
#include "core/exceptions.h"
#include "core/file_system.h"
#include "core/string_helpers.h"
#include "forms/file_system_source_filter.h"

#include <chrono>
#include <thread>

namespace graphic {

namespace video = plat::video;

namespace {

void Log(const std::string& text) {
    if (g_console)
        g_console->PrintNoRefresh(text, true);
}

// The length test comes first because text.size() - n is unsigned: with "gg" and a tail of 3
// letters it would wrap round to a huge position.
bool EndsWith(const std::string& text, const char* tail) {
    const std::size_t n = std::char_traits<char>::length(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

} // namespace

CAnimatedTexture::CAnimatedTexture() = default;

CAnimatedTexture::~CAnimatedTexture() {
    ReleaseGraph();
}

// Answers 27 as soon as one stage fails but leaves the graph object in place, so a later
// ChangeAnimation reuses it instead of coming back here.
int CAnimatedTexture::Init(const std::string& fileName, bool keep, bool play, bool,
                           std::uint32_t chromaRowThreshold, bool renderEachFrame) {
    m_keep = keep;
    m_play = play;
    m_chromaRowThreshold = chromaRowThreshold;
    m_renderEachFrame = renderEachFrame;
    // Selects the disk branch of CreateSourceFilter. The member starts out true, so without this
    // line the file-system source would be built.
    m_fileSystemSourceFlag = false;
    m_graph = std::make_unique<video::FilterGraph>();
    if (CreateSourceFilter(fileName) != 0 || CreateRendererFilter() != 0 || RenderPins() != 0)
        return 27;
    if (m_play) {
        if (video::Failed(m_graph->Run())) {
            Log("CAnimatedTexture::Init - could not run the DirectShow graph");
            return 27;
        }
    } else {
        // The graph is run even when only a still is wanted, to get the first frame through. A
        // failed run is just logged and Init goes on to answer 0, whereas with play set it counts
        // as a failure.
        if (video::Failed(m_graph->Run()))
            Log("CAnimatedTexture::Init - could not run the DirectShow graph - for first frame");
        m_pendingPause = true;
    }
    m_playing = true;
    return 0;
}

int CAnimatedTexture::CreateSourceFilter(const std::string& fileName) {
    m_sourceFilter.reset();
    const std::string name = ToLower(fileName);
    if (m_fileSystemSourceFlag) {
        video::HRESULT hr = video::S_OK;
        auto source = std::make_shared<CFileSystemSourceFilter>(name, &hr);
        if (video::Failed(hr)) {
            Log("graphic::CAnimatedTexture::CreateSourceFilter - could not create FileSystemSourceFilter");
            return 27;
        }
        if (video::Failed(m_graph->AddFilter(source, "FILESYSTEMSOURCE"))) {
            Log("graphic::CAnimatedTexture::CreateSourceFilter - could not add source filter to the graph");
            return 27;
        }
        m_fileSystemSource = source;
        m_sourceFilter = source;
        return 0;
    }
    if (!g_fileSystem || !g_fileSystem->FileExists(name)) {
        Log("graphic::CAnimatedTexture::CreateSourceFilter - video file to be opened doesn't exist: " + name);
        return 27;
    }
    // The video is opened from the disk, also when the name was found in a pack.
    const std::string path = g_fileSystem->GetRootPath(true) + name;
    if (EndsWith(name, "ogg")) {
        auto demux = std::make_shared<video::OggDemuxFilter>();
        if (video::Failed(demux->Load(path))) {
            // Not the end of the attempt: m_sourceFilter is still null, so the generic source
            // below is tried with the same path.
            Log("graphic::CAnimatedTexture::CreateSourceFilter - Ogg demultiplexer failed to load file: " +
                name);
        } else {
            m_oggDemux = demux;
            m_graph->AddFilter(demux, "Ogg Source");
            m_sourceFilter = demux;
            // The decoders join the graph here so that they are present when RenderPins renders
            // the demultiplexer's pins.
            m_theoraDecoder = std::make_shared<video::TheoraDecodeFilter>();
            m_graph->AddFilter(m_theoraDecoder, "Theora Decoder");
            m_vorbisDecoder = std::make_shared<video::VorbisDecodeFilter>();
            m_graph->AddFilter(m_vorbisDecoder, "Vorbis Decoder");
        }
    }
    // The first test skips the generic source when the demultiplexer already serves as the source,
    // so the file does not get two source filters.
    if (!m_sourceFilter && video::Failed(m_graph->AddSourceFilter(path, "SOURCE", &m_sourceFilter))) {
        Log("graphic::CAnimatedTexture::CreateSourceFilter - error adding source filter for: " + name);
        return 27;
    }
    return 0;
}

// The renderer is held twice, as its own type for texture access and as a plain filter for the
// graph. Both pointers share one object, so they have to be reset together for it to go away.
int CAnimatedTexture::CreateRendererFilter() {
    video::HRESULT hr = video::S_OK;
    auto renderer = std::make_shared<CAnimatedTextureRenderer>(m_chromaRowThreshold, m_renderEachFrame, &hr);
    if (video::Failed(hr)) {
        Log("graphic::CAnimatedTexture::CreateRendererFilter - could not create texture renderer object");
        return 27;
    }
    m_renderer = renderer;
    m_rendererFilter = renderer;
    if (video::Failed(m_graph->AddFilter(renderer, "ANIMATEDTEXTURERENDERER"))) {
        Log("graphic::CAnimatedTexture::CreateRendererFilter - could not add renderer filter to the graph");
        return 27;
    }
    return 0;
}

// A pin that cannot be rendered is logged and passed over, so trouble with a sound pin does not
// cost the picture; the answer is 0 either way. m_sourceFilter must be set, which holds once
// CreateSourceFilter has answered 0.
int CAnimatedTexture::RenderPins() {
    for (const std::string& pin : m_sourceFilter->GetOutputPins())
        if (video::Failed(m_graph->Render(m_sourceFilter.get(), pin)))
            Log("graphic::CAnimatedTexture::RenderPins - could not render source output pin: " + pin);
    return 0;
}

// Takes at most one event per call, with a timeout of 0 so that the caller is not held up, and
// then looks at the pending pause.
void CAnimatedTexture::CheckAnimationStatus() {
    if (!m_graph)
        return;
    long code = 0, p1 = 0, p2 = 0;
    if (video::Succeeded(m_graph->GetEvent(&code, &p1, &p2, 0))) {
        // With m_play set, the end of the stream changes nothing here and m_playing stays true.
        if (code == video::EC_COMPLETE && !m_play) {
            m_pendingPause = true;
            m_graph->Pause();
            m_playing = false;
        }
        if (video::Failed(m_graph->FreeEventParams(code, p1, p2)))
            Log("CAnimatedTexture::CheckAnimationStatus - could not free event data");
    }
    double position = 0;
    // A position above 0 is taken as the sign that playback has got under way; pausing earlier
    // could freeze the graph before its first frame. Clearing the flag makes the pause happen
    // once.
    if (m_pendingPause && video::Succeeded(m_graph->GetCurrentPosition(&position)) && position > 0) {
        m_graph->Pause();
        m_playing = false;
        m_pendingPause = false;
    }
}

// The pending pause is dropped first, otherwise a later CheckAnimationStatus would halt the video
// again. m_play keeps its value and still decides what the end of the stream does.
void CAnimatedTexture::Play() {
    if (!m_graph)
        return;
    m_pendingPause = false;
    m_graph->Run();
    m_playing = true;
}

void CAnimatedTexture::Pause() {
    if (!m_graph)
        return;
    m_graph->Pause();
    m_playing = false;
}

// The graph does not remain stopped: it is run again with a pause pending, so IsPlaying answers
// true until CheckAnimationStatus sees the position move.
void CAnimatedTexture::Stop() {
    if (!m_graph)
        return;
    m_graph->Stop();
    m_pendingPause = true;
    m_graph->Run();
    m_playing = true;
}

void CAnimatedTexture::StepFrames(int count) {
    if (!m_graph)
        return;
    // A count of 1 is asked about as a single step, other counts as a multiple one. A refusal
    // leaves the graph running or paused as it was.
    const bool multiple = count != 1;
    if (video::Failed(m_graph->CanStep(multiple))) {
        Log(multiple ? "CAnimatedTexture::StepFrames - could not step this amount of frames"
                     : "CAnimatedTexture::StepFrames - could not step one frame");
        return;
    }
    m_graph->Pause();
    m_playing = false;
    m_graph->Step(static_cast<std::uint32_t>(count));
}

int CAnimatedTexture::Seek(double) {
    return 0;
}

// Fetches the filter list anew after each removal, so it never walks a list that the removal has
// changed. The caller must have checked m_graph.
void CAnimatedTexture::ClearGraph() {
    for (auto filters = m_graph->EnumFilters(); !filters.empty(); filters = m_graph->EnumFilters())
        m_graph->RemoveFilter(filters.front().get());
}

int CAnimatedTexture::ChangeAnimation(const std::string& fileName, bool play) {
    if (!m_graph) {
        ReleaseGraph();
        return Init(fileName, m_keep, play, m_fileSystemSourceFlag, m_chromaRowThreshold, m_renderEachFrame);
    }
    m_play = play;
    m_graph->Stop();
    m_playing = false;
    std::int32_t oldWidth = 0, oldHeight = 0;
    plat::gfx::Texture* oldTexture = nullptr;
    if (m_renderer) {
        oldWidth = m_renderer->GetVideoWidth();
        oldHeight = m_renderer->GetVideoHeight();
        // The old renderer is about to be destroyed, so its display texture is taken out with its
        // reference. From here on that reference must be released or handed to the new renderer on
        // every way out.
        oldTexture = m_renderer->TakeTexture();
    }
    ClearGraph();
    m_sourceFilter.reset();
    m_rendererFilter.reset();
    m_renderer.reset();
    m_oggDemux.reset();
    m_theoraDecoder.reset();
    m_vorbisDecoder.reset();
    m_fileSystemSource.reset();
    if (CreateSourceFilter(fileName) != 0 || CreateRendererFilter() != 0 || RenderPins() != 0) {
        plat::gfx::SafeRelease(oldTexture);
        return 27;
    }
    // A video of the same size keeps showing the old frame until its first one arrives.
    if (oldTexture && m_renderer->GetTexture() && m_renderer->GetVideoWidth() == oldWidth &&
        m_renderer->GetVideoHeight() == oldHeight)
        m_renderer->ReplaceTexture(oldTexture);
    else
        plat::gfx::SafeRelease(oldTexture);
    // Runs in both modes; only the treatment of a failure differs, as in Init.
    const bool ran = video::Succeeded(m_graph->Run());
    if (!m_play) {
        if (!ran)
            Log("graphic::CAnimatedTexture::ChangeAnimation - could not run the DirectShow graph - for first "
                "frame");
        m_playing = true;
        m_pendingPause = true;
        return 0;
    }
    if (!ran) {
        Log("graphic::CAnimatedTexture::ChangeAnimation - could not run the DirectShow graph");
        return 27;
    }
    m_playing = true;
    return 0;
}

void CAnimatedTexture::OnBeforeReset() {
    if (m_renderer)
        m_renderer->OnBeforeReset();
}

void CAnimatedTexture::OnAfterReset() {
    if (m_renderer)
        m_renderer->OnAfterReset();
}

// Works from any state, also without a graph or when called twice, because the members are null
// afterwards.
void CAnimatedTexture::ReleaseGraph() {
    m_playing = false;
    if (m_graph) {
        m_graph->Stop();
        ClearGraph();
        plat::video::FilterState state = plat::video::FilterState::Running;
        // Waits for the graph to report that it has stopped, in at most 50 rounds with a 10 ms
        // sleep after each unsuccessful one, so a graph that never stops cannot hang the caller.
        for (int waited = 0; waited < 500; waited += 10) {
            if (video::Succeeded(m_graph->GetState(10, &state)) && state == plat::video::FilterState::Stopped)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    m_graph.reset();
    m_sourceFilter.reset();
    m_rendererFilter.reset();
    m_renderer.reset();
    m_oggDemux.reset();
    m_theoraDecoder.reset();
    m_vorbisDecoder.reset();
    m_fileSystemSource.reset();
}

} // namespace graphic
