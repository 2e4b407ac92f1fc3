#include "app/command_line.h"

#include <string_view>

#include "platform/host_main.h"

namespace erkp {

namespace {

constexpr std::string_view kHelp =
    "Usage: erkp [--help | --version]\n"
    "\n"
    "Errandkeeper Today, a day planner in full-screen colour text: one to-do\n"
    "list for each calendar day, created, extended, viewed and printed from\n"
    "screens of 80 columns by 25 rows (24 will do), driven by the keyboard.\n"
    "\n"
    "It works in the current folder: the owner's name and company are read\n"
    "from ERKP.CFG there (two lines, each ended by CR LF, in code page 437),\n"
    "and each day's list is kept there in a file TDmmddyy.DAT.\n"
    "\n";

constexpr std::string_view kVersion =
    "erkp (Errandkeeper Today) " ERKP_VERSION "\n"
    "Copyright (c) 2026 Errandkeeper Today maintainers\n"
    "Released under the MIT License.\n";

}  // namespace

std::optional<std::string> commandLineAnswer(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") return std::string(kHelp).append(platform::hostHelp());
        if (argument == "--version") return std::string(kVersion);
    }
    return std::nullopt;
}

}  // namespace erkp
