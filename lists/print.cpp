#include <new>

#include "program/sections.h"
#include "platform/failure.h"
#include "lists/commands.h"
#include "lists/list_date.h"
#include "lists/list_file.h"
#include "lists/printout.h"
#include "screens/header.h"

namespace erkp::lists {

SheetTexts sheetOf(const ProgramState& state) {
    return {state.listDateText, state.ownerName, state.ownerCompany, state.entries, state.entryCount};
}

namespace {

// One pass of the command, from its list date to the completion screen.
void printOnce(ProgramState& state) {
    console::Console& con = state.console;
    state.section = section::kPrint;
    listDateLoop(state);
    state.handler = ErrorHandler::PrinterNotReady;

    con.label(12, 11, {15, 1}, " Put printer On-Line and press any key to begin printing. ");
    state.section = section::kPrintReadyWait;
    con.keyWait();
    state.entryCount = loadList(state.machine.files, state.listFileName, state.entries);
    sendPrintout(state.machine.printer, state.console, sheetOf(state));

    screens::drawListHeader(state);
    con.label(12, 21, {15, 2}, " Printing completed...Press any key... ");
    state.section = section::kPrintDoneWait;
    con.keyWait();
}

// Any failure while the recovery is in force: drop the printout it may have
// cut short, tell the user, then start over.
void printerNotReady(ProgramState& state) {
    state.machine.printer.cancel();
    state.section = section::kSharedScreens;
    screens::drawListHeader(state);
    state.console.label(6, 22, {15, 4}, " Printer Not Ready!  Press any key. ");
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
        try {
            printOnce(state);
            state.handler = ErrorHandler::None;
            return;
        } catch (const Failure&) {
            if (!mayRecover(state)) throw;
        } catch (const std::bad_alloc&) {
            // Out of memory (failure 7) is a failure like any other here.
            if (!mayRecover(state)) throw;
        }
        state.handling = true;
        printerNotReady(state);
        state.handling = false;
    }
}

}  // namespace erkp::lists
