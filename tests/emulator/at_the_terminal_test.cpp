// The built program as a newcomer meets it at a terminal: the Esc timeout
// that ESCDELAY sets, with the bytes of a key really split across reads, and
// a character outside code page 437 at a key wait.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/emulator/terminal_run.h"

namespace erkp::testing {
namespace {

using namespace std::chrono_literals;

bool atTheMenu(TerminalRun& run) { return run.see({{18, 33, " Enter option: "}}); }

class AtTheTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    }
};

// Alt with a letter comes as Esc and the letter.  Alt+N is code 0 and the
// scan code 49, "1": at the menu it is refused once and then starts option 1.
TEST_F(AtTheTerminal, WithEscDelayEscAndALetterAMomentApartAreOneAltKey) {
    TerminalRun run(TerminalRun::kConfig, {"ESCDELAY=400"});
    run.type("   ");
    ASSERT_TRUE(atTheMenu(run));
    run.type("\x1b");
    std::this_thread::sleep_for(150ms);
    run.type("n");
    EXPECT_TRUE(run.see({{6, 5, " List Date "}})) << "Alt+N: code 0, then the scan code's \"1\"";
    EXPECT_EQ(run.screen.bells(), 1);
}

TEST_F(AtTheTerminal, ByDefaultEscAndALetterAMomentApartAreTwoKeys) {
    TerminalRun run;
    run.type("   ");
    ASSERT_TRUE(atTheMenu(run));
    run.type("\x1b");
    // The Esc refused on its own, before the letter is typed: two reads.
    ASSERT_TRUE(run.process.until([&] { return run.screen.bells() == 1; }));
    run.type("n");
    ASSERT_TRUE(run.process.until([&] { return run.screen.bells() == 2; }));
    run.type("5");
    EXPECT_TRUE(run.see({{11, 9, " Thank you for using a Vantrel Quoinware Trade Group program! "}}))
        << "both refused at the menu, which took the 5";
}

TEST_F(AtTheTerminal, ACharacterOutsideTheCodePageEndsAKeyWaitWithoutABeep) {
    TerminalRun run;
    ASSERT_TRUE(run.see({{22, 1, "Press any key to continue..."}}));
    run.type("€");
    EXPECT_TRUE(run.see({{9, 30, " ERRANDKEEPER TODAY "}}));
    EXPECT_EQ(run.screen.bells(), 0);
    EXPECT_EQ(run.process.output().find('\a'), std::string::npos);
}

}  // namespace
}  // namespace erkp::testing
