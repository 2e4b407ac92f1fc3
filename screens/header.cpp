#include "screens/header.h"

#include "program/sections.h"

namespace erkp::screens {

using console::Colours;
using console::kShadow;

namespace {
constexpr Colours kTitle{15, 1};
constexpr Colours kClockLabels{15, 4};

// A label of row 2 with the date or the time: its caption, the value and a
// blank, without its shadow.
void clockLabel(console::Console& con, int column, std::string_view caption, std::string_view value) {
    con.locate(2, column);
    con.setColour(kClockLabels);
    con.write(caption);
    con.write(value);
    con.print(" ");
}
}  // namespace

void drawListHeader(ProgramState& state) {
    SectionScope section(state, section::kSharedScreens);
    console::Console& con = state.console;

    con.setColour(kShadow);
    con.clear();

    con.label(1, 30, kTitle, " Errandkeeper Today ");

    clockLabel(con, 3, " Today's Date: ", con.dateText());
    clockLabel(con, 54, " Current Time: ", con.timeText());

    // The date label's shadow is the usual one for its 26 cells.
    con.shadow(2, 3, 26);
    // The time label's is one column narrower: its half block covers the
    // blank printed after the seconds.
    con.shadow(2, 54, 23);
}

}  // namespace erkp::screens
