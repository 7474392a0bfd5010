/*
 * Checks how the audio manager shares loaded files, keeps unused ones and drops them, and how wave
 * bytes become lengths. The player tests put files into a data folder of their own, ask the
 * manager for them and give the references back. Data that only the cache still holds is undead:
 * find still gets it, while isLoaded denies it.
 */
#include "audio_fixture.h"

using namespace audiotest;
using soundtest::MakeWave;
using soundtest::Tone;

namespace {

// A stereo 16-bit wave file of exactly the size given.
std::string WaveOfSize(std::uint32_t bytes) {
    // The header takes 44 bytes and a stereo frame 4, so 3145728 gives 786421 frames. The size
    // less 44 must divide by 4, or the file comes out smaller than asked.
    return MakeWave(44100, 2, 16, (bytes - 44) / 4, [](std::uint32_t, int) { return 0.0; });
}

} // namespace

TEST_F(AudioTest, DataIsSharedByNameAndGoesUndeadWhenNobodyHoldsIt) {
    StartPlayer();
    m_data.Put("a.wav", Tone(440, 0.5));
    Audio::CData* first = Manager().getData("a.wav");
    // One reference is the cache's; getData adds one for its caller.
    EXPECT_EQ(first->GetRefCount(), 2);
    Audio::CData* second = Manager().getData("a.wav");
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->GetRefCount(), 3);
    EXPECT_TRUE(Manager().isLoaded("a.wav"));
    first->Release();
    second->Release();
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_FALSE(Manager().isLoaded("a.wav"));
    // Only undead data counts as taken memory; the next request brings the same object back to
    // life and the count to 0.
    EXPECT_EQ(Manager().GetTakenMem(), first->getSize());
    Audio::CData* again = Manager().getData("a.wav");
    EXPECT_EQ(again, first);
    EXPECT_EQ(Manager().GetTakenMem(), 0u);
    again->Release();
}

TEST_F(AudioTest, TheOldestUndeadGoesWhenTheCacheIsFull) {
    StartPlayer();
    m_data.Put("one.wav", WaveOfSize(3145728));
    m_data.Put("two.wav", WaveOfSize(3145728));
    m_data.Put("big.wav", WaveOfSize(6291456));
    testing::internal::CaptureStdout();
    // Each release leaves its file undead, so the second brings the total to 6291456 and pushes
    // out the older one.
    Manager().getData("one.wav")->Release();
    Manager().getData("two.wav")->Release();
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("An undead was unloaded. TakenMem is now 3145728\n"), std::string::npos) << log;
    EXPECT_FALSE(Manager().isLoaded("one.wav"));
    EXPECT_THROW(Manager().find("one.wav"), Audio::CMustLoadException);
    EXPECT_NO_THROW(Manager().find("two.wav"));

    testing::internal::CaptureStdout();
    Manager().getData("big.wav")->Release(); // alone above the limit: evicted at once
    log = testing::internal::GetCapturedStdout();
    EXPECT_THROW(Manager().find("big.wav"), Audio::CMustLoadException);
    EXPECT_THROW(Manager().find("two.wav"), Audio::CMustLoadException);
    EXPECT_EQ(Manager().GetTakenMem(), 0u);
}

TEST_F(AudioTest, AMissingFilePlaysTheNotFoundSoundUnderItsOwnName) {
    StartPlayer();
    std::string notFound = Tone(220, 0.25);
    m_data.Put("sounds/notfound.wav", notFound);
    Audio::CData* data = Manager().getData("sounds\\missing.wav");
    EXPECT_EQ(data->GetFileName(), "sounds\\missing.wav");
    EXPECT_EQ(data->getSize(), notFound.size());
    // The substitute is cached under the missing name, so a later request for that name finds it.
    EXPECT_NO_THROW(Manager().find("sounds\\missing.wav"));
    data->Release();
}

TEST_F(AudioTest, WaveLengthsAreSetInMusicTime) {
    StartPlayer();
    // 2 s at 176,400 bytes per second.
    m_data.Put("two.wav", Tone(440, 2.0, 0.5, 44100, 2));
    Audio::CData* data = Manager().getData("two.wav");
    // Music time runs at 1536 units a second here, so 2 s give 3072.
    EXPECT_EQ(data->getLength(), 3072);
    EXPECT_FLOAT_EQ(data->getWaveSeconds(), 2.0f);
    data->Release();
}

TEST(WaveSeconds, TimesWaveFilesAndAnswersZeroForWhatCannotBeTimed) {
    auto seconds = [](const std::string& w) {
        return Audio::WaveSeconds(reinterpret_cast<const unsigned char*>(w.data()), w.size());
    };
    std::string good = Tone(440, 0.5, 0.5, 22050, 1);
    EXPECT_FLOAT_EQ(seconds(good), 0.5f);
    std::string noRate = good;
    // Offset 28 holds the byte rate and 32 the block size; zero in either must give 0 seconds, as
    // must a header cut off after 30 bytes.
    noRate.replace(28, 4, std::string(4, '\0'));
    std::string noBlock = good;
    noBlock.replace(32, 2, std::string(2, '\0'));
    std::string notRiff = good;
    notRiff[0] = 'X';
    std::string shortFormat = good.substr(0, 30);
    for (const std::string* bad : {&noRate, &noBlock, &notRiff, &shortFormat})
        EXPECT_EQ(seconds(*bad), 0.0f);
    // Another format tag is timed too, after its extra bytes.
    std::string adpcm = MakeWave(
        22050, 1, 16, 1000, [](std::uint32_t, int) { return 0.0; }, 2);
    // The format chunk grows from 16 to 18 bytes and two are inserted at 36, where it used to end,
    // which moves the data chunk to 38. The explicit lengths keep the zero bytes in the strings.
    // The time is 1000 frames of 2 bytes at 44100 bytes a second.
    adpcm.replace(16, 4, std::string("\x12\0\0\0", 4));
    adpcm.insert(36, std::string("\0\0", 2));
    EXPECT_FLOAT_EQ(seconds(adpcm), 2000.0f / 44100.0f);
}

TEST_F(AudioTest, DataForOtherLoopSettingsIsItsOwnAndLetsTheBaseGoUndead) {
    StartPlayer();
    m_data.Put("loop.wav", Tone(440, 1.0));
    auto* player = static_cast<Audio::CPlayer*>(m_player);
    Audio::LoopParams loop{0, 768, 3, false};
    Audio::CData* looped = Manager().getDataWithLoop(loop, "loop.wav");
    EXPECT_EQ(looped->getRepeats(), 3);
    // Both share one buffer, so other loop settings need no second copy of the file's bytes.
    EXPECT_EQ(looped->GetBytes()->GetBuffer(),
              Manager().find("loop.wav")->second.begin()->second->GetBytes()->GetBuffer());
    EXPECT_EQ(looped->GetRefCount(), 2);
    EXPECT_FALSE(Manager().isLoaded("loop.wav")); // the base data is undead
    Audio::CData* same = Manager().getDataWithLoop(loop, "loop.wav");
    EXPECT_EQ(same, looped);
    same->Release();
    looped->Release();
    EXPECT_EQ(player->GetRefCount(), 1);
}
