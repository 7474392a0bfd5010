#pragma once
// Result codes of the input devices, with the numbers the engine tests for.
#include <cstdint>

namespace plat::input {

using Result = std::uint32_t;

constexpr Result kOk = 0;
// A read succeeded, but records were lost because the buffer was full.
constexpr Result kBufferOverflow = 1;
// The device lost its acquisition (its window lost the focus) since the last call.
constexpr Result kInputLost = 0x8007001E;
constexpr Result kNotAcquired = 0x8007000C;
constexpr Result kOtherAppHasPriority = 0x80070005;
constexpr Result kAcquired = 0x800700AA;
constexpr Result kInvalidParam = 0x80070057;
constexpr Result kNotBuffered = 0x80040207;

constexpr bool Failed(Result r) {
    return (r & 0x80000000u) != 0;
}

} // namespace plat::input
