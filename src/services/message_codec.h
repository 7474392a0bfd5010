#pragma once
// The body of a message on the wire: the type as decimal text and a 0 byte, then for each entry
// the key and a 0 byte, one type byte, and the value text and a 0 byte (nothing for null). Every
// message has a 3-byte header before its body: the body's length, 24 bits little-endian.
#include "services/message.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace server {

constexpr std::size_t kHeaderSize = 3;
// The most a header can announce, plus one: no buffer needs to be larger.
constexpr std::size_t kLengthLimit = std::size_t{1} << 24;

// The message type a body starts with, when it is decimal digits within 0 to 65535 followed by
// a 0 byte.
std::optional<std::uint16_t> ReadMessageType(const char* body, std::size_t length);

// The message a body holds, or null when the body is malformed: a bad type text, a text not
// ended inside the body, a type byte other than 0 to 3, a number text without a number. The
// values come from the value pool, so this runs on the main thread.
CMessage* DecodeMessage(const char* body, std::size_t length);

// Appends one entry at `position` and answers the position after it; throws when the entry
// would not leave the next free position below `size`.
std::size_t encodeMessage(char* buffer, std::size_t position, std::size_t size, const std::string& key,
                          const scripts::CValue* value);
// Writes the body into the buffer and answers its length.
std::size_t WriteMessage(const CMessage& message, char* buffer, std::size_t size);
// The header announcing a body of that length.
void WriteHeader(std::size_t length, unsigned char header[kHeaderSize]);
std::size_t ReadHeader(const unsigned char header[kHeaderSize]);

} // namespace server
