// The input playback file of test runs: timed key, motion, wheel and button lines.
// Seeds: fuzz/seeds/input_playback/*
// Reader: src/app/input_playback.cpp
#include "app/input_playback.h"
#include "support/fuzz_engine.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    CInputPlayback playback(in);
    (void)playback.PendingCount();
    return 0;
}
