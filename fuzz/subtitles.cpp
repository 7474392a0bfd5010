// Subtitle files of the videos: numbered cues with their timing lines and text lines.
// Seeds: data/videos/*.srt
// Reader: src/forms/subtitles.cpp
#include "forms/subtitles.h"
#include "core/core.h"
#include "support/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    fuzz::PutDataFile("fuzz.srt", data, size);
    graphic::CSubtitles subtitles("fuzz.srt");
    for (const auto& [time, text] : subtitles.GetTrack())
        subtitles.GetText(time);
    return 0;
}
