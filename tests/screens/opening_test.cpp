// The three opening screens.
#include <gtest/gtest.h>

#include "screens/logo.h"
#include "console/glyphs.h"
#include "console/text.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

using console::copies;
using console::glyph::kUpperHalf;

using platform::TextBuffer;

// Checks the screens shown before the list by reading what the terminal held at its successive
// waits, and checks the centring rule on its own. The fixture runs the program anew for each of
// its tests with a two-item configuration; index 0 is then the logo, 1 the title and 2 the owner
// screen. Tests that need other names build their own run and type two spaces to get to index 2.
// In each case the run must not have ended before a screen is read.
const std::string kBlankRow(80, ' ');

// The logo's rows as drawn, from column 33.
const char* const kLogoRows[] = {
    "█             █", "█             █", " █           █",  "  █         █",
    "   █       █",    "    █▄▄ ▄▄█",     "      █ █",       "      █ █",
    "      █ █",       "    ▄▀   ▀▄",      "  ▄▀       ▀▄",   " ▀▀▀▀▀▀▀▀▀▀▀▀▀",
};

struct Opening : ::testing::Test {
    ProgramRun program{"Jane Doe\r\nDoe Plumbing\r\n"};
    // Usable only once SetUp has run the program. If fewer waits were recorded, at() throws and
    // the test fails instead of reading past the end.
    const TextBuffer& screen(std::size_t wait) { return program.terminal.waits().at(wait); }
    void SetUp() override {
        program.pastOpeningScreens();
        // A fatal failure here keeps GoogleTest from running the test body, so no screen of an
        // ended run is examined.
        ASSERT_FALSE(program.run().ended);
    }
};

TEST_F(Opening, LogoScreenIsBlackWithTheBlueLogoAndTheMakersLine) {
    const TextBuffer& s = screen(0);
    for (int i = 0; i < 12; ++i) {
        std::string expected = cp(kLogoRows[i]);
        // The rows differ in length, the longest being 15, so each is padded to match the 15 cells
        // read from columns 33 to 47.
        expected.resize(15, ' ');
        EXPECT_EQ(cellsText(s, 5 + i, 33, 15), expected) << "row " << 5 + i;
    }
    EXPECT_EQ(attrAt(s, 5, 33), attr(9, 0));
    EXPECT_EQ(attrAt(s, 5, 40), attr(9, 0)) << "the blanks inside the figure are printed too";
    EXPECT_EQ(rowText(s, 18), std::string(16, ' ') + "Vantrel Quoinware Trade Group, Inc. Presents..." +
                                  std::string(17, ' '));
    EXPECT_EQ(attrAt(s, 18, 1), attr(10, 0));
    EXPECT_EQ(attrAt(s, 18, 63), attr(10, 0));
    EXPECT_EQ(rowText(s, 22), "Press any key to continue..." + std::string(52, ' '));
    EXPECT_EQ(attrAt(s, 22, 1), attr(31, 1));
    EXPECT_EQ(attrAt(s, 22, 28), attr(31, 1));
    EXPECT_EQ(attrAt(s, 22, 29), attr(7, 0));
    EXPECT_EQ(rowText(s, 1), kBlankRow);
    EXPECT_EQ(attrAt(s, 1, 1), attr(7, 0));
}

TEST_F(Opening, TitleScreenHasItsFiveLabels) {
    const TextBuffer& s = screen(1);
    struct Label {
        int row, column, fg, bg;
        std::string text;
    };
    const Label labels[] = {
        {9, 30, 15, 4, " ERRANDKEEPER TODAY "},
        {11, 34, 15, 6, " Version 1.1 "},
        {13, 8, 15, 1, " An electronic way to remind you of what needs to be done today. "},
        {15, 12, 15, 2, " Copyright (c) 1993, Vantrel Quoinware Trade Group, Inc. "},
        {22, 2, 15, 5, " Press Any Key to Continue... "},
    };
    for (const Label& l : labels) {
        const int length = static_cast<int>(l.text.size());
        // The text, its half block and the shadow below depend on the length alone: 20 characters
        // at column 30 fill 30 to 49, with the half block at 50 and the upper halves at 31 to 50
        // on the next row.
        EXPECT_EQ(cellsText(s, l.row, l.column, length + 1), l.text + cp("▄")) << l.text;
        EXPECT_EQ(attrAt(s, l.row, l.column), attr(l.fg, l.bg)) << l.text;
        EXPECT_EQ(attrAt(s, l.row, l.column + length - 1), attr(l.fg, l.bg)) << l.text;
        EXPECT_EQ(attrAt(s, l.row, l.column + length), attr(0, 7)) << l.text;
        EXPECT_EQ(cellsText(s, l.row + 1, l.column, length + 2), " " + copies(length, kUpperHalf) + " ") << l.text;
    }
    EXPECT_EQ(labels[3].text.size(), 57u);
    EXPECT_EQ(rowText(s, 1), kBlankRow);
    EXPECT_EQ(attrAt(s, 1, 1), attr(0, 7));
}

