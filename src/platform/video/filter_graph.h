#pragma once
// A video graph: the filters added to it, the connections made when their pins are rendered,
// and one streaming thread that reads the file, decodes it and presents each frame to the video
// renderer at its time. The Vorbis track plays on a voice of its own and is the clock; without
// a track or an output device a monotonic clock is. Control calls come from any thread.
#include "platform/video/filter.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plat::sound {
class StreamingVoice;
}

namespace plat::video {

class OggDemuxFilter;

enum class FilterState { Stopped = 0, Paused = 1, Running = 2 };

class FilterGraph {
public:
    FilterGraph();
    ~FilterGraph();
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    HRESULT AddFilter(const std::shared_ptr<Filter>& filter, const std::string& name);
    // Stops the graph first; the filter's connections go with it.
    HRESULT RemoveFilter(Filter* filter);
    std::vector<std::shared_ptr<Filter>> EnumFilters() const;
    // The generic source for files other than Ogg: it has no parser for any format here, so it
    // refuses every file.
    HRESULT AddSourceFilter(const std::string& path, const std::string& name, std::shared_ptr<Filter>* out);
    // Connects an output pin of a source through the decoder in the graph to its renderer.
    HRESULT Render(Filter* source, const std::string& pin);

    HRESULT Run();
    HRESULT Pause();
    // Stops the streaming thread; the next start begins at the first frame again.
    HRESULT Stop();
    HRESULT GetState(std::uint32_t timeoutMs, FilterState* state) const;

    // Seconds of stream time presented so far.
    HRESULT GetCurrentPosition(double* seconds) const;

    // One waiting event; E_ABORT when none comes within the timeout.
    HRESULT GetEvent(long* code, long* param1, long* param2, std::uint32_t timeoutMs);
    HRESULT FreeEventParams(long code, long param1, long param2);

    // S_OK when the graph can step frames (one, or several with multiple).
    HRESULT CanStep(bool multiple) const;
    // Presents the next frames, holding paused after them.
    HRESULT Step(std::uint32_t frames);

    // Whether the Vorbis track plays on a device (else the monotonic clock runs the video).
    bool HasAudioOutput() const;

private:
    struct Frame {
        std::vector<std::uint8_t> data;
        std::int64_t start = 0, stop = 0;
        bool valid = false;
    };

    void startThread(std::unique_lock<std::mutex>& lock);
    void stopThread(std::unique_lock<std::mutex>& lock);
    void streamLoop();
    std::int64_t clockNow() const; // 100 ns; call with the lock held
    void freezeClock();
    void startClock();
    void postEvent(long code);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    mutable std::condition_variable m_changed;
    std::vector<std::shared_ptr<Filter>> m_filters;

    // Connections.
    std::shared_ptr<OggDemuxFilter> m_source;
    std::shared_ptr<VideoRenderer> m_renderer;
    bool m_videoConnected = false;
    bool m_audioConnected = false;
    std::unique_ptr<sound::StreamingVoice> m_voice;

    FilterState m_state = FilterState::Stopped;
    std::thread m_thread;
    bool m_quit = false;
    bool m_prerolled = false;

    // The clock: stream time at the last start of running, and when that was.
    std::int64_t m_clockBase = 0;
    std::int64_t m_runStartedAt = 0; // steady clock, 100 ns
    bool m_audioClock = false;       // the voice's heard frames are the time
    std::int64_t m_position = 0;     // start of the last presented frame

    std::uint32_t m_stepsLeft = 0;
    std::deque<long> m_events;
};

} // namespace plat::video
