// The browser's local time, to the hundredth; or the moment the page was
// told to stand at (?now=), for comparing runs.
#pragma once

#include "platform/clock.h"

namespace erkp::platform {

class WebClock : public Clock {
public:
    DateTime now() override;
    void sleep(int milliseconds) override;
};

}  // namespace erkp::platform
