#pragma once
// The audio subsystem's trace: lines on the standard output, stamped with the console's clock,
// never in "console.txt".
#include <cstdint>

namespace Audio {

class CDebugLog {
public:
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// A number that names an object in the trace.
inline std::uint32_t Identity(const void* object) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object));
}

} // namespace Audio
