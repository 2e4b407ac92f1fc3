/*
 * Declares the Windows clock, which adds no state to the Clock interface.
 */
#pragma once

#include "platform/clock.h"

namespace erkp::platform {

class WindowsClock : public Clock {
public:
    DateTime now() override;
    void sleep(int milliseconds) override;
};

}  // namespace erkp::platform
