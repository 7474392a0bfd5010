/*
 * Converts between message objects and their wire bodies. Reading has two stages: ReadMessageType
 * looks at the leading digits alone and touches no shared state, so the listener can sort bodies
 * with it, while DecodeMessage builds the values. Writing passes each text through Put, which
 * throws when the buffer has no room. The two directions are not symmetric: objects and lists go
 * out as descriptive text, and nulls as a bare type byte, but DecodeMessage refuses all three
 * types.
 */
#include "services/message_codec.h"

#include "core/core.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace server {

using scripts::CValue;
using scripts::g_valuePool;

namespace {

// The end of the 0-ended text starting at `at`, or null when the body ends first.
const char* TextEnd(const char* at, const char* end) {
    // The search stops at `end`, so a text lacking its 0 byte gives null rather than a read past
    // the body.
    return static_cast<const char*>(std::memchr(at, 0, static_cast<std::size_t>(end - at)));
}

// A number text as the C library reads it: leading blanks, a sign, digits; what follows the
// number is ignored. False when no number starts the text.
bool ReadInt(const char* text, std::int32_t& number) {
    char* rest = nullptr;
    errno = 0;
    const long n = std::strtol(text, &rest, 10);
    // strtol leaves `rest` at the start when it finds no digits, which tells "abc" from "0";
    // "12abc" passes as 12.
    if (rest == text)
        return false;
    // Where long has 64 bits, 3000000000 arrives whole and becomes 2147483647 here; where it has
    // 32, strtol has already limited it.
    number = static_cast<std::int32_t>(n < INT_MIN ? INT_MIN : n > INT_MAX ? INT_MAX : n);
    return true;
}

bool ReadFloat(const char* text, float& number) {
    char* rest = nullptr;
    number = std::strtof(text, &rest);
    return rest != text;
}

// The value text the server writes for a value of each type; null when it writes none.
std::string ValueText(const CValue* value, int& type) {
    type = value->getType();
    switch (type) {
    case scripts::VT_BOOL:
        return value->toBool() ? "True" : "False";
    case scripts::VT_OBJECT: {
        const scripts::CScriptObject* object = value->toObject();
        if (!object) {
            // A null object is relabelled, so encodeMessage writes the null type byte and no text.
            type = scripts::VT_NULL;
            return std::string();
        }
        // The address serves as the identity, so it tells apart only objects alive at the same
        // time.
        const auto identity = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(object));
        if (const auto* map = dynamic_cast<const scripts::CMap*>(object))
            return FormatText("%llu,%s size:%d", identity, object->GetClassName(),
                              static_cast<int>(map->size()));
        if (const auto* vector = dynamic_cast<const scripts::CVector*>(object))
            return FormatText("%llu,%s size:%d", identity, object->GetClassName(),
                              static_cast<int>(vector->size()));
        return FormatText("%llu,%s", identity, object->GetClassName());
    }
    case scripts::VT_LIST: {
        const scripts::CListWrapper* list = value->toList();
        // A missing wrapper or a missing list inside it both come out as "0,0".
        const scripts::ValueList* values = list ? list->values : nullptr;
        return FormatText("%llu,%llu",
                          static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(values)),
                          static_cast<unsigned long long>(values ? values->size() : 0));
    }
    case scripts::VT_NULL:
        return std::string();
    default:
        return value->toString();
    }
}

[[noreturn]] void TooLong() {
    throw COurException("CServer::encodeMessage message is too long.");
}

// Appends the bytes with a 0 byte after them, keeping the next free position below `size`.
std::size_t Put(char* buffer, std::size_t position, std::size_t size, const std::string& text) {
    // With size 16 and position 10, a text of 4 bytes ends at 15 and fits, while one of 5 throws.
    // The subtraction relies on `position` being below `size`, which each successful write
    // preserves.
    if (text.size() + 1 >= size - position)
        TooLong();
    std::memcpy(buffer + position, text.data(), text.size());
    buffer[position + text.size()] = 0;
    return position + text.size() + 1;
}

} // namespace

