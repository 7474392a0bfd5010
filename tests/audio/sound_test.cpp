/*
 * Exercises single sounds against a rendering player: volume, events, looping, queueing, late
 * starts and 3D parameters. play() records a playback in the sound's data, which several sounds of
 * one file may share, and the notifications handled in a pump report its start, loops and end and
 * take the record out when it is over. Tests therefore render a stretch, pump, and then look at
 * the recorder and the playback list. Event numbers 10, 11 and 12 stand for start, end and loop.
 */
#include "audio_fixture.h"

using namespace audiotest;
using soundtest::Db;
using soundtest::Tone;

namespace {

class SoundTest : public AudioTest {
protected:
    void SetUp() override {
        StartPlayer();
        m_data.Put("a.wav", Tone(440, 0.2));
        m_data.Put("b.wav", Tone(880, 0.2));
        m_data.Put("long.wav", Tone(1000, 3.0));
    }
    // Returns a sound whose reference belongs to m_sounds; TearDown releases it, so tests must
    // not. The data can be released at once because the sound holds its own reference.
    template <class S = Audio::CSound> S* Make(const std::string& file) {
        Audio::CData* data = Manager().getData(file);
        auto* s = new S(data);
        data->Release();
        m_sounds.push_back(s);
        return s;
    }
    // Stopped playbacks still have notifications that concern these sounds, so they are worked off
    // before the sounds are released.
    void TearDown() override {
        m_player->StopAll();
        Pump();
        for (Audio::CSoundBase* s : m_sounds)
            s->Release();
    }
    std::vector<Audio::CSoundBase*> m_sounds;
};

} // namespace

TEST_F(SoundTest, VolumeIsClampedAndScalesWhatIsHeard) {
    Audio::CSound* s = Make("long.wav");
    s->SetVolume(1.5f);
    EXPECT_FLOAT_EQ(s->GetVolume(), 1.0f);
    s->play();
    double full = Render(0.3).Level(2000);
    s->SetVolume(0.9f); // -1000 mB
    EXPECT_NEAR(Db(Render(0.3).Level(2000) / full), -10, 0.2);
    s->SetVolume(-1.0f);
    EXPECT_FLOAT_EQ(s->GetVolume(), 0.0f);
    EXPECT_LT(Render(0.1).Level(2000), 1e-4);
}

TEST_F(SoundTest, EventsReportStartThenEndOfOnePlaybackAndItsRecordGoes) {
    EventRecorder recorder;
    Audio::CSound* s = Make("a.wav");
    Audio::CPlayback* playback = s->play();
    ASSERT_NE(playback, nullptr);
    EXPECT_EQ(s->GetPathUses(), 1);
    Render(0.3);
    Pump();
    EXPECT_EQ(recorder.events, (Events{{10, s}, {11, s}}));
    EXPECT_TRUE(s->GetData()->GetPlaybacks().empty());
    EXPECT_EQ(s->GetPathUses(), 0);
    EXPECT_FALSE(s->GetAudioPath());
}

TEST_F(SoundTest, ALoopingSoundReportsEveryLoopAndKeepsItsPlayback) {
    EventRecorder recorder;
    Audio::CSound* s = Make("a.wav");
    s->SetRepeats(-1);
    s->play();
    Play(0.5);
    // The tone lasts 0.2 s, so 0.5 s of playing passes two loop points, at 0.2 and 0.4 s.
    EXPECT_EQ(recorder.events, (Events{{10, s}, {12, s}, {12, s}}));
    EXPECT_EQ(s->GetData()->GetPlaybacks().size(), 1u);
    s->GetData()->stopFirstPlayback(s);
    Pump();
    EXPECT_EQ(recorder.events.back(), (std::pair<std::uint32_t, Audio::CSoundBase*>{11, s}));
    EXPECT_TRUE(s->GetData()->GetPlaybacks().empty());
}

TEST_F(SoundTest, RepeatsGiveASoundItsOwnDataAndStopOnlyItsPlaybacks) {
    Audio::CSound* one = Make("long.wav");
    Audio::CSound* two = Make("long.wav");
    EXPECT_EQ(one->GetData(), two->GetData());
    one->play();
    two->play();
    Pump();
    // The repeat count belongs to the data, so two gets data of its own and its playback on the
    // shared data is stopped, while one plays on.
    two->SetRepeats(2);
    EXPECT_NE(one->GetData(), two->GetData());
    EXPECT_EQ(two->GetData()->getRepeats(), 2);
    Pump();
    EXPECT_TRUE(one->GetData()->isPlayingSound(one));
    EXPECT_FALSE(one->GetData()->isPlayingSound(two));
    EXPECT_THROW(Audio::CSound(nullptr).SetRepeats(1), Audio::CException);
}

