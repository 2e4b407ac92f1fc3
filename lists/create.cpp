#include "app/sections.h"
#include "console/line_input.h"
#include "lists/commands.h"
#include "lists/entry_form.h"
#include "lists/list_date.h"
#include "lists/list_file.h"

namespace erkp::lists {

namespace {

// Slot k of an entry table, which grows to hold it.
std::string& slot(std::vector<std::string>& table, int k) {
    if (table.size() <= static_cast<std::size_t>(k)) table.resize(static_cast<std::size_t>(k) + 1);
    return table[static_cast<std::size_t>(k)];
}

}  // namespace

void createList(ProgramState& state) {
    console::Console& con = state.console;
    state.section = section::kCreate;
    listDateLoop(state);
    prepareListFile(state);

    state.section = section::kCreateForm;
    drawEntryForm(state);
    state.entryCount = 1;
    for (;;) {
        for (;;) {
            state.section = section::kCreateFirstLine;
            con.locate(8, 7);
            std::string& first = slot(state.firstLines, state.entryCount);
            first = console::lineInput(con);
            if (acceptableLine(first)) break;
            con.beep();
            state.section = section::kCreateForm;
            drawEntryForm(state);
        }
        state.section = section::kCreateSecondLine;
        for (;;) {
            con.locate(9, 7);
            std::string& second = slot(state.secondLines, state.entryCount);
            second = console::lineInput(con);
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
    saveList(state, state.entryCount - 1);
    state.entryCount = 0;
}

}  // namespace erkp::lists
