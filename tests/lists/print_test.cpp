// Option 3: printing a day's list, and the printer-not-ready recovery.
#include <gtest/gtest.h>

#include "console/glyphs.h"
#include "console/text.h"
#include "platform/failure.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

using console::copies;
using console::glyph::kUpperHalf;

using platform::TextBuffer;

// Drives the whole program with typed keys to see a list printed and, when that fails, the
// recovery that goes back to the date prompt. Files, failures and keys are set up before run(),
// which works through the keys; afterwards a test looks at the screens kept from the key waits,
// the bytes and calls the printer got, and the last screen. When ended is false, the program was
// still waiting for a key. The recovery covers the print command and is gone once a printout is
// complete, so a later failure ends the program.
const std::string kTwo = "\"Buy milk\",\"At the corner shop\"\r\n\"Call Bob\",\"\"\r\n";

// Moves on by one character after a hit, so overlapping matches count: "aa" is found twice in
// "aaa".
std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct Print : ::testing::Test {
    ProgramRun program;
    Print() { program.pastOpeningScreens(); }
    // The screen of the key wait that showed this text at this place.
    const TextBuffer* screenWith(int row, int column, std::string_view text, int nth = 1) {
        // nth goes down only on a screen that matches, so 2 gives the second showing. The width is
        // the text's length in bytes, so the text must take one byte a cell.
        for (const TextBuffer& s : program.terminal.waits())
            if (cellsText(s, row, column, static_cast<int>(text.size())) == text && --nth == 0) return &s;
        return nullptr;
    }
};

TEST_F(Print, PrintsTheListAndReturnsToTheMenu) {
    program.dir.write("TD122493.DAT", kTwo);
    // The first blank answers the prompt to put the printer on line and starts the printing; the
    // second answers the message that it is completed.
    program.type("3").type("12/24/93\r").type(" ").type(" ");
    ASSERT_FALSE(program.run().ended);

    const TextBuffer* ready = screenWith(12, 11, " Put printer On-Line and press any key to begin printing. ");
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(attrAt(*ready, 12, 11), attr(15, 1));
    // The box is 58 cells wide from column 11, so it ends at 68 and its shadow stands at 69. The
    // shadow's lower row is as wide but starts one column further right, at 12.
    EXPECT_EQ(cellsText(*ready, 12, 69, 1), cp("▄"));
    EXPECT_EQ(cellsText(*ready, 13, 12, 58), copies(58, kUpperHalf));
    EXPECT_EQ(cellsText(*ready, 6, 17, 8), "12/24/93") << "the header and the prompt stay";
    EXPECT_EQ(cellsText(*ready, 1, 30, 20), " Errandkeeper Today ");

    const TextBuffer* done = screenWith(12, 21, " Printing completed...Press any key... ");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(attrAt(*done, 12, 21), attr(15, 2));
    EXPECT_EQ(cellsText(*done, 13, 22, 39), copies(39, kUpperHalf));
    EXPECT_EQ(cellsText(*done, 6, 5, 11), std::string(11, ' ')) << "drawn on a fresh header";

    const std::string& sheet = program.printer.received;
    EXPECT_EQ(sheet.substr(0, 7), "\r\n\r\n  " + cp("╔"));
    EXPECT_NE(sheet.find("ERRANDKEEPER LIST FOR 12/24/93"), std::string::npos);
    EXPECT_NE(sheet.find(cp("║") + " Prepared For: Jane Doe"), std::string::npos);
    EXPECT_NE(sheet.find(" This list is current as of 12-24-1993 at 09:05:07."), std::string::npos);
    EXPECT_NE(sheet.find(cp("║ ║ ") + "At the corner shop"), std::string::npos);
    // Three line ends for each of the two entries and eleven for the rest of the sheet, 17 in all.
    EXPECT_EQ(count(sheet, "\r\n"), 3u * 2 + 11);
    EXPECT_EQ(sheet.substr(sheet.size() - 3), "\x0c\r\n");
    EXPECT_EQ(program.printer.finished, 1) << "one printout, finished after its form feed";
    EXPECT_EQ(program.printer.cancelled, 0);
    EXPECT_EQ(program.text(18, 33, 15), " Enter option: ");
}

