/*
 * Each setter goes through change(), which sends the value to the live 3-D buffer if there is one
 * and to m_params if there is not. createAudioPath loads m_params into a fresh buffer, and
 * releaseAudioPath reads the buffer back before the last use ends, so settings carry over from one
 * path to the next. While a buffer exists, m_params may lag behind it.
 */
#include "audio/sound_3d.h"

#include "audio/audio_exceptions.h"
#include "audio/audio_player.h"

#include <cmath>

namespace Audio {

using plat::sound::Apply;
using plat::sound::Buffer3D;
using plat::sound::Buffer3DParams;

C3DSound::~C3DSound() {
    m_buffer.reset();
}

// Path and buffer stay local until both exist, so a throw in either step leaves the members and
// the use count as they were.
void C3DSound::createAudioPath() {
    if (m_audioPath) {
        m_player->GetDebugLog()->Print("audioPath prave dostal vetsi reference...");
        ++m_pathUses;
        return;
    }
    std::shared_ptr<plat::sound::AudioPath> path;
    if (plat::sound::Failed(m_player->GetPerformance()->CreateStandardAudioPath(
            plat::sound::PathType::Dynamic3D, 64, true, path)))
        throw CException("C3DSound::createAudioPath::Cannot create audio path.");
    std::shared_ptr<Buffer3D> buffer;
    if (plat::sound::Failed(path->GetBuffer3D(buffer)))
        throw CException("C3DSound::createAudioPath::Cannot obtain the buffer.");
    m_audioPath = path;
    m_buffer = buffer;
    ++m_pathUses;
    // The stored settings go in at once, unlike the deferred setters, so they are handed over
    // before subPlay starts a segment on the path.
    m_buffer->SetAllParameters(m_params, Apply::Immediate);
    setPathVolume();
}

bool C3DSound::releaseAudioPath() {
    // Only the last use saves the settings, and it must do so before the base method lowers the
    // count and drops the path.
    if (m_pathUses == 1 && m_buffer) {
        m_buffer->GetAllParameters(m_params);
        m_buffer.reset();
    }
    return CSoundBase::releaseAudioPath();
}

template <class Set, class Store> void C3DSound::change(const char* failure, Set&& set, Store&& store) {
    if (m_buffer) {
        if (plat::sound::Failed(set(*m_buffer)))
            throw CException(failure);
        return;
    }
    store(m_params);
}

void C3DSound::SetPos(const plat::sound::Vector3& p) {
    change(
        "C3DSound::SetPos::Unsuccessful.", [&](Buffer3D& b) { return b.SetPosition(p, Apply::Deferred); },
        [&](Buffer3DParams& s) { s.position = p; });
}

void C3DSound::SetVelocity(float x, float y, float z) {
    plat::sound::Vector3 v{x, y, z};
    change(
        "C3DSound::SetVelocity::Unsuccessful.",
        [&](Buffer3D& b) { return b.SetVelocity(v, Apply::Deferred); },
        [&](Buffer3DParams& s) { s.velocity = v; });
}

void C3DSound::SetMinDist(float d) {
    change(
        "C3DSound::SetMinDist::Unsuccessful.",
        [&](Buffer3D& b) { return b.SetMinDistance(d, Apply::Deferred); },
        [&](Buffer3DParams& s) { s.minDistance = d; });
}

void C3DSound::SetMaxDistance(float d) {
    change(
        "C3DSound::SetMaxDistance::Unsuccessful.",
        [&](Buffer3D& b) { return b.SetMaxDistance(d, Apply::Deferred); },
        [&](Buffer3DParams& s) { s.maxDistance = d; });
}

void C3DSound::SetConeSize(std::uint32_t inside, std::uint32_t outside) {
    change(
        "C3DSound::SetConeSize::Unsuccessful.",
        [&](Buffer3D& b) { return b.SetConeAngles(inside, outside, Apply::Deferred); },
        [&](Buffer3DParams& s) {
            s.insideConeAngle = inside;
            s.outsideConeAngle = outside;
        });
}

void C3DSound::SetConeAngle(float a) {
    // Turns an angle in radians into a unit vector in the x-z plane: 0 gives (0, 0, 1) and a
    // quarter turn gives about (-1, 0, 0).
    plat::sound::Vector3 o{-std::sin(a), 0, std::cos(a)};
    change(
        "C3DSound::SetConeAngle::Unsuccessful.",
        [&](Buffer3D& b) { return b.SetConeOrientation(o, Apply::Deferred); },
        [&](Buffer3DParams& s) { s.coneOrientation = o; });
}

void C3DSound::SetOutsideVolume(float x) {
    // Out-of-range values are dropped without an error, where SetVolume would clamp them. In
    // range, 1 gives 0, 0.75 gives -2500 and 0 gives -10000.
    if (x < 0 || x > 1)
        return;
    auto millibels = static_cast<std::int32_t>((1 - x) * -10000);
    change(
        "C3DSound::SetOutsideVolume::Unsuccessful.",
        [&](Buffer3D& b) { return b.SetConeOutsideVolume(millibels, Apply::Deferred); },
        [&](Buffer3DParams& s) { s.coneOutsideVolume = millibels; });
}

} // namespace Audio
