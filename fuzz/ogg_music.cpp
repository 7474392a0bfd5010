// Music files: Ogg Vorbis decoded into the wave stream the sound layer streams, read from the
// header on, with a seek into the samples as a loop makes.
// Seeds: data/music/*.ogg
// Reader: src/audio/ogg_to_raw_stream.cpp src/audio/raw_to_wav_stream.cpp
#include "audio/audio.h"
#include "audio/raw_to_wav_stream.h"
#include "core/core.h"
#include "support/fuzz_engine.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    try {
        auto raw = std::make_unique<Audio::COggToRawStream>(fuzz::InputStream(data, size, "fuzz.ogg"), 16, true);
        const int channels = raw->GetChannels();
        const long rate = raw->GetSampleRate();
        Audio::CRawToWavStream wave(std::move(raw), static_cast<int>(rate), 16, channels, true);
        std::vector<unsigned char> buffer(16384);
        // A bounded amount: a damaged header may claim hours of music.
        for (int i = 0; i < 16 && wave.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size())) > 0; ++i) {
        }
        wave.Seek(static_cast<std::int32_t>(Audio::CRawToWavStream::kHeaderSize + 4096), 0);
        wave.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    } catch (const Audio::CException&) {
    }
    return 0;
}