TEST_F(Print, AMissingListShowsPrinterNotReadyAndAsksForTheDateAgain) {
    program.type("3").type("12/24/93\r").type(" ").type(" ");
    ASSERT_FALSE(program.run().ended);
    const TextBuffer* notReady = screenWith(6, 22, " Printer Not Ready!  Press any key. ");
    ASSERT_NE(notReady, nullptr);
    EXPECT_EQ(attrAt(*notReady, 6, 22), attr(15, 4));
    EXPECT_EQ(cellsText(*notReady, 6, 58, 1), cp("▄"));
    EXPECT_EQ(cellsText(*notReady, 7, 23, 36), copies(36, kUpperHalf));
    EXPECT_EQ(cellsText(*notReady, 12, 11, 10), std::string(10, ' '));
    // After the key: the print command's list date prompt.
    EXPECT_EQ(program.text(6, 5, 11), " List Date ");
    EXPECT_EQ(program.text(6, 17, 8), "MM/DD/YY");
    // The list is loaded before anything is sent, so a missing one leaves the printer untouched
    // although the message speaks of the printer.
    EXPECT_TRUE(program.printer.received.empty());
}

TEST_F(Print, RunningOutOfMemoryIsAFailureTheRecoveryTakes) {
    program.dir.write("TD122493.DAT", kTwo);
    // A list too large for memory: the load runs out of it.
    program.failing.failOn(Operation::Size, 1, kOutOfMemory);
    program.type("3").type("12/24/93\r").type(" ").type(" ");
    ASSERT_FALSE(program.run().ended) << program.dump();
    EXPECT_NE(screenWith(6, 22, " Printer Not Ready!  Press any key. "), nullptr) << program.dump();
    EXPECT_EQ(program.text(6, 5, 11), " List Date ") << "and the print command starts again";

    // Where no recovery is in force it ends the program with the report.
    ProgramRun viewing;
    viewing.dir.write("TD122493.DAT", kTwo);
    viewing.failing.failOn(Operation::Size, 1, kOutOfMemory);
    viewing.pastOpeningScreens().type("2").type("12/24/93\r");
    // The report itself waits for a key and none is left, so the program has not ended yet. The
    // fatal cases further down type one more blank and do see it end.
    ASSERT_FALSE(viewing.run().ended);
    EXPECT_EQ(viewing.text(8, 1, 41), "Out of memory in line 1000 of module ERKP") << viewing.dump();
}

TEST_F(Print, ACutShortPrintoutIsSentWholeAfterTheRecovery) {
    program.dir.write("TD122493.DAT", kTwo);
    program.printer.failAt(100);
    program.type("3").type("12/24/93\r").type(" ").type(" ");  // fails part-way; recovery
    program.type("12/24/93\r").type(" ").type(" ");           // and again, to the end
    ASSERT_FALSE(program.run().ended);
    const std::string& received = program.printer.received;
    ASSERT_GT(received.size(), 99u);
    // Byte 100 is the one refused, so 99 bytes came through and the second printout starts at
    // offset 99.
    const std::string whole = received.substr(99);
    EXPECT_EQ(received.substr(0, 99), whole.substr(0, 99)) << "the cut-short sheet is the start of the whole one";
    EXPECT_EQ(count(received, "\x0c"), 1u) << "no form feed for the cut-short sheet";
    EXPECT_EQ(whole.substr(whole.size() - 3), "\x0c\r\n");
    EXPECT_EQ(program.printer.cancelled, 1) << "the cut-short printout is cancelled";
    EXPECT_EQ(program.printer.finished, 1);
    EXPECT_EQ(program.text(18, 33, 15), " Enter option: ");
}

TEST_F(Print, APrintoutRefusedAtItsEndIsCancelledAndSentAgain) {
    program.dir.write("TD122493.DAT", kTwo);
    program.printer.failFinish(kDeviceIoError);
    program.type("3").type("12/24/93\r").type(" ").type(" ");  // refused when finished; recovery
    program.type("12/24/93\r").type(" ").type(" ");
    ASSERT_FALSE(program.run().ended);
    EXPECT_NE(screenWith(6, 22, " Printer Not Ready!  Press any key. "), nullptr);
    const std::string& received = program.printer.received;
    // The refusal came after the last byte, so the sheet was sent twice in full and the two halves
    // are equal. The sheet carries the time of day, so the clock must read the same for both.
    EXPECT_EQ(received.substr(0, received.size() / 2), received.substr(received.size() / 2));
    EXPECT_EQ(program.printer.cancelled, 1);
    EXPECT_EQ(program.printer.finished, 1);
    EXPECT_EQ(program.text(18, 33, 15), " Enter option: ");
}

