#pragma once
// The animation control of a whole X-file model: every setting goes to all frame animators of
// the object, which share the end bound of the longest animation. The frame animators belong to
// their frames; this list only refers to them.
#include "scene/gr_object_xfile_frame_animator.h"

#include <cstdint>
#include <vector>

namespace graphic {

class CGrObjectXFileAnimator {
public:
    // Takes a frame animator in; a longer animation moves every end bound to its length.
    void AddFrameAnimator(CGrObjectXFileFrameAnimator* animator, std::uint32_t length);
    // Forgets a frame animator that is deleted before this object.
    void RemoveFrameAnimator(CGrObjectXFileFrameAnimator* animator);

    void SetEnd(std::uint32_t end);
    void Play();
    void Stop();
    void Seek(std::uint32_t frame);
    void SetBoundaries(std::uint32_t start, std::uint32_t end);
    void SetLoop(bool loop);
    // 0 forward, anything else backward.
    void SetDirection(int direction);
    void SetFps(float fps);
    void Update();
    // Replaces the millisecond clock of every frame animator (null restores the system's).
    void SetClock(CGrObjectXFileFrameAnimator::Clock clock);
    // Those of the first frame animator: false and 0 without one.
    bool IsPlaying();
    int GetFrame();

    std::uint32_t GetLength() const { return m_length; }
    const std::vector<CGrObjectXFileFrameAnimator*>& GetFrameAnimators() const { return m_animators; }

private:
    std::vector<CGrObjectXFileFrameAnimator*> m_animators;
    std::uint32_t m_length = 0;
};

} // namespace graphic
