// The file and program-start services of the host the program is built for,
// under one name each, for code that runs the same on every host (the
// whole-program tests).
#pragma once

#if defined(_WIN32)
#include "platform/windows/files.h"
#include "platform/windows/system.h"
#else
#include "platform/posix/files.h"
#include "platform/posix/system.h"
#endif

namespace erkp::platform {

#if defined(_WIN32)
using HostFiles = WindowsFiles;
using HostSystem = WindowsSystem;
#else
using HostFiles = PosixFiles;
using HostSystem = PosixSystem;
#endif

}  // namespace erkp::platform
