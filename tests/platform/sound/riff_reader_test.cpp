/*
 * Feeds ParseWave with wave files built in memory by MakeWave and checks the format, data offset
 * and data size it reports, or that it returns nothing. Most broken inputs start from a file that
 * parses and have a header field overwritten or bytes cut or inserted, so their offsets depend on
 * the 44-byte header that MakeWave writes.
 */
#include "platform/sound/riff_reader.h"

#include "platform/sound/sound_fixture.h"

#include <gtest/gtest.h>

using namespace plat::sound;
using soundtest::MakeWave;

namespace {

std::optional<WaveData> Parse(const std::string& bytes) {
    return ParseWave(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

auto Silence = [](std::uint32_t, int) { return 0.0; };

} // namespace

TEST(RiffReader, PlaysPcmOfEightAndSixteenBitsInOneOrTwoChannelsAtAnyRate) {
    struct Case {
        std::uint32_t rate;
        std::uint16_t channels, bits;
    } cases[] = {{8000, 1, 8}, {11025, 2, 8}, {22050, 1, 16}, {44100, 2, 16}, {48000, 2, 16}};
    for (const Case& c : cases) {
        std::optional<WaveData> w = Parse(MakeWave(c.rate, c.channels, c.bits, 100, Silence));
        ASSERT_TRUE(w) << c.rate;
        EXPECT_EQ(w->format.sampleRate, c.rate);
        EXPECT_EQ(w->format.channels, c.channels);
        EXPECT_EQ(w->dataSize, 100u * c.channels * c.bits / 8);
        EXPECT_EQ(w->dataOffset, 44u);
    }
}

TEST(RiffReader, RefusesWhatItCannotPlay) {
    std::string good = MakeWave(44100, 1, 16, 10, Silence);
    std::string floatTag = MakeWave(44100, 1, 16, 10, Silence, 3);
    std::string bits24 = good;
    // In that header the channel count sits at byte 22, the block align at 32 and the bits per
    // sample at 34, low byte first, so one byte is enough for these small values.
    bits24[34] = 24;
    std::string badAlign = good;
    badAlign[32] = 7;
    // 36 bytes end exactly after the 16-byte format body, so there is a format but no data chunk.
    std::string noData = good.substr(0, 36);
    std::string notWave = good;
    notWave.replace(8, 4, "AVI ");
    std::string fiveChannels = good;
    fiveChannels[22] = 5;
    for (const std::string* bad : {&floatTag, &bits24, &badAlign, &noData, &notWave, &fiveChannels})
        EXPECT_FALSE(Parse(*bad));
    EXPECT_FALSE(Parse(""));
    EXPECT_FALSE(Parse("RIFF"));
}

TEST(RiffReader, CutsADataChunkThatRunsPastTheFileToWholeFrames) {
    std::string w = MakeWave(44100, 2, 16, 100, Silence);
    // A frame is 4 bytes here, so 397 bytes hold 99 whole frames, or 396 bytes.
    w.resize(w.size() - 3); // 400 bytes said, 397 there
    std::optional<WaveData> wave = Parse(w);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->dataSize, 396u);
}

TEST(RiffReader, SkipsChunksBeforeTheFormatAndPadsOddChunks) {
    std::string w = MakeWave(22050, 1, 8, 5, Silence);
    std::string extra = "LIST";
    soundtest::Put32(extra, 3);
    extra += "abc";
    extra.push_back('\0'); // the pad byte
    // Byte 12 lies between "WAVE" and "fmt "; the RIFF size is rewritten below to count the 12
    // added bytes.
    w.insert(12, extra);
    std::string size;
    soundtest::Put32(size, static_cast<std::uint32_t>(w.size() - 8));
    w.replace(4, 4, size);
    std::optional<WaveData> wave = Parse(w);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->format.sampleRate, 22050u);
    EXPECT_EQ(wave->dataSize, 5u);
}
