// Option 4: adding entries to the end of a day's list.
#include <gtest/gtest.h>

#include "testing/harness.h"

namespace erkp::testing {
namespace {

// Plays scripted keys through the whole program and checks what option 4 leaves in the day's file
// and on the screen. The fixture only queues the keys that reach the entry form, so a test can
// still put an old list in place, queue its entries or arrange a failure before run() plays the
// script. A script that runs out while the program waits for a key gives ended as false; the two
// failure tests expect true, as the program then ends itself.
constexpr const char* kList = "TD122493.DAT";
const std::string kThree = "\"a\",\"1\"\r\n\"b\",\"2\"\r\n\"c\",\"3\"\r\n";

struct Add : ::testing::Test {
    ProgramRun program;
    Add() { program.pastOpeningScreens().type("4").type("12/24/93\r"); }
};

TEST_F(Add, ADayWithoutAListGetsOneWithTheEntry) {
    program.type("Dentist\r").type("at 3\r").type("n");
    ASSERT_FALSE(program.run().ended);
    EXPECT_EQ(program.dir.read(kList), "\"Dentist\",\"at 3\"\r\n");
    EXPECT_EQ(program.text(18, 33, 15), " Enter option: ");
}

TEST_F(Add, EntriesGoAfterTheOldOnesInTheOrderTyped) {
    program.dir.write(kList, kThree);
    program.type("d\r4\r").type("y").type("e\r5\r").type("N");
    ASSERT_FALSE(program.run().ended);
    EXPECT_EQ(program.dir.read(kList), kThree + "\"d\",\"4\"\r\n\"e\",\"5\"\r\n");
}

TEST_F(Add, EachEntryIsStoredBeforeTheQuestion) {
    program.type("d\r4\r");
    ASSERT_FALSE(program.run().ended);
    EXPECT_EQ(program.text(11, 29, 22), " Another entry [Y/N]? ");
    EXPECT_EQ(program.dir.read(kList), "\"d\",\"4\"\r\n");
}

TEST_F(Add, AnEntryReplacesAnEndOfFileMarkNearTheEnd) {
    program.dir.write(kList, kThree + "\x1a");
    program.type("d\r4\rn");
    ASSERT_FALSE(program.run().ended);
    EXPECT_EQ(program.dir.read(kList), kThree + "\"d\",\"4\"\r\n");
}

TEST_F(Add, OverlongLinesAreRefused) {
    // A line may hold 66 characters, columns 7 to 72 of a bar that spans columns 6 to 73. The 67
    // x's bring the first beep, the 66 f's pass as the first line, and the 67 s's bring the second
    // beep.
    program.type(std::string(67, 'x') + "\r");                  // the form is drawn afresh
    program.type(std::string(66, 'f') + "\r").type(std::string(67, 's') + "\r");  // row 9 only
    ASSERT_FALSE(program.run().ended);
    EXPECT_EQ(program.terminal.bells(), 2);
    EXPECT_EQ(program.text(8, 7, 66), std::string(66, 'f'));
    EXPECT_EQ(program.text(9, 6, 68), std::string(68, ' '));
    EXPECT_FALSE(program.dir.exists(kList)) << "nothing is added before the entry is complete";
}

TEST_F(Add, YesClearsTheQuestionAndAsksForTheNextEntry) {
    program.type("d\r4\r").type("y");
    ASSERT_FALSE(program.run().ended);
    EXPECT_EQ(program.row(11), std::string(80, ' '));
    EXPECT_EQ(program.text(8, 6, 68), std::string(68, ' '));
    EXPECT_EQ(program.terminal.cursor().row, 8);
    EXPECT_EQ(program.terminal.cursor().column, 7);
    EXPECT_EQ(program.attr(8, 7), attr(15, 2));
}

TEST_F(Add, AReadOnlyListEndsWithTheReportAndStaysAsItWas) {
    program.dir.write(kList, kThree);
    std::filesystem::permissions(program.dir.path() / kList, std::filesystem::perms::owner_read);
    program.type("d\r4\r").type(" ");
    {
        // Root is not bound by permission bits, so the run has to happen inside this scope for the
        // read-only file to refuse the write.
        Unprivileged user(program.dir);
        EXPECT_TRUE(program.run().ended);
    }
    EXPECT_EQ(program.text(11, 1, 50), "Path/File access error in line 3020 of module ERKP") << program.dump();
    EXPECT_EQ(program.dir.read(kList), kThree);
}

TEST_F(Add, AFullDiskLeavesNoHalfRecord) {
    program.dir.write(kList, kThree);
    program.failing.failOn(Operation::Write, 1, 61, 4);
    // The entry is stored before the question is asked, so the space answers the failure report
    // and not [Y/N].
    program.type("d\r4\r").type(" ");
    EXPECT_TRUE(program.run().ended);
    EXPECT_EQ(program.text(11, 1, 35), "Disk full in line 3020 of module ER");
    EXPECT_EQ(program.dir.read(kList), kThree);
}

}  // namespace
}  // namespace erkp::testing
