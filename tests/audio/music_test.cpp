/*
 * Follows music from an Ogg Vorbis file to the rendered mix. A file stream feeds a decoder that
 * gives raw 16-bit samples, a second stream puts a wave header before them, and an adapter offers
 * the result to the sound platform. The first tests check these layers directly; later ones load
 * through LoadMusic and measure what is rendered. A layer takes ownership of the one it is built
 * on, so a stream handed over is no longer the caller's to use.
 */
#include "audio_fixture.h"

#include "audio/adapter_to_istream.h"
#include "audio/music_file_stream.h"
#include "audio/raw_to_wav_stream.h"
#include "ogg_writer.h"

#include <cmath>
#include <cstring>

using namespace audiotest;

namespace {

std::string OggTone(double seconds, double hz, int channels = 2, long rate = 44100) {
    // A fraction of a frame is cut off.
    auto frames = static_cast<std::uint32_t>(seconds * rate);
    return oggwriter::Encode(channels, rate, frames,
                             [=](std::uint32_t i, int) { return 0.5 * std::sin(2 * M_PI * hz * i / rate); });
}

std::uint32_t Le32(const unsigned char* p) {
    // The top byte is made unsigned first, as a byte of 128 or more shifted by 24 does not fit an
    // int.
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}

class MusicTest : public AudioTest {
protected:
    void SetUp() override { StartPlayer(); }
    std::unique_ptr<Audio::COggToRawStream> Raw(const std::string& name) {
        // Each call opens the file anew, so two raw streams of one file keep separate positions.
        return std::make_unique<Audio::COggToRawStream>(Audio::CMusicFileStream::Open(name), 16, true);
    }
};

} // namespace

