/*
 * Reads the wall clock as local time, to the hundredth of a second, and sleeps.
 */
#include "platform/posix/clock.h"

#include <ctime>

namespace erkp::platform {

DateTime PosixClock::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(ts.tv_nsec / 10'000'000)};
}

void PosixClock::sleep(int milliseconds) {
    timespec ts{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
    // nanosleep puts the time left into ts, so after a signal only the rest is waited.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

}  // namespace erkp::platform
