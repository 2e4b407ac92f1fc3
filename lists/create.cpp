/*
 * Gathers typed pairs in the entry tables and writes them to the list file in one go after the
 * last entry. The accepted date gives the file name, and the save replaces whatever records the
 * file held. Until then the new entries exist only in memory.
 */
#include "program/sections.h"
#include "console/line_input.h"
#include "lists/commands.h"
#include "lists/entry_form.h"
#include "lists/list_date.h"
#include "lists/list_file.h"

namespace erkp::lists {

void createList(ProgramState& state) {
    console::Console& con = state.console;
    state.section = section::kCreate;
    listDateLoop(state);
    // A file that cannot be opened or created fails here, before any entry is typed.
    prepareListFile(state.machine.files, state.listFileName);

    state.section = section::kCreateForm;
    drawEntryForm(state);
    state.entryCount = 1;
    for (;;) {
        for (;;) {
            state.section = section::kCreateFirstLine;
            con.locate(8, 7);
            const std::string first = console::lineInput(con);
            // Stored before the check; a refused line stays in the slot only until the next try
            // overwrites it.
            state.entries.setFirst(static_cast<std::size_t>(state.entryCount), first);
            if (acceptableLine(first)) break;
            con.beep();
            state.section = section::kCreateForm;
            drawEntryForm(state);
        }
        state.section = section::kCreateSecondLine;
        for (;;) {
            con.locate(9, 7);
            const std::string second = console::lineInput(con);
            state.entries.setSecond(static_cast<std::size_t>(state.entryCount), second);
            if (acceptableLine(second)) break;
            con.beep();
            repaintSecondLine(con);
        }
        ++state.entryCount;

        state.section = section::kCreateQuestion;
        if (!anotherEntry(con)) break;
        clearQuestion(con);
        state.section = section::kCreateForm;
        drawEntryForm(state);
    }

    state.section = section::kCreateSave;
    // entryCount is one past the last filled slot: after two entries it is 3, so slots 1 to 2 are
    // saved.
    saveList(state.machine.files, state.listFileName, state.entries, state.entryCount - 1);
    state.entryCount = 0;
}

}  // namespace erkp::lists
