/*
 * Stores sorted scale, rotation and translation keys per named animation and samples them at a
 * position in ticks. Registration validates and sorts the keys once, so that each query can find
 * its place by binary search in Locate. The playback type and tick rate are only stored and
 * reported; GetSRT does not wrap or scale the position.
 */
#include "platform/mesh/keyframed_animation_set.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace plat::mesh {

using math::Quaternion;
using math::Vector3;

namespace {
// The key at or before the position and the fraction towards the next one; the ends hold.
template <typename Key>
void Locate(const std::vector<Key>& keys, double position, size_t& at, float& fraction) {
    // A zero fraction tells the caller to use keys[at] alone. It must then not read keys[at + 1],
    // which may lie past the end.
    fraction = 0;
    // The keys must not be empty here; both callers test that first.
    if (position <= keys.front().Time) {
        at = 0;
        return;
    }
    if (position >= keys.back().Time) {
        at = keys.size() - 1;
        return;
    }
    // The end checks above guarantee a key on each side. With keys at 0, 10 and 20 and position
    // 15, next is index 2, at is 1 and the fraction 0.5. Among inner keys of equal time the last
    // one is taken.
    auto next = std::upper_bound(keys.begin(), keys.end(), position,
                                 [](double p, const Key& k) { return p < k.Time; });
    at = static_cast<size_t>(next - keys.begin()) - 1;
    double span = keys[at + 1].Time - keys[at].Time;
    fraction = span > 0 ? static_cast<float>((position - keys[at].Time) / span) : 0.0f;
}

Vector3 Sample(const std::vector<KeyVector3>& keys, double position, const Vector3& none) {
    if (keys.empty())
        return none;
    size_t at;
    float fraction;
    Locate(keys, position, at, fraction);
    if (fraction == 0)
        return keys[at].Value;
    return math::Vec3Lerp(keys[at].Value, keys[at + 1].Value, fraction);
}

template <typename Key> bool Valid(const Key* keys, uint32_t count) {
    if (count > 0 && !keys)
        return false;
    // A NaN time would break the ordering that the sort and the binary search rely on.
    for (uint32_t i = 0; i < count; ++i)
        if (!std::isfinite(keys[i].Time))
            return false;
    return true;
}

template <typename Key> std::vector<Key> Sorted(const Key* keys, uint32_t count) {
    std::vector<Key> out(keys, keys + count);
    // Stable, so keys with equal times keep the order they were given in, which decides the one
    // Locate picks.
    std::stable_sort(out.begin(), out.end(), [](const Key& a, const Key& b) { return a.Time < b.Time; });
    return out;
}
} // namespace

HResult KeyframedAnimationSet::Create(const std::string& name, double ticksPerSecond, PlaybackType playback,
                                      uint32_t numAnimations, KeyframedAnimationSet** out) {
    if (!out)
        return kResultInvalidCall;
    *out = nullptr;
    // Written as a negated comparison so that a NaN rate is refused too.
    if (!(ticksPerSecond > 0) || numAnimations == 0 || playback > PLAY_PINGPONG)
        return kResultInvalidCall;
    auto* set = new (std::nothrow) KeyframedAnimationSet();
    if (!set)
        return kResultOutOfMemory;
    set->m_name = name;
    set->m_ticksPerSecond = ticksPerSecond;
    set->m_playback = playback;
    set->m_capacity = numAnimations;
    *out = set;
    return kResultOk;
}

uint32_t KeyframedAnimationSet::AddRef() {
    return ++m_refs;
}

uint32_t KeyframedAnimationSet::Release() {
    // The count is kept in a local because the member is gone after the delete.
    uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HResult KeyframedAnimationSet::RegisterAnimationSRTKeys(const std::string& name, uint32_t numScaleKeys,
                                                        uint32_t numRotationKeys, uint32_t numTranslationKeys,
                                                        const KeyVector3* scaleKeys,
                                                        const KeyQuaternion* rotationKeys,
                                                        const KeyVector3* translationKeys, uint32_t* index) {
    // All checks come before any change, so a refused registration leaves the set as it was.
    if (m_animations.size() >= m_capacity || !Valid(scaleKeys, numScaleKeys) ||
        !Valid(rotationKeys, numRotationKeys) || !Valid(translationKeys, numTranslationKeys))
        return kResultInvalidCall;
    // Unique names let GetAnimationIndexByName stop at its first match.
    for (const Animation& a : m_animations)
        if (a.name == name)
            return kResultInvalidCall;
    Animation a;
    a.name = name;
    a.scale = Sorted(scaleKeys, numScaleKeys);
    a.rotation = Sorted(rotationKeys, numRotationKeys);
    a.translation = Sorted(translationKeys, numTranslationKeys);
    m_animations.push_back(std::move(a));
    // The index stays good for the life of the set, since animations are only appended.
    if (index)
        *index = static_cast<uint32_t>(m_animations.size() - 1);
    return kResultOk;
}

HResult KeyframedAnimationSet::GetSRT(double position, uint32_t animation, Vector3* scale,
                                      Quaternion* rotation, Vector3* translation) const {
    // A NaN position would pass both end checks in Locate and send the search to the end, making
    // keys[at + 1] read past the last key. Infinite positions are fine and hold an end key.
    if (animation >= m_animations.size() || std::isnan(position))
        return kResultInvalidCall;
    const Animation& a = m_animations[animation];
    if (scale)
        *scale = Sample(a.scale, position, Vector3(1, 1, 1));
    if (translation)
        *translation = Sample(a.translation, position, Vector3());
    if (rotation) {
        // Rotations do not go through Sample because they need spherical instead of linear
        // interpolation.
        if (a.rotation.empty()) {
            *rotation = math::QuaternionIdentity();
        } else {
            size_t at;
            float fraction;
            Locate(a.rotation, position, at, fraction);
            *rotation = fraction == 0
                            ? a.rotation[at].Value
                            : math::QuaternionSlerp(a.rotation[at].Value, a.rotation[at + 1].Value, fraction);
        }
    }
    return kResultOk;
}

HResult KeyframedAnimationSet::GetAnimationIndexByName(const std::string& name, uint32_t* index) const {
    // On a miss the loop ends with the caller's index untouched.
    for (size_t i = 0; i < m_animations.size(); ++i) {
        if (m_animations[i].name == name) {
            if (index)
                *index = static_cast<uint32_t>(i);
            return kResultOk;
        }
    }
    return kResultInvalidCall;
}

} // namespace plat::mesh
