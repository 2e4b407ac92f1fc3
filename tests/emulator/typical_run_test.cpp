// The typical run at a real terminal: the opening screens, a list of two
// entries created and viewed, one entry added and the list viewed again,
// printed, and the exit; with the list file's and the printout's bytes, the
// exit status, the terminal handed back and the sequences it was sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <regex>
#include <termios.h>

#include "platform/cp437.h"
#include "testing/today.h"
#include "tests/emulator/terminal_run.h"

namespace erkp::testing {
namespace {

using platform::fromUtf8;
using platform::toUtf8;

const Shade kShadow{0, 7}, kGreenBar{15, 2};

// One line of the printed sheet: blanks to column 3, the left rule, 70
// columns inside, the right rule in column 74; UTF-8 in, code page 437 out.
std::string framed(std::string_view left, std::string_view inside, std::string_view right) {
    std::string line = "  " + fromUtf8(left) + fromUtf8(inside);
    line.resize(3 + 70, ' ');
    return line + fromUtf8(right) + "\r\n";
}

std::string printout(const Today& day, std::string_view stamp,
                     std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
    const std::string rule = framed("╠", times(70, "═"), "╣");
    std::string sheet = "\r\n\r\n" + framed("╔", times(70, "═"), "╗") +
                        framed("║", std::string(21, ' ') + "ERRANDKEEPER LIST FOR " + day.typed, "║") + rule +
                        framed("║", " Prepared For: Jane Doe", "║") + framed("║", " Company Name: Doe Plumbing", "║") +
                        rule + framed("║", " This list is current as of " + std::string(stamp) + ".", "║") +
                        framed("╠", "═╦" + times(68, "═"), "╣");
    std::size_t left = entries.size();
    for (const auto& [first, second] : entries) {
        sheet += framed("║", " ║ " + std::string(first), "║") + framed("║", " ║ " + std::string(second), "║");
        sheet += --left > 0 ? framed("╟", "─╫" + times(68, "─"), "╢") : framed("╚", "═╩" + times(68, "═"), "╝");
    }
    return sheet + "\x0c\r\n";
}

// A terminal: its colour depth, its rows (80x24 is the default window of
// most terminal emulators, 80x23 tmux's pane in it), and its name.
struct Terminal {
    const char* colorterm;
    int rows;
    const char* term = "xterm-256color";
    // Set inside GNU screen, whatever TERM its .screenrc gives its windows.
    const char* sty = nullptr;
};

// The control sequences (Esc [, parameters, final byte) of the terminal's bytes.
std::vector<std::string_view> controlSequences(std::string_view bytes) {
    std::vector<std::string_view> found;
    for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 2)) {
        std::size_t end = at + 2;
        while (end < bytes.size() && bytes[end] >= 0x30 && bytes[end] <= 0x3F) ++end;
        if (end < bytes.size()) found.push_back(bytes.substr(at, end + 1 - at));
    }
    return found;
}

std::size_t parameters(std::string_view sequence) {
    const std::string_view list = sequence.substr(2, sequence.size() - 3);
    return list.empty() ? 0 : static_cast<std::size_t>(std::count(list.begin(), list.end(), ';')) + 1;
}

class TypicalRun : public ::testing::TestWithParam<Terminal> {
protected:
    void SetUp() override {
        if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
        std::vector<std::string> settings{std::string("COLORTERM=") + GetParam().colorterm,
                                          std::string("TERM=") + GetParam().term};
        if (GetParam().sty) settings.push_back(std::string("STY=") + GetParam().sty);
        run.emplace(TerminalRun::kConfig, settings, GetParam().rows);
    }

    bool menu() { return run->seeMenu() && run->cursorHidden(); }

    // The list date prompt of a command, answered with today.
    bool listDate() {
        if (!run->see({{6, 5, " List Date ", Shade{15, 1}},
                       {6, 16, " MM/DD/YY ", kGreenBar},
                       {6, 26, "▄", kShadow},
                       {7, 6, times(21, "▀"), kShadow}}) ||
            !run->cursorAt(6, 17))
            return false;
        run->type(today.typed + "\r");
        return true;
    }

    // The entry form with empty bars, waiting for the first line.
    bool emptyForm() {
        return run->see({{6, 17, today.typed, kGreenBar},
                         {8, 5, " ", Shade{15, 1}},
                         {8, 6, std::string(68, ' '), kGreenBar},
                         {9, 6, std::string(68, ' '), kGreenBar},
                         {8, 74, " ", Shade{15, 1}},
                         {8, 75, "▄", kShadow},
                         {9, 75, "█", kShadow},
                         {10, 6, times(70, "▀"), kShadow}}) &&
               run->cursorAt(8, 7);
    }

    bool question(std::string_view first, std::string_view second) {
        return run->see({{8, 7, std::string(first), kGreenBar},
                         {9, 7, std::string(second) + " ", kGreenBar},
                         {11, 29, " Another entry [Y/N]? ", Shade{15, 5}},
                         {11, 51, "▄", kShadow},
                         {12, 30, times(22, "▀"), kShadow}});
    }

