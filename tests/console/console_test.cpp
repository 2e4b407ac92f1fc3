// The screen model's printing rules, drawing patterns and keyboard reads.
#include <gtest/gtest.h>

#include <utility>

#include "console/console.h"
#include "console/glyphs.h"
#include "console/text.h"
#include "platform/cp437.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

using console::copies;
using console::glyph::kFullBlock;
using console::glyph::kLowerHalf;
using console::glyph::kUpperHalf;
using console::Colours;
using platform::Key;

// Drives a Console against a fake terminal and clock and checks the cells it holds, the keys it
// takes and what it passes on to the terminal. Most screen tests set colours, clear, place the
// cursor and write, then read cells back from the console's own model, which needs no present().
// Key tests queue keys on the terminal first and use the number left over to show how far a call
// read. The tests after the fixture's cover glyph codes and the text and number helpers, which
// need no console.
class ConsoleTest : public ::testing::Test {
protected:
    FakeMachine machine;
    FakeTerminal& terminal = machine.terminal;
    FakeClock& clock = machine.clock;
    // Members are built in the order they are declared, so the console must stay below the machine
    // and the two references it is given.
    console::Console con{terminal, clock};

    // Rows and columns count from 1, and n cells are read to the right of column c.
    std::string text(int r, int c, int n) { return cellsText(con.cells(), r, c, n); }
    std::uint8_t at(int r, int c) { return con.cell(r, c).attr; }
};

TEST_F(ConsoleTest, FitRuleMovesATextThatDoesNotFitToTheNextRow) {
    con.clear();
    // Columns 75 to 80 hold six characters. The text has ten, so it moves as a whole to row 4 and
    // the six cells stay blank.
    con.locate(3, 75);
    con.write("0123456789");
    EXPECT_EQ(text(4, 1, 10), "0123456789");
    EXPECT_EQ(text(3, 75, 6), "      ");

    con.locate(6, 71);
    con.print("abcdefghij");  // ends exactly in column 80
    EXPECT_EQ(text(6, 71, 10), "abcdefghij");
    EXPECT_EQ(con.row(), 7) << "the pending wrap and the new line make one row, not two";
    EXPECT_EQ(con.column(), 1);
}

// No row could hold 85 characters, so moving the text down would not help: 80 fill row 2 and the
// last five go on in row 3.
TEST_F(ConsoleTest, TextLongerThanARowFromColumnOneWrapsCharacterByCharacter) {
    con.clear();
    con.locate(2, 1);
    con.write(std::string(85, 'x'));
    EXPECT_EQ(text(2, 1, 80), std::string(80, 'x'));
    EXPECT_EQ(text(3, 1, 6), "xxxxx ");
}

TEST_F(ConsoleTest, NewLineOnRow24ScrollsRowsOneTo24AndLeavesRow25) {
    con.setColour({7, 0});
    con.clear();
    // Each row carries its own number, so after a scroll the text of a row tells which row it came
    // from.
    for (int r = 1; r <= 25; ++r) {
        con.locate(r, 1);
        con.write(console::numberText(r));
    }
    // These colours differ from those of the clear, so the row scrolled in can be told from an old
    // one.
    con.setColour({15, 1});
    con.locate(24, 10);
    con.newLine();
    EXPECT_EQ(text(1, 1, 2), "2 ");
    EXPECT_EQ(text(23, 1, 2), "24");
    EXPECT_EQ(text(24, 1, 2), "  ");
    EXPECT_EQ(at(24, 1), attr(15, 1)) << "the new row takes the current colours";
    EXPECT_EQ(text(25, 1, 2), "25");
    EXPECT_EQ(con.row(), 24);

    con.locate(25, 1);
    con.newLine();
    // Row 23 is blank because the second new line scrolled again: the empty row the first one left
    // at 24 has moved up.
    EXPECT_EQ(text(23, 1, 2), "  ");
    EXPECT_EQ(text(25, 1, 2), "25");
    EXPECT_EQ(con.row(), 24) << "a new line on row 25 puts the cursor on row 24";
}

