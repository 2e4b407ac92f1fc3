/*
 * Runs the whole program on the fake machine and turns the way it stopped into an Outcome: a
 * normal ending with its status and note, or a wait for a key that the script could not supply.
 */
#include "testing/harness.h"

#include "app/program.h"
#include "platform/cp437.h"

namespace erkp::testing {

ProgramRun::ProgramRun(std::optional<std::string_view> config) {
    if (config) dir.write("ERKP.CFG", *config);
}

Outcome ProgramRun::run() { return runWith(printer); }

Outcome ProgramRun::runWith(platform::Printer& chosen) {
    platform::Services machine = with(chosen);
    try {
        const platform::Ending ending = erkp::runProgram(machine);
        return {true, ending.status, platform::endingNote(ending, dir.path().string()), notes.take()};
    } catch (const ScriptExhausted&) {
        return {false, -1, {}, notes.take()};
    }
}

std::string cp(std::string_view utf8) { return platform::fromUtf8(utf8); }

}  // namespace erkp::testing
