// The program's start on Linux: the machine's services, built and handed over.
#pragma once

#include "platform/ending.h"
#include "platform/services.h"

namespace erkp::platform {

// Checks that the program can run here (a UTF-8 terminal), runs it on the
// real machine and returns its exit status.  The terminal is handed back
// however the program ends, and then the ending's note, if any, goes to
// standard error.
int runOnLinux(Ending (*program)(Services&));

}  // namespace erkp::platform