TEST_F(ConsoleTest, ClearFillsEveryCellInTheCurrentColours) {
    con.setColour({0, 7});
    con.clear();
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(con.cell(r, c), (platform::Cell{' ', attr(0, 7)}));
    EXPECT_EQ(con.row(), 1);
    EXPECT_EQ(con.column(), 1);
}

TEST_F(ConsoleTest, LabelCastsAShadowRightAndBelow) {
    con.setColour({0, 7});
    con.clear();
    // The text is 15 characters wide and covers columns 33 to 47. Its shadow is one cell at column
    // 48 and, a row lower, 15 cells shifted right by one, columns 34 to 48. The 17 cells read from
    // row 19 include the blank on either side.
    con.label(18, 33, {15, 1}, " Enter option: ");
    EXPECT_EQ(text(18, 33, 15), " Enter option: ");
    EXPECT_EQ(at(18, 33), attr(15, 1));
    EXPECT_EQ(at(18, 47), attr(15, 1));
    EXPECT_EQ(con.cell(18, 48).ch, kLowerHalf);
    EXPECT_EQ(at(18, 48), attr(0, 7));
    EXPECT_EQ(text(19, 33, 17), " " + copies(15, kUpperHalf) + " ");
    EXPECT_EQ(at(19, 34), attr(0, 7));
}

TEST_F(ConsoleTest, BlockShadowAndRowClearing) {
    con.setColour({15, 1});
    con.clear();
    // The arguments are first row, last row, first column and width. Columns 24 to 55 are the
    // block, so the shadow stands in column 56, starting with a half block on row 3, and runs
    // under it on row 6 from column 25 to 56.
    con.blockShadow(3, 5, 24, 32);
    EXPECT_EQ(con.cell(3, 56).ch, kLowerHalf);
    EXPECT_EQ(con.cell(4, 56).ch, kFullBlock);
    EXPECT_EQ(con.cell(5, 56).ch, kFullBlock);
    EXPECT_EQ(text(6, 24, 34), " " + copies(32, kUpperHalf) + " ");

    con.setColour({15, 1});
    con.locate(9, 80);
    con.write("Z");
    // The row is cleared in 0 on 7 although the current colours are 15 on 1; clearRow does not use
    // the colours set before it.
    con.clearRow(9);
    EXPECT_EQ(text(9, 1, 79), std::string(79, ' '));
    EXPECT_EQ(at(9, 1), attr(0, 7));
    EXPECT_EQ(con.cell(9, 80).ch, 'Z') << "row clearing leaves column 80 alone";
    EXPECT_EQ(at(9, 80), attr(15, 1));
}

// The names the screens and the printout draw with stand for these shapes.
TEST(Glyphs, EachNameIsTheShapeItSays) {
    namespace g = console::glyph;
    const std::pair<unsigned char, char32_t> names[] = {
        {g::kSingleVertical, U'│'},
        {g::kSingleHorizontal, U'─'},
        {g::kSingleCross, U'┼'},
        {g::kDoubleVertical, U'║'},
        {g::kDoubleHorizontal, U'═'},
        {g::kDoubleTopLeft, U'╔'},
        {g::kDoubleTopRight, U'╗'},
        {g::kDoubleBottomLeft, U'╚'},
        {g::kDoubleBottomRight, U'╝'},
        {g::kDoubleVerticalRight, U'╠'},
        {g::kDoubleVerticalLeft, U'╣'},
        {g::kDoubleHorizontalDown, U'╦'},
        {g::kDoubleHorizontalUp, U'╩'},
        {g::kDoubleVerticalSingleRight, U'╟'},
        {g::kDoubleVerticalSingleLeft, U'╢'},
        {g::kDoubleVerticalSingleHorizontal, U'╫'},
        {g::kDoubleHorizontalSingleDown, U'╤'},
        {g::kDoubleHorizontalSingleUp, U'╧'},
        {g::kFullBlock, U'█'},
        {g::kLowerHalf, U'▄'},
        {g::kUpperHalf, U'▀'},
    };
    // The check goes through platform::unicodeOf, so a wrong constant and a wrong entry in the
    // code page table both fail here.
    for (const auto& [code, shape] : names)
        EXPECT_EQ(platform::unicodeOf(code), shape) << "code " << int(code);
}