    bool listFileHolds(std::string_view bytes) {
        const std::string name = today.listFile();
        if (run->process.until([&] { return run->folder.read(name) == bytes; })) return true;
        ADD_FAILURE() << name << " holds \"" << run->folder.read(name) << "\", not \"" << bytes << "\"";
        return false;
    }

    Today today = Today::now();
    std::optional<TerminalRun> run;
};

TEST_P(TypicalRun, FromTheOpeningScreensToTheExit) {
    // The logo screen.
    ASSERT_TRUE(run->see({{5, 33, "█             █", Shade{9, 0}},
                          {16, 34, times(13, "▀"), Shade{9, 0}},
                          {18, 17, "Vantrel Quoinware Trade Group, Inc. Presents...", Shade{10, 0}},
                          {22, 1, "Press any key to continue...", Shade{15, 1, true}}}));
    ASSERT_TRUE(run->cursorHidden());
    run->type(" ");
    // The title screen.
    ASSERT_TRUE(run->see({{9, 30, " ERRANDKEEPER TODAY ", Shade{15, 4}},
                          {9, 50, "▄", kShadow},
                          {10, 31, times(20, "▀"), kShadow},
                          {22, 2, " Press Any Key to Continue... ", Shade{15, 5}}}));
    run->type(" ");
    // The owner screen, under the list screen header.
    ASSERT_TRUE(run->see({{1, 30, " Errandkeeper Today ", Shade{15, 1}},
                          {2, 3, " Today's Date: " + today.dashed + " ", Shade{15, 4}},
                          {2, 54, " Current Time: ", Shade{15, 4}},
                          {10, 13, " Exclusively used by ", Shade{15, 1}},
                          {10, 36, "Jane Doe", kGreenBar},
                          {12, 17, "Doe Plumbing", kGreenBar}}));
    run->type(" ");

    // Create: two entries.
    ASSERT_TRUE(menu());
    run->type("1");
    ASSERT_TRUE(listDate());
    ASSERT_TRUE(emptyForm());
    run->type("Buy milk\r");
    ASSERT_TRUE(run->cursorAt(9, 7));
    run->type("At the corner shop\r");
    ASSERT_TRUE(question("Buy milk", "At the corner shop"));
    run->type("y");
    ASSERT_TRUE(emptyForm());
    run->type("Call Bob\r\r");
    ASSERT_TRUE(question("Call Bob", ""));
    run->type("n");
    ASSERT_TRUE(menu());
    ASSERT_TRUE(listFileHolds("\"Buy milk\",\"At the corner shop\"\r\n\"Call Bob\",\"\"\r\n"));

    // View.
    run->type("2");
    ASSERT_TRUE(listDate());
    ASSERT_TRUE(run->see({{8, 7, "Buy milk", kGreenBar},
                          {9, 7, "At the corner shop", kGreenBar},
                          {11, 7, "Call Bob", kGreenBar},
                          {12, 6, std::string(68, ' '), kGreenBar},
                          {14, 6, std::string(68, ' '), kGreenBar},
                          {17, 5, " ", Shade{15, 1}},
                          {19, 6, times(70, "▀"), kShadow},
                          {20, 5, " End of list.  Press any key. ", Shade{15, 5}},
                          {20, 35, "▄", kShadow}}));
    ASSERT_TRUE(run->cursorHidden());
    run->type(" ");

    // Add one entry.
    ASSERT_TRUE(menu());
    run->type("4");
    ASSERT_TRUE(listDate());
    ASSERT_TRUE(emptyForm());
    run->type("Pay rent\rBefore noon\r");
    ASSERT_TRUE(question("Pay rent", "Before noon"));
    run->type("n");
    ASSERT_TRUE(menu());
    ASSERT_TRUE(listFileHolds(
        "\"Buy milk\",\"At the corner shop\"\r\n\"Call Bob\",\"\"\r\n\"Pay rent\",\"Before noon\"\r\n"));

    // View again.
    run->type("2");
    ASSERT_TRUE(listDate());
    ASSERT_TRUE(run->see({{8, 7, "Buy milk", kGreenBar},
                          {11, 7, "Call Bob", kGreenBar},
                          {14, 7, "Pay rent", kGreenBar},
                          {15, 7, "Before noon", kGreenBar},
                          {17, 6, std::string(68, ' '), kGreenBar},
                          {20, 5, " End of list.  Press any key. ", Shade{15, 5}}}));
    run->type(" ");

    // Print.
    ASSERT_TRUE(menu());
    run->type("3");
    ASSERT_TRUE(listDate());
    ASSERT_TRUE(run->see({{6, 17, today.typed, kGreenBar},
                          {12, 11, " Put printer On-Line and press any key to begin printing. ", Shade{15, 1}},
                          {12, 69, "▄", kShadow},
                          {13, 12, times(58, "▀"), kShadow}}));
    run->type(" ");
    ASSERT_TRUE(run->see({{12, 21, " Printing completed...Press any key... ", Shade{15, 2}}, {12, 60, "▄", kShadow}}));
    const std::string sheet = run->folder.read(TerminalRun::kPrintout);
    const std::size_t at = sheet.find(" This list is current as of ");
    ASSERT_NE(at, std::string::npos) << toUtf8(sheet);
    const std::string stamp = sheet.substr(at + 28, 22);
    const std::regex stampForm(R"((\d\d-\d\d-\d{4}) at ([01]\d|2[0-3]):[0-5]\d:[0-5]\d)");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(stamp, parts, stampForm)) << stamp;
    EXPECT_TRUE(parts[1] == today.dashed || parts[1] == Today::now().dashed) << stamp;
    EXPECT_EQ(toUtf8(sheet), toUtf8(printout(today, stamp,
                                             {{"Buy milk", "At the corner shop"}, {"Call Bob", ""},
                                              {"Pay rent", "Before noon"}})));
    run->type(" ");

    // Exit: the two farewell screens; no launcher, so the quiet end.
    ASSERT_TRUE(menu());
    run->type("5");
    ASSERT_TRUE(run->see({{11, 9, " Thank you for using a Vantrel Quoinware Trade Group program! ", Shade{15, 1}},
                          {11, 71, "▄", kShadow},
                          {13, 14, " Once you've tried us, the choice is VANTREL clear! ", Shade{15, 2}},
                          {14, 15, times(52, "▀"), kShadow}}));
    run->type(" ");
    ASSERT_TRUE(run->see({{10, 37, "█▄▄ ▄▄█", Shade{1, 7}},
                          {18, 22, " Vantrel Quoinware Trade Group, Inc. ", Shade{15, 2}},
                          {19, 23, times(37, "▀"), kShadow}}));
    run->type(" ");
    EXPECT_EQ(run->process.waitForExit(), 0);

    for (int r = 1; r <= GetParam().rows; ++r)
        ASSERT_TRUE(run->see({{r, 1, std::string(80, ' '), Shade{3, 0}}})) << "the screen is left black";
    EXPECT_TRUE(run->screen.cursor().visible);
    EXPECT_TRUE(cursorLeftVisible(run->process.output()));
    const termios modes = run->process.modes();
    EXPECT_TRUE(modes.c_lflag & ICANON);
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_EQ(modes.c_lflag, run->process.originalModes().c_lflag);
    EXPECT_EQ(modes.c_iflag, run->process.originalModes().c_iflag);
    EXPECT_EQ(modes.c_oflag, run->process.originalModes().c_oflag);

    // Some terminals (mlterm) drop a colour sequence of more than ten
    // parameters whole.  GNU screen drops 24-bit colour, and erases in its
    // own default colours: there only the repaint's clear after a reset is
    // sent, and every cell is written after it.
    const std::string& output = run->process.output();
    for (std::string_view sequence : controlSequences(output)) {
        EXPECT_LE(parameters(sequence), 10u) << ::testing::PrintToString(std::string(sequence));
        if (!GetParam().sty) continue;
        EXPECT_EQ(sequence.find("8;2;"), std::string_view::npos) << ::testing::PrintToString(std::string(sequence));
        const bool erases = sequence.ends_with('J') || sequence.ends_with('K') || sequence.ends_with('X');
        const std::size_t offset = static_cast<std::size_t>(sequence.data() - output.data());
        EXPECT_TRUE(!erases || (sequence == "\x1b[2J" && output.substr(0, offset).ends_with("\x1b[0m\x1b[H")))
            << "an erase inside GNU screen: " << ::testing::PrintToString(std::string(sequence));
    }
}

std::string terminalName(const ::testing::TestParamInfo<Terminal>& terminal) {
    return std::string(*terminal.param.colorterm ? "TrueColour" : "SixteenColours") + "In" +
           std::to_string(terminal.param.rows) + "Rows" +
           (std::string_view(terminal.param.term).starts_with("screen") ? "UnderScreen" : "") +
           (terminal.param.sty ? "InsideGnuScreenAsXterm" : "");
}

// The colours as a terminal of 16 colours and one of 24-bit colour get them,
// the screens in a window of 25 rows, of 24 and of 23 (tmux's pane on a
// terminal of 24), and as GNU screen, which does not erase in the current
// colours, gets them, also where its windows are given TERM=xterm-256color
// and COLORTERM=truecolor passed on.
INSTANTIATE_TEST_SUITE_P(Terminals, TypicalRun,
                         ::testing::Values(Terminal{"", 25}, Terminal{"truecolor", 25}, Terminal{"", 24},
                                           Terminal{"", 23}, Terminal{"", 25, "screen-256color"},
                                           Terminal{"truecolor", 25, "xterm-256color", "4242.pts-3.host"}),
                         terminalName);

}  // namespace
}  // namespace erkp::testing
