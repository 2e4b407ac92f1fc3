// The list screen header.
#include <gtest/gtest.h>

#include "screens/header.h"
#include "console/glyphs.h"
#include "console/text.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

using console::copies;
using console::glyph::kUpperHalf;

// Draws the list screen's header under a preset clock and compares the console's characters and
// attributes cell by cell. Each test passes a ProgramRun's services to a ProgramState and calls
// drawListHeader directly, without running the whole program. The clock has to be set before the
// draw, which is when the date and time are taken.
TEST(ListHeader, DrawsTitleDateAndTimeWithTheirShadows) {
    ProgramRun program;
    program.clock.time = {1993, 12, 24, 9, 5, 7, 0};
    ProgramState state(program.services);
    screens::drawListHeader(state);
    const console::Console& con = state.console;
    auto text = [&](int r, int c, int n) { return cellsText(con.cells(), r, c, n); };
    auto at = [&](int r, int c) { return con.cell(r, c).attr; };

    EXPECT_EQ(text(1, 29, 23), " " + std::string(" Errandkeeper Today ") + cp("▄") + " ");
    EXPECT_EQ(at(1, 30), attr(15, 1));
    EXPECT_EQ(at(1, 49), attr(15, 1));
    EXPECT_EQ(at(1, 50), attr(0, 7));

    // The time label's 23 characters fill columns 54 to 76, which puts its half block at 77. The
    // 20 upper halves at 31 to 50 are the shadow of the title on row 1.
    EXPECT_EQ(text(2, 1, 80), "  " + std::string(" Today's Date: 12-24-1993 ") + cp("▄") + " " + cp("▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀") +
                                  "   " + " Current Time: 09:05:07" + cp("▄") + "   ");
    EXPECT_EQ(at(2, 3), attr(15, 4));
    EXPECT_EQ(at(2, 28), attr(15, 4));
    EXPECT_EQ(at(2, 29), attr(0, 7));
    EXPECT_EQ(at(2, 31), attr(0, 7));
    EXPECT_EQ(at(2, 54), attr(15, 4));
    EXPECT_EQ(at(2, 76), attr(15, 4));
    EXPECT_EQ(at(2, 77), attr(0, 7)) << "the half block covers the blank after the seconds";

    EXPECT_EQ(text(3, 1, 80), "   " + copies(26, kUpperHalf) + std::string(25, ' ') + copies(23, kUpperHalf) +
                                  std::string(3, ' '));
    EXPECT_EQ(at(3, 4), attr(0, 7));

    for (int r = 4; r <= 25; ++r) ASSERT_EQ(text(r, 1, 80), std::string(80, ' ')) << r;
    EXPECT_EQ(at(25, 80), attr(0, 7));

    EXPECT_EQ(con.colours(), (console::Colours{0, 7}));
    EXPECT_EQ(con.row(), 4);
    EXPECT_EQ(con.column(), 1);
}

TEST(ListHeader, TakesTheDateAndTimeAnewEachTime) {
    ProgramRun program;
    ProgramState state(program.services);
    // Set after the state is built, so the draw itself must read the clock. With 70 in the last
    // field the time is expected to roll over to 00:00:00 while the date stays on the 24th.
    program.clock.time = {2026, 12, 24, 23, 59, 59, 70};
    screens::drawListHeader(state);
    EXPECT_EQ(cellsText(state.console.cells(), 2, 18, 10), "12-24-2026");
    EXPECT_EQ(cellsText(state.console.cells(), 2, 69, 8), "00:00:00");
    program.clock.time = {2027, 1, 1, 0, 0, 1, 0};
    screens::drawListHeader(state);
    EXPECT_EQ(cellsText(state.console.cells(), 2, 18, 10), "01-01-2027");
    EXPECT_EQ(cellsText(state.console.cells(), 2, 69, 8), "00:00:01");
}

}  // namespace
}  // namespace erkp::testing
