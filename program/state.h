// Everything the program keeps for the whole run, in one place, handed to
// every routine that reads or changes it.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "program/entry_tables.h"
#include "console/console.h"
#include "platform/services.h"

namespace erkp {

// Which recovery takes a failure when one is raised.
enum class ErrorHandler {
    None,             // the fatal error report ends the program
    PrinterNotReady,  // the print command's recovery
    DirectoryRecovery,
    LauncherRecovery,
};

struct ProgramState {
    explicit ProgramState(platform::Services& services)
        : machine(services), console(services.terminal, services.clock) {}

    platform::Services& machine;
    console::Console console;

    // Set once at start-up.
    std::string makerName;
    std::string ownerName;
    std::string ownerCompany;

    // MMDDYY of the system date at the last main menu visit.
    std::string todaysCode;

    // Set by every list date prompt.
    std::string listDateText;
    std::string listCode;
    double currentYear = 0;
    std::string listFileName;

    // The entries of the current list; they grow with the list.
    EntryTables entries;
    int entryCount = 0;

    // The entry being typed by the add-entries command.
    std::string newFirstLine;
    std::string newSecondLine;

    // The current error handler, and whether it is busy with a failure: a
    // handler takes no second failure while it handles one.
    ErrorHandler handler = ErrorHandler::None;
    bool handling = false;

    // The program section of the step that runs now; none before the logo screen.
    std::optional<int> section;
};

// Sets the section for a shared routine's own duration.  When a failure
// unwinds through it the routine's section stays, so that the report names
// the routine rather than its caller.
class SectionScope {
public:
    SectionScope(ProgramState& state, int section)
        : state_(state), callers_(state.section), unwinding_(std::uncaught_exceptions()) {
        state.section = section;
    }
    ~SectionScope() {
        if (std::uncaught_exceptions() == unwinding_) state_.section = callers_;
    }
    SectionScope(const SectionScope&) = delete;
    SectionScope& operator=(const SectionScope&) = delete;

private:
    ProgramState& state_;
    std::optional<int> callers_;
    int unwinding_;
};

}  // namespace erkp
