#pragma once

#include <string>
#include <string_view>

#include "program/state.h"

namespace erkp {

// The maker's launcher, started in place of this program at exit.
inline constexpr std::string_view kLauncherDirectory = "\\VQTMENU";
inline constexpr std::string_view kLauncherProgram = "VQTMENU";

// A program name without an extension gets ".EXE".
std::string programFileName(std::string_view program);

// The farewell screens and the hand-off to the launcher; never returns.
[[noreturn]] void exitProgram(ProgramState& state);

}  // namespace erkp