std::optional<std::uint16_t> ReadMessageType(const char* body, std::size_t length) {
    std::uint32_t type = 0;
    std::size_t i = 0;
    for (; i < length && body[i] != 0; ++i) {
        // Stopping at a sixth digit keeps `type` at 99999 or less, so it cannot overflow. "00042"
        // reads as 42, "000042" is refused, and "70000" fails the range check below.
        if (body[i] < '0' || body[i] > '9' || i == 5)
            return std::nullopt;
        type = type * 10 + static_cast<std::uint32_t>(body[i] - '0');
    }
    // Reaching `length` means no 0 byte ended the digits.
    if (i == 0 || i == length || type > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(type);
}

CMessage* DecodeMessage(const char* body, std::size_t length) {
    const std::optional<std::uint16_t> type = ReadMessageType(body, length);
    if (!type)
        return nullptr;
    const char* end = body + length;
    // TextEnd cannot give null here, as ReadMessageType accepts a type only when a 0 byte follows
    // it inside the body.
    const char* at = TextEnd(body, end) + 1;
    // Owns the message until the end, so each malformed return below frees what was built so far.
    std::unique_ptr<CMessage> message(new CMessage(*type));
    // A body that ends right after its type skips the loop and gives an empty message.
    while (at < end) {
        const char* keyEnd = TextEnd(at, end);
        // The type byte must lie inside the body too, not just the key's 0 byte.
        if (!keyEnd || keyEnd + 1 >= end)
            return nullptr;
        const std::string key(at, keyEnd);
        const unsigned char valueType = static_cast<unsigned char>(keyEnd[1]);
        const char* text = keyEnd + 2;
        const char* textEnd = text < end ? TextEnd(text, end) : nullptr;
        if (!textEnd)
            return nullptr;
        CValue* value = nullptr;
        switch (valueType) {
        case scripts::VT_INT: {
            std::int32_t n = 0;
            if (!ReadInt(text, n))
                return nullptr;
            value = g_valuePool->newInt(n);
            break;
        }
        case scripts::VT_FLOAT: {
            float f = 0;
            if (!ReadFloat(text, f))
                return nullptr;
            value = g_valuePool->newFloat(f);
            break;
        }
        case scripts::VT_STRING:
            value = g_valuePool->newString(std::string(text, textEnd));
            break;
        case scripts::VT_BOOL:
            // Four characters decide: "True" and "Truest" are true, while "true", "1" and an empty
            // text are false.
            value = g_valuePool->newBool(std::strncmp(text, "True", 4) == 0);
            break;
        default:
            return nullptr;
        }
        scripts::ReleaseValue(message->set(key, value));
        at = textEnd + 1;
    }
    return message.release();
}

std::size_t encodeMessage(char* buffer, std::size_t position, std::size_t size, const std::string& key,
                          const CValue* value) {
    position = Put(buffer, position, size, key);
    int type = 0;
    const std::string text = ValueText(value, type);
    // The type byte obeys the same rule as Put: the position after it must stay below `size`.
    if (position + 1 >= size)
        TooLong();
    buffer[position++] = static_cast<char>(type);
    if (type == scripts::VT_NULL)
        return position;
    return Put(buffer, position, size, text);
}

std::size_t WriteMessage(const CMessage& message, char* buffer, std::size_t size) {
    std::size_t position = Put(buffer, 0, size, std::to_string(message.getType()));
    std::vector<std::string> keys;
    message.getKeys(keys);
    for (const std::string& key : keys) {
        scripts::ValueHolder value(message.get(key));
        position = encodeMessage(buffer, position, size, key, value.get());
    }
    return position;
}

void WriteHeader(std::size_t length, unsigned char header[kHeaderSize]) {
    // The lowest byte goes first: 256000 is 0x03E800 and is written as 00, E8, 03. Bits above the
    // 24th are lost, so the caller must keep `length` below kLengthLimit.
    header[0] = static_cast<unsigned char>(length & 0xff);
    header[1] = static_cast<unsigned char>((length >> 8) & 0xff);
    header[2] = static_cast<unsigned char>((length >> 16) & 0xff);
}

std::size_t ReadHeader(const unsigned char header[kHeaderSize]) {
    // Each byte is widened before its shift; 00, E8, 03 gives 256000 again.
    return std::size_t{header[0]} | std::size_t{header[1]} << 8 | std::size_t{header[2]} << 16;
}

} // namespace server
