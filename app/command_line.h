// The command line: the program takes no arguments but the two that every
// command answers, --help and --version.  Any other argument is ignored.
#pragma once

#include <optional>
#include <string>

namespace erkp {

// The text --help or --version asks for, to be printed on standard output
// before the terminal is touched; none when the program is to run.
std::optional<std::string> commandLineAnswer(int argc, const char* const* argv);

}  // namespace erkp
