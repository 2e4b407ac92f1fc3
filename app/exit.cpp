#include "app/exit.h"

#include <cstdlib>

#include "program/sections.h"
#include "platform/failure.h"
#include "screens/logo.h"

namespace erkp {

using console::Colours;

namespace {

constexpr Colours kCyanOnBlack{3, 0};

// A black screen, and the program ends as if it had never tried.
[[noreturn]] void quietEnd(ProgramState& state) {
    state.console.setColour(kCyanOnBlack);
    state.console.clear();
    throw ProgramEnd(0);
}

// The directory recovery takes "Path not found" and passes anything else on
// to the launcher recovery's test, which takes "File not found".  What
// neither takes ends the program at its final step, where no RESUME was met.
[[noreturn]] void recover(ProgramState& state, int failureNumber) {
    state.handling = true;
    state.section = section::kRecoveries;
    if (state.handler == ErrorHandler::DirectoryRecovery && failureNumber == kPathNotFound)
        quietEnd(state);
    if (failureNumber == kFileNotFound) quietEnd(state);
    throw Failure(kNoResume);
}

}  // namespace

std::string programFileName(std::string_view program) {
    std::string name(program);
    if (name.find('.') == std::string::npos) name += ".EXE";
    return name;
}

void exitProgram(ProgramState& state) {
    console::Console& con = state.console;

    // The thank-you screen lies, up to its key wait, in the add command's last section.
    state.section = section::kAddQuestion;
    con.setColour(console::kShadow);
    con.clear();
    con.label(11, 9, {15, 1}, " Thank you for using a Vantrel Quoinware Trade Group program! ");
    con.label(13, 14, {15, 2}, " Once you've tried us, the choice is VANTREL clear! ");
    state.section = section::kExitThanksWait;
    con.keyWait();

    con.setColour({1, 7});
    con.clear();
    screens::drawLogo(state);
    con.label(18, 22, {15, 2}, " " + state.makerName + " ");

    con.setColour(kCyanOnBlack);
    state.section = section::kExitFarewellWait;
    con.keyWait();
    con.clear();

    try {
        state.handler = ErrorHandler::DirectoryRecovery;
        state.machine.system.changeDirectory(kLauncherDirectory);
        con.setColour(kCyanOnBlack);
        state.handler = ErrorHandler::LauncherRecovery;
        con.present();
        state.machine.system.startProgram(programFileName(kLauncherProgram));
    } catch (const Failure& failure) {
        recover(state, failure.number());
    }
    std::abort();  // starting a program returns only by throwing
}

}  // namespace erkp
