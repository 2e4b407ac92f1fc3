/*
 * Turns a typed date into the list code and file name the list commands work with. The prompt
 * stores the text and everything derived from it in the program state before any check, and the
 * loop repeats header and prompt until the code passes. The derived values are therefore fit to
 * use only once listDateLoop has returned.
 */
#include "lists/list_date.h"

#include "program/sections.h"
#include "console/line_input.h"
#include "console/text.h"
#include "screens/header.h"

namespace erkp::lists {

using console::Colours;
using console::numericValue;
using console::piece;

namespace {
constexpr Colours kLabel{15, 1};
constexpr Colours kField{15, 2};
}  // namespace

// Positions count from 1, and the separators at 3 and 6 are skipped unread: "03/15/24" and
// "03-15-24" both give "031524", and so the file name "TD031524.DAT".
std::string listCodeOf(std::string_view listDateText) {
    std::string code(piece(listDateText, 1, 2));
    code += piece(listDateText, 4, 2);
    code += piece(listDateText, 7, 2);
    return code;
}

std::string listFileNameOf(std::string_view listCode) { return "TD" + std::string(listCode) + ".DAT"; }

double currentYearOf(std::string_view todaysCode) { return numericValue(piece(todaysCode, 5, 2)); }

bool dateCheck(std::string_view listCode, double currentYear) {
    const double month = numericValue(piece(listCode, 1, 2));
    const double day = numericValue(piece(listCode, 3, 2));
    const double year = numericValue(piece(listCode, 5, 2));
    const bool monthFails = month > 12 || month < 1;
    const bool dayFails = day < 1 || day > 31;
    // With a current year of 24, only 24 and 25 pass.
    const bool yearFails = year < currentYear || year > currentYear + 1;
    return !(monthFails || dayFails || yearFails);
}

void listDatePrompt(ProgramState& state) {
    SectionScope section(state, section::kSharedScreens);
    console::Console& con = state.console;

    // A label 21 cells wide, blue, with the green date form inside it; its
    // half block covers the last blue blank.
    con.locate(6, 5);
    con.setColour(kLabel);
    con.write(" List Date ");
    con.print(console::copies(11, ' '));
    // Goes back over the blanks just printed: the ten-cell form takes columns 16 to 25 and leaves
    // column 26 blue.
    con.locate(6, 16);
    con.setColour(kField);
    con.print(" MM/DD/YY ");
    con.shadow(6, 5, 21);

    // Typed over the form, which shows through where the typing does not reach.
    con.locate(6, 17);
    con.setColour(kField);
    state.listDateText = console::lineInput(con);
    state.listCode = listCodeOf(state.listDateText);
    // Worked out at each prompt, so the check that follows compares with the year in todaysCode as
    // it stands then.
    state.currentYear = currentYearOf(state.todaysCode);
    state.listFileName = listFileNameOf(state.listCode);
}

void listDateLoop(ProgramState& state) {
    for (;;) {
        screens::drawListHeader(state);
        listDatePrompt(state);
        if (dateCheck(state.listCode, state.currentYear)) return;
        state.console.beep();
    }
}

}  // namespace erkp::lists
