#pragma once
// Clocks in the roles the engine expects: a 64-bit high-resolution counter with its frequency,
// and 32-bit millisecond counts that wrap like the system tick count.
#include <cstdint>

namespace plat::os {

// Counts per second of PerformanceCounter(); never 0 here.
std::int64_t PerformanceFrequency();
std::int64_t PerformanceCounter();

// Milliseconds since an arbitrary fixed point (the machine's boot), wrapping at 32 bits.
std::uint32_t TickCount();

// The multimedia timer: milliseconds, wrapping at 32 bits, same origin as TickCount().
std::uint32_t MultimediaTime();

void Sleep(std::uint32_t milliseconds);

// Seconds since the epoch, as the C runtime's time(nullptr) gives.
std::int64_t TimeOfDaySeconds();

struct LocalTime {
    int year;  // full year, e.g. 2009
    int month; // 1..12
    int day;   // 1..31
    int hour, minute, second;
};
LocalTime GetLocalTime();

} // namespace plat::os