TEST_F(Print, EachPrintoutIsNamedByItsListAndEachCauseOfARefusalIsNotedOnce) {
    program.dir.write("TD122493.DAT", kTwo);
    program.printer.failAt(100, kDeviceTimeout, "off line");
    // Waits for the second try: the first one is cut short at byte 100 and does not get as far as
    // finishing.
    program.printer.failFinish(kDeviceIoError, "refused at the end");
    program.type("3").type("12/24/93\r").type(" ").type(" ");  // cut short
    program.type("12/24/93\r").type(" ").type(" ");           // refused when finished
    program.type("12/25/93\r").type(" ").type(" ");           // no such list
    program.type("12/25/93\r").type(" ").type(" ");           // the same again
    // One blank fewer than in the tries before, so the run stops while the completed message is
    // still on the screen.
    program.type("12/24/93\r").type(" ");                     // printed
    const Outcome outcome = program.run();
    ASSERT_FALSE(outcome.ended);
    EXPECT_NE(screenWith(12, 21, " Printing completed...Press any key... "), nullptr) << program.dump();
    // Of five tries, the first, second and fifth reached the printer. The two for the missing list
    // opened no printout, and their equal failures make one note.
    EXPECT_EQ(program.printer.titles, std::vector<std::string>(3, "TD122493.DAT"));
    EXPECT_EQ(outcome.notes, (std::vector<std::string>{"erkp: printing to the test printer: off line",
                                                       "erkp: printing to the test printer: refused at the end",
                                                       "erkp: printing TD122593.DAT: File not found"}));
}

TEST_F(Print, TheRecoveryStaysInForceAcrossRestarts) {
    program.dir.write("TD122593.DAT", kTwo);
    program.type("3").type("12/24/93\r").type(" ").type(" ");  // no list: recovery
    // If the recovery were used up by the first failure, this second one would end the program.
    program.type("12/24/93\r").type(" ").type(" ");           // again
    program.type("12/25/93\r").type(" ").type(" ");           // this one prints
    ASSERT_FALSE(program.run().ended);
    EXPECT_NE(screenWith(6, 22, " Printer Not Ready!", 2), nullptr) << "shown each time";
    EXPECT_NE(program.printer.received.find("ERRANDKEEPER LIST FOR 12/25/93"), std::string::npos);
    EXPECT_EQ(program.text(18, 33, 15), " Enter option: ");
}

TEST_F(Print, AfterPrintingAFailureElsewhereIsFatal) {
    program.dir.write("TD122493.DAT", kTwo);
    program.type("3").type("12/24/93\r").type(" ").type(" ");
    // The list for 12/25/93 is missing. During printing that would lead to the recovery; after a
    // completed printout it brings the fatal report, which the last blank answers.
    program.type("2").type("12/25/93\r").type(" ");
    Outcome outcome = program.run();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(program.text(8, 1, 42), "File not found in line 1000 of module ERKP");
}

TEST_F(Print, AFailureWhileTheRecoveryRunsIsFatal) {
    // The failing read takes the place of the key that Printer Not Ready waits for, so it strikes
    // inside the recovery, which does not catch its own failures.
    program.type("3").type("12/24/93\r").type(" ").failRead(57).type(" ");
    Outcome outcome = program.run();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(program.text(9, 1, 45), "Device I/O error in line 2001 of module ERKP ") << program.dump();
}

TEST_F(Print, AFailureInTheRestartedDateLoopIsRecoveredToo) {
    program.type("3").type("12/24/93\r").type(" ").type(" ");
    // By now the recovery is over and the date is being typed: the read fails after its first
    // digit, and the same failure that was fatal above leads to a second recovery.
    program.type("1").failRead(57).type(" ");
    ASSERT_FALSE(program.run().ended);
    EXPECT_NE(screenWith(6, 22, " Printer Not Ready!", 2), nullptr);
    EXPECT_EQ(program.text(6, 5, 11), " List Date ");
}

}  // namespace
}  // namespace erkp::testing
