#pragma once

#include "platform/ending.h"
#include "platform/services.h"

namespace erkp {

// The maker, whose name the opening and farewell screens show.
inline constexpr std::string_view kMakerName = "Vantrel Quoinware Trade Group, Inc.";
inline constexpr std::string_view kConfigFileName = "ERKP.CFG";

// Runs the program on this machine to its end: the exit status, and after a
// fatal error report what the line on standard error names.
platform::Ending runProgram(platform::Services& machine);

// The same, for callers that want only the exit status.
int run(platform::Services& machine);

}  // namespace erkp
