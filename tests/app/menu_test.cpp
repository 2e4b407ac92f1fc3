// The main menu: its cells and colours, and what each key does.
#include <gtest/gtest.h>

#include "app/menu.h"
#include "console/glyphs.h"
#include "console/text.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

using console::copies;
using console::glyph::kUpperHalf;

using platform::Key;

std::string boxRow(const char* utf8) { return cp(utf8); }

TEST(MainMenu, DrawsTheBoxCellForCell) {
    ProgramRun program;
    program.pastOpeningScreens();
    ASSERT_FALSE(program.run().ended);
    const std::string rows[] = {
        "╔═══╤══════════════════════════╗",
        "║ 1 │ Create a \"To-Do\" List    ║",
        "╟───┼──────────────────────────╢",
        "║ 2 │ View a \"To-Do\" List      ║",
        "╟───┼──────────────────────────╢",
        "║ 3 │ Print a \"To-Do\" List     ║",
        "╟───┼──────────────────────────╢",
        "║ 4 │ Edit a \"To-Do\" List      ║",
        "╟───┼──────────────────────────╢",
        "║ 5 │ Exit Errandkeeper Today  ║",
        "╠═══╧══════════════════════════╣",
        "║      Errandkeeper Today      ║",
        "║      Your day, in order.     ║",
        "╚══════════════════════════════╝",
    };
    for (int i = 0; i < 14; ++i) EXPECT_EQ(program.text(3 + i, 24, 32), boxRow(rows[i].c_str())) << "row " << 3 + i;

    // Shadow, in black on light grey.
    EXPECT_EQ(program.text(3, 56, 1), cp("▄"));
    for (int r = 4; r <= 16; ++r) EXPECT_EQ(program.text(r, 56, 1), cp("█")) << r;
    EXPECT_EQ(program.text(17, 24, 34), " " + copies(32, kUpperHalf) + " ");
    EXPECT_EQ(program.attr(17, 25), attr(0, 7));
    EXPECT_EQ(program.attr(10, 56), attr(0, 7));

    // Colours: box, numbers, option texts, the name and the notice.
    EXPECT_EQ(program.attr(3, 24), attr(15, 1));
    EXPECT_EQ(program.attr(4, 27), attr(15, 1));
    EXPECT_EQ(program.attr(4, 26), attr(12, 1));
    EXPECT_EQ(program.attr(12, 26), attr(12, 1));
    EXPECT_EQ(program.attr(4, 30), attr(14, 1));
    EXPECT_EQ(program.attr(12, 52), attr(14, 1));
    EXPECT_EQ(program.attr(12, 53), attr(15, 1)) << "the box's blanks after a text stay box-coloured";
    EXPECT_EQ(program.attr(14, 31), attr(10, 1));
    EXPECT_EQ(program.attr(15, 49), attr(10, 1));

    // The prompt and its shadow; the rest of the screen is plain light grey.
    EXPECT_EQ(program.text(18, 33, 16), " Enter option: " + cp("▄"));
    EXPECT_EQ(program.attr(18, 47), attr(15, 1));
    EXPECT_EQ(program.text(19, 34, 15), copies(15, kUpperHalf));
    EXPECT_EQ(program.row(1), std::string(80, ' '));
    EXPECT_EQ(program.attr(1, 1), attr(0, 7));
    EXPECT_EQ(program.attr(25, 80), attr(0, 7));

    EXPECT_FALSE(program.terminal.cursor().visible) << "the text cursor stays hidden";
}

TEST(MainMenu, RefusedKeysBeepAndRedraw) {
    ProgramRun program;
    program.pastOpeningScreens().type("0").type("6").type("9").type("a").type(" ").type("\r").type("\x1b");
    ASSERT_FALSE(program.run().ended);
    EXPECT_EQ(program.terminal.bells(), 7);
    ASSERT_EQ(program.terminal.waits().size(), 3u + 8u) << "one wait for each visit";
    EXPECT_EQ(program.terminal.waits()[3], program.terminal.waits().back());
}

// "€" has no place in code page 437: at the opening screens' key waits it is
// a key like any other, at the menu a refused one.
TEST(MainMenu, ACharacterOutsideTheCodePageEndsTheKeyWaitsAndIsRefusedAtTheMenu) {
    ProgramRun program;
    program.press(Key::unmappable()).press(Key::unmappable()).press(Key::unmappable());
    program.press(Key::unmappable());
    ASSERT_FALSE(program.run().ended);
    EXPECT_EQ(program.terminal.bellsAtWaits().at(3), 0) << "the opening screens ended without a beep";
    EXPECT_EQ(program.terminal.bells(), 1);
    ASSERT_EQ(program.terminal.waits().size(), 3u + 2u) << "the menu drawn again";
    EXPECT_EQ(program.terminal.waits()[3], program.terminal.waits().back());
}

TEST(MainMenu, ATwoCharacterKeyCountsAsTwoKeyPresses) {
    ProgramRun program;
    program.pastOpeningScreens();
    // F1: code 0 is refused, then its scan code ';' is refused at once in the next visit.
    program.press(Key::extended(platform::scan::F1));
    ASSERT_FALSE(program.run().ended);
    EXPECT_EQ(program.terminal.bells(), 2);
    EXPECT_EQ(program.terminal.waits().size(), 3u + 2u) << "the scan code is taken without waiting";
}

TEST(MainMenu, TodaysCodeIsBuiltAtEveryVisit) {
    EXPECT_EQ(todaysCodeFrom("12-24-1993"), "122493");
    EXPECT_EQ(todaysCodeFrom("01-02-2001"), "010201");
}

}  // namespace
}  // namespace erkp::testing
