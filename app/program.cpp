#include "app/program.h"

#include <new>

#include "app/menu.h"
#include "program/sections.h"
#include "program/state.h"
#include "platform/failure.h"
#include "console/failure_message.h"
#include "console/fatal.h"
#include "console/item_reader.h"
#include "console/open_file.h"
#include "screens/opening.h"

namespace erkp {

namespace {

void readOwnerConfiguration(ProgramState& state) {
    console::OpenFile file(state.machine.files, kConfigFileName, platform::Access::Read,
                            platform::Sharing::DenyWrite, platform::IfMissing::Fail);
    console::DataReader in = file.reader();
    state.ownerName = console::readItem(in);
    state.ownerCompany = console::readItem(in);
    file.close();
}

// The file a fatal failure concerns, for the line on standard error: the
// configuration until start-up has read it, the day's list while a list
// command works on it.
std::string fileConcerned(const ProgramState& state, bool configRead, int failureNumber) {
    if (failureNumber == kOutOfMemory || failureNumber == kOutOfStringSpace) return {};
    if (!configRead) return std::string(kConfigFileName);
    if (!state.section) return {};
    const int s = *state.section;
    const bool listCommand = (s >= section::kCreate && s <= section::kCreateSave) ||
                             (s >= section::kView && s <= section::kViewEndWait) ||
                             (s >= section::kAdd && s <= section::kAddQuestion);
    return listCommand ? state.listFileName : std::string();
}

}  // namespace

platform::Ending runProgram(platform::Services& machine) {
    ProgramState state(machine);
    platform::Ending ending;
    bool configRead = false;
    auto fatal = [&](int failureNumber) {
        ending.failure = failureNumber;
        ending.message = console::failureMessage(failureNumber);
        ending.file = fileConcerned(state, configRead, failureNumber);
        console::fatalErrorReport(state.console, failureNumber, state.section);
    };
    try {
        try {
            state.makerName = kMakerName;
            readOwnerConfiguration(state);
            configRead = true;
            screens::openingScreens(state);
            mainMenu(state);
        } catch (const Failure& failure) {
            fatal(failure.number());
        } catch (const std::bad_alloc&) {
            fatal(kOutOfMemory);
        }
    } catch (const ProgramEnd& end) {
        state.console.present();
        ending.status = end.status();
        return ending;
    }
    return ending;  // every way through ends in ProgramEnd
}

int run(platform::Services& machine) { return runProgram(machine).status; }

}  // namespace erkp