TEST_F(ConsoleTest, BlinkingForegroundSetsTheBlinkBit) {
    // A foreground from 16 up means blinking: 31 is 16 + 15, so 15 stays in the low four bits and
    // the 16 becomes bit 0x80. The background is shifted up four bits, which turns 1 into 0x10.
    EXPECT_EQ(console::attribute({31, 1}), 0x80 | 0x10 | 15);
    EXPECT_EQ(console::attribute({0, 7}), 0x70);
    EXPECT_EQ(console::attribute({14, 1}), 0x1E);
}

TEST_F(ConsoleTest, OneKeyInputSplitsATwoCharacterKey) {
    terminal.press(Key::extended(platform::scan::F1));
    // An extended key counts as 0 followed by its scan code. The first call takes the whole key
    // from the terminal, and the console keeps the second half for the next call.
    EXPECT_EQ(con.oneKey(), 0);
    EXPECT_EQ(terminal.keysLeft(), 0u);
    EXPECT_EQ(con.oneKey(), ';') << "the scan code comes next, without waiting";
}

TEST_F(ConsoleTest, OneKeyInputWaitsPastIgnoredKeysButTakesCtrlBreakAsZero) {
    terminal.press(Key::silent(platform::scan::PgUp)).type("x").press(Key::ctrlBreak());
    EXPECT_EQ(con.oneKey(), 'x');
    EXPECT_EQ(con.oneKey(), 0);
}

TEST_F(ConsoleTest, KeyWaitEndsOnEscOrF1ButNotOnPgUpOrPgDn) {
    terminal.press(Key::silent(platform::scan::PgUp)).press(Key::silent(platform::scan::PgDn)).type("\x1b");
    con.keyWait();
    EXPECT_EQ(terminal.keysLeft(), 0u);

    // F1 is used up whole. Only q is left, and no second half of F1 remains to end a later wait.
    terminal.press(Key::extended(platform::scan::F1)).type("q");
    con.keyWait();
    EXPECT_EQ(terminal.keysLeft(), 1u);
}

TEST_F(ConsoleTest, ReadingAKeyNeverWaits) {
    EXPECT_EQ(con.readKey(), "");
    terminal.press(Key::extended(platform::scan::Up)).press(Key::silent(platform::scan::PgUp)).type("a");
    // The length is given because a plain literal would end at the zero byte. An ignored key and
    // no key both read as an empty string, so a caller cannot tell them apart.
    EXPECT_EQ(con.readKey(), std::string("\0H", 2));
    EXPECT_EQ(con.readKey(), "") << "PgUp is taken and ignored";
    EXPECT_EQ(con.readKey(), "a");
}

// A character the code page lacks ("€") is still a character key: it ends a
// key wait quietly, and one-key input gives code 0 for it, which its
// callers refuse like any other key.
TEST_F(ConsoleTest, AKeyOutsideTheCodePageEndsAKeyWaitAndIsNoCharacterAtOneKeyInput) {
    terminal.press(Key::unmappable()).type("k");
    con.keyWait();
    EXPECT_EQ(terminal.keysLeft(), 1u);
    EXPECT_EQ(terminal.bells(), 0);

    terminal.press(Key::unmappable());
    // The k left by the key wait above is still first in the queue, ahead of the key just pressed.
    EXPECT_EQ(con.oneKey(), 'k');
    EXPECT_EQ(con.oneKey(), 0);
    EXPECT_EQ(terminal.bells(), 0) << "the caller beeps";
}

TEST_F(ConsoleTest, NothingReachesTheTerminalBeforeTheFirstClear) {
    con.locate(5, 5);
    con.write("early");
    con.present();
    EXPECT_FALSE(terminal.taken());
    con.clear();
    con.present();
    EXPECT_TRUE(terminal.taken());
}

