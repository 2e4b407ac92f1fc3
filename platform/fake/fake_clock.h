#pragma once

#include "platform/clock.h"

namespace erkp::platform::fake {

// A clock that stands still unless a test moves it.
class FakeClock : public Clock {
public:
    DateTime now() override { return time; }
    void sleep(int milliseconds) override { slept += milliseconds; }

    DateTime time{1993, 12, 24, 9, 5, 7, 0};
    long slept = 0;
};

}  // namespace erkp::platform::fake
