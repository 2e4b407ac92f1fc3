// The printed sheet, byte for byte, and the printer line rules under it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "program/state.h"
#include "lists/commands.h"
#include "lists/printout.h"
#include "console/glyphs.h"
#include "console/text.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

using console::character;
using console::copies;
using console::glyph::kDoubleHorizontal;
using console::glyph::kDoubleVertical;
using lists::PrintHead;

// Ends each expected line, since the printer gets raw bytes and needs both the return and the line
// feed.
const std::string kCrLf = "\r\n";

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Repeats a whole string, where the std::string constructor could repeat only a single char. A
// count of zero or less gives an empty string.
std::string times(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

// A text of n characters whose digits tell the reader where each column is.
std::string chars(std::size_t n) {
    // The digit is the position modulo 10, so chars(12) is "123456789012". A shorter result is
    // also the start of a longer one, which lets the wrapping cases cut their expected pieces out
    // of chars(142) and chars(150).
    std::string out;
    for (std::size_t i = 1; i <= n; ++i) out += static_cast<char>('0' + i % 10);
    return out;
}

// The layout of the sheet, written out the way it reads on paper.
struct Layout {
    // Each full border is 74 columns wide: two blanks, a corner, 70 bars and a corner. The borders
    // with a column divider reach the same width with 68 bars, because the narrow first column and
    // its divider take the other two.
    std::string top = cp("  ╔") + times(cp("═"), 70) + cp("╗") + kCrLf;
    std::string rule = cp("  ╠") + times(cp("═"), 70) + cp("╣") + kCrLf;
    std::string tableHead = cp("  ╠═╦") + times(cp("═"), 68) + cp("╣") + kCrLf;
    std::string separator = cp("  ╟─╫") + times(cp("─"), 68) + cp("╢") + kCrLf;
    std::string bottom = cp("  ╚═╩") + times(cp("═"), 68) + cp("╝") + kCrLf;
    // The form feed is followed by a line end of its own, so every complete sheet finishes with
    // these three bytes.
    std::string pageEnd = "\f" + kCrLf;

    // A line inside the frame: 70 columns between the borders in columns 3 and 74.
    std::string boxed(const std::string& inside) const {
        // Checks the expectation itself: a wrong number of blanks in a test is reported here with
        // its text, instead of showing up as a puzzling difference in the printout.
        EXPECT_EQ(inside.size(), 70u) << inside;
        return cp("  ║") + inside + cp("║") + kCrLf;
    }
    // The divider and its blanks take 3 of the 70 columns, so text starts in column 7 and may have
    // at most 67 characters. The subtraction is unsigned, and a longer text would ask for an
    // enormous run of blanks.
    std::string entry(const std::string& text) const { return boxed(cp(" ║ ") + text + blanks(67 - text.size())); }

    // 21 blanks, 30 characters of heading and 19 blanks make 70. The heading, owner and company
    // texts must match the values that the fixture's constructor puts into the state.
    std::string heading = boxed(blanks(21) + "ERRANDKEEPER LIST FOR 12/24/93" + blanks(19));
    std::string owner = boxed(" Prepared For: Jane Doe" + blanks(47));
    std::string company = boxed(" Company Name: Doe Plumbing" + blanks(43));
    // The sentence has 51 characters, so 19 blanks fill the frame. The date and time in it must be
    // what the harness's clock reports.
    std::string stamp = boxed(" This list is current as of 12-24-1993 at 09:05:07." + blanks(19));

    // Split from the next two lines because the clock test needs the exact byte count in front of
    // the time stamp.
    std::string linesOneToEight() const {
        return kCrLf + kCrLf + top + heading + rule + owner + company + rule;
    }
    std::string linesOneToTen() const { return linesOneToEight() + stamp + tableHead; }
};

class PrintoutTest : public ::testing::Test {
protected:
    PrintoutTest() {
        state.listDateText = "12/24/93";
        state.ownerName = "Jane Doe";
        state.ownerCompany = "Doe Plumbing";
    }

    // Entries are numbered from 1, so k is raised before the first text is set and reused for the
    // second. Nothing is cleared: after a longer list, the old texts stay in place and only
    // entryCount marks where the new list ends.
    void list(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::size_t k = 0;
        for (const auto& [first, second] : entries) {
            state.entries.setFirst(++k, first);
            state.entries.setSecond(k, second);
        }
        state.entryCount = static_cast<int>(entries.size());
    }

    // Empties the fake printer first, so a test can print several times and compare one sheet each
    // time. The sheet is taken from the state on each call and picks up whatever the test has just
    // changed.
    std::string printout() {
        program.printer.received.clear();
        lists::sendPrintout(state.machine.printer, state.console, lists::sheetOf(state));
        return program.printer.received;
    }

    ProgramRun program;
    // Must be declared after program, because members are built in order of declaration and the
    // state is constructed from program's services.
    ProgramState state{program.services};
    Layout sheet;
};

// The table head is printed even when there is nothing under it, but the bottom border depends on
// there being an entry.
TEST_F(PrintoutTest, AnEmptyListEndsAfterTheTableHeadWithNoBottomBorder) {
    list({});
    EXPECT_EQ(printout(), sheet.linesOneToTen() + sheet.pageEnd);
}

TEST_F(PrintoutTest, OneEntryGetsItsTwoLinesAndTheBottomBorder) {
    // A code page 437 letter is one byte and one column; 66 characters end in column 72.
    std::string first = cp("Pick up the café order");
    std::string second = chars(66);
    list({{first, second}});
    EXPECT_EQ(printout(), sheet.linesOneToTen() + sheet.entry(first) + sheet.entry(second) + sheet.bottom +
                              sheet.pageEnd);
}

TEST_F(PrintoutTest, SeparatorsStandOnlyBetweenEntries) {
    // The second entry has an empty second text and must still take two framed lines.
    list({{"Call the plumber", "about the leak"}, {"Buy stamps", ""}});
    EXPECT_EQ(printout(), sheet.linesOneToTen() + sheet.entry("Call the plumber") + sheet.entry("about the leak") +
                              sheet.separator + sheet.entry("Buy stamps") + sheet.entry("") + sheet.bottom +
                              sheet.pageEnd);

    // Five entries need four separators, with the bottom border in place of a fifth. This second
    // list replaces the shorter one in the same state.
    list({{"1 first", "1 second"}, {"2 first", "2 second"}, {"3 first", "3 second"}, {"4 first", "4 second"},
          {"5 first", "5 second"}});
    EXPECT_EQ(printout(), sheet.linesOneToTen() +                                                   //
                              sheet.entry("1 first") + sheet.entry("1 second") + sheet.separator +  //
                              sheet.entry("2 first") + sheet.entry("2 second") + sheet.separator +  //
                              sheet.entry("3 first") + sheet.entry("3 second") + sheet.separator +  //
                              sheet.entry("4 first") + sheet.entry("4 second") + sheet.separator +  //
                              sheet.entry("5 first") + sheet.entry("5 second") + sheet.bottom + sheet.pageEnd);
}

// The labels take 18 columns, so a name starts in column 19 and 55 characters end in column 73,
// just before the border. One more puts the name in column 74, and the tab to the border has to
// start a new line. The heading's fixed part takes 46 columns, which moves its limit to 27
// characters.
TEST_F(PrintoutTest, LongTextsPushTheirBorderToTheNextLine) {
    const std::string border = cp("║") + kCrLf;
    const std::string alone = blanks(73) + border;  // the border by itself in column 74
    const std::string prepared = cp("  ║ Prepared For: ");
    const std::string companyName = cp("  ║ Company Name: ");
    const std::string listFor = cp("  ║") + blanks(21) + "ERRANDKEEPER LIST FOR ";

    // Holds three texts for the state and the three lines they should produce. The rest of the
    // sheet is the same in each case.
    struct Case {
        const char* what;
        std::string date, name, company;
        std::string heading, owner, companyLine;
    };
    const Case cases[] = {
        {"name of 55 ends in column 73", "12/24/93", chars(55), "Doe Plumbing",  //
         sheet.heading, prepared + chars(55) + border, sheet.company},
        {"name of 56 ends past it", "12/24/93", chars(56), "Doe Plumbing",  //
         sheet.heading, prepared + chars(56) + kCrLf + alone, sheet.company},
        // Column 80 gets its own line end, after which the tab starts from column 1.
        {"name of 62 reaches column 80", "12/24/93", chars(62), "Doe Plumbing",  //
         sheet.heading, prepared + chars(62) + kCrLf + alone, sheet.company},
        {"name of 63 runs on to the next line", "12/24/93", chars(63), "Doe Plumbing",  //
         sheet.heading, prepared + chars(62) + kCrLf + "3" + blanks(72) + border, sheet.company},
        {"name of 150 fills a whole line on the way", "12/24/93", chars(150), "Doe Plumbing",  //
         sheet.heading,
         prepared + chars(62) + kCrLf + chars(142).substr(62) + kCrLf + chars(150).substr(142) + blanks(65) + border,
         sheet.company},
        {"company of 60", "12/24/93", "Jane Doe", chars(60),  //
         sheet.heading, sheet.owner, companyName + chars(60) + kCrLf + alone},
        {"date text of 27 fits", chars(27), "Jane Doe", "Doe Plumbing",  //
         listFor + chars(27) + border, sheet.owner, sheet.company},
        {"date text of 28", chars(28), "Jane Doe", "Doe Plumbing",  //
         listFor + chars(28) + kCrLf + alone, sheet.owner, sheet.company},
    };
    // A single entry is enough to show that the table below starts in its usual place after the
    // lines above have wrapped.
    list({{"Buy stamps", ""}});
    for (const Case& c : cases) {
        state.listDateText = c.date;
        state.ownerName = c.name;
        state.ownerCompany = c.company;
        EXPECT_EQ(printout(), kCrLf + kCrLf + sheet.top + c.heading + sheet.rule + c.owner + c.companyLine +
                                  sheet.rule + sheet.stamp + sheet.tableHead + sheet.entry("Buy stamps") +
                                  sheet.entry("") + sheet.bottom + sheet.pageEnd)
            << c.what;
    }
}

// Reads a new time at every look, and notes how much the printer held then.
class TickingClock : public platform::Clock {
public:
    // Keeps a reference to the printer, which therefore has to outlive the clock. The test passes
    // the fixture's printer.
    explicit TickingClock(const FakePrinter& printer) : printer_(printer) {}
    platform::DateTime now() override {
        // The size is noted before the time is returned, so it shows what had been printed when
        // the program asked.
        heldAtRead.push_back(printer_.received.size());
        // The first read falls in the last second of 1993 and later reads in the first second of
        // 1994, so the printed line reveals which read supplied the date and which the time.
        return reads_++ == 0 ? platform::DateTime{1993, 12, 31, 23, 59, 59, 40}
                             : platform::DateTime{1994, 1, 1, 0, 0, 0, 10};
    }
    void sleep(int) override {}

    std::vector<std::size_t> heldAtRead;

private:
    const FakePrinter& printer_;
    int reads_ = 0;
};

// The expected stamp joins 12-31-1993 with 00:00:00, a moment that never existed. It can only
// appear if the date comes from the first read and the time from the second.
TEST_F(PrintoutTest, DateThenTimeAreTakenAsTheTimeStampLineGoesOut) {
    TickingClock clock(program.printer);
    platform::Services services = program.with(clock);
    // A separate state is needed because the fixture's own was built on the usual services. Its
    // three texts repeat the fixture's, so that the first eight lines have the expected length.
    ProgramState ticking(services);
    ticking.listDateText = "12/24/93";
    ticking.ownerName = "Jane Doe";
    ticking.ownerCompany = "Doe Plumbing";

    lists::sendPrintout(ticking.machine.printer, ticking.console, lists::sheetOf(ticking));
    std::size_t eightLines = sheet.linesOneToEight().size();
    EXPECT_EQ(program.printer.received.substr(eightLines, sheet.stamp.size()),
              sheet.boxed(" This list is current as of 12-31-1993 at 00:00:00." + blanks(19)));
    // Exactly two reads are allowed, both after the eighth line and before the first byte of the
    // ninth.
    EXPECT_EQ(clock.heldAtRead, (std::vector<std::size_t>{eightLines, eightLines}));
}

// Prints the sheet once undisturbed, then once for each byte with the failure on that byte. For n
// = 1 nothing may arrive; for the last n all but the final byte must. The comparison relies on the
// clock giving the same stamp on each run.
TEST_F(PrintoutTest, AFailureOnAnyByteLeavesExactlyTheBytesBeforeIt) {
    list({{"Call the plumber", "about the leak"}, {"Buy stamps", ""}});
    const std::string whole = printout();
    for (std::size_t n = 1; n <= whole.size(); ++n) {
        program.printer.received.clear();
        program.printer.failAt(static_cast<long>(n), kOutOfPaper);
        // Stays 0 if nothing is thrown, so a swallowed failure is caught by the check below.
        int failure = 0;
        try {
            lists::sendPrintout(state.machine.printer, state.console, lists::sheetOf(state));
        } catch (const Failure& f) {
            failure = f.number();
        }
        // ASSERT stops at the first wrong byte, where EXPECT would repeat the report for each
        // later one.
        ASSERT_EQ(failure, kOutOfPaper) << "byte " << n;
        ASSERT_EQ(program.printer.received, whole.substr(0, n - 1)) << "byte " << n;
    }
}

TEST(PrintHead, FollowsTheLineRules) {
    struct Case {
        const char* what;
        std::function<void(PrintHead&)> send;
        std::string expected;  // before the closing line end every case gets
    };
    const Case cases[] = {
        {"tab before its column sends blanks",  //
         [](PrintHead& h) { h.send("ab"); h.tab(5); h.send("X"); }, "ab  X"},
        {"tab at its column sends nothing",  //
         [](PrintHead& h) { h.send("abcd"); h.tab(5); h.send("X"); }, "abcdX"},
        {"tab one column past ends the line",  //
         [](PrintHead& h) { h.send("abcde"); h.tab(5); h.send("X"); }, "abcde\r\n    X"},
        {"tab to 1 at the start of a line",  //
         [](PrintHead& h) { h.tab(1); h.send("X"); }, "X"},
        {"the 80th column ends the line",  //
         [](PrintHead& h) { h.repeat('x', 81); }, std::string(80, 'x') + "\r\nx"},
        {"a tab to 80 and one byte reach it",  //
         [](PrintHead& h) { h.tab(80); h.send("X"); }, blanks(79) + "X\r\n"},
        {"control bytes take no column",
         [](PrintHead& h) {
             // 40 and 40 printable bytes fill the line exactly, so the break must come before the
             // z. If the four control bytes were counted, it would come after the 36th y.
             h.repeat('x', 40);
             h.send("\f\a\x1b\n");
             h.repeat('y', 40);
             h.send("z");
         },
         std::string(40, 'x') + "\f\a\x1b\n" + std::string(40, 'y') + "\r\nz"},
        {"code page 437 bytes take one column each",
         [](PrintHead& h) {
             // After 79 bytes the head already stands at column 80, so the tab sends nothing and
             // the vertical bar fills the line and ends it.
             h.repeat(kDoubleHorizontal, 79);
             h.tab(80);
             h.send(kDoubleVertical);
         },
         copies(79, kDoubleHorizontal) + character(kDoubleVertical) + "\r\n"},
        {"a carriage return starts the count again",
         [](PrintHead& h) {
             // 100 printable bytes go out without a break because the return sets the count back.
             // The head then stands at column 51, and the tab to 52 sends one blank.
             h.repeat('x', 50);
             h.send("\r");
             h.repeat('y', 50);
             h.tab(52);
         },
         std::string(50, 'x') + "\r" + std::string(50, 'y') + " "},
        {"a run of control bytes longer than any line",  //
         [](PrintHead& h) { h.repeat(7, 1000); h.send("X"); }, std::string(1000, '\a') + "X"},
    };
    for (const Case& c : cases) {
        FakePrinter printer;
        PrintHead head(printer);
        c.send(head);
        // Sends its pair even when the line has just ended by itself: the case with a tab to 80
        // finishes with two line ends in a row.
        head.lineEnd();
        EXPECT_EQ(printer.received, c.expected + "\r\n") << c.what;
        // The column counts the bytes already on the line, so a fresh line is 0, although tabs
        // number columns from 1.
        EXPECT_EQ(head.column(), 0) << c.what;
    }
}

}  // namespace
}  // namespace erkp::testing
