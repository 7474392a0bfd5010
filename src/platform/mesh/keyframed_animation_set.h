#pragma once
// A set of key-frame animations, one per named frame, each with scale, rotation and translation
// keys. Queries interpolate linearly between keys (rotations by spherical interpolation) and hold
// the first and last key outside their range. A kind of keys an animation lacks answers the
// identity: scale 1, no rotation, no translation. Shared by reference count.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/quaternion.h"
#include "platform/math/vector.h"
#include "platform/mesh/result_codes.h"

namespace plat::mesh {

struct KeyVector3 {
    float Time = 0;
    math::Vector3 Value;
};

struct KeyQuaternion {
    float Time = 0;
    math::Quaternion Value;
};

enum PlaybackType : uint32_t { PLAY_LOOP = 0, PLAY_ONCE = 1, PLAY_PINGPONG = 2 };

class KeyframedAnimationSet {
public:
    // Callback keys are not offered: no caller asks for them.
    static HResult Create(const std::string& name, double ticksPerSecond, PlaybackType playback,
                          uint32_t numAnimations, KeyframedAnimationSet** out);

    KeyframedAnimationSet(const KeyframedAnimationSet&) = delete;
    KeyframedAnimationSet& operator=(const KeyframedAnimationSet&) = delete;
    uint32_t AddRef();
    uint32_t Release();

    // Keys are taken in time order (they are sorted when given out of order). Answers the
    // animation's index; fails when all animations are registered or the name is taken.
    HResult RegisterAnimationSRTKeys(const std::string& name, uint32_t numScaleKeys, uint32_t numRotationKeys,
                                     uint32_t numTranslationKeys, const KeyVector3* scaleKeys,
                                     const KeyQuaternion* rotationKeys, const KeyVector3* translationKeys,
                                     uint32_t* index);

    // position is in ticks.
    HResult GetSRT(double position, uint32_t animation, math::Vector3* scale, math::Quaternion* rotation,
                   math::Vector3* translation) const;

    const std::string& GetName() const { return m_name; }
    uint32_t GetNumAnimations() const { return static_cast<uint32_t>(m_animations.size()); }
    double GetSourceTicksPerSecond() const { return m_ticksPerSecond; }
    PlaybackType GetPlaybackType() const { return m_playback; }
    HResult GetAnimationIndexByName(const std::string& name, uint32_t* index) const;

private:
    struct Animation {
        std::string name;
        std::vector<KeyVector3> scale;
        std::vector<KeyQuaternion> rotation;
        std::vector<KeyVector3> translation;
    };
    KeyframedAnimationSet() = default;
    ~KeyframedAnimationSet() = default;

    uint32_t m_refs = 1;
    std::string m_name;
    double m_ticksPerSecond = 1;
    PlaybackType m_playback = PLAY_LOOP;
    uint32_t m_capacity = 0;
    std::vector<Animation> m_animations;
};

} // namespace plat::mesh
