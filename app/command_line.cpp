/*
 * Turns the program's arguments into one Command value and acts on it in a second step.
 * commandLine goes by the first argument and hands the whole list to setupCommand when that is
 * --setup. A faulty line becomes a Command of kind Refused carrying its message, so parsing itself
 * prints nothing. answer then works through the prompt and files it is given, and its result is
 * the exit status.
 */
#include "app/command_line.h"

#include <string_view>

#include "platform/ending.h"
#include "platform/host_main.h"

namespace erkp {

namespace {

// The closing blank line sets off platform::hostHelp(), which answer appends directly behind this
// text.
constexpr std::string_view kHelp =
    "Usage: erkp --setup [--force] [NAME COMPANY]\n"
    "       erkp [--help | --version]\n"
    "\n"
    "Errandkeeper Today, a day planner in full-screen colour text: one to-do\n"
    "list for each calendar day, created, extended, viewed and printed from\n"
    "screens of 80 columns by 25 rows (24 will do), driven by the keyboard.\n"
    "\n"
    "It works in the current folder: the owner's name and company are read\n"
    "from ERKP.CFG there, and each day's list is kept there in a file\n"
    "TDmmddyy.DAT.  Set up the folder first, then start erkp in it:\n"
    "\n"
    "  erkp --setup                 asks for the owner's name and company\n"
    "  erkp --setup NAME COMPANY    takes them from the command line\n"
    "\n"
    "Options:\n"
    "  --setup        write ERKP.CFG (two lines in code page 437, each ended\n"
    "                 by CR LF), then end; refused where there is one\n"
    "  --force        with --setup: replace the ERKP.CFG that is there\n"
    "  -h, --help     this help\n"
    "  -V, --version  the version\n"
    "\n";

// ERKP_VERSION is joined to its neighbours as adjacent literals, so the build has to define it as
// a quoted string.
constexpr std::string_view kVersion =
    "erkp (Errandkeeper Today) " ERKP_VERSION "\n"
    "Copyright (c) 2026 Errandkeeper Today maintainers\n"
    "Released under the MIT License.\n";

// The argument as the refusal shows it: a control character, which the
// terminal could act on, as '?'.
std::string shown(std::string_view argument) {
    std::string text;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(argument[i]);
        const bool c1 =
            c == 0xC2 && i + 1 < argument.size() && (static_cast<unsigned char>(argument[i + 1]) & 0xE0) == 0x80;
        if (c1) ++i;
        text.push_back(c < 0x20 || c == 0x7F || c1 ? '?' : static_cast<char>(c));
    }
    return text;
}

Command refused(std::string_view argument) {
    Command command;
    command.kind = Command::Kind::Refused;
    command.refusal = platform::complaint("unknown option '" + shown(argument) + "'; see erkp --help");
    return command;
}

// --setup [--force] [NAME COMPANY]; "--" ends the options, for a name that
// begins with a dash.
Command setupCommand(const std::vector<std::string>& arguments) {
    Command command;
    command.kind = Command::Kind::Setup;
    std::vector<std::string> items;
    bool options = true;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The order of these tests matters. A second --force fails the first and is refused by the
        // third as unknown; a lone "-" is an item; after "--" even "--force" is one. Options may
        // also follow the items, but a third item is refused.
        if (options && argument == "--force" && !command.setup.force) command.setup.force = true;
        else if (options && argument == "--") options = false;
        else if (options && argument.size() > 1 && argument.front() == '-') return refused(argument);
        else if (items.size() == 2) return refused(argument);
        else items.push_back(argument);
    }
    if (items.size() == 1) {
        command.kind = Command::Kind::Refused;
        command.refusal = platform::complaint(
            "--setup takes both the owner's name and the company, or neither to be asked for them; see erkp --help");
    } else if (items.size() == 2) {
        command.setup.items.emplace(items[0], items[1]);
    }
    return command;
}

}  // namespace

Command commandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return {};
    const std::string& first = arguments.front();
    if (first == "--setup") return setupCommand(arguments);
    Command command;
    if (first == "-h" || first == "--help") command.kind = Command::Kind::Help;
    else if (first == "-V" || first == "--version") command.kind = Command::Kind::Version;
    else return refused(first);
    // Help and version stand alone, so the first extra argument is the one named.
    if (arguments.size() > 1) return refused(arguments[1]);
    return command;
}

// The status is 1 when the help or version text could not be said, 2 for a refused line, and
// setUp's own result for setup.
int answer(const Command& command, platform::Files& files, platform::Prompt& prompt) {
    switch (command.kind) {
        case Command::Kind::Help: return prompt.say(std::string(kHelp).append(platform::hostHelp())) ? 0 : 1;
        case Command::Kind::Version: return prompt.say(kVersion) ? 0 : 1;
        case Command::Kind::Setup: return app::setUp(command.setup, files, prompt);
        case Command::Kind::Refused: prompt.complain(command.refusal); return 2;
        case Command::Kind::Run: break;
    }
    return 1;
}

}  // namespace erkp
