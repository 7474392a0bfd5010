/*
 * Edits the volume and 3-D settings that voices play with, on behalf of the Performance that owns
 * those voices. Setters write a pending copy first; an immediate one publishes it at once, while a
 * deferred one waits for Performance::commitDeferred. Paths and listeners hold the Performance
 * weakly, so their calls fail once it is gone. Buffer3D and Listener objects store no settings
 * themselves: these sit in the path and in the Performance, so several handles to one target see
 * the same values.
 */
#include "platform/sound/audio_path.h"

#include "platform/sound/performance_scope.h"

#include <algorithm>

namespace plat::sound {

AudioPath::AudioPath(std::weak_ptr<Performance> performance, PathType type)
    : m_performance(std::move(performance)), m_type(type) {}

AudioPath::~AudioPath() {
    // The Performance lists its paths by raw pointer, so the entry has to go before the memory
    // does. When the Performance itself is already dying, lock() gives null and there is no list
    // left to tidy.
    if (std::shared_ptr<Performance> p = m_performance.lock()) {
        std::lock_guard lock(p->m_mutex);
        p->m_paths.erase(std::remove(p->m_paths.begin(), p->m_paths.end(), this), p->m_paths.end());
    }
}

Result AudioPath::SetVolume(std::int32_t millibels, std::uint32_t) {
    std::shared_ptr<Performance> p = m_performance.lock();
    if (!p)
        return kFail;
    PerformanceScope scope(*p, p->m_impl.get());
    // Paths can only attenuate: 500 becomes 0 and -12000 becomes -10000.
    m_volume = std::clamp(millibels, -10000, 0);
    p->applyPathVolume(this);
    return kOk;
}

Result AudioPath::GetListener(std::shared_ptr<Listener>& out) {
    std::shared_ptr<Performance> p = m_performance.lock();
    if (!p || m_type != PathType::DynamicStereo)
        return kNoInterface;
    // The listener object exists from a successful InitAudio until CloseDown; outside that span
    // the call gives kFail, whereas a 3-D path gives kNoInterface.
    std::lock_guard lock(p->m_mutex);
    if (!p->m_listenerObject)
        return kFail;
    out = p->m_listenerObject;
    return kOk;
}

Result AudioPath::GetBuffer3D(std::shared_ptr<Buffer3D>& out) {
    if (m_type != PathType::Dynamic3D)
        return kNoInterface;
    // Each call makes a new handle, which keeps this path alive for as long as it is held.
    out = std::make_shared<Buffer3D>(shared_from_this());
    return kOk;
}

// Common route of the Buffer3D setters: edit alters the path's pending set, and the choice of when
// decides whether the voices hear it now.
template <class F> Result Buffer3D::change(Apply when, F&& edit) {
    std::shared_ptr<Performance> p = m_path->m_performance.lock();
    if (!p)
        return kFail;
    PerformanceScope scope(*p, p->m_impl.get());
    edit(m_path->m_pending);
    if (when == Apply::Deferred) {
        // The mark is what makes commitDeferred copy this path's pending set; without it the edit
        // would stay silent.
        m_path->m_dirty = true;
        return kOk;
    }
    // At once: this setting and any deferred ones of this buffer.
    m_path->m_current = m_path->m_pending;
    m_path->m_dirty = false;
    // Despite its name this also resends the 3-D parameters, which is how the new set reaches
    // voices already playing.
    p->applyPathVolume(m_path.get());
    return kOk;
}

Result Buffer3D::SetAllParameters(const Buffer3DParams& params, Apply when) {
    // Replaces the whole pending set, including earlier deferred edits that were not yet
    // committed.
    return change(when, [&](Buffer3DParams& b) { b = params; });
}

Result Buffer3D::GetAllParameters(Buffer3DParams& params) {
    std::shared_ptr<Performance> p = m_path->m_performance.lock();
    if (!p)
        return kFail;
    std::lock_guard lock(p->m_mutex);
    // Reads the pending set, so a deferred value is returned before it can be heard.
    params = m_path->m_pending;
    return kOk;
}

Result Buffer3D::SetPosition(const Vector3& v, Apply when) {
    return change(when, [&](Buffer3DParams& b) { b.position = v; });
}

Result Buffer3D::SetVelocity(const Vector3& v, Apply when) {
    return change(when, [&](Buffer3DParams& b) { b.velocity = v; });
}

Result Buffer3D::SetMinDistance(float d, Apply when) {
    return change(when, [&](Buffer3DParams& b) { b.minDistance = d; });
}

Result Buffer3D::SetMaxDistance(float d, Apply when) {
    return change(when, [&](Buffer3DParams& b) { b.maxDistance = d; });
}

Result Buffer3D::SetConeAngles(std::uint32_t inside, std::uint32_t outside, Apply when) {
    return change(when, [&](Buffer3DParams& b) {
        b.insideConeAngle = inside;
        b.outsideConeAngle = outside;
    });
}

Result Buffer3D::SetConeOrientation(const Vector3& v, Apply when) {
    return change(when, [&](Buffer3DParams& b) { b.coneOrientation = v; });
}

Result Buffer3D::SetConeOutsideVolume(std::int32_t millibels, Apply when) {
    return change(when, [&](Buffer3DParams& b) { b.coneOutsideVolume = millibels; });
}

// Unlike the Buffer3D version, an immediate change here runs the full commit, so deferred settings
// of all 3-D paths become audible along with it. It also needs an open context, as the commit
// talks to OpenAL directly.
template <class F> Result Listener::change(Apply when, F&& edit) {
    std::shared_ptr<Performance> p = m_performance.lock();
    if (!p)
        return kFail;
    PerformanceScope scope(*p, p->m_impl.get());
    if (!p->m_impl->context)
        return kFail;
    edit(p->m_listenerPending);
    p->m_listenerDirty = true;
    if (when == Apply::Immediate)
        p->commitDeferred();
    return kOk;
}

// Hands out the pending values and needs no open context. When the Performance is gone, out is
// left alone, so the getters built on this then return the defaults of a fresh ListenerParams
// together with kFail.
Result Listener::read(ListenerParams& out) {
    std::shared_ptr<Performance> p = m_performance.lock();
    if (!p)
        return kFail;
    std::lock_guard lock(p->m_mutex);
    out = p->m_listenerPending;
    return kOk;
}

Result Listener::SetPosition(const Vector3& v, Apply when) {
    return change(when, [&](ListenerParams& l) { l.position = v; });
}

Result Listener::GetPosition(Vector3& v) {
    ListenerParams l;
    Result r = read(l);
    v = l.position;
    return r;
}

Result Listener::SetVelocity(const Vector3& v, Apply when) {
    return change(when, [&](ListenerParams& l) { l.velocity = v; });
}

Result Listener::GetVelocity(Vector3& v) {
    ListenerParams l;
    Result r = read(l);
    v = l.velocity;
    return r;
}

Result Listener::SetOrientation(const Vector3& front, const Vector3& top, Apply when) {
    // Both vectors change in one edit, so an immediate call never publishes a new front with an
    // old top.
    return change(when, [&](ListenerParams& l) {
        l.front = front;
        l.top = top;
    });
}

Result Listener::GetOrientation(Vector3& front, Vector3& top) {
    ListenerParams l;
    Result r = read(l);
    front = l.front;
    top = l.top;
    return r;
}

Result Listener::SetDistanceFactor(float f, Apply when) {
    return change(when, [&](ListenerParams& l) { l.distanceFactor = f; });
}

Result Listener::GetDistanceFactor(float& f) {
    ListenerParams l;
    Result r = read(l);
    f = l.distanceFactor;
    return r;
}

Result Listener::SetRolloffFactor(float f, Apply when) {
    return change(when, [&](ListenerParams& l) { l.rolloffFactor = f; });
}

Result Listener::GetRolloffFactor(float& f) {
    ListenerParams l;
    Result r = read(l);
    f = l.rolloffFactor;
    return r;
}

Result Listener::SetDopplerFactor(float f, Apply when) {
    return change(when, [&](ListenerParams& l) { l.dopplerFactor = f; });
}

Result Listener::GetDopplerFactor(float& f) {
    ListenerParams l;
    Result r = read(l);
    f = l.dopplerFactor;
    return r;
}

Result Listener::CommitDeferredSettings() {
    std::shared_ptr<Performance> p = m_performance.lock();
    if (!p)
        return kFail;
    PerformanceScope scope(*p, p->m_impl.get());
    if (!p->m_impl->context)
        return kFail;
    // Runs even when no setting was deferred; the voices then simply get their present settings
    // again.
    p->commitDeferred();
    return kOk;
}

} // namespace plat::sound
