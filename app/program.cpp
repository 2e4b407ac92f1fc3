#include "app/program.h"

#include <new>

#include "app/exit.h"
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

// Lines that end with a line feed alone, as editors and echo write them: the
// reader takes no line end there but drops the line feed, and the lines run
// into one item.  A line feed at the very end is harmless.
bool lineFeedsAlone(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find(char{console::DataReader::kEndOfFileMark}));
    for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1))
        if ((at == 0 || bytes[at - 1] != '\r') && bytes.find_first_not_of(" \r\n", at) != std::string_view::npos)
            return true;
    return false;
}

// Where the file's lines end with a line feed alone, that is noted for
// standard error, whatever comes of the reads.
void readOwnerConfiguration(ProgramState& state) {
    console::OpenFile file(state.machine.files, kConfigFileName, platform::Access::Read,
                           platform::Sharing::DenyWrite, platform::IfMissing::Fail);
    std::string seen;
    console::DataReader in([&](std::span<std::uint8_t> into) {
        const std::size_t n = file.files().read(file.number(), into);
        seen.append(reinterpret_cast<const char*>(into.data()), n);
        return n;
    });
    auto hint = [&] {
        if (lineFeedsAlone(seen))
            state.machine.notes.add("ERKP.CFG: each line must end with CR LF (erkp --setup writes it)");
    };
    try {
        state.ownerName = console::readItem(in);
        state.ownerCompany = console::readItem(in);
    } catch (const Failure&) {
        hint();
        throw;
    }
    hint();
    file.close();
}

// What the line on standard error names: the configuration until start-up
// has read it, the day's list while a list command works on it, the
// launcher when the exit could not start it.
void nameTheFile(platform::Ending& ending, const ProgramState& state, bool configRead) {
    const int failureNumber = ending.failure;
    if (failureNumber == kOutOfMemory || failureNumber == kOutOfStringSpace) return;
    if (!configRead) {
        ending.file = kConfigFileName;
        return;
    }
    if (!state.section) return;
    const int s = *state.section;
    if (s == section::kRecoveries && failureNumber == kNoResume) {
        ending.file = programFileName(kLauncherProgram);
        ending.folder = state.machine.system.hostName(kLauncherDirectory);
        return;
    }
    const bool listCommand = (s >= section::kCreate && s <= section::kCreateSave) ||
                             (s >= section::kView && s <= section::kViewEndWait) ||
                             (s >= section::kAdd && s <= section::kAddQuestion);
    if (listCommand) ending.file = state.listFileName;
}

}  // namespace

platform::Ending runProgram(platform::Services& machine) {
    ProgramState state(machine);
    platform::Ending ending;
    bool configRead = false;
    auto fatal = [&](int failureNumber) {
        ending.failure = failureNumber;
        ending.message = console::failureMessage(failureNumber);
        nameTheFile(ending, state, configRead);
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
    }
    return ending;
}

int run(platform::Services& machine) { return runProgram(machine).status; }

}  // namespace erkp
