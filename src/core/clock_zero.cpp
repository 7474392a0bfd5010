/*
 * Measures elapsed time from a stored counter value, or returns the tick count while no frequency
 * is set.
 */
#include "core/clock_zero.h"

#include "platform/os/clock.h"

std::int64_t g_clockFrequency = 0;
std::int64_t g_clockStart = 0;

void TakeClockZeroPoint() {
    g_clockFrequency = plat::os::PerformanceFrequency();
    g_clockStart = plat::os::PerformanceCounter();
}

std::uint32_t MillisecondsSinceStart() {
    if (g_clockFrequency <= 0)
        return plat::os::TickCount();
    std::int64_t perMs = g_clockFrequency / 1000;
    if (perMs <= 0)
        perMs = 1; // a counter slower than 1 kHz counts whole units
    // At 10,000,000 counts per second perMs is 10,000, so 25,000 counts give 2 ms.
    return static_cast<std::uint32_t>((plat::os::PerformanceCounter() - g_clockStart) / perMs);
}
