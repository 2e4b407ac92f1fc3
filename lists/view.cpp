/*
 * Loads the list named by state.listFileName once listDateLoop() is done, then shows its entries
 * four to a page, two lines each, inside frames drawn beforehand. viewList() waits for a key after
 * a full page with more to come, redraws the page for the next four, and waits once more at the
 * end.
 */
#include "program/sections.h"
#include "lists/commands.h"
#include "lists/entry_form.h"
#include "lists/list_date.h"
#include "lists/list_file.h"
#include "screens/header.h"

namespace erkp::lists {

namespace {

constexpr console::Colours kText{15, 2};
constexpr console::Colours kPause{15, 5};
constexpr int kFrameTops[] = {8, 11, 14, 17};
constexpr int kLastLineRow = 18;

// The header and four empty entry frames.
void drawViewPage(ProgramState& state) {
    SectionScope section(state, section::kSharedScreens);
    screens::drawListHeader(state);
    for (int top : kFrameTops) drawEntryFrame(state.console, top);
}

}  // namespace

void viewList(ProgramState& state) {
    console::Console& con = state.console;
    state.section = section::kView;
    listDateLoop(state);
    state.entryCount = loadList(state.machine.files, state.listFileName, state.entries);

    drawViewPage(state);
    int firstRow = 8, secondRow = 9;
    const int n = state.entryCount;
    // Entries count from 1; with none, the end prompt stands below four empty frames.
    for (int i = 1; i <= n; ++i) {
        state.section = section::kView;
        con.setColour(kText);
        con.locate(firstRow, 7);
        con.print(state.entries.first(static_cast<std::size_t>(i)));
        firstRow += 3;
        con.locate(secondRow, 7);
        con.print(state.entries.second(static_cast<std::size_t>(i)));
        secondRow += 3;
        // After a fourth entry secondRow is 9 + 4 * 3 = 21, past row 18. With 4 entries i < n then
        // fails and just the end prompt comes; a fifth gets a new page.
        if (secondRow > kLastLineRow && i < n) {
            con.label(20, 21, kPause, " More entries in file.  Press any key. ");
            state.section = section::kViewMoreWait;
            con.keyWait();
            drawViewPage(state);
            firstRow = 8;
            secondRow = 9;
        }
    }
    state.section = section::kView;
    con.label(20, 5, kPause, " End of list.  Press any key. ");
    state.section = section::kViewEndWait;
    con.keyWait();
}

}  // namespace erkp::lists
