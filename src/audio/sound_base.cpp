/*
 * Starts segments on a counted audio path and links one sound's playback to another's. play, queue
 * and continueWith lead to subPlay, which takes a path use, starts the segment and records the
 * playback in the sound data. A sound queued while nothing is active waits in m_queued until
 * playQueued hands it to queue again. Data, queued sound and player are held by manual reference
 * counts, so the order of AddRef and Release matters.
 */
#include "audio/sound_base.h"

#include "audio/audio_exceptions.h"
#include "audio/audio_player.h"
#include "audio/manager.h"

namespace Audio {

CSoundBase::CSoundBase(CData* data) : m_player(g_audioPlayer) {
    // During construction this virtual call runs the CSoundBase version, whatever the derived
    // class; it needs m_player to be set already.
    setData(data);
    m_player->AddRef();
}

CSoundBase::~CSoundBase() {
    // The player is released last because detaching and logging still use it.
    detachData();
    if (m_queued)
        m_queued->Release();
    m_player->GetDebugLog()->Print("Deleteing a CSoundBase");
    m_player->Release();
}

int CSoundBase::AddRef() {
    m_player->GetDebugLog()->Print("CSoundBase::AddRef. value=%i", m_refCount);
    return ++m_refCount;
}

bool CSoundBase::Release() {
    m_player->GetDebugLog()->Print("CSoundBase::Release. value=%i", m_refCount);
    if (--m_refCount <= 0) {
        delete this;
        return true;
    }
    return false;
}

bool CSoundBase::releaseAudioPath() {
    // Several playbacks can share the path, so only the use that brings the count to 0 drops it. A
    // call at 0 is clamped back from -1 and also returns true.
    if (--m_pathUses > 0)
        return false;
    m_pathUses = 0;
    m_audioPath.reset();
    return true;
}

// Each attempt takes one path use through createAudioPath, and a refused start gives it back. A
// success keeps that use and adds a reference on the sound; neither is undone here.
CPlayback* CSoundBase::subPlay(CPlayback* previous, bool queue, std::uint32_t flags) {
    if (!m_data || !m_data->GetSegment())
        return nullptr; // a sound without data plays nothing
    createAudioPath();
    plat::sound::SegmentState* from = nullptr;
    if (previous) {
        if (queue)
            flags |= plat::sound::kSegmentQueue;
        from = previous->state.get();
    }
    std::shared_ptr<plat::sound::SegmentState> state;
    plat::sound::Result r = m_player->GetPerformance()->PlaySegmentEx(m_data->GetSegmentRef(), flags, 0,
                                                                      &state, from, m_audioPath.get());
    CManager* manager = m_player->GetManager();
    if (r == plat::sound::kNothingStarted) {
        releaseAudioPath(); // nothing plays on it
        return nullptr;
    }
    if (r == plat::sound::kTimePast) {
        releaseAudioPath();
        // The counter lives in the manager so that it survives the recursion. From 0, ten late
        // answers each lead to a retry and the eleventh throws. A retry drops the previous
        // playback and the queue flag, so it no longer starts as a follower.
        if (++manager->m_tooLateRetries <= 10)
            return subPlay(nullptr, false, flags & ~plat::sound::kSegmentQueue);
        manager->m_tooLateRetries = 0;
        throw CException("CSoundBase::subPlay::Cannot play, too late again.");
    }
    manager->m_tooLateRetries = 0;
    if (plat::sound::Failed(r) || !state) {
        releaseAudioPath();
        throw CException("CSoundBase::subPlay::Cannot start playing.");
    }
    CPlayback* record = m_data->addPlayback(state, this, from);
    if (previous && queue)
        record->active = false; // until its start is reported
    m_player->GetDebugLog()->Print("Starting playback with state = %u", Identity(state.get()));
    AddRef();
    return record;
}

void CSoundBase::setQueued(CSoundBase* sound) {
    // The new sound gains its reference first, so passing the sound that is already waiting cannot
    // delete it.
    if (sound)
        sound->AddRef();
    if (m_queued)
        m_queued->Release();
    m_queued = sound;
}

void CSoundBase::playQueued() {
    if (!m_queued)
        return;
    // The slot is emptied before queue runs, because queue puts the sound back with a new
    // reference when nothing is active. The local pointer carries the slot's old reference, which
    // both exits release.
    CSoundBase* next = m_queued;
    m_queued = nullptr;
    try {
        queue(next);
    } catch (...) {
        next->Release();
        throw;
    }
    next->Release();
}

CPlayback* CSoundBase::play() {
    return subPlay(nullptr, false, plat::sound::kSegmentSecondary);
}

void CSoundBase::setPathVolume() {
    if (!m_audioPath)
        return;
    auto millibels = static_cast<std::int32_t>((1.0f - m_volume) * -10000.0f);
    if (plat::sound::Failed(m_audioPath->SetVolume(millibels, 0)))
        throw CException("CSoundBase::SetVolume::Cannot set volume.");
}

void CSoundBase::SetVolume(float volume) {
    if (volume > 1)
        volume = 1;
    if (volume < 0)
        volume = 0;
    // setPathVolume reads m_volume, so the new value has to be stored first and is put back if the
    // path refuses it.
    float previous = m_volume;
    m_volume = volume;
    try {
        setPathVolume();
    } catch (...) {
        m_volume = previous;
        throw;
    }
}

void CSoundBase::setData(CData* data) {
    if (data == m_data)
        return;
    detachData();
    if (!data)
        return;
    // The given data is shared only if neither side defines a loop. Otherwise the manager supplies
    // data for the same file with this sound's loop settings, which may be a different object from
    // the one passed in.
    if (m_loopParams.undefined && data->GetLoopParams().undefined) {
        m_data = data;
        data->AddRef();
    } else {
        m_data = m_player->GetManager()->getDataWithLoop(m_loopParams, data->GetFileName());
    }
}

void CSoundBase::detachData() {
    if (!m_data)
        return;
    // Playbacks are stopped while the data is still held, since Release may delete it.
    CData* data = m_data;
    data->stopPlaybacks(this);
    m_data = nullptr;
    data->Release();
}

CPlayback* CSoundBase::continueWith(CSoundBase* other) {
    CPlayback* found = nullptr;
    if (m_data) {
        const auto& table = m_data->GetPlaybacks();
        // Searches from the end, so with several active playbacks the last in table order is
        // continued.
        for (auto it = table.rbegin(); it != table.rend(); ++it)
            if (it->second->sound == this && it->second->active) {
                found = it->second.get();
                break;
            }
    }
    if (!found)
        return other->play();
    m_player->GetDebugLog()->Print("%s",
                                   ("Stopping " + fileName() + " and starting " + other->fileName()).c_str());
    // Keeps the old state alive across subPlay, whatever becomes of its record. The abort comes
    // after the new start, so a throw from subPlay skips it.
    std::shared_ptr<plat::sound::SegmentState> state = found->state;
    CPlayback* started = other->subPlay(found, false, plat::sound::kSegmentSecondary);
    m_player->OnSegmentAbort(state.get());
    return started;
}

// Follows the first active playback of this sound in table order. With none, the other sound takes
// the single waiting slot, replacing any sound there, and the result is null.
CPlayback* CSoundBase::queue(CSoundBase* other) {
    if (m_data)
        for (const auto& [state, record] : m_data->GetPlaybacks())
            if (record->sound == this && record->active) {
                m_player->GetDebugLog()->Print(
                    "%s", ("After " + fileName() + " queued " + other->fileName()).c_str());
                return other->subPlay(record.get(), true, plat::sound::kSegmentSecondary);
            }
    m_player->GetDebugLog()->Print(
        "%s", ("The next time " + fileName() + " plays, " + other->fileName() + " will be queued after it.")
                  .c_str());
    setQueued(other);
    return nullptr;
}

void CSoundBase::clearQueue() {
    setQueued(nullptr);
    m_player->StopFollowers(this);
}

void CSoundBase::SetRepeats(std::int32_t repeats) {
    if (!m_data)
        throw CException("CSoundBase::SetRepeats::No segment associated.");
    // Works on a copy and fetches the new data before letting go of the old, so a throw from the
    // manager leaves the sound as it was. Without a loop of its own, the sound takes start and end
    // from the data. Detaching stops its playbacks, so the new count applies from the next play.
    LoopParams params = m_loopParams;
    if (params.undefined) {
        m_data->getLoopPoints(params.start, params.end);
        params.repeats = m_data->getRepeats();
        params.undefined = false;
    }
    params.repeats = repeats;
    CData* data = m_player->GetManager()->getDataWithLoop(params, m_data->GetFileName());
    m_loopParams = params;
    detachData();
    m_data = data;
}

// Later uses only raise the count. A new path gets the volume from m_volume, which SetVolume may
// have stored while no path existed.
void CSound::createAudioPath() {
    if (m_audioPath) {
        m_player->GetDebugLog()->Print("audioPath prave dostal vetsi reference...");
        ++m_pathUses;
        return;
    }
    std::shared_ptr<plat::sound::AudioPath> path;
    if (plat::sound::Failed(m_player->GetPerformance()->CreateStandardAudioPath(
            plat::sound::PathType::DynamicStereo, 64, true, path)))
        throw CException("CSound::createAudioPath::Cannot create audio path.");
    m_audioPath = path;
    setPathVolume();
    m_player->GetDebugLog()->Print("audiopath se prave vytovril...");
    m_pathUses = 1;
}

} // namespace Audio
