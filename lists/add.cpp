/*
 * Asks for a list date, then repeats a two-line entry form until the question is answered N. Each
 * line is asked for again until acceptableLine passes it, and the finished pair goes straight to
 * the list file, not into the entry tables. The date loop has to run first, because it sets the
 * file name the append uses.
 */
#include "program/sections.h"
#include "console/line_input.h"
#include "lists/commands.h"
#include "lists/entry_form.h"
#include "lists/list_date.h"
#include "lists/list_file.h"

namespace erkp::lists {

namespace {
constexpr console::Colours kTyped{15, 2};
}

void addEntries(ProgramState& state) {
    console::Console& con = state.console;
    state.section = section::kAdd;
    listDateLoop(state);

    for (;;) {
        for (;;) {
            state.section = section::kAddForm;
            drawEntryForm(state);
            con.locate(8, 7);
            con.setColour(kTyped);
            state.newFirstLine = console::lineInput(con);
            if (acceptableLine(state.newFirstLine)) break;
            con.beep();
        }
        state.section = section::kAddSecondLine;
        for (;;) {
            con.locate(9, 7);
            con.setColour(kTyped);
            state.newSecondLine = console::lineInput(con);
            if (acceptableLine(state.newSecondLine)) break;
            con.beep();
            repaintSecondLine(con);
        }
        // Stored before the question, so every accepted entry is kept.
        appendEntry(state.machine.files, state.listFileName, state.newFirstLine, state.newSecondLine);
        state.newFirstLine.clear();
        state.newSecondLine.clear();

        state.section = section::kAddQuestion;
        if (!anotherEntry(con)) return;
        // The form drawn next puts its bars on rows 8 and 9 only, so the question on row 11 has to
        // be cleared separately.
        clearQuestion(con);
    }
}

}  // namespace erkp::lists
