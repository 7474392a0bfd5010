/*
 * Supplies elapsed time from the monotonic clock, in nanoseconds or cut to 32-bit milliseconds,
 * and calendar time from the wall clock, which can jump when it is set.
 */
#include "platform/os/clock.h"

#include <ctime>
#include <thread>

namespace plat::os {

namespace {
std::int64_t MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
} // namespace

std::int64_t PerformanceFrequency() {
    return 1000000000LL;
}

std::int64_t PerformanceCounter() {
    return MonotonicNanoseconds();
}

std::uint32_t TickCount() {
    // The cast wraps after about 49.7 days, yet unsigned subtraction across the wrap still works:
    // 5 - 4294967290 gives 11 ms.
    return static_cast<std::uint32_t>(MonotonicNanoseconds() / 1000000LL);
}

std::uint32_t MultimediaTime() {
    return TickCount();
}

void Sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::int64_t TimeOfDaySeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

LocalTime GetLocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm counts years from 1900 and months from 0, so 109 and 0 become 2009 and 1.
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

} // namespace plat::os
