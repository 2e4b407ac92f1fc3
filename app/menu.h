#pragma once

#include <string>
#include <string_view>

#include "program/state.h"

namespace erkp {

// MMDDYY from a date text MM-DD-YYYY.
std::string todaysCodeFrom(std::string_view dateText);

// The program's home: every visit redraws the menu, reads one key and runs
// the chosen command.  Never returns.
[[noreturn]] void mainMenu(ProgramState& state);

}  // namespace erkp
