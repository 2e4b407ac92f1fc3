#pragma once

namespace erkp::platform {

struct DateTime {
    int year = 1993;
    int month = 12;
    int day = 24;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time of day to the hundredth of a second.
    virtual DateTime now() = 0;
    virtual void sleep(int milliseconds) = 0;
};

}  // namespace erkp::platform
