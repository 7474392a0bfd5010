#pragma once
// The message server's reading of outside input, for fuzzing: the bytes are a client's stream,
// cut into frames and decoded as the server does. Every decoded message must write back into a
// body that decodes again with the same entries. Needs the value pool.
#include "services/frame_reader.h"
#include "services/message_codec.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace fuzzing {

inline void MessageServerInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return;
    // The first byte picks the buffer size, from the smallest allowed up.
    const std::size_t bufferSize = 16 + std::size_t{data[0]} * 4;
    std::size_t at = 1;
    auto receive = [&](void* buffer, std::size_t n) {
        if (size - at < n)
            return false;
        std::memcpy(buffer, data + at, n);
        at += n;
        return true;
    };
    std::vector<char> buffer;
    server::ReadFrames(
        receive, [] { return true; }, bufferSize, buffer,
        [&](const char* body, std::size_t length) {
            // Only bodies shorter than the buffer are handed on.
            if (length >= bufferSize)
                __builtin_trap();
            const bool typed = server::ReadMessageType(body, length).has_value();
            std::unique_ptr<server::CMessage> message(server::DecodeMessage(body, length));
            if (message && !typed)
                __builtin_trap();
            if (!message)
                return;
            std::vector<char> out(length * 4 + 64);
            const std::size_t written = server::WriteMessage(*message, out.data(), out.size());
            std::unique_ptr<server::CMessage> again(server::DecodeMessage(out.data(), written));
            if (!again || again->size() != message->size() || again->getType() != message->getType())
                __builtin_trap();
        });
}

} // namespace fuzzing
