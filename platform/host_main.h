// The program's start on the machine it was built for: the host's services,
// built and handed over.  Each host defines it in its own file
// (posix/main.cpp, windows/main.cpp, web/main.cpp).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ending.h"
#include "platform/files.h"
#include "platform/prompt.h"
#include "platform/services.h"

namespace erkp::platform {

// The owner setup's checks (erkp --setup's): ERKP.CFG's bytes for an
// owner's name and company in UTF-8, or none, with why not.  A host that
// asks for the owner itself (the page's form) uses them; on the others the
// owner is set up from the command line.
using OwnerSetup = std::optional<std::string> (*)(std::string_view name, std::string_view company, std::string& why);

// Checks that the program can run here (a terminal or console it can draw
// on), runs it on the real machine and returns its exit status.  The
// terminal is handed back however the program ends, and then the ending's
// note, if any, goes to standard error.
int runOnHost(Ending (*program)(Services&), OwnerSetup ownerSetup);

// The arguments after the program's name, in UTF-8: on Linux as they were
// given (in a UTF-8 locale), on Windows from the wide command line.
std::vector<std::string> programArguments(int argc, char** argv);

// Runs what needs no screen (the answers to the command line, erkp --setup)
// with the files of the current folder and plain lines on the terminal as it
// stands; its exit status.
int runPlainOnHost(const std::function<int(Files&, Prompt&)>& task);

// The part of --help that differs from host to host: the settings the host
// reads from the environment, and where its manual is.
std::string_view hostHelp();

}  // namespace erkp::platform
