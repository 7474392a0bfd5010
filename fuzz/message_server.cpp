// A client's byte stream to the message server: frames cut by their headers, bodies decoded into
// messages and written back. The first byte picks the buffer size.
// Seeds: fuzz/seeds/message_server/*
// Reader: src/services/frame_reader.cpp src/services/message_codec.cpp
#include "../tests/services/message_input_fuzz.h"
#include "support/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    fuzzing::MessageServerInput(data, size);
    return 0;
}
