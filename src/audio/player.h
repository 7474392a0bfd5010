/*
 * Declares two players behind one interface, so that callers work the same way with or without
 * sound. CPlayer::Create picks one of them, and from then on AddRef and Release control its life.
 * The working player owns its sound objects and forwards calls to them, while the table of playing
 * states only points to records kept elsewhere. The silent player accepts the same calls, does
 * nothing and answers fixed values.
 */
#pragma once
// The working audio player: the performance and its loader, the listener of the standard path,
// the master volume, the table of playing segment states, the data cache, the notification
// collector and the event sender.
#include "audio/audio_player.h"
#include "audio/debug_log.h"
#include "core/core.h"

#include <map>
#include <memory>
#include <string>

namespace Audio {

// Declared only, as the class holds these by pointer. Constructor and destructor are therefore
// defined in the source file, where the types are complete, as unique_ptr needs that to delete
// them.
class CManager;
class CEventSender;
class CThreadedMessageCollector;

class CPlayer : public COurObject, public IAudioPlayer {
public:
    // The working player at the rate, installed as the global player; when the sound device
    // cannot start, the silent player is installed and answered instead. Either comes with one
    // reference for the caller.
    static IAudioPlayer* Create(void* window, std::uint32_t sampleRate,
                                plat::sound::DeviceKind device = plat::sound::DeviceKind::Default);

    const char* GetClassName() const override { return "Audio::CPlayer"; }

    // Part of the interface, so an abort can also be reported directly; the other three segment
    // handlers are private and called from ProcessMessages.
    void OnSegmentAbort(plat::sound::SegmentState* state) override;
    // The player keeps ownership of what this and the next getters answer; the pointers are good
    // only while the player lives.
    CManager* GetManager() override { return m_manager.get(); }
    CEventSender* GetEventSender() override { return m_eventSender.get(); }
    CDebugLog* GetDebugLog() override { return &m_log; }
    plat::sound::Performance* GetPerformance() override { return m_performance.get(); }
    plat::sound::Loader* GetLoader() override { return m_loader.get(); }
    int AddRef() override;
    bool Release() override;
    void Apply() override;
    void SetVolume(float volume) override;
    float GetVolume() override;
    void SetListenerPos(float x, float y, float z) override;
    void SetListenerPos(const plat::sound::Vector3& v) override;
    plat::sound::Vector3 GetListenerPos() override;
    void SetListenerVelocity(float x, float y, float z) override;
    void SetListenerVelocity(const plat::sound::Vector3& v) override;
    plat::sound::Vector3 GetListenerVelocity() override;
    void SetListenerAngle(float angle) override;
    std::int32_t GetTime() override;
    void SetListenerDistanceFactor(float factor) override;
    float GetListenerDistanceFactor() override;
    void SetListenerOrientation(const plat::sound::Vector3& front, const plat::sound::Vector3& top) override;
    void SetListenerRolloffFactor(float factor) override;
    float GetListenerRolloffFactor() override;
    void ProcessMessages() override;
    void StopMessages() override;
    void StopAll() override;
    void PlaySequence(const SoundList& sounds) override;
    void ContinueSequence(const SoundList& sounds, CSoundBase* other) override;
    void StopSequence(const SoundList& sounds) override;
    void StopFollowers(CSoundBase* sound) override;
    // A fixed value, the same in both players; nothing here changes it.
    std::uint32_t GetTempo() override { return 120; }
    bool IsWorking() override { return m_working; }
    void AddPlayback(plat::sound::SegmentState* state, CPlayback* playback) override;
    void RemovePlayback(plat::sound::SegmentState* state) override;

    // Throws a CException for a state that is not in the table, so the result is never end().
    std::map<plat::sound::SegmentState*, CPlayback*>::iterator findPlayback(plat::sound::SegmentState* state);
    const std::map<plat::sound::SegmentState*, CPlayback*>& GetPlaybacks() const { return m_playbacks; }
    int GetRefCount() const { return m_refCount; }

private:
    // Private, so that a player comes from Create, which also deals with a failed start.
    CPlayer();
    // Private, so that outside code gives the player up through Release and cannot delete it under
    // other holders.
    ~CPlayer() override;
    // The failure text of the start-up step that failed, empty when all went well. Errors past
    // the device's start throw.
    std::string init(plat::sound::DeviceKind device, std::uint32_t sampleRate);
    // For the case where init returned a text; after an exception, Create goes straight to the
    // destructor.
    void tearDownFailed();
    void onSegmentStart(plat::sound::SegmentState* state);
    void onSegmentEnd(plat::sound::SegmentState* state);
    void onSegmentLoop(plat::sound::SegmentState* state);
    // Throws like findPlayback for an unknown state, so the handlers call it inside their try
    // blocks.
    CPlayback* recordOf(plat::sound::SegmentState* state) { return findPlayback(state)->second; }

