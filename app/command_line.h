// The command line: no arguments for the day planner itself; --setup, which
// writes the owner configuration; and the two that every command answers,
// --help and --version (-h and -V).  Anything else is refused before the
// terminal is touched.
#pragma once

#include <string>
#include <vector>

#include "app/setup.h"
#include "platform/files.h"
#include "platform/prompt.h"

namespace erkp {

struct Command {
    enum class Kind { Run, Help, Version, Setup, Refused };
    Kind kind = Kind::Run;
    app::SetupRequest setup;
    // What a refused command line is told on standard error.
    std::string refusal;
};

// The command the arguments after the program's name ask for.
Command commandLine(const std::vector<std::string>& arguments);

// Carries out any command but Run, which needs no screen; the exit status.
int answer(const Command& command, platform::Files& files, platform::Prompt& prompt);

}  // namespace erkp
