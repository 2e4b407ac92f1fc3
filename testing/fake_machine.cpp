/*
 * Makes the folder that stands for the current drive, and builds service sets in which one service
 * is the caller's and the others are the machine's own.
 */
#include "testing/fake_machine.h"

namespace erkp::testing {

// FakeMachine fills its drive member from this, so dir must stay declared before drive there, and
// drive before system.
std::filesystem::path makeDrive(const TempDir& dir) {
    std::filesystem::path drive = dir / "drive";
    std::filesystem::create_directory(drive);
    return drive;
}

platform::Services FakeMachine::with(platform::Terminal& other) const {
    return {other, services.clock, services.files, services.printer, services.system, services.notes};
}

platform::Services FakeMachine::with(platform::Clock& other) const {
    return {services.terminal, other, services.files, services.printer, services.system, services.notes};
}

platform::Services FakeMachine::with(platform::Files& other) const {
    return {services.terminal, services.clock, other, services.printer, services.system, services.notes};
}

platform::Services FakeMachine::with(platform::Printer& other) const {
    return {services.terminal, services.clock, services.files, other, services.system, services.notes};
}

}  // namespace erkp::testing
