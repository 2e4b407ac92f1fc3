// Option 1: creating a day's list in the entry form.
#include <gtest/gtest.h>

#include "console/glyphs.h"
#include "console/text.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

using console::copies;
using console::glyph::kUpperHalf;

using platform::TextBuffer;

// Drives option 1 from the menu through the entry form to the saved file, by scripted keys.
// Entries are gathered while the question is answered with y, and the list is stored when n ends
// the entry, so a test that stops earlier sees the file as it was before saving. The fixture
// queues the keys up to the form; run() plays them, and file contents or failures must be set
// before it. Screen checks use either the final screen or, through last(), the one shown at the
// last wait for a key.
constexpr const char* kList = "TD122493.DAT";

struct Create : ::testing::Test {
    ProgramRun program;
    Create() { program.pastOpeningScreens().type("1").type("12/24/93\r"); }
    // The screen at the last key wait before the script ran out.
    const TextBuffer& last() { return program.terminal.waits().back(); }
    bool atMainMenu() { return program.text(18, 33, 15) == " Enter option: "; }
};

TEST_F(Create, TwoEntriesAreSavedAndTheMenuReturns) {
    program.type("Buy milk\r").type("At the corner shop\r").type("y");
    // A bare Enter is accepted as a line and stored as an empty quoted field, so the record still
    // has two fields.
    program.type("Call Bob\r").type("\r").type("n");
    ASSERT_FALSE(program.run().ended);
    EXPECT_EQ(program.dir.read(kList), "\"Buy milk\",\"At the corner shop\"\r\n\"Call Bob\",\"\"\r\n");
    EXPECT_TRUE(atMainMenu()) << program.dump();
    EXPECT_EQ(program.terminal.bells(), 0);
}

TEST_F(Create, TheEntryFormAndTheQuestion) {
    program.type("Buy milk\r").type("At the corner shop\r");
    ASSERT_FALSE(program.run().ended);
    const TextBuffer& s = last();
    // The typed date stays above the form.
    EXPECT_EQ(cellsText(s, 6, 5, 22), " List Date  12/24/93 " + cp("▄"));
    // Both entry rows share one cross-section: the screen's own colours up to column 4, a
    // one-column border at 5, the green bar from 6 to 73, the border again at 74 and the shadow at
    // 75.
    for (int row : {8, 9}) {
        EXPECT_EQ(attrAt(s, row, 4), attr(0, 7)) << row;
        EXPECT_EQ(attrAt(s, row, 5), attr(15, 1)) << row;
        EXPECT_EQ(attrAt(s, row, 6), attr(15, 2)) << row;
        EXPECT_EQ(attrAt(s, row, 73), attr(15, 2)) << row;
        EXPECT_EQ(attrAt(s, row, 74), attr(15, 1)) << row;
        EXPECT_EQ(attrAt(s, row, 75), attr(0, 7)) << row;
    }
    // The 71 cells run from column 5 to 75: border, one blank of the bar, the text from column 7,
    // padding up to column 74, then the shadow. The shadow starts half a row down, hence a half
    // block here and a full block on row 9.
    EXPECT_EQ(cellsText(s, 8, 5, 71), "  Buy milk" + std::string(60, ' ') + cp("▄"));
    EXPECT_EQ(cellsText(s, 9, 5, 71), "  At the corner shop" + std::string(50, ' ') + cp("█"));
    EXPECT_EQ(attrAt(s, 8, 7), attr(15, 2));
    // The lower shadow is shifted one column to the right of the form: column 5 stays blank and
    // the 70 half blocks cover columns 6 to 75.
    EXPECT_EQ(cellsText(s, 10, 5, 72), " " + copies(70, kUpperHalf) + " ");
    EXPECT_EQ(cellsText(s, 11, 29, 23), " Another entry [Y/N]? " + cp("▄"));
    EXPECT_EQ(attrAt(s, 11, 29), attr(15, 5));
    EXPECT_EQ(cellsText(s, 12, 30, 22), copies(22, kUpperHalf));
    EXPECT_FALSE(program.terminal.cursor().visible);
    EXPECT_EQ(program.terminal.cursor().row, 11);
    // The label's 22 characters fill columns 29 to 50, so the hidden cursor rests on its last
    // cell.
    EXPECT_EQ(program.terminal.cursor().column, 50);
}

TEST_F(Create, YesClearsTheQuestionAndDrawsAnEmptyForm) {
    program.type("Buy milk\r").type("At the corner shop\r").type("Y");
    ASSERT_FALSE(program.run().ended);
    EXPECT_EQ(program.text(8, 6, 68), std::string(68, ' '));
    EXPECT_EQ(program.text(9, 6, 68), std::string(68, ' '));
    EXPECT_EQ(program.row(11), std::string(80, ' '));
    EXPECT_EQ(program.row(12), std::string(80, ' '));
    EXPECT_EQ(program.attr(11, 1), attr(0, 7));
    EXPECT_TRUE(program.terminal.cursor().visible) << "typing the next first line";
    EXPECT_EQ(program.terminal.cursor().row, 8);
    EXPECT_EQ(program.terminal.cursor().column, 7);
}

