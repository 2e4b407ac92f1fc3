// The program's start on Linux: the machine's services, built and handed over.
#pragma once

#include "platform/services.h"

namespace erkp::platform {

// Checks that the program can run here (a UTF-8 terminal), runs it on the
// real machine and returns its exit status.  The terminal is handed back
// however the program ends.
int runOnLinux(int (*program)(Services&));

}  // namespace erkp::platform