TEST_F(MusicTest, TenSecondsOfStereoGiveTheWaveHeaderAndLengthOfTenSeconds) {
    m_data.Put("music/ten.ogg", OggTone(10.0, 440));
    auto raw = Raw("music/ten.ogg");
    EXPECT_EQ(raw->GetTotalFrames(), 441000);
    EXPECT_EQ(raw->GetChannels(), 2);
    // 441000 frames of 4 bytes; the wave stream adds its 44 bytes of header.
    EXPECT_EQ(raw->GetSize(), 1764000u);
    Audio::CRawToWavStream wave(std::move(raw), 44100, 16, 2, true);
    EXPECT_EQ(wave.GetSize(), 1764044u);
    unsigned char bytes[100];
    ASSERT_EQ(wave.Read(bytes, 100), 100u);
    EXPECT_EQ(std::memcmp(bytes, "RIFF", 4), 0);
    // The RIFF size leaves out the first 8 bytes: 1764044 - 8.
    EXPECT_EQ(Le32(bytes + 4), 1764036u);
    EXPECT_EQ(std::memcmp(bytes + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(Le32(bytes + 28), 176400u);
    EXPECT_EQ(bytes[32], 4);
    EXPECT_EQ(bytes[34], 16);
    EXPECT_EQ(std::memcmp(bytes + 36, "data", 4), 0);
    EXPECT_EQ(Le32(bytes + 40), 1764000u);
    // After the header come the first 56 bytes of the samples.
    unsigned char pcm[56];
    ASSERT_EQ(Raw("music/ten.ogg")->Read(pcm, 56), 56u);
    EXPECT_EQ(std::memcmp(bytes + 44, pcm, 56), 0);
    EXPECT_EQ(wave.Tell(), 100u);

    Audio::CStreamedData* data = Audio::LoadMusic("music/ten.ogg", m_player);
    // 10 s at 1536 units each. The one reference is the caller's, so the release below reports
    // that the last has gone.
    EXPECT_EQ(data->getLength(), 15360);
    EXPECT_EQ(data->GetRefCount(), 1);
    EXPECT_TRUE(data->Release());
}

TEST_F(MusicTest, TheStreamsRefuseWritesAndHugeSeeks) {
    m_data.Put("music/short.ogg", OggTone(0.2, 440));
    auto* adapter = new Audio::CAdapterToIStream(
        std::make_unique<Audio::CRawToWavStream>(Raw("music/short.ogg"), 44100, 16, 2, true));
    std::uint64_t position = 0;
    // The adapter answers with result codes where the raw stream throws. An offset of 2^31 is
    // refused in either direction.
    EXPECT_EQ(adapter->Seek(std::int64_t(1) << 31, 0, &position), plat::sound::kFail);
    EXPECT_EQ(adapter->Seek(-(std::int64_t(1) << 31), 1, &position), plat::sound::kFail);
    EXPECT_EQ(adapter->Seek(40, 0, &position), plat::sound::kOk);
    EXPECT_EQ(position, 40u);
    std::uint32_t written = 0;
    EXPECT_EQ(adapter->Write("x", 1, &written), plat::sound::kNotImplemented);
    plat::sound::SoundStream* same = nullptr;
    EXPECT_EQ(adapter->QueryInterface(plat::sound::StreamInterface::Stream, &same), plat::sound::kOk);
    EXPECT_EQ(same, adapter);
    // The query added a reference to the same object, to be given back apart from the adapter's
    // first one.
    same->Release();
    // A read the stream cannot fill reports what came and fails.
    adapter->Seek(0, 0, &position);
    // More than the stream holds: 8820 frames of 4 bytes and the header make 35324.
    std::vector<char> all(100000);
    std::uint32_t read = 0;
    EXPECT_EQ(adapter->Read(all.data(), 100000, &read), plat::sound::kFail);
    EXPECT_EQ(read, 44u + 0.2 * 44100 * 4);
    adapter->Release();
    EXPECT_THROW(Raw("music/short.ogg")->Write("x", 1), Audio::CException);
}

TEST_F(MusicTest, AFileThatIsNotOggVorbisIsNamedInTheError) {
    m_data.Put("music/bad.ogg", soundtest::Tone(440, 0.1));
    try {
        Audio::LoadMusic("music/bad.ogg", m_player);
        // Without this, a load that succeeds would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const Audio::CVorbisException& e) {
        EXPECT_EQ(e.GetMessage(), "Source stream is not a ogg vorbis file music/bad.ogg");
    }
    // Missing music is an error, unlike a missing wave, which gets the not-found sound.
    EXPECT_THROW(Audio::LoadMusic("music/none.ogg", m_player), CFileSysException);
}

TEST_F(MusicTest, MusicPlaysToItsLastSampleAndLoopsFromItsStart) {
    m_data.Put("music/piece.ogg", OggTone(1.5, 1000));
    EventRecorder recorder;
    Audio::CStreamedData* data = Audio::LoadMusic("music/piece.ogg", m_player);
    EXPECT_EQ(data->getLength(), 1536); // whole seconds, as scripts read it
    auto* music = new Audio::CSound(data);
    // The sound keeps its own reference, so the data can still be used below.
    data->Release();
    Audio::LoopParams loop;
    data->getLoopPoints(loop.start, loop.end);
    // One repeat means two passes: 1.5 s are 66150 frames, so the sound ends near 132300, within
    // the 145530 or so rendered. Start and end stay as the data gave them.
    loop.repeats = 1;
    loop.undefined = false;
    data->applyLoopParams(loop);
    music->play();
    soundtest::Mix m = Play(3.3);
    EXPECT_NEAR(m.Frequency(44100, 4410, 60000), 1000, 2);
    EXPECT_GT(m.Level(55000, 66000), 0.05);  // past the whole second, to the end
    EXPECT_GT(m.Level(70000, 125000), 0.05); // the loop again from the start
    EXPECT_LT(m.Level(134000), 1e-4);        // and then silence
    EXPECT_EQ(recorder.events, (Events{{10, music}, {12, music}, {11, music}}));
    music->Release();
}

TEST_F(MusicTest, MusicInAPackIsReadThroughAHandleOfItsOwn) {
    const std::string ogg = OggTone(0.5, 1000);
    const std::string notes(200000, 'a'); // compressible, so packed compressed
    CMemoryStream oggSource, notesSource;
    oggSource.Write(ogg.data(), static_cast<std::uint32_t>(ogg.size()));
    notesSource.Write(notes.data(), static_cast<std::uint32_t>(notes.size()));
    // Writing left both streams at their end; rewinding puts them at their first byte for the pack
    // to read.
    oggSource.Seek(0, 0);
    notesSource.Seek(0, 0);
    {
        CBigFile writer;
        writer.AddFile(&oggSource, "music\\packed.ogg", true);
        writer.AddFile(&notesSource, "notes.txt", true);
        // The writer and this stream end with the block, before the pack is opened for reading.
        CFileStream out(m_data / "Data/music.vbg", 0);
        writer.Save(&out);
    }
    m_data.Fs().OpenPack("music.vbg");
    auto readAll = [](CStream& s) {
        std::string bytes(s.GetSize(), '\0');
        // Cut to what was really read, so a short read shows up in the comparison.
        bytes.resize(s.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        return bytes;
    };
    std::unique_ptr<Audio::CMusicFileStream> packed = Audio::CMusicFileStream::Open("music/packed.ogg");
    EXPECT_EQ(readAll(*packed), ogg);
    std::unique_ptr<Audio::CMusicFileStream> compressed = Audio::CMusicFileStream::Open("notes.txt");
    // The clone takes over position 100. The original then has 199900 bytes left, fewer than
    // readAll asks for, and must give just those.
    compressed->Seek(100, 0);
    std::unique_ptr<CStream> clone = compressed->Clone();
    EXPECT_EQ(clone->Tell(), 100u);
    EXPECT_EQ(readAll(*compressed), notes.substr(100));

    Audio::CStreamedData* data = Audio::LoadMusic("music/packed.ogg", m_player);
    auto* music = new Audio::CSound(data);
    data->Release();
    music->play();
    soundtest::Mix m = Play(0.6);
    // The window stays inside the 22050 frames that half a second of music fills.
    EXPECT_NEAR(m.Frequency(44100, 2000, 20000), 1000, 2);
    music->Release();
}
