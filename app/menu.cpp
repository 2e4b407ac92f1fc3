/*
 * Draws the numbered menu and dispatches the key pressed to one of five commands. mainMenu loops:
 * it clears the screen, refreshes the day's code in the shared ProgramState, has drawMenu paint
 * the box and its texts, then reads one key. A list command that returns lands back in the loop
 * for a fresh drawing; exitProgram does not return, and leaves the loop by an exception.
 */
#include "app/menu.h"

#include "app/exit.h"
#include "program/sections.h"
#include "console/text.h"
#include "lists/commands.h"

namespace erkp {

using console::Colours;
using console::character;
using console::copies;
using namespace console::glyph;

namespace {

constexpr Colours kBox{15, 1};
constexpr Colours kNumbers{12, 1};
constexpr Colours kOptions{14, 1};
constexpr Colours kName{10, 1};
constexpr Colours kPrompt{15, 1};

// The box covers columns 24 to 55 (24 + 32 - 1). The texts below are placed by fixed numbers, so
// moving the box means changing those too.
constexpr int kLeft = 24;
constexpr int kTop = 3, kBottom = 16, kWidth = 32;

// A box row: its left edge, the number column, the divider, the text column
// and the right edge.
std::string boxRow(unsigned char left, unsigned char numberFill, unsigned char divider,
                   unsigned char textFill, unsigned char right) {
    // The widths add up to kWidth: 1 + 3 + 1 + 26 + 1 = 32.
    return character(left) + copies(3, numberFill) + character(divider) + copies(26, textFill) +
           character(right);
}

// The short notice under the program's name (19 characters).
constexpr std::string_view kShortNotice = "Your day, in order.";
static_assert(kShortNotice.size() == 19);

std::string quoted(std::string_view before, std::string_view after) {
    return std::string(before) + '"' + "To-Do" + '"' + std::string(after);
}

void drawMenu(console::Console& con) {
    const std::string textRow = boxRow(kDoubleVertical, ' ', kSingleVertical, ' ', kDoubleVertical);
    const std::string separator = boxRow(kDoubleVerticalSingleRight, kSingleHorizontal, kSingleCross,
                                         kSingleHorizontal, kDoubleVerticalSingleLeft);

    con.setColour(kBox);
    con.locate(kTop, kLeft);
    con.print(boxRow(kDoubleTopLeft, kDoubleHorizontal, kDoubleHorizontalSingleDown, kDoubleHorizontal,
                     kDoubleTopRight));
    // Options 1 to 4 take rows 4, 6, 8 and 10, each with a separator below. The fifth, on row 12,
    // is drawn apart because the double line on row 13 closes the table instead.
    for (int row = 4; row <= 10; row += 2) {
        con.locate(row, kLeft);
        con.print(textRow);
        con.locate(row + 1, kLeft);
        con.print(separator);
    }
    con.locate(12, kLeft);
    con.print(textRow);
    con.locate(13, kLeft);
    con.print(boxRow(kDoubleVerticalRight, kDoubleHorizontal, kDoubleHorizontalSingleUp, kDoubleHorizontal,
                     kDoubleVerticalLeft));
    for (int row = 14; row <= 15; ++row) {
        con.locate(row, kLeft);
        con.print(character(kDoubleVertical) + copies(30, ' ') + character(kDoubleVertical));
    }
    con.locate(kBottom, kLeft);
    con.print(character(kDoubleBottomLeft) + copies(30, kDoubleHorizontal) + character(kDoubleBottomRight));

    con.blockShadow(kTop, kBottom, kLeft, kWidth);

    con.setColour(kNumbers);
    // Option 1 lands on row 4 and option 5 on row 12, in the middle of the number column, 25 to
    // 27.
    for (int option = 1; option <= 5; ++option) {
        con.locate(2 + 2 * option, 26);
        con.print(console::numberText(option));
    }

    const std::string options[] = {
        quoted("Create a ", " List"), quoted("View a ", " List"), quoted("Print a ", " List"),
        quoted("Edit a ", " List"),   "Exit Errandkeeper Today",
    };
    con.setColour(kOptions);
    // Same rows as the numbers, counted from 0 here. The text column begins at 29, so 30 leaves
    // one blank after the divider.
    for (int i = 0; i < 5; ++i) {
        con.locate(4 + 2 * i, 30);
        con.print(options[i]);
    }

    con.setColour(kName);
    con.locate(14, 31);
    con.print("Errandkeeper Today");
    con.locate(15, 31);
    con.print(kShortNotice);

    con.label(18, 33, kPrompt, " Enter option: ");
}

using Command = void (*)(ProgramState&);

// Options 1 to 5: create, view, print, add entries, exit.
constexpr Command kCommands[5] = {lists::createList, lists::viewList, lists::printList, lists::addEntries,
                                  exitProgram};

}  // namespace

// Positions count from 1, so the pieces skip the hyphens and the century: "03-07-2026" gives
// "030726".
std::string todaysCodeFrom(std::string_view dateText) {
    return std::string(console::piece(dateText, 1, 2)) + std::string(console::piece(dateText, 4, 2)) +
           std::string(console::piece(dateText, 9, 2));
}

void mainMenu(ProgramState& state) {
    console::Console& con = state.console;
    for (;;) {
        // Set again on every pass, since a command leaves its own section behind and a fatal error
        // report goes by this value.
        state.section = section::kMainMenu;
        con.setColour(console::kShadow);
        con.clear();
        state.todaysCode = todaysCodeFrom(con.dateText());
        drawMenu(con);

        con.locate(18, 47);
        con.setColour(kPrompt);
        // A digit selects by its value; any other key has the value 0.
        const unsigned char key = con.oneKey();
        const int option = key >= '0' && key <= '9' ? key - '0' : 0;
        // The table counts from 0: '3' gives option 3 and runs kCommands[2], printList. The keys 0
        // and 6 to 9 beep like any non-digit, and the menu is drawn anew.
        if (option >= 1 && option <= 5) kCommands[option - 1](state);
        else con.beep();
    }
}

}  // namespace erkp
