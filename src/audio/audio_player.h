/*
 * Declares the abstract player through which sounds and their data reach the performance, the
 * loader, the cache manager and the trace. Its lifetime goes by AddRef and Release, and cached
 * data takes part in that count. Playbacks are registered here by segment state, so that a
 * notification about a state can be led back to its record.
 */
#pragma once
// The one audio player through which the game reaches sound. The global pointer is empty until
// a script makes the "CAudioPlayer" object; code that may run before that tests it.
#include "audio/debug_log.h"
#include "platform/sound/loader.h"
#include "platform/sound/performance.h"

#include <cstdint>
#include <vector>

namespace Audio {

class CManager;
class CEventSender;
class CPlayback;
class CSoundBase;

using SoundList = std::vector<CSoundBase*>;

class IAudioPlayer {
public:
    virtual void OnSegmentAbort(plat::sound::SegmentState* state) = 0;
    virtual CManager* GetManager() = 0;
    virtual CEventSender* GetEventSender() = 0;
    virtual CDebugLog* GetDebugLog() = 0;
    // May be null; CData tests for that before it stops or unloads anything.
    virtual plat::sound::Performance* GetPerformance() = 0;
    virtual plat::sound::Loader* GetLoader() = 0;
    // A CData takes one reference when it is made. The cache manager gives it back when the data
    // loses its last user and takes it again on revival.
    virtual int AddRef() = 0;
    // True when the player was deleted.
    virtual bool Release() = 0;
    virtual void Apply() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;
    virtual void SetListenerPos(float x, float y, float z) = 0;
    virtual void SetListenerPos(const plat::sound::Vector3& v) = 0;
    virtual plat::sound::Vector3 GetListenerPos() = 0;
    virtual void SetListenerVelocity(float x, float y, float z) = 0;
    virtual void SetListenerVelocity(const plat::sound::Vector3& v) = 0;
    virtual plat::sound::Vector3 GetListenerVelocity() = 0;
    virtual void SetListenerAngle(float angle) = 0;
    virtual std::int32_t GetTime() = 0;
    virtual void SetListenerDistanceFactor(float factor) = 0;
    virtual float GetListenerDistanceFactor() = 0;
    virtual void SetListenerOrientation(const plat::sound::Vector3& front,
                                        const plat::sound::Vector3& top) = 0;
    virtual void SetListenerRolloffFactor(float factor) = 0;
    virtual float GetListenerRolloffFactor() = 0;
    virtual void ProcessMessages() = 0;
    virtual void StopMessages() = 0;
    virtual void StopAll() = 0;
    virtual void PlaySequence(const SoundList& sounds) = 0;
    virtual void ContinueSequence(const SoundList& sounds, CSoundBase* other) = 0;
    virtual void StopSequence(const SoundList& sounds) = 0;
    virtual void StopFollowers(CSoundBase* sound) = 0;
    // In beats per minute: CData::load divides by 60 when it turns seconds into a segment length.
    virtual std::uint32_t GetTempo() = 0;
    virtual bool IsWorking() = 0;
    // The record stays owned by the CData, which calls this after putting it in its own table.
    virtual void AddPlayback(plat::sound::SegmentState* state, CPlayback* playback) = 0;
    // CData::finishPlayback calls this when the record is already destroyed, so the state serves
    // as a key only.
    virtual void RemovePlayback(plat::sound::SegmentState* state) = 0;

protected:
    virtual ~IAudioPlayer() = default;
};

extern IAudioPlayer* g_audioPlayer;

} // namespace Audio
