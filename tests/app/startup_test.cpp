// Start-up: the owner configuration, and the report when it cannot be read.
#include <gtest/gtest.h>

#include "console/fatal.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

// Runs the program with a given configuration text and checks how it ends when that file is
// missing, short, oddly ended or unreadable. Keys are queued first, because run() plays the
// program to its end and only then hands back an Outcome with the status, one note and a list of
// further notes. What the user saw is read from the terminal's plain output. The last test calls
// console::failureLocation directly, without a program run.
constexpr std::string_view kLineFeedHint = "erkp: ERKP.CFG: each line must end with CR LF (erkp --setup writes it)";

// The report's text as the terminal received it before any screen was drawn.
TEST(StartUp, MissingConfigurationEndsWithTheReportBeforeAnyScreen) {
    // std::nullopt leaves the file out altogether. An empty text is a different case: it gives a
    // file without items and fails with 62 instead of 53.
    ProgramRun program(std::nullopt);
    program.type("x");
    Outcome outcome = program.run();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.status, 53) << "the failure number";
    EXPECT_EQ(outcome.note, "erkp: ERKP.CFG not found in " + program.dir.path().string() + "; see erkp(1)");
    EXPECT_FALSE(program.terminal.taken()) << "nothing was drawn";
    const std::string& out = program.terminal.plainOutput();
    EXPECT_EQ(out.substr(0, 2), "\r\n");
    EXPECT_NE(out.find("File not found in line No line number in module ERKP     at address "), std::string::npos)
        << out;
    EXPECT_NE(out.find("\r\n\r\nHit any key to return to system"), std::string::npos) << out;
    EXPECT_EQ(program.terminal.keysLeft(), 0u) << "the prompt waits for one key";
}

TEST(StartUp, ShortConfigurationFailsWithInputPastEnd) {
    // Each text holds fewer than the two items the program needs: none, one, and again one, since
    // the third text's lines run together as "Jane DoeDoe Plumbing". Only that third text has line
    // feeds without carriage returns, so only it earns the hint.
    for (std::string_view config : {"", "Jane Doe\r\n", "Jane Doe\nDoe Plumbing\n"}) {
        SCOPED_TRACE(config);
        ProgramRun program(config);
        program.type("x");
        const Outcome outcome = program.run();
        EXPECT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.status, 62);
        EXPECT_EQ(outcome.note,
                  "erkp: ERKP.CFG in " + program.dir.path().string() + ": Input past end of file; see erkp(1)");
        EXPECT_EQ(program.terminal.plainOutput().rfind("\r\nInput past end of file in line No line number", 0), 0u)
            << program.terminal.plainOutput();
        const bool lineFeedsAlone = config == "Jane Doe\nDoe Plumbing\n";
        EXPECT_EQ(outcome.notes, lineFeedsAlone ? std::vector<std::string>{std::string(kLineFeedHint)}
                                                : std::vector<std::string>{});
    }
}

// Lines that end with a line feed alone run into one item; whatever comes of
// that, the run ends with the hint.  A line feed at the very end, as echo
// writes it, is no matter.
TEST(StartUp, LineFeedsAloneForLineEndsLeaveAHint) {
    struct Case {
        std::string_view config;
        bool hint;
    };
    // In the first row the lines merge, but the comma still yields a second item, "Inc.", so the
    // program starts and ends with status 0; the hint must not depend on a failure. A line feed
    // counts only if more than blanks and line feeds follow it, and one after Ctrl-Z (\x1a) does
    // not count.
    const Case cases[] = {
        {"Jane Doe\nDoe Plumbing, Inc.\n", true},
        {"Jane Doe,\n\nDoe Plumbing\n", true},
        {"Jane Doe,Doe Plumbing\n", false},
        {"Jane Doe,Doe Plumbing\n \n\n", false},
        {"Jane Doe\r\nDoe Plumbing\r\n\x1a\nmore\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        ProgramRun program(c.config);
        program.pastOpeningScreens().type("5  ");
        const Outcome outcome = program.run();
        EXPECT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.note, "");
        EXPECT_EQ(outcome.notes,
                  c.hint ? std::vector<std::string>{std::string(kLineFeedHint)} : std::vector<std::string>{});
    }
}

TEST(StartUp, UnreadableConfigurationIsRefused) {
    if (!kPermissionBits) GTEST_SKIP() << "no file can be made unreadable here";
    ProgramRun program;
    std::filesystem::permissions(program.dir.path() / "ERKP.CFG", std::filesystem::perms::none);
    program.type("x");
    {
        // Permission bits do not stop a privileged user from reading, so the run happens under
        // this object, whose lifetime the block limits to the run.
        Unprivileged user(program.dir);
        program.run();
    }
    EXPECT_EQ(program.terminal.plainOutput().rfind("\r\nPath/File access error in line", 0), 0u)
        << program.terminal.plainOutput();
}

TEST(StartUp, ReportFormatNamesTheSectionWhenThereIsOne) {
    EXPECT_EQ(console::failureLocation(1000, 53).substr(0, 37), " in line 1000 of module ERKP     at a");
    EXPECT_EQ(console::failureLocation(std::nullopt, 53).substr(0, 50),
              " in line No line number in module ERKP     at addr");
    // Cuts off the last nine characters, four hexadecimal digits on each side of a colon. It is
    // the part that changes with the section.
    auto place = [](std::optional<int> section) {
        std::string location = console::failureLocation(section, 53);
        return location.substr(location.size() - 9);
    };
    EXPECT_EQ(place(1000).size(), 9u);
    EXPECT_EQ(place(1000)[4], ':');
    EXPECT_EQ(place(1000).find_first_not_of("0123456789ABCDEF:"), std::string::npos);
    EXPECT_EQ(place(1000), place(1000)) << "the place is stable";
    EXPECT_NE(place(1000), place(80));
}

}  // namespace
}  // namespace erkp::testing
