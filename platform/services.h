#pragma once

#include "platform/clock.h"
#include "platform/ending.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/system.h"
#include "platform/terminal.h"

namespace erkp::platform {

// The machine, as the program reaches it.
struct Services {
    Terminal& terminal;
    Clock& clock;
    Files& files;
    Printer& printer;
    System& system;
    // Standard error, for what is told after the hand-back.
    Notes& notes;
};

}  // namespace erkp::platform
