// erkp --setup at a terminal, as a new user meets it: plain questions a line
// each, an answer the file cannot hold refused with the reason and asked
// again, and the owner's name and company the program then shows, a comma
// and an accent included.
#include <gtest/gtest.h>

#include "tests/emulator/terminal_run.h"

namespace erkp::testing {
namespace {

TEST(SettingUp, TheAnswersAtThePromptsAreWhatTheOwnerScreenShows) {
    if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    std::string written;
    {
        TerminalRun setup(std::nullopt, {}, platform::kRows, {programPath().string(), "--setup"});
        ASSERT_TRUE(setup.see({{1, 1, "Owner's name: "}}));
        setup.type("Zo€ Doe\r");
        ASSERT_TRUE(setup.see(
            {{1, 1, "Owner's name: Zo€ Doe"},
             {2, 1, "erkp: the owner's name holds \"€\", which ERKP.CFG (code page 437) cannot hold"},
             {3, 1, "Owner's name: "}}));
        setup.type("Zoë Doe\r");
        ASSERT_TRUE(setup.see({{4, 1, "Company: "}}));
        setup.type("Doe Plumbing, Inc.\r");
        EXPECT_EQ(setup.process.waitForExit(), 0);
        EXPECT_TRUE(setup.see({{5, 1, "ERKP.CFG written: owner \"Zoë Doe\", company \"Doe Plumbing, Inc.\""}}));
        written = setup.folder.read("ERKP.CFG");
        EXPECT_EQ(written, "Zo\x89 Doe\r\n\"Doe Plumbing, Inc.\"\r\n");
    }

    TerminalRun run(written);
    run.type("  ");
    EXPECT_TRUE(run.see({{10, 36, "Zoë Doe"}, {12, 17, "Doe Plumbing, Inc."}}));
}

}  // namespace
}  // namespace erkp::testing