TEST_F(SoundTest, QueueHoldsTheOtherUntilThisOneStartsThenPlaysItAfter) {
    EventRecorder recorder;
    Audio::CSound* a = Make("a.wav");
    Audio::CSound* b = Make("b.wav");
    EXPECT_EQ(a->queue(b), nullptr); // a is not playing: b waits for a's next start
    a->play();
    Pump(); // a's start queues b after it
    ASSERT_EQ(b->GetData()->GetPlaybacks().size(), 1u);
    EXPECT_FALSE(b->GetData()->GetPlaybacks().begin()->second->active);
    soundtest::Mix m = Play(0.5);
    EXPECT_EQ(recorder.events, (Events{{10, a}, {11, a}, {10, b}, {11, b}}));
    // a fills 0.2 s or 8820 frames and b the next 8820, so the window from 9500 to 17000 holds b
    // alone.
    EXPECT_NEAR(m.Frequency(44100, 9500, 17000), 880, 10);
}

TEST_F(SoundTest, ContinueReplacesThePlayingStateOrJustPlays) {
    EventRecorder recorder;
    Audio::CSound* a = Make("long.wav");
    Audio::CSound* b = Make("b.wav");
    Audio::CSound* c = Make("a.wav");
    ASSERT_NE(c->continueWith(b), nullptr); // c is not playing: b plays at once
    a->play();
    Pump();
    recorder.events.clear();
    a->continueWith(c);
    // a's end is reported inside the call, with no pump in between.
    EXPECT_EQ(recorder.events, (Events{{11, a}}));
    EXPECT_TRUE(a->GetData()->GetPlaybacks().empty());
    EXPECT_TRUE(c->GetData()->isPlayingSound(c));
    Pump(); // a's own abort finds no playback any more
}

TEST_F(SoundTest, ClearQueueStopsWhatWasQueuedAfterThisSound) {
    EventRecorder recorder;
    Audio::CSound* a = Make("long.wav");
    Audio::CSound* b = Make("b.wav");
    m_player->PlaySequence({a, b});
    Pump();
    ASSERT_EQ(b->GetData()->GetPlaybacks().size(), 1u);
    a->clearQueue();
    Pump();
    EXPECT_TRUE(b->GetData()->GetPlaybacks().empty());
    // b never started, yet its end is reported; a has no end because it keeps playing.
    EXPECT_EQ(recorder.events, (Events{{10, a}, {11, b}}));
}

TEST_F(SoundTest, LateStartsAreRetriedTenTimesInARow) {
    Audio::CSound* s = Make("a.wav");
    for (int i = 0; i < 10; ++i)
        Performance().InjectPlayResult(plat::sound::kTimePast);
    EXPECT_NE(s->play(), nullptr);
    // A first try and ten retries make 11 attempts: after ten late results the last attempt
    // succeeds, after eleven none is left and play() throws.
    for (int i = 0; i < 11; ++i)
        Performance().InjectPlayResult(plat::sound::kTimePast);
    try {
        s->play();
        ADD_FAILURE() << "no error";
    } catch (const Audio::CException& e) {
        EXPECT_EQ(e.GetMessage(), "CSoundBase::subPlay::Cannot play, too late again.");
    }
    Performance().InjectPlayResult(plat::sound::kNothingStarted);
    EXPECT_EQ(s->play(), nullptr);
    EXPECT_EQ(s->GetPathUses(), 1); // the first playback's only
}

TEST_F(SoundTest, A3DSoundKeepsItsParametersWhileSilentAndGivesThemToItsPath) {
    auto* s = Make<Audio::C3DSound>("long.wav");
    s->SetPos({0, 0, 5});
    s->SetOutsideVolume(1.2f);
    // The outside volume is stored on a scale from -10000 for 0 to 0 for 1, capped at the top, so
    // 1.2 is stored as 0.
    EXPECT_EQ(s->GetStoredParams().coneOutsideVolume, 0);
    s->SetOutsideVolume(0.0f);
    EXPECT_EQ(s->GetStoredParams().coneOutsideVolume, -10000);
    s->SetConeAngle(float(M_PI / 2));
    EXPECT_NEAR(s->GetStoredParams().coneOrientation.x, -1, 1e-6);
    s->play();
    plat::sound::Buffer3DParams params;
    s->GetBuffer()->GetAllParameters(params);
    EXPECT_EQ(params.position, (plat::sound::Vector3{0, 0, 5}));
    double far = Render(0.3).Level(2000);
    s->SetPos({0, 0, 1});
    EXPECT_NEAR(Render(0.3).Level(2000), far, far * 0.01); // deferred until Apply
    m_player->Apply();
    double near = Render(0.3).Level(2000);
    // With the rolloff factor of 1.5 and a minimum distance of 1, distance 5 gives 1 / (1 + 1.5 *
    // (5 - 1)) = 1/7 of the level at distance 1.
    EXPECT_NEAR(Db(far / near), Db(1.0 / 7.0), 0.3);
    m_player->StopAll();
    Pump();
    EXPECT_EQ(s->GetStoredParams().position, (plat::sound::Vector3{0, 0, 1}));
}

TEST_F(SoundTest, AfterStopMessagesNoEventIsSent) {
    EventRecorder recorder;
    Audio::CSound* s = Make("a.wav");
    // The raw pointer stays usable because the playback's record holds the state until
    // finishPlayback takes it out.
    plat::sound::SegmentState* state = s->play()->state.get();
    m_player->StopMessages();
    recorder.events.clear();
    Render(0.3);
    m_player->ProcessMessages();
    EXPECT_TRUE(recorder.events.empty());
    s->GetData()->finishPlayback(state); // nobody will report its end any more
}
