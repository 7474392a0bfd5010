#pragma once
// Audio paths, the listener and 3-D buffers. A path is the bus voices play on: a volume, and for
// a 3-D path one set of 3-D parameters for everything on it. Setters marked deferred are heard
// only after the listener's CommitDeferredSettings.
#include "platform/sound/sound_types.h"

#include <memory>

namespace plat::sound {

class Performance;
class Listener;
class Buffer3D;

class AudioPath : public std::enable_shared_from_this<AudioPath> {
public:
    AudioPath(std::weak_ptr<Performance> performance, PathType type);
    ~AudioPath();
    AudioPath(const AudioPath&) = delete;
    AudioPath& operator=(const AudioPath&) = delete;

    PathType GetType() const { return m_type; }
    // Hundredths of a decibel, at once (the fade time is not used).
    Result SetVolume(std::int32_t millibels, std::uint32_t fadeMilliseconds);
    // The listener, from a stereo path's primary buffer.
    Result GetListener(std::shared_ptr<Listener>& out);
    // The 3-D buffer of a 3-D path.
    Result GetBuffer3D(std::shared_ptr<Buffer3D>& out);

private:
    friend class Performance;
    friend class Buffer3D;
    std::weak_ptr<Performance> m_performance;
    PathType m_type;
    std::int32_t m_volume = 0;
    Buffer3DParams m_current; // what voices on the path use
    Buffer3DParams m_pending; // what the next commit gives them
    bool m_dirty = false;
};

class Buffer3D {
public:
    explicit Buffer3D(std::shared_ptr<AudioPath> path) : m_path(std::move(path)) {}

    Result SetAllParameters(const Buffer3DParams& params, Apply when);
    Result GetAllParameters(Buffer3DParams& params);
    Result SetPosition(const Vector3& v, Apply when);
    Result SetVelocity(const Vector3& v, Apply when);
    Result SetMinDistance(float d, Apply when);
    Result SetMaxDistance(float d, Apply when);
    Result SetConeAngles(std::uint32_t inside, std::uint32_t outside, Apply when);
    Result SetConeOrientation(const Vector3& v, Apply when);
    Result SetConeOutsideVolume(std::int32_t millibels, Apply when);

private:
    template <class F> Result change(Apply when, F&& edit);
    std::shared_ptr<AudioPath> m_path;
};

class Listener {
public:
    explicit Listener(std::weak_ptr<Performance> performance) : m_performance(std::move(performance)) {}

    Result SetPosition(const Vector3& v, Apply when);
    Result GetPosition(Vector3& v);
    Result SetVelocity(const Vector3& v, Apply when);
    Result GetVelocity(Vector3& v);
    Result SetOrientation(const Vector3& front, const Vector3& top, Apply when);
    Result GetOrientation(Vector3& front, Vector3& top);
    Result SetDistanceFactor(float f, Apply when);
    Result GetDistanceFactor(float& f);
    Result SetRolloffFactor(float f, Apply when);
    Result GetRolloffFactor(float& f);
    Result SetDopplerFactor(float f, Apply when);
    Result GetDopplerFactor(float& f);
    // Gives every deferred setting of the listener and of all 3-D buffers to the voices.
    Result CommitDeferredSettings();

private:
    template <class F> Result change(Apply when, F&& edit);
    Result read(ListenerParams& out);
    std::weak_ptr<Performance> m_performance;
};

} // namespace plat::sound
