#pragma once
// The clock's zero point, taken once by the entry point before the first application pass. Until
// then the frequency is 0 and log lines carry no time stamp.
#include <cstdint>

extern std::int64_t g_clockFrequency;
extern std::int64_t g_clockStart;

// Takes the zero point: the counter frequency, then the current counter value.
void TakeClockZeroPoint();
// Milliseconds since the zero point, cut to 32 bits (the tick count before the zero point).
std::uint32_t MillisecondsSinceStart();
