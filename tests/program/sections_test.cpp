// The section a fatal error report names, for a failure in each part of the program.
#include <gtest/gtest.h>

#include "lists/list_file.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

// The section the report names, read off the screen; "none" for no section.
std::string reportedSection(const ProgramRun& program) {
    for (int r = 1; r <= 25; ++r) {
        const std::string row = program.row(r);
        const std::string lead = "Device I/O error in line ";
        // Searching back from position 0 can match only at the start of the row, so a lead further
        // along is passed over.
        if (row.rfind(lead, 0) != 0) continue;
        // 14 is the length of "No line number", the words that stand in place of a section number.
        if (row.compare(lead.size(), 14, "No line number") == 0) return "none";
        return row.substr(lead.size(), row.find(' ', lead.size()) - lead.size());
    }
    // The screen goes into the result, so a failed comparison shows what was there instead of a
    // report.
    return "no report: " + program.dump();
}

std::string fiveEntries() {
    std::string bytes;
    for (int i = 0; i < 5; ++i) bytes += lists::entryRecord("x", "y");
    return bytes;
}

TEST(Sections, AFailureAtEachKeyReadNamesItsSection) {
    struct Case {
        const char* where;
        std::string keys;  // typed before the failing read
        const char* section;
        // Without a value no list file is written, while an empty string writes a file with no
        // entries. The two view cases differ in this: five entries stop at section 1010, an empty
        // list at 1020.
        std::optional<std::string> list = {};  // TD122493.DAT, when there is one
    };
    const std::string date = "12/24/93\r";
    // Each leading space passes one opening screen, so three reach the main menu, and the digit
    // after them picks a command. "   1" + date + "a\r" thus enters create, answers the date and
    // the first line, and fails at the second, section 130.
    const Case cases[] = {
        {"logo screen", "", "6"},
        {"title screen", " ", "20"},
        {"owner screen", "  ", "26"},
        {"main menu", "   ", "30"},
        {"list date prompt of create", "   1", "80"},
        {"create: first line", "   1" + date, "120"},
        {"create: second line", "   1" + date + "a\r", "130"},
        {"create: another entry", "   1" + date + "a\rb\r", "140"},
        {"create: the next first line", "   1" + date + "a\rb\ry", "120"},
        {"list date prompt of view", "   2", "80"},
        {"view: more entries", "   2" + date, "1010", fiveEntries()},
        {"view: end of list", "   2" + date, "1020", std::string()},
        {"list date prompt of print", "   3", "80"},
        {"add: first line", "   4" + date, "3010"},
        {"add: second line", "   4" + date + "a\r", "3020"},
        {"add: another entry", "   4" + date + "a\rb\r", "3030"},
        {"exit: thank-you screen", "   5", "70"},
        {"exit: farewell screen", "   5 ", "80"},
    };
    for (const Case& c : cases) {
        ProgramRun program;
        if (c.list) program.dir.write("TD122493.DAT", *c.list);
        // The failure takes its place in the queue after the keys, so exactly the next read fails.
        // The space after it is there for a read that follows the failure.
        program.type(c.keys).failRead(kDeviceIoError).type(" ");
        Outcome outcome = program.run();
        EXPECT_TRUE(outcome.ended) << c.where;
        EXPECT_EQ(reportedSection(program), c.section) << c.where;
    }
}

TEST(Sections, TheHeaderReportsItsOwnSectionWhateverTheCommand) {
    ProgramRun program;
    // Readings: the owner screen's date and time, the menu's date, then the view header's date.
    program.clock.failAtRead(4, kDeviceIoError);
    // The 2 picks the view command, whose header takes the fourth clock reading. The report names
    // 80, the section also named at the date prompts of create, view and print.
    program.pastOpeningScreens().type("2").type(" ");
    EXPECT_TRUE(program.run().ended);
    EXPECT_EQ(reportedSection(program), "80");
}

TEST(Sections, TheConfigurationReadLiesInNoSection) {
    // No configuration is given, so the program fails with a missing file before any section has
    // begun. The message is looked for in the plain output and not in the rows of the screen.
    ProgramRun program(std::nullopt);
    program.type(" ");
    program.run();
    EXPECT_NE(program.terminal.plainOutput().find("File not found in line No line number in module ERKP"),
              std::string::npos);
}

}  // namespace
}  // namespace erkp::testing
