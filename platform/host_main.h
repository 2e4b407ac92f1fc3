// The program's start on the machine it was built for: the host's services,
// built and handed over.  Each host defines it in its own file
// (linux_main.cpp, windows_main.cpp).
#pragma once

#include "platform/ending.h"
#include "platform/services.h"

namespace erkp::platform {

// Checks that the program can run here (a terminal or console it can draw
// on), runs it on the real machine and returns its exit status.  The
// terminal is handed back however the program ends, and then the ending's
// note, if any, goes to standard error.
int runOnHost(Ending (*program)(Services&));

}  // namespace erkp::platform
