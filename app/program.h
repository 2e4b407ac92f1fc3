#pragma once

#include "platform/services.h"

namespace erkp {

// The maker, whose name the opening and farewell screens show.
inline constexpr std::string_view kMakerName = "Vantrel Quoinware Trade Group, Inc.";
inline constexpr std::string_view kConfigFileName = "ERKP.CFG";

// Runs the program on this machine to its end and returns the exit status.
int run(platform::Services& machine);

}  // namespace erkp