TEST_F(Create, LinesOf66AreTakenAndLongerOnesRefused) {
    const std::string line66(66, 'x'), line67(67, 'y'), line80(80, 'z');
    program.type(line67 + "\r");  // refused: beep and an empty form
    program.type(line66 + "\r").type(line80 + "\r");  // second line refused: row 9 repainted
    ASSERT_FALSE(program.run().ended);
    EXPECT_EQ(program.terminal.bells(), 2);
    EXPECT_EQ(program.text(8, 7, 66), line66) << "the accepted first line stays";
    EXPECT_EQ(program.text(9, 6, 68), std::string(68, ' '));
    EXPECT_EQ(program.attr(9, 5), attr(15, 1));
    EXPECT_EQ(program.text(9, 75, 1), cp("█"));
    EXPECT_EQ(program.text(9, 1, 4), "    ");
    // Typing starts at column 7, so 74 of the 80 z's fill row 9 up to column 80 and the other six
    // wrap to row 10. The refusal repaints row 9 alone, which is why they remain.
    EXPECT_EQ(program.text(10, 1, 6), "zzzzzz") << "what the long line spilled onto row 10 stays";

    // The run above stops with the second line still open, so a second program is needed to see
    // what is saved. Here a refused line is followed by one of 66 characters in both places, and
    // only the accepted ones reach the file.
    ProgramRun whole;
    whole.pastOpeningScreens().type("1").type("12/24/93\r");
    whole.type(line67 + "\r").type(line66 + "\r").type(line67 + "\r").type(line66 + "\r").type("n");
    ASSERT_FALSE(whole.run().ended);
    EXPECT_EQ(whole.dir.read(kList), "\"" + line66 + "\",\"" + line66 + "\"\r\n");
}

TEST_F(Create, ADoubleQuoteInALineIsRefusedLikeAnOverlongOne) {
    // The file puts its fields between double quotes, so a quote inside a line could be taken for
    // the end of the field. After the first refusal \"ok\" becomes the first line; after the
    // second, \"fine\" becomes the second line.
    program.type("say \"hi\r").type("ok\r").type("a \"b\" c\r").type("fine\r").type("n");
    ASSERT_FALSE(program.run().ended);
    EXPECT_EQ(program.terminal.bells(), 2);
    EXPECT_EQ(program.dir.read(kList), "\"ok\",\"fine\"\r\n");
}

TEST_F(Create, AnOverlongLineInTheThirdEntryKeepsTheFirstTwo) {
    // The 70 z's are refused as a first line, which draws the form afresh; this must not disturb
    // the entries already gathered, and the third is then typed again from its first line.
    program.type("one\r1\ry").type("two\r2\ry").type(std::string(70, 'z') + "\r").type("three\r3\rn");
    ASSERT_FALSE(program.run().ended);
    EXPECT_EQ(program.dir.read(kList), "\"one\",\"1\"\r\n\"two\",\"2\"\r\n\"three\",\"3\"\r\n");
}

TEST_F(Create, OtherAnswersBeepAndLowerCaseWorks) {
    // A wrong answer leaves the question waiting, so the n at the end still closes the list and
    // saves it.
    program.type("a\rb\r").type("x").press(platform::Key::extended(platform::scan::F1)).type("n");
    ASSERT_FALSE(program.run().ended);
    // x, then code 0 and the scan code ';' of F1.
    EXPECT_EQ(program.terminal.bells(), 3);
    EXPECT_EQ(program.dir.read(kList), "\"a\",\"b\"\r\n");
}

TEST_F(Create, ReplacesAnExistingListEntirely) {
    program.dir.write(kList, "\"old 1\",\"x\"\r\n\"old 2\",\"y\"\r\n\"old 3\",\"z\"\r\n");
    program.type("new\r\rn");
    ASSERT_FALSE(program.run().ended);
    EXPECT_EQ(program.dir.read(kList), "\"new\",\"\"\r\n");
}

TEST_F(Create, AnUnfinishedCreationLeavesANewFileEmptyAndAnOldOneUnchanged) {
    // The script stops at the second line. By then the accepted date has already made an empty
    // file, because the day had none, but no entry has been written to it.
    program.type("half\r");
    ASSERT_FALSE(program.run().ended);
    EXPECT_TRUE(program.dir.exists(kList));
    EXPECT_EQ(program.dir.read(kList), "");

    // The same keys with a list already there: it must not be emptied when the date is accepted,
    // since its contents are to last until the new list is saved.
    ProgramRun again;
    again.dir.write(kList, "\"kept\",\"\"\r\n");
    again.pastOpeningScreens().type("1").type("12/24/93\r").type("half\r");
    ASSERT_FALSE(again.run().ended);
    EXPECT_EQ(again.dir.read(kList), "\"kept\",\"\"\r\n");
}

TEST_F(Create, AFullDiskWhileSavingReportsItAndKeepsTheOldList) {
    program.dir.write(kList, "\"kept\",\"\"\r\n");
    // The failure is set on the replacing of the file, the step at which the new list would take
    // the old one's place, so the old contents must still be whole afterwards. The number 61 comes
    // back as the exit status.
    program.failing.failOn(Operation::Replace, 1, 61);
    // The n starts the save that fails; the space then answers the report's request for a key.
    program.type("new\r\rn").type(" ");
    Outcome outcome = program.run();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.status, 61) << "the failure number";
    EXPECT_EQ(outcome.note, "erkp: TD122493.DAT in " + program.dir.path().string() + ": Disk full; see erkp(1)");
    EXPECT_EQ(program.dir.read(kList), "\"kept\",\"\"\r\n");
    EXPECT_EQ(program.text(12, 1, 36), "Disk full in line 150 of module ERKP") << program.dump();
    EXPECT_EQ(program.text(14, 1, 31), "Hit any key to return to system");
}

}  // namespace
}  // namespace erkp::testing
