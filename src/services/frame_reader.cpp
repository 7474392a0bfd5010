/*
 * Turns a stream into bodies: each round reads one fixed-size header, takes the body length from
 * it, and either hands the body to the callback or reads past it, so the next round starts at a
 * header again.
 */
#include "services/frame_reader.h"

#include "services/message_codec.h"

#include <algorithm>

namespace server {

void ReadFrames(const ReceiveFunction& receive, const std::function<bool()>& goOn, std::size_t bufferSize,
                std::vector<char>& buffer, const BodyFunction& onBody) {
    // No body reaches the length limit, so a larger buffer would never be filled.
    const std::size_t capacity = std::min(bufferSize, kLengthLimit);
    while (goOn()) {
        unsigned char header[kHeaderSize];
        if (!receive(header, kHeaderSize))
            return;
        std::size_t length = ReadHeader(header);
        if (buffer.size() < capacity)
            buffer.resize(capacity);
        if (length < bufferSize) {
            if (!receive(buffer.data(), length))
                return;
            onBody(buffer.data(), length);
            continue;
        }
        // An oversized body still has to be consumed. With a capacity of 1000, a length of 2500 is
        // read as 1000, 1000 and 500, each piece overwriting the last.
        while (length > 0) {
            const std::size_t piece = std::min(length, capacity);
            if (!receive(buffer.data(), piece))
                return;
            length -= piece;
        }
    }
}

} // namespace server
