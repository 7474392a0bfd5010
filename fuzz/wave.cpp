// Wave files as sound data holds them: the RIFF walk, the format the sound layer plays (or
// refuses) and the playing time the engine sets as the segment's length.
// Seeds: data/sounds/*.wav
// Reader: src/platform/sound/riff_reader.cpp src/platform/sound/loader.cpp src/audio/data.cpp
#include "audio/audio.h"
#include "platform/sound/loader.h"
#include "support/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    volatile float seconds = Audio::WaveSeconds(data, size);
    (void)seconds;
    plat::sound::Loader loader;
    std::shared_ptr<plat::sound::Segment> segment;
    if (loader.LoadWaveFromMemory(data, size, segment) == plat::sound::kOk) {
        std::uint32_t start = 0, end = 0;
        segment->GetLoopFrames(start, end);
        if (end > segment->GetFrameCount() || start > end)
            __builtin_trap();
    }
    return 0;
}
