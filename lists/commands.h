// The four list commands of the main menu.  Each asks for a list date and
// ends by returning to the menu, which redraws itself.
#pragma once

#include "lists/printout.h"
#include "program/state.h"

namespace erkp::lists {

void createList(ProgramState& state);
void viewList(ProgramState& state);
void printList(ProgramState& state);
void addEntries(ProgramState& state);

// The texts of the current list's printed sheet.
SheetTexts sheetOf(const ProgramState& state);

}  // namespace erkp::lists
