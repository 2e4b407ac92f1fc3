#pragma once

#include "platform/failure.h"
#include "platform/clock.h"

namespace erkp::testing {

// A clock that stands still unless a test moves it.
class FakeClock : public platform::Clock {
public:
    platform::DateTime now() override {
        if (++reads == failingRead) throw Failure(failure);
        return time;
    }
    void sleep(int milliseconds) override { slept += milliseconds; }

    // Makes the nth reading of the clock (from 1) fail, so that a failure can
    // be placed inside a screen that reads it.
    void failAtRead(int nth, int failureNumber) {
        failingRead = nth;
        failure = failureNumber;
    }

    platform::DateTime time{1993, 12, 24, 9, 5, 7, 0};
    long slept = 0;
    int reads = 0;
    int failingRead = 0;
    int failure = 0;
};

}  // namespace erkp::testing
