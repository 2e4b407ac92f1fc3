// The rows of the screen that a window of fewer than 25 rows shows.
#include <gtest/gtest.h>

#include "platform/terminal/screen_window.h"

namespace erkp::platform {
namespace {

// The lowest row written and a visible cursor each push the view down, just far enough to show
// that row at the bottom of the window.
TEST(ScreenWindow, ShowsRowsOneTo23UntilTheProgramWritesBelowThem) {
    struct Case {
        const char* what;
        int windowRows;
        int lowestWritten;
        TextCursor cursor;
        // First screen row shown, counted from 1. Row 25 written in a window of 23 rows gives 25 -
        // 23 + 1 = 3; the result never goes below 1, so a taller window still starts at row 1.
        int top;
    };
    const Case cases[] = {
        {"a screen of the program's", 23, 23, {}, 1},
        {"a cleared screen", 23, 0, {}, 1},
        {"row 24 written", 23, 24, {}, 2},
        {"row 25 written", 23, 25, {}, 3},
        {"line input waiting on row 24", 23, 23, {true, 24, 1}, 2},
        {"a hidden cursor left on row 24 by a shadow's new line", 23, 23, {false, 24, 1}, 1},
        {"24 rows: row 24 written", 24, 24, {}, 1},
        {"24 rows: row 25 written", 24, 25, {}, 2},
        {"the whole screen", 25, 25, {true, 25, 80}, 1},
        {"a window taller than the screen", 40, 25, {}, 1},
    };
    for (const Case& c : cases) {
        ScreenWindow window;
        window.setRows(c.windowRows);
        window.setLowestWritten(c.lowestWritten);
        EXPECT_EQ(window.top(c.cursor), c.top) << c.what;
    }
}

TEST(ScreenWindow, TheViewStartsAtTheFirstRowShown) {
    ScreenWindow window;
    window.setRows(23);
    window.setLowestWritten(24);
    TextBuffer cells{};
    // Column 1 of row r holds the letter 'A' + r - 1, so row 2 has B and row 24 has X.
    for (int r = 1; r <= kRows; ++r) cells[cellIndex(r, 1)] = {static_cast<std::uint8_t>('A' + r - 1), 0x1F};
    TextBuffer shown{};
    window.view(cells, {}, shown);
    EXPECT_EQ(shown[cellIndex(1, 1)].ch, 'B');
    EXPECT_EQ(shown[cellIndex(23, 1)].ch, 'X') << "row 24";

    EXPECT_EQ(window.cursorOf({true, 24, 7}), (TextCursor{true, 23, 7}));
    EXPECT_EQ(window.cursorOf({true, 1, 7}), (TextCursor{false, 1, 7})) << "above the window: hidden";
    // The top goes back to row 1, since the hidden cursor does not pull the view down; row 24 is
    // then outside the window.
    window.setLowestWritten(23);
    EXPECT_EQ(window.cursorOf({false, 24, 1}), (TextCursor{false, 23, kColumns}))
        << "below the window: the hand-back goes on below its last row";
}

}  // namespace
}  // namespace erkp::platform
