#include "app/program.h"

#include <new>

#include "app/menu.h"
#include "program/state.h"
#include "platform/failure.h"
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

[[noreturn]] void startUp(ProgramState& state) {
    state.makerName = kMakerName;
    readOwnerConfiguration(state);
    screens::openingScreens(state);
    mainMenu(state);
}

}  // namespace

int run(platform::Services& machine) {
    ProgramState state(machine);
    try {
        try {
            startUp(state);
        } catch (const Failure& failure) {
            console::fatalErrorReport(state.console, failure.number(), state.section);
        } catch (const std::bad_alloc&) {
            console::fatalErrorReport(state.console, kOutOfMemory, state.section);
        }
    } catch (const ProgramEnd& end) {
        state.console.present();
        return end.status();
    }
}

}  // namespace erkp
