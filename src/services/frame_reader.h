#pragma once
// Cuts a byte stream into message bodies by their headers.
#include <cstddef>
#include <functional>
#include <vector>

namespace server {

// Fills the buffer with exactly that many bytes; false when the stream ended or failed.
using ReceiveFunction = std::function<bool(void* buffer, std::size_t size)>;
using BodyFunction = std::function<void(const char* body, std::size_t length)>;

// Reads header and body after header while `goOn` answers true and every receive succeeds.
// Bodies shorter than `bufferSize` reach `onBody`; longer ones are read in pieces of at most the
// buffer size and dropped. The buffer is made on the first body.
void ReadFrames(const ReceiveFunction& receive, const std::function<bool()>& goOn, std::size_t bufferSize,
                std::vector<char>& buffer, const BodyFunction& onBody);

} // namespace server
