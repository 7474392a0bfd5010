/*
 * Checks that a click sound takes its volume from the configuration as a percentage, 50 giving
 * 0.5, and sends a start and an end event when played.
 */
#include "audio_fixture.h"

#include "support/memory_config.h"

using namespace audiotest;

TEST_F(AudioTest, AClickSoundPlaysItsFileAtTheConfiguredVolume) {
    StartPlayer();
    m_data.Put("sounds/click.wav", soundtest::Tone(2000, 0.05));
    MemoryConfig config{{"ClickSoundVolume", "50"}};
    config.Install();
    EXPECT_EQ(Audio::CreateClickSound(""), nullptr); // a silent button
    Audio::CSound* click = Audio::CreateClickSound("sounds\\click.wav");
    ASSERT_NE(click, nullptr);
    EXPECT_FLOAT_EQ(click->GetVolume(), 0.5f);
    EXPECT_EQ(click->GetData()->GetRefCount(), 2); // the cache's and the sound's
    EventRecorder recorder;
    click->play();
    Play(0.2);
    EXPECT_EQ(recorder.events, (Events{{10, click}, {11, click}}));
    click->Release();

    // The file is still there, so the error comes from the absent volume setting, which has no
    // default.
    MemoryConfig empty;
    empty.Install();
    EXPECT_THROW(Audio::CreateClickSound("sounds\\click.wav"), config::CNotFoundException);
}
