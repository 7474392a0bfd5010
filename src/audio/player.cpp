/*
 * Runs the working sound player and puts a silent one in its place when the device cannot start.
 * Create builds the player and init brings up its parts in order, each needing the ones before it.
 * AddPlayback and RemovePlayback keep the table of playing states; ProcessMessages takes the
 * collected notifications, finds each state's record there, sends the matching event and lets the
 * sound or its data go on from it. Listener changes are deferred until Apply commits them, and the
 * reference count decides how long the player lives.
 */
#include "audio/player.h"

#include "audio/audio_exceptions.h"
#include "audio/data.h"
#include "audio/event_sender.h"
#include "audio/manager.h"
#include "audio/message_collector.h"
#include "audio/sound_base.h"

#include <cmath>

namespace Audio {

using plat::sound::Apply;
using plat::sound::Failed;
using plat::sound::Vector3;

// Does not count as a reference. The CPlayer constructor and Create set it, and each player's
// destructor clears it only while it still points to that player.
IAudioPlayer* g_audioPlayer = nullptr;

namespace {

constexpr const char* kSilent = "Error initializing audio. Continuing silent.";

} // namespace

IAudioPlayer* CPlayer::Create(void*, std::uint32_t sampleRate, plat::sound::DeviceKind device) {
    auto* player = new CPlayer();
    std::string failure;
    try {
        // Failure comes back in two ways: a returned text leads to the silent player, while an
        // exception removes the player and goes on to the caller.
        failure = player->init(device, sampleRate);
    } catch (...) {
        // A half-built player does not stay installed.
        if (g_audioPlayer == player)
            g_audioPlayer = nullptr;
        delete player;
        throw;
    }
    if (failure.empty())
        return player;
    g_console->Print(failure, true, true);
    player->tearDownFailed();
    auto* silent = new CDumbPlayer();
    // The silent player is installed before the failed one is deleted; the destructor of CPlayer
    // then sees that it is no longer the global player and leaves the pointer alone.
    g_audioPlayer = silent;
    delete player;
    return silent;
}

CPlayer::CPlayer() {
    // Installed before init runs, so Create has to clear or replace the pointer whenever init does
    // not succeed.
    g_audioPlayer = this;
}

std::string CPlayer::init(plat::sound::DeviceKind device, std::uint32_t sampleRate) {
    m_loader = std::make_unique<plat::sound::Loader>();
    m_performance = plat::sound::Performance::Create();
    m_manager = std::make_unique<CManager>(this, m_loader.get());
    if (Failed(m_performance->InitAudio(sampleRate, device)))
        return kSilent;
    if (Failed(m_performance->CreateStandardAudioPath(plat::sound::PathType::DynamicStereo, 64, true,
                                                      m_audioPath)))
        return "Error initializing audio. Cannot create audiopath. Continuing silent.";
    if (Failed(m_audioPath->GetListener(m_listener)))
        return "Error initializing audio. Unable to obtain listener. Continuing silent.";
    m_collector = std::make_unique<CThreadedMessageCollector>(m_performance.get());
    // From here on a failure throws instead of returning a text, so it does not end in the silent
    // player.
    m_collector->Start();
    SetVolume(1.0f);
    SetListenerRolloffFactor(1.5f);
    SetListenerDistanceFactor(1.0f);
    if (Failed(m_listener->SetDopplerFactor(0, Apply::Deferred)))
        throw CException("CPlayer::SetListenerDopplerFactor::Unsuccessful.");
    // The three listener factors above were only deferred; this commits them together.
    this->Apply();
    m_eventSender = std::make_unique<CEventSender>();
    // Set last, so IsWorking answers false until each step has succeeded.
    m_working = true;
    return std::string();
}

// Takes down whatever init managed to build. Parts it did not reach are still null, and resetting
// those does nothing. The performance is closed but the object itself stays until the destructor.
void CPlayer::tearDownFailed() {
    m_eventSender.reset();
    m_collector.reset();
    m_listener.reset();
    m_loader.reset();
    m_audioPath.reset();
    if (m_performance)
        m_performance->CloseDown();
    m_manager.reset();
}

CPlayer::~CPlayer() {
    m_eventSender.reset();
    if (m_manager)
        m_manager->releaseAll();
    if (m_performance)
        m_performance->Stop(nullptr, nullptr, 0, 0);
    // The collector's worker calls the performance through a bare pointer, so it must be joined
    // here, before the performance is let go.
    m_collector.reset();
    m_listener.reset();
    m_audioPath.reset();
    if (m_performance)
        m_performance->CloseDown();
    m_performance.reset();
    m_manager.reset();
    m_loader.reset();
    // The table holds bare pointers, so clearing it deletes no record.
    m_playbacks.clear();
    if (g_audioPlayer == this)
        g_audioPlayer = nullptr;
}

int CPlayer::AddRef() {
    m_log.Print("CPlayer::AddRef. value=%i", m_refCount);
    return ++m_refCount;
}

bool CPlayer::Release() {
    m_log.Print("CPlayer::Release. value=%i", m_refCount);
    // The count starts at 1 for the caller of Create. When this answers true the object is gone
    // and must not be touched again.
    if (--m_refCount <= 0) {
        delete this;
        return true;
    }
    return false;
}

void CPlayer::Apply() {
    if (Failed(m_listener->CommitDeferredSettings()))
        throw CException("CPlayer::Apply::Unsuccessful.");
}

void CPlayer::SetVolume(float volume) {
    // Only the upper end is capped; a volume below 0 goes on down the same line.
    if (volume > 1.0f)
        volume = 1.0f;
    // A straight line in hundredths of a decibel: 1.0 gives 2000, 0.5 gives 0 and 0.0 gives -2000.
    auto millibels = static_cast<std::int32_t>((volume * 40 - 20) * 100);
    if (Failed(m_performance->SetMasterVolume(millibels)))
        throw CException("CPlayer::SetVolume::Cannot set volume.");
}

float CPlayer::GetVolume() {
    std::int32_t millibels = 0;
    if (Failed(m_performance->GetMasterVolume(millibels)))
        throw CException("CPlayer::GetVolume::Cannot get volume.");
    // The reverse of SetVolume: 0 gives (0 + 20) / 40 = 0.5. After a volume above 1.0 was set, the
    // capped value comes back.
    return (static_cast<float>(millibels) / 100 + 20) / 40;
}

namespace {

// Turns a failed result into a CException with the caller's text, so the listener methods need no
// branch of their own.
void Check(plat::sound::Result r, const char* text) {
    if (Failed(r))
        throw CException(text);
}

} // namespace

void CPlayer::SetListenerPos(float x, float y, float z) {
    SetListenerPos(Vector3{x, y, z});
}

void CPlayer::SetListenerPos(const Vector3& v) {
    // Deferred like the other listener setters: several changes can be made and then take effect
    // together with one Apply.
    Check(m_listener->SetPosition(v, Apply::Deferred), "CPlayer::SetListenerPos::Unsuccessful.");
}

Vector3 CPlayer::GetListenerPos() {
    Vector3 v;
    Check(m_listener->GetPosition(v), "CPlayer::GetListenerPos::Unsuccessful.");
    return v;
}

void CPlayer::SetListenerVelocity(float x, float y, float z) {
    SetListenerVelocity(Vector3{x, y, z});
}

void CPlayer::SetListenerVelocity(const Vector3& v) {
    Check(m_listener->SetVelocity(v, Apply::Deferred), "CPlayer::SetListenerVelocity::Unsuccessful.");
}

Vector3 CPlayer::GetListenerVelocity() {
    Vector3 v;
    Check(m_listener->GetVelocity(v), "CPlayer::GetListenerVelocity::Unsuccessful.");
    return v;
}

void CPlayer::SetListenerAngle(float angle) {
    // Turns about the upright y axis. Angle 0 faces (1, 0, 0), and a quarter turn, pi / 2, faces
    // (0, 0, -1).
    Check(m_listener->SetOrientation(Vector3{std::cos(angle), 0, -std::sin(angle)}, Vector3{0, 1, 0},
                                     Apply::Deferred),
          "CPlayer::SetListenerAngle::Unsuccessful.");
}

std::int32_t CPlayer::GetTime() {
    std::int32_t ticks = 0;
    Check(m_performance->GetTime(nullptr, &ticks), "CPlayer::GetTime::Unsuccessful.");
    return ticks;
}

void CPlayer::SetListenerDistanceFactor(float factor) {
    Check(m_listener->SetDistanceFactor(factor, Apply::Deferred),
          "CPlayer::SetListenerDistanceFactor::Unsuccessful.");
}

float CPlayer::GetListenerDistanceFactor() {
    float f = 0;
    Check(m_listener->GetDistanceFactor(f), "CPlayer::GetListenerDistanceFactor::Unsuccessful.");
    return f;
}

void CPlayer::SetListenerOrientation(const Vector3& front, const Vector3& top) {
    Check(m_listener->SetOrientation(front, top, Apply::Deferred),
          "CPlayer::SetListenerOrientation::Unsuccessful.");
}

void CPlayer::SetListenerRolloffFactor(float factor) {
    Check(m_listener->SetRolloffFactor(factor, Apply::Deferred),
          "CPlayer::SetListenerRolloffFactor::Unsuccessful.");
}

float CPlayer::GetListenerRolloffFactor() {
    float f = 0;
    Check(m_listener->GetRolloffFactor(f), "CPlayer::GetListenerRolloffFactor::Unsuccessful.");
    return f;
}

std::map<plat::sound::SegmentState*, CPlayback*>::iterator
CPlayer::findPlayback(plat::sound::SegmentState* state) {
    auto it = m_playbacks.find(state);
    // Throws instead of answering end(), so callers may use the iterator at once. The notification
    // handlers count on this for states whose record has already been removed.
    if (it == m_playbacks.end())
        throw CException("CPlayer::findPlayback::Cannot find playback.");
    return it;
}

void CPlayer::AddPlayback(plat::sound::SegmentState* state, CPlayback* playback) {
    // A state that is already in the table gets the new record in place of the old one.
    m_playbacks[state] = playback;
}

void CPlayer::RemovePlayback(plat::sound::SegmentState* state) {
    m_playbacks.erase(findPlayback(state));
}

void CPlayer::ProcessMessages() {
    // A nested call would empty the queue this one is working through.
    if (!m_collector || m_processing)
        return;
    m_processing = true;
    // The destructor lowers the flag on each way out. If a handler's exception left it up, later
    // calls would return at once and no notification would be handled again.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_processing};
    // Collected once per call: what arrives while the handlers run waits for the next call, so the
    // loop below ends.
    m_collector->Collect();
    while (!m_collector->IsEmpty()) {
        // The record's reference on the state goes when it does, also when a handler throws.
        NotificationRecord record = m_collector->Pop();
        switch (record.kind) {
        case plat::sound::kSegmentStart:
            onSegmentStart(record.state.get());
            break;
        case plat::sound::kSegmentEnd:
            onSegmentEnd(record.state.get());
            break;
        case plat::sound::kSegmentLoop:
            onSegmentLoop(record.state.get());
            break;
        case plat::sound::kSegmentAbort:
            OnSegmentAbort(record.state.get());
            break;
        default:
            break;
        }
    }
}

void CPlayer::onSegmentStart(plat::sound::SegmentState* state) {
    try {
        // An unknown state throws here and ends in the catch below. A CException from the sender
        // or the sound ends there too, while other exception types leave through ProcessMessages.
        CPlayback* record = recordOf(state);
        m_log.Print("segStart pro %s state %d", record->data->GetFileName().c_str(),
                    static_cast<int>(Identity(state)));
        // Marks that the segment has really begun; ContinueSequence reads this to choose between
        // going on and finishing.
        record->active = true;
        m_eventSender->Send(event::EVENT_SEGMENT_START, record);
        record->sound->playQueued();
    } catch (const CException&) {
        m_log.Print("segStart nenasel CPlayback");
    }
}

void CPlayer::onSegmentEnd(plat::sound::SegmentState* state) {
    try {
        CPlayback* record = recordOf(state);
        m_log.Print("segEnd pro %s state %d", record->data->GetFileName().c_str(),
                    static_cast<int>(Identity(state)));
        // The event is sent while the record is still in use; finishPlayback comes last and the
        // record is not touched after it.
        m_eventSender->Send(event::EVENT_SEGMENT_END, record);
        record->data->finishPlayback(state);
    } catch (const CException&) {
        m_log.Print("Segment state not found. a is %u", Identity(state));
    }
}

void CPlayer::onSegmentLoop(plat::sound::SegmentState* state) {
    try {
        CPlayback* record = recordOf(state);
        m_log.Print("segLoop pro %s state %d", record->data->GetFileName().c_str(),
                    static_cast<int>(Identity(state)));
        m_eventSender->Send(event::EVENT_SEGMENT_LOOP, record);
    } catch (const CException&) {
        m_log.Print("segLoop nenasel CPlayback %d", 0);
    }
}

void CPlayer::OnSegmentAbort(plat::sound::SegmentState* state) {
    try {
        CPlayback* record = recordOf(state);
        m_log.Print("segAbort pro %s state %d", record->data->GetFileName().c_str(),
                    static_cast<int>(Identity(state)));
        // An abort is reported with the same event as a normal end, so a receiver has one event to
        // wait for.
        m_eventSender->Send(event::EVENT_SEGMENT_END, record);
        record->data->finishPlayback(state);
    } catch (const CException&) {
        m_log.Print("segAbort nenasel CPlayback pro %d", static_cast<int>(Identity(state)));
    }
}

void CPlayer::StopMessages() {
    if (m_collector)
        m_collector->Stop();
    // With the collector stopped, its Collect just clears the front queue, so this call drops what
    // was waiting there. Called from within a handler it returns at once, and the outer loop works
    // off the rest.
    ProcessMessages();
}

void CPlayer::StopAll() {
    // The table of playbacks is not changed here; entries leave it through RemovePlayback.
    m_performance->Stop(nullptr, nullptr, 0, 0);
}

void CPlayer::PlaySequence(const SoundList& sounds) {
    CPlayback* previous = nullptr;
    // Each sound is handed the playback of the one before it. For A, B, C, A gets null, B gets A's
    // playback and C gets B's.
    for (CSoundBase* sound : sounds)
        previous = sound->subPlay(previous, true, plat::sound::kSegmentSecondary);
}

void CPlayer::ContinueSequence(const SoundList& sounds, CSoundBase* other) {
    for (CSoundBase* sound : sounds) {
        CData* data = sound->GetData();
        if (!data || data->GetPlaybacks().empty())
            continue;
        // Only the first record of each sound's data is looked at. One that has begun is told to
        // continue with the other sound; one still waiting for its start is finished right away.
        CPlayback* first = data->GetPlaybacks().begin()->second.get();
        if (first->active)
            first->sound->continueWith(other);
        else
            data->finishPlayback(first->state.get());
    }
}

void CPlayer::StopSequence(const SoundList& sounds) {
    for (CSoundBase* sound : sounds) {
        CData* data = sound->GetData();
        if (!data || data->GetPlaybacks().empty())
            continue;
        // Unlike ContinueSequence, this finishes the first record whether or not it has started.
        // Sounds without data or playbacks are passed over.
        data->finishPlayback(data->GetPlaybacks().begin()->first);
    }
}

void CPlayer::StopFollowers(CSoundBase* sound) {
    // Followers are gathered first and stopped afterwards, since stopping one may change
    // m_playbacks while the loops still walk it.
    std::vector<CPlayback*> followers;
    for (auto& [state, record] : m_playbacks) {
        if (record->sound != sound)
            continue;
        // A follower is a record whose after is a state of this sound. If the sound plays states
        // S1 and S2, records waiting on either one are taken.
        for (auto& [otherState, other] : m_playbacks)
            if (other->after == state)
                followers.push_back(other);
    }
    for (CPlayback* f : followers)
        f->data->stopState(f->state.get());
}

bool CDumbPlayer::Release() {
    // Same counting as CPlayer: the call that brings the count to 0 deletes the object and answers
    // true.
    if (--m_refCount <= 0) {
        delete this;
        return true;
    }
    return false;
}

CDumbPlayer::~CDumbPlayer() {
    if (g_audioPlayer == this)
        g_audioPlayer = nullptr;
}

} // namespace Audio
