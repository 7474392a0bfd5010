#pragma once
// The key-frame animation of one frame of an X-file model: the scale, rotation and translation
// keys of one Animation object of the file, played on the millisecond clock in frames (30 per
// second unless set) between two bounds, looping or not, forward or backward. Each advance sets
// the frame's animation matrix. Scale and translation come from the mesh layer's key-frame set;
// rotations are interpolated here and inverted, as the files store them.
#include "platform/math/quaternion.h"
#include "platform/mesh/keyframed_animation_set.h"

#include <cstdint>
#include <vector>

namespace plat::mesh {
class XFileData;
}

namespace graphic {

class CGrObjectXFile;
class CGrObjectXFileFrame;

// Animation set-up failed.
constexpr int kAnimationFailed = 66;

class CGrObjectXFileFrameAnimator {
public:
    // Milliseconds, wrapping at 32 bits; the multimedia clock unless replaced.
    using Clock = std::uint32_t (*)();

    struct RotationKey {
        float time = 0;
        plat::math::Quaternion rotation;
    };

    CGrObjectXFileFrameAnimator();
    ~CGrObjectXFileFrameAnimator();
    CGrObjectXFileFrameAnimator(const CGrObjectXFileFrameAnimator&) = delete;
    CGrObjectXFileFrameAnimator& operator=(const CGrObjectXFileFrameAnimator&) = delete;

    // Reads an Animation object: binds the frame it names and takes its keys. 0, or 66 with the
    // frame detached again (the caller then deletes this animator).
    int Init(CGrObjectXFile* object, const plat::mesh::XFileData& animation);

    void Start(int direction);
    void Play();
    // Rewinds to the start bound (the end bound when playing backward).
    void Stop();
    // Clamped to the bounds.
    void Seek(std::uint32_t frame);
    void SetEnd(std::uint32_t end);
    void SetBoundaries(std::uint32_t start, std::uint32_t end);
    // Advances by the time passed since the last advance and applies the pose to the frame.
    void Update();
    // Both first catch up when the owner is not drawn, so a hidden animation still runs out.
    bool IsPlaying();
    int GetFrame();
    // The target takes every setting, the state and the keys, bound to the given frame.
    void CopyTo(CGrObjectXFileFrameAnimator* target, CGrObjectXFileFrame* frame) const;

    void SetLoop(bool loop) { m_loop = loop; }
    void SetDirection(int direction) { m_direction = direction; }
    void SetFps(float fps) { m_fps = fps; }
    void SetClock(Clock clock) { m_clock = clock; }

    bool GetLoop() const { return m_loop; }
    int GetDirection() const { return m_direction; }
    float GetFps() const { return m_fps; }
    float GetCurrentFrame() const { return m_current; }
    std::uint32_t GetLength() const { return m_length; }
    std::uint32_t GetStart() const { return m_start; }
    std::uint32_t GetEnd() const { return m_end; }
    CGrObjectXFileFrame* GetAnimatedFrame() const { return m_frame; }

private:
    std::uint32_t Now() const;
    bool Backward() const { return m_direction != 0; }
    // Reads one AnimationKey object into the key lists, as far as its data goes.
    void ReadKeys(const plat::mesh::XFileData& key, std::vector<plat::mesh::KeyVector3>& scale,
                  std::vector<plat::mesh::KeyVector3>& translation);
    void ReadOptions(const plat::mesh::XFileData& options);
    // Binds the frame a reference names: false with the reason logged.
    bool Bind(CGrObjectXFile* object, const plat::mesh::XFileData& reference);
    plat::math::Quaternion RotationAt(float frame) const;

    bool m_loop = true;
    int m_direction = 0;
    float m_fps = 30.0f;
    CGrObjectXFileFrame* m_frame = nullptr;
    plat::mesh::KeyframedAnimationSet* m_keys = nullptr;
    float m_current = 0;
    std::uint32_t m_timeBase = 0;
    bool m_playing = false;
    bool m_dirty = false;
    std::uint32_t m_length = 0;
    std::uint32_t m_start = 0;
    std::uint32_t m_end = 0;
    std::vector<RotationKey> m_rotationKeys;
    Clock m_clock = nullptr;
};

} // namespace graphic
