// The built program in a window of 23 rows (tmux's pane on an 80x24
// terminal, under its status line), side by side with the same keys in a
// window of 25: the small window shows rows 1 to 23 of the same screen, cell
// for cell, until the program writes below them, and then its bottom rows.
#include <gtest/gtest.h>

#include <chrono>

#include "testing/today.h"
#include "tests/emulator/terminal_run.h"

namespace erkp::testing {
namespace {

constexpr int kSmall = 23;

class SmallWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
        small.emplace(TerminalRun::kConfig, std::vector<std::string>{}, kSmall);
        full.emplace(TerminalRun::kConfig, std::vector<std::string>{}, platform::kRows);
    }

    void type(std::string_view keys) {
        small->type(keys);
        full->type(keys);
    }

    // Waits until the full window shows this, then until the small one shows
    // the full one's rows from `top` on, glyph, colours and text cursor; the
    // clock's seconds in the header may differ between the two runs.
    bool showsFrom(int top, std::initializer_list<Shown> landmark) {
        if (!full->see(landmark)) return false;
        const bool same = small->process.until([&] {
            full->process.settle(std::chrono::milliseconds(0));
            return differences(top).empty();
        });
        if (!same)
            ADD_FAILURE() << "the window of 23 rows does not show rows " << top << " to " << top + kSmall - 1 << ":"
                          << differences(top) << "\nsmall:\n"
                          << small->screen.dump() << "full:\n"
                          << full->screen.dump();
        return same;
    }

    std::string differences(int top) const {
        std::string found;
        int wrong = 0;
        for (int r = 1; r <= kSmall; ++r) {
            const int screenRow = r + top - 1;
            for (int c = 1; c <= platform::kColumns; ++c) {
                if (screenRow == 2 && c >= 69 && c <= 76) continue;  // the header's time
                const ScreenEmulator::Cell want = full->screen.cell(screenRow, c), shown = small->screen.cell(r, c);
                if (want != shown && ++wrong <= 3)
                    found += "\n  row " + std::to_string(r) + ", column " + std::to_string(c) + ": " +
                             ScreenEmulator::describe(shown) + ", not " + ScreenEmulator::describe(want);
            }
        }
        const platform::TextCursor want = full->screen.cursor(), shown = small->screen.cursor();
        if (shown.visible != want.visible ||
            (want.visible && (shown.row != want.row - top + 1 || shown.column != want.column)))
            found += "\n  the text cursor " + std::string(shown.visible ? "shown" : "hidden") + " at " +
                     std::to_string(shown.row) + "," + std::to_string(shown.column);
        return found;
    }

    Today today = Today::now();
    std::optional<TerminalRun> small, full;
};

TEST_F(SmallWindow, ShowsTheScreensAsTheyAreOnRowsOneTo23) {
    ASSERT_TRUE(showsFrom(1, {{22, 1, "Press any key to continue..."}}));
    type(" ");
    ASSERT_TRUE(showsFrom(1, {{22, 2, " Press Any Key to Continue... "}}));
    type(" ");
    ASSERT_TRUE(showsFrom(1, {{12, 17, "Doe Plumbing"}}));
    type(" ");
    ASSERT_TRUE(showsFrom(1, {{18, 33, " Enter option: "}}));
    type("1");
    ASSERT_TRUE(showsFrom(1, {{6, 5, " List Date "}}));
    type(today.typed + "\r");
    ASSERT_TRUE(showsFrom(1, {{8, 5, " "}, {10, 6, times(70, "▀")}}));
    type("Buy milk\rAt the corner shop\r");
    ASSERT_TRUE(showsFrom(1, {{11, 29, " Another entry [Y/N]? "}}));
    type("n2");
    ASSERT_TRUE(showsFrom(1, {{6, 5, " List Date "}}));
    type(today.typed + "\r");
    ASSERT_TRUE(showsFrom(1, {{20, 5, " End of list.  Press any key. "}}));
    type(" 5");
    ASSERT_TRUE(showsFrom(1, {{13, 14, " Once you've tried us, the choice is VANTREL clear! "}}));
    type(" ");
    ASSERT_TRUE(showsFrom(1, {{18, 22, " Vantrel Quoinware Trade Group, Inc. "}}));
    type(" ");
    EXPECT_EQ(small->process.waitForExit(), 0);
}

// A refused date goes on three rows down each time: the sixth refusal
// leaves line input waiting on row 24, and the seventh scrolls the screen.
TEST_F(SmallWindow, ARepeatedRedoFromStartShowsTheBottomRowsUntilTheNextClear) {
    type("   1");
    ASSERT_TRUE(showsFrom(1, {{6, 5, " List Date "}}));
    for (int i = 0; i < 5; ++i) type("12,24\r");
    ASSERT_TRUE(showsFrom(1, {{20, 1, "Redo from start"}}));
    type("12,24\r");
    ASSERT_TRUE(showsFrom(2, {{23, 1, "Redo from start"}}))
        << "line input waits on row 24: the window goes down to it";
    ASSERT_TRUE(small->cursorAt(23, 1));
    type("7,7\r");
    ASSERT_TRUE(showsFrom(2, {{21, 1, "7,7"}, {23, 1, "Redo from start"}}));
    type("8,8\r");
    ASSERT_TRUE(showsFrom(2, {{18, 1, "7,7"}, {21, 1, "8,8"}, {23, 1, "Redo from start"}}));
    ASSERT_TRUE(small->cursorAt(23, 1));

    type(today.typed + "\r");
    ASSERT_TRUE(showsFrom(2, {{8, 5, " "}, {10, 6, times(70, "▀")}})) << "the entry form is drawn over it all";
    ASSERT_TRUE(small->cursorAt(7, 7));
    type("Buy milk\r\rn");
    ASSERT_TRUE(showsFrom(1, {{18, 33, " Enter option: "}})) << "the menu clears the screen";
}

// The report goes on from the row below the cursor, scrolling the screen as
// it reaches the bottom, and stays in view once the program has ended.
TEST_F(SmallWindow, AFatalErrorReportAtTheBottomShowsWhole) {
    type("   2");
    ASSERT_TRUE(showsFrom(1, {{6, 5, " List Date "}}));
    for (int i = 0; i < 6; ++i) type("12,24\r");
    ASSERT_TRUE(showsFrom(2, {{23, 1, "Redo from start"}}));
    type(today.typed + "\r");
    ASSERT_TRUE(showsFrom(2, {{22, 1, "File not found in line 1000 of module ERKP"},
                              {24, 1, "Hit any key to return to system"}}));
    // Keys typed during the pause before the prompt are thrown away.
    EXPECT_EQ(small->process.waitForExit(" "), 53);
    // Handed back below the report, whatever notes follow it.
    int hit = kSmall;
    while (hit > 1 && small->screen.text(hit, 1, 31) != "Hit any key to return to system") --hit;
    EXPECT_TRUE(small->see({{hit - 2, 1, "File not found in line 1000 of module ERKP"},
                            {hit, 1, "Hit any key to return to system"}}));
    EXPECT_TRUE(small->screen.cursor().visible);
    EXPECT_GT(small->screen.cursor().row, hit) << "the shell goes on below the report";
}

}  // namespace
}  // namespace erkp::testing
