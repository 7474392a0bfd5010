/*
 * Plays tones through the audio player and checks the player itself: its volume scale, its
 * listener, its silent form and its lifetime. A test starts the player first, then either reads
 * its state back directly and through Performance(), or renders a stretch of output and measures
 * the level. Sounds hold references to their data and live data to the player, so the releases
 * decide when the player goes.
 */
#include "audio_fixture.h"

#include <cmath>

using namespace audiotest;
using soundtest::Db;
using soundtest::Tone;

// The volume is capped at 1 and then mapped as 4000 * v - 2000 millibels: 2.0 becomes 1.0 and
// 2000, 0.5 gives 0, -1.0 gives -6000. There is no lower cap, so -1.0 also reads back as -1.0.
TEST_F(AudioTest, TheMasterVolumeIsKeptInMillibelsAndClampedAboveOnly) {
    StartPlayer();
    ASSERT_TRUE(m_player->IsWorking());
    struct Case {
        float set;
        std::int32_t millibels;
        float read;
    } cases[] = {{2.0f, 2000, 1.0f},
                 {1.0f, 2000, 1.0f},
                 {0.5f, 0, 0.5f},
                 {0.25f, -1000, 0.25f},
                 {-1.0f, -6000, -1.0f}};
    for (const Case& c : cases) {
        m_player->SetVolume(c.set);
        std::int32_t mb = 0;
        Performance().GetMasterVolume(mb);
        EXPECT_EQ(mb, c.millibels) << c.set;
        EXPECT_FLOAT_EQ(m_player->GetVolume(), c.read) << c.set;
    }
    EXPECT_EQ(m_player->GetTempo(), 120u);
}

TEST_F(AudioTest, ListenerSettingsAreStoredAndTheAngleTurnsTheFront) {
    StartPlayer();
    EXPECT_FLOAT_EQ(m_player->GetListenerRolloffFactor(), 1.5f);
    EXPECT_FLOAT_EQ(m_player->GetListenerDistanceFactor(), 1.0f);
    m_player->SetListenerPos(1, 2, 3);
    EXPECT_EQ(m_player->GetListenerPos(), (plat::sound::Vector3{1, 2, 3}));
    std::shared_ptr<plat::sound::AudioPath> path;
    std::shared_ptr<plat::sound::Listener> listener;
    Performance().CreateStandardAudioPath(plat::sound::PathType::DynamicStereo, 64, true, path);
    path->GetListener(listener);
    // The front is (cos a, 0, -sin a): angle 0 looks along +x and pi/2 along -z, while the top
    // stays at +y. A float cannot hold pi/2 exactly, hence the tolerance.
    for (auto [angle, front] : {std::pair{0.0f, plat::sound::Vector3{1, 0, 0}},
                                std::pair{float(M_PI / 2), plat::sound::Vector3{0, 0, -1}}}) {
        m_player->SetListenerAngle(angle);
        plat::sound::Vector3 f, top;
        listener->GetOrientation(f, top);
        EXPECT_NEAR(f.x, front.x, 1e-6);
        EXPECT_NEAR(f.z, front.z, 1e-6);
        EXPECT_EQ(top, (plat::sound::Vector3{0, 1, 0}));
    }
}

TEST_F(AudioTest, WithoutADeviceThePlayerIsSilentAndSaysSo) {
    StartPlayer(plat::sound::DeviceKind::Unavailable);
    ASSERT_EQ(Audio::g_audioPlayer, m_player);
    EXPECT_FALSE(m_player->IsWorking());
    EXPECT_FLOAT_EQ(m_player->GetVolume(), 1.0f);
    EXPECT_EQ(m_player->GetTempo(), 120u);
    EXPECT_EQ(m_player->GetManager(), nullptr);
    m_player->ProcessMessages();
    EXPECT_EQ(g_console->GetLines().back(), "Error initializing audio. Continuing silent.");
    EXPECT_EQ(Audio::CreateClickSound("sounds\\click.wav"), nullptr);
    StopPlayer();
    EXPECT_EQ(Audio::g_audioPlayer, nullptr);
}

TEST_F(AudioTest, ThePlayerGoesWithItsLastReference) {
    StartPlayer();
    m_data.Put("a.wav", Tone(440, 0.1));
    Audio::CData* data = Manager().getData("a.wav");
    auto* sound = new Audio::CSound(data);
    // The sound holds its own reference, so the data stays alive here.
    data->Release();
    auto* player = static_cast<Audio::CPlayer*>(m_player);
    EXPECT_EQ(player->GetRefCount(), 3); // ours, the live data's, the sound's
    sound->Release();                    // the data goes undead and lets go of the player
    EXPECT_EQ(player->GetRefCount(), 1);
    StopPlayer();
    EXPECT_EQ(Audio::g_audioPlayer, nullptr);
}

TEST_F(AudioTest, MasterVolumeRatiosAreHeardAndFullVolumeIsUnity) {
    StartPlayer();
    m_data.Put("tone.wav", Tone(1000, 2.0, 0.5));
    Audio::CData* data = Manager().getData("tone.wav");
    auto* sound = new Audio::CSound(data);
    data->Release();
    sound->play();
    double full = Render(0.3).Level(2000);
    m_player->SetVolume(0.5);
    double half = Render(0.3).Level(2000);
    m_player->SetVolume(0.25);
    double quarter = Render(0.3).Level(2000);
    // At 0.25 the master stands at -1000 mB and at 0.5 at 0, which is 10 dB apart. From 0.5 to 1.0
    // it is 2000 mB, so 20 dB.
    EXPECT_NEAR(Db(quarter / half), -10, 0.2);
    EXPECT_NEAR(Db(half / full), -20, 0.2);
    // Nothing is amplified at full volume: a tone of amplitude 0.5 stays below it.
    EXPECT_LT(full, 0.5);
    EXPECT_GT(full, 0.1);
    m_player->StopAll();
    Pump();
    sound->Release();
}