TEST_F(Opening, OwnerScreenShowsTheOwnerInTheGreenFields) {
    const TextBuffer& s = screen(2);
    EXPECT_EQ(cellsText(s, 1, 30, 20), " Errandkeeper Today ") << "the list screen header";
    EXPECT_EQ(cellsText(s, 7, 4, 73),
              " Vantrel Quoinware Trade Group, Inc. has designed this program to be... " + cp("▄"));
    EXPECT_EQ(attrAt(s, 7, 4), attr(15, 6));

    // The blue bar spans columns 13 to 67 with a green field at 35 to 66. The name starts at 36,
    // leaving one green blank before it.
    EXPECT_EQ(rowText(s, 10), std::string(12, ' ') + " Exclusively used by " + "  Jane Doe" + std::string(24, ' ') + cp("▄") +
                                  std::string(12, ' '));
    EXPECT_EQ(attrAt(s, 10, 13), attr(15, 1));
    EXPECT_EQ(attrAt(s, 10, 34), attr(15, 1));
    EXPECT_EQ(attrAt(s, 10, 35), attr(15, 2));
    EXPECT_EQ(attrAt(s, 10, 66), attr(15, 2));
    EXPECT_EQ(attrAt(s, 10, 67), attr(15, 1));
    EXPECT_EQ(attrAt(s, 10, 68), attr(0, 7));
    EXPECT_EQ(cellsText(s, 11, 13, 57), " " + copies(55, kUpperHalf) + " ");

    EXPECT_EQ(rowText(s, 12), std::string(11, ' ') + " Of  Doe Plumbing" + std::string(40, ' ') + cp("▄") +
                                  std::string(11, ' '));
    EXPECT_EQ(attrAt(s, 12, 15), attr(15, 1));
    EXPECT_EQ(attrAt(s, 12, 16), attr(15, 2));
    EXPECT_EQ(attrAt(s, 12, 67), attr(15, 2));
    EXPECT_EQ(attrAt(s, 12, 68), attr(15, 1));
    EXPECT_EQ(cellsText(s, 13, 12, 59), " " + copies(57, kUpperHalf) + " ");

    EXPECT_EQ(cellsText(s, 22, 2, 31), " Press Any Key to Continue... " + cp("▄"));
}

// Text that ends exactly at column 80 stays on its row: 45 characters from column 36, or 64 from
// column 17. One character more moves the whole text to column 1 of the next row, where it
// overwrites the shadow.
TEST(OwnerScreen, LongNamesRunOverTheBarOrStartOnTheNextRow) {
    struct Case {
        std::string name, company;
    };
    const std::string name45(45, 'n'), name46(46, 'n'), company64(64, 'c'), company65(65, 'c');
    for (const Case& c : {Case{name45, company64}, Case{name46, company65}}) {
        ProgramRun program("\"" + c.name + "\"\r\n\"" + c.company + "\"\r\n");
        program.type("  ");
        ASSERT_FALSE(program.run().ended);
        const TextBuffer& s = program.terminal.waits().at(2);
        if (c.name.size() == 45) {
            EXPECT_EQ(cellsText(s, 10, 36, 45), c.name) << "over the last blue cell and the half block";
            EXPECT_EQ(attrAt(s, 10, 68), attr(15, 2));
            EXPECT_EQ(cellsText(s, 12, 17, 64), c.company);
            EXPECT_EQ(attrAt(s, 12, 80), attr(15, 2));
        } else {
            EXPECT_EQ(cellsText(s, 10, 36, 33), std::string(32, ' ') + cp("▄")) << "the field stays empty";
            EXPECT_EQ(cellsText(s, 11, 1, 46), c.name) << "the fit rule starts it on the next row";
            EXPECT_EQ(attrAt(s, 11, 1), attr(15, 2));
            EXPECT_EQ(cellsText(s, 13, 1, 65), c.company);
        }
    }
}

TEST(OwnerScreen, EmptyNamesLeaveTheFieldsEmpty) {
    ProgramRun program(",\r\n");
    program.type("  ");
    ASSERT_FALSE(program.run().ended);
    const TextBuffer& s = program.terminal.waits().at(2);
    // A lone comma still gives two items, both empty, so the run goes on and the whole green
    // fields, 32 and 52 cells wide, stay blank.
    EXPECT_EQ(cellsText(s, 10, 35, 32), std::string(32, ' '));
    EXPECT_EQ(cellsText(s, 12, 16, 52), std::string(52, ' '));
}

TEST(Centring, HalvesGoToTheEvenNeighbour) {
    struct Case {
        std::size_t length, blanks;
    };
    // The blanks are half of 80 less the length, with ties going to the even number: 47 gives 16.5
    // and so 16, 45 gives 17.5 and so 18. Truncating would give 17 for the latter. Text wider than
    // the row, such as 100, gets no blanks.
    for (const Case& c : {Case{47, 16}, Case{45, 18}, Case{46, 17}, Case{78, 1}, Case{79, 0}, Case{100, 0}, Case{0, 40},
                          Case{1, 40}, Case{3, 38}}) {
        std::string text(c.length, 'x');
        EXPECT_EQ(screens::centred(text), std::string(c.blanks, ' ') + text) << c.length;
    }
}

}  // namespace
}  // namespace erkp::testing
