#include "screens/header.h"

#include "program/sections.h"

namespace erkp::screens {

using console::Colours;
using console::kShadow;

namespace {
constexpr Colours kTitle{15, 1};
constexpr Colours kClockLabels{15, 4};
}  // namespace

void drawListHeader(ProgramState& state) {
    SectionScope section(state, section::kSharedScreens);
    console::Console& con = state.console;

    con.setColour(kShadow);
    con.clear();

    con.label(1, 30, kTitle, " Errandkeeper Today ");

    con.locate(2, 3);
    con.setColour(kClockLabels);
    con.write(" Today's Date: ");
    con.write(con.dateText());
    con.print(" ");

    con.locate(2, 54);
    con.setColour(kClockLabels);
    con.write(" Current Time: ");
    con.write(con.timeText());
    con.print(" ");

    // The date label's shadow is the usual one for its 26 cells.
    con.shadow(2, 3, 26);
    // The time label's is one column narrower: its half block covers the
    // blank printed after the seconds.
    con.shadow(2, 54, 23);
}

}  // namespace erkp::screens
