#pragma once
// One playing (or waiting) instance of a segment on an audio path. States are told apart by
// their address; the performance keeps them until they end or are stopped.
#include <cstdint>
#include <memory>

namespace plat::sound {

class Segment;
class AudioPath;
class Voice;

class SegmentState {
public:
    SegmentState(std::shared_ptr<Segment> segment, std::shared_ptr<AudioPath> path);
    ~SegmentState();
    SegmentState(const SegmentState&) = delete;
    SegmentState& operator=(const SegmentState&) = delete;

    Segment* GetSegment() const { return m_segment.get(); }

private:
    friend class Performance;
    enum class Phase { Queued, Playing, Finished };

    std::shared_ptr<Segment> m_segment;
    std::shared_ptr<AudioPath> m_path;
    // The state this one waits for; cleared when that one ends.
    SegmentState* m_after = nullptr;
    Phase m_phase = Phase::Queued;
    std::unique_ptr<Voice> m_voice;
};

} // namespace plat::sound
