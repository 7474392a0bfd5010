#pragma once
// An audio player on a loopback device over a Data folder of the test's own, with an event
// dispatcher, and what the tests need to drive it: rendering, notification pumping and a
// recorder of segment events.
#include "audio/audio.h"
#include "core/core.h"
#include "core/data_folder.h"
#include "platform/sound/sound_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace audiotest {

// The segment events (number, sound) in the order they were sent.
class EventRecorder : public event::CEventHandler {
public:
    EventRecorder() {
        for (std::uint32_t n : {10u, 11u, 12u})
            event::RegisterEventHandler(this, operationFor(n), n);
    }
    ~EventRecorder() {
        for (std::uint32_t n : {10u, 11u, 12u})
            event::UnregisterEventHandler(this, n);
    }
    bool OnSegmentStart(event::CEvent* e) override { return record(e); }
    bool OnSegmentEnd(event::CEvent* e) override { return record(e); }
    bool OnSegmentLoop(event::CEvent* e) override { return record(e); }

    std::vector<std::pair<std::uint32_t, Audio::CSoundBase*>> events;

private:
    static event::HandlerOperation operationFor(std::uint32_t n) {
        return n == 10   ? &event::CEventHandler::OnSegmentStart
               : n == 11 ? &event::CEventHandler::OnSegmentEnd
                         : &event::CEventHandler::OnSegmentLoop;
    }
    bool record(event::CEvent* e) {
        events.emplace_back(e->number, static_cast<Audio::CPlayback*>(e->data)->sound);
        return true;
    }
};

using Events = std::vector<std::pair<std::uint32_t, Audio::CSoundBase*>>;

class AudioTest : public ::testing::Test {
protected:
    AudioTest() { event::CreateEventDispatcher(); }
    ~AudioTest() override {
        StopPlayer();
        event::DeleteEventDispatcher();
    }

    void StartPlayer(plat::sound::DeviceKind device = plat::sound::DeviceKind::Loopback) {
        m_player = Audio::CPlayer::Create(nullptr, 44100, device);
    }
    void StopPlayer() {
        if (m_player)
            m_player->Release();
        m_player = nullptr;
    }
    Audio::CManager& Manager() { return *Audio::g_audioPlayer->GetManager(); }
    plat::sound::Performance& Performance() { return *Audio::g_audioPlayer->GetPerformance(); }
    soundtest::Mix Render(double seconds) { return soundtest::Render(Performance(), seconds); }

    // Waits until the collector's thread has taken what the performance queued, then hands it
    // to the player.
    void Pump() {
        for (int i = 0; i < 2000 && Performance().PendingNotificationCount() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Audio::g_audioPlayer->ProcessMessages();
    }
    // Renders and pumps in slices, as idle steps would.
    soundtest::Mix Play(double seconds) {
        soundtest::Mix all;
        for (double t = 0; t < seconds - 1e-9; t += 0.05) {
            soundtest::Mix m = Render(0.05);
            all.samples.insert(all.samples.end(), m.samples.begin(), m.samples.end());
            Pump();
        }
        return all;
    }

    DataFolder m_data;
    Audio::IAudioPlayer* m_player = nullptr;
};

} // namespace audiotest
