#include <new>
#include <string>
#include <utility>

#include "program/sections.h"
#include "platform/failure.h"
#include "console/failure_message.h"
#include "lists/commands.h"
#include "lists/list_date.h"
#include "lists/list_file.h"
#include "lists/printout.h"
#include "screens/header.h"

namespace erkp::lists {

SheetTexts sheetOf(const ProgramState& state) {
    return {state.listDateText, state.ownerName, state.ownerCompany, state.entries, state.entryCount,
            state.listFileName};
}

namespace {

// What a pass of the command was doing when a failure cut it short.
enum class Step { Asking, Reading, Printing };

// One pass of the command, from its list date to the completion screen.
void printOnce(ProgramState& state, Step& step) {
    console::Console& con = state.console;
    step = Step::Asking;
    state.section = section::kPrint;
    listDateLoop(state);
    state.handler = ErrorHandler::PrinterNotReady;

    con.label(12, 11, {15, 1}, " Put printer On-Line and press any key to begin printing. ");
    state.section = section::kPrintReadyWait;
    con.keyWait();
    step = Step::Reading;
    state.entryCount = loadList(state.machine.files, state.listFileName, state.entries);
    step = Step::Printing;
    sendPrintout(state.machine.printer, state.console, sheetOf(state));
    step = Step::Asking;

    screens::drawListHeader(state);
    con.label(12, 21, {15, 2}, " Printing completed...Press any key... ");
    state.section = section::kPrintDoneWait;
    con.keyWait();
}

// The screens never say why a printout failed: standard error does, once
// the terminal is handed back, a line for each cause.
void noteWhy(ProgramState& state, int failureNumber, Step step) {
    std::string why = state.machine.printer.takeRefusal();
    const std::string message(console::failureMessage(failureNumber));
    if (!why.empty()) why = "printing " + why;
    else if (step == Step::Reading) why = "printing " + state.listFileName + ": " + message;
    else why = "printing: " + message;
    state.machine.notes.add(std::move(why));
}

// Any failure while the recovery is in force: tell the user, drop the
// printout it may have cut short, then start over.
void printerNotReady(ProgramState& state) {
    state.section = section::kSharedScreens;
    screens::drawListHeader(state);
    state.console.label(6, 22, {15, 4}, " Printer Not Ready!  Press any key. ");
    // Shown before the printout is dropped: a print service that stopped
    // answering is given its patience once more to take the job back.
    state.console.present();
    state.machine.printer.cancel();
    state.section = section::kRecoveries;
    state.console.keyWait();
}

// A failure the recovery cannot take, or one raised while it is busy with
// another, goes on to the fatal error report.
bool mayRecover(const ProgramState& state) {
    return state.handler == ErrorHandler::PrinterNotReady && !state.handling;
}

}  // namespace

void printList(ProgramState& state) {
    for (;;) {
        Step step = Step::Asking;
        int failureNumber = 0;
        try {
            printOnce(state, step);
            state.handler = ErrorHandler::None;
            return;
        } catch (const Failure& failure) {
            if (!mayRecover(state)) throw;
            failureNumber = failure.number();
        } catch (const std::bad_alloc&) {
            // Out of memory (failure 7) is a failure like any other here.
            if (!mayRecover(state)) throw;
            failureNumber = kOutOfMemory;
        }
        state.handling = true;
        noteWhy(state, failureNumber, step);
        printerNotReady(state);
        state.handling = false;
    }
}

}  // namespace erkp::lists