    std::unique_ptr<plat::sound::Loader> m_loader;
    // The collector keeps a bare pointer to this, so it has to be destroyed first.
    std::shared_ptr<plat::sound::Performance> m_performance;
    std::shared_ptr<plat::sound::Listener> m_listener;
    std::shared_ptr<plat::sound::AudioPath> m_audioPath;
    // Owns neither the states nor the records. An entry has to be removed before its record is
    // destroyed, or the handlers would follow a dead pointer.
    std::map<plat::sound::SegmentState*, CPlayback*> m_playbacks;
    // Starts at 1, the reference that Create hands to its caller.
    int m_refCount = 1;
    // Null until init has the audio path and the listener; ProcessMessages and StopMessages check
    // for that.
    std::unique_ptr<CThreadedMessageCollector> m_collector;
    // Turns true at the very end of init and stays so.
    bool m_working = false;
    bool m_processing = false; // a handler's script may pump again; that call does nothing
    std::unique_ptr<CManager> m_manager;
    std::unique_ptr<CEventSender> m_eventSender;
    CDebugLog m_log;
};

// The silent player that takes over when the sound device cannot start.
class CDumbPlayer : public IAudioPlayer {
public:
    void OnSegmentAbort(plat::sound::SegmentState*) override {}
    // Null here, as are the event sender, the performance and the loader, so callers must test
    // these or ask IsWorking before using them.
    CManager* GetManager() override { return nullptr; }
    CEventSender* GetEventSender() override { return nullptr; }
    // A real log even without sound, so callers can write to it without a test.
    CDebugLog* GetDebugLog() override { return &m_log; }
    plat::sound::Performance* GetPerformance() override { return nullptr; }
    plat::sound::Loader* GetLoader() override { return nullptr; }
    int AddRef() override { return ++m_refCount; }
    bool Release() override;
    void Apply() override {}
    void SetVolume(float) override {}
    // Stays 1.0 whatever SetVolume was given, since the silent player stores no settings.
    float GetVolume() override { return 1.0f; }
    void SetListenerPos(float, float, float) override {}
    void SetListenerPos(const plat::sound::Vector3&) override {}
    plat::sound::Vector3 GetListenerPos() override { return {}; }
    void SetListenerVelocity(float, float, float) override {}
    void SetListenerVelocity(const plat::sound::Vector3&) override {}
    plat::sound::Vector3 GetListenerVelocity() override { return {}; }
    void SetListenerAngle(float) override {}
    // Time stands still at 0, so waiting for it to advance would never end.
    std::int32_t GetTime() override { return 0; }
    void SetListenerDistanceFactor(float) override {}
    float GetListenerDistanceFactor() override { return 1.0f; }
    void SetListenerOrientation(const plat::sound::Vector3&, const plat::sound::Vector3&) override {}
    void SetListenerRolloffFactor(float) override {}
    float GetListenerRolloffFactor() override { return 1.0f; }
    void ProcessMessages() override {}
    void StopMessages() override {}
    void StopAll() override {}
    // Starts nothing, and so no start or end event follows from this player.
    void PlaySequence(const SoundList&) override {}
    void ContinueSequence(const SoundList&, CSoundBase*) override {}
    void StopSequence(const SoundList&) override {}
    void StopFollowers(CSoundBase*) override {}
    std::uint32_t GetTempo() override { return 120; }
    bool IsWorking() override { return false; }
    void AddPlayback(plat::sound::SegmentState*, CPlayback*) override {}
    // No table is kept, so an unknown state is accepted here, where CPlayer would throw.
    void RemovePlayback(plat::sound::SegmentState*) override {}

private:
    // Private for the same reason as in CPlayer: Release is the way to end it.
    ~CDumbPlayer() override;
    int m_refCount = 1;
    CDebugLog m_log;
};

} // namespace Audio