// What the terminal is told of how far down the program has written: a
// window of 23 rows shows row 24 only once something stands there.
TEST_F(ConsoleTest, TheTerminalIsToldTheLowestRowWrittenSinceTheLastClear) {
    // Presents first, since the terminal learns of written rows only when the console presents.
    auto told = [&] {
        con.present();
        return terminal.lowestWritten();
    };
    con.clear();
    EXPECT_EQ(told(), 0) << "a clear writes every row, but as a clear";
    con.label(22, 5, {15, 1}, " Label ");
    EXPECT_EQ(con.row(), 24) << "the shadow's new line leaves the cursor on row 24";
    EXPECT_EQ(told(), 23) << "without writing there";
    con.write("x");
    EXPECT_EQ(told(), 24);
    con.clear();
    EXPECT_EQ(told(), 0);

    con.locate(24, 1);
    con.newLine();
    EXPECT_EQ(told(), 24) << "a scroll writes row 24";
    con.clear();
    // The report's new line moves from row 23 to 24, and the text that follows is what writes
    // there.
    con.locate(23, 1);
    con.reportNewLine();
    con.report("File not found");
    EXPECT_EQ(told(), 24) << "the fatal error report, which keeps the cells' colours";
}

TEST_F(ConsoleTest, TimeTextRoundsToTheNearestSecond) {
    struct Case {
        int h, m, s, hundredths;
        const char* text;
    };
    // Half a second and more rounds up, and the carry runs through minutes, hours and midnight:
    // 23:59:59.60 becomes 00:00:00, while 59.49 seconds stay at 59.
    for (const Case& c : {Case{10, 15, 59, 50, "10:16:00"}, Case{10, 15, 59, 49, "10:15:59"},
                          Case{23, 59, 59, 60, "00:00:00"}, Case{9, 5, 7, 0, "09:05:07"}}) {
        clock.time = {1993, 12, 24, c.h, c.m, c.s, c.hundredths};
        EXPECT_EQ(con.timeText(), c.text);
    }
}

TEST_F(ConsoleTest, DateTextCarriesTheCentury) {
    clock.time = {1993, 12, 24, 0, 0, 0, 0};
    EXPECT_EQ(con.dateText(), "12-24-1993");
    clock.time = {2001, 3, 7, 0, 0, 0, 0};
    EXPECT_EQ(con.dateText(), "03-07-2001");
}

TEST(NumericValue, ReadsTheLongestNumberAtTheStart) {
    struct Case {
        const char* text;
        double value;
    };
    // Blanks are skipped even between digits, so "1 2" is 12. After & the digits are octal unless
    // an H follows: "&o17" is 8 + 7 = 15, "&H1F" is 16 + 15 = 31, and "&9" is 0 because 9 is no
    // octal digit. Reading stops at the first character that cannot belong, and text without a
    // number gives 0.
    for (const Case& c : {Case{"12", 12}, Case{" 5", 5}, Case{"5 ", 5}, Case{"1/", 1}, Case{"/9", 0}, Case{"ab", 0},
                          Case{"", 0}, Case{"-1", -1}, Case{"+5", 5}, Case{".5", 0.5}, Case{"&7", 7},
                          Case{"&H1F", 31}, Case{"&o17", 15}, Case{"1 2", 12}, Case{"\t\r\n3", 3},
                          Case{"3.25x", 3.25}, Case{"1.2.3", 1.2}, Case{"&", 0}, Case{"&9", 0}, Case{"-", 0}})
        EXPECT_DOUBLE_EQ(console::numericValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextPieces, FollowTheRulesForShortTexts) {
    // The start counts from 1. A piece that runs past the end is cut short, and one that starts
    // past the end is empty; neither is an error.
    EXPECT_EQ(console::piece("12/24/93", 4, 2), "24");
    EXPECT_EQ(console::piece("12/3", 4, 2), "3");
    EXPECT_EQ(console::piece("12/3", 7, 2), "");
    EXPECT_EQ(console::upperCase("y\x82z!"), "Y\x82Z!") << "only a to z change";
    EXPECT_EQ(console::numberText(3), "3");
    EXPECT_EQ(console::numberText(-3), "-3");
}

}  // namespace
}  // namespace erkp::testing
