// The built program in tmux, as a user at an 80x24 terminal meets it: the
// status line takes the bottom row, the pane has 23, and the program runs
// there rather than asking for a larger window.  tmux's own client draws on
// the pseudo-terminal, read through the emulator; the pane is read with
// tmux's capture-pane too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "tests/emulator/terminal_run.h"
#include "testing/today.h"

namespace erkp::testing {
namespace {

constexpr const char* kTmux = "/usr/bin/tmux";

// What a tmux command run on the test's own server prints.
std::string tmuxSays(const std::string& socket, const std::string& command) {
    const std::string line = std::string(kTmux) + " -S '" + socket + "' " + command + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(line.c_str(), "r"), ::pclose);
    std::string out;
    char buffer[4096];
    for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
    return out;
}

class InTmux : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(kTmux, X_OK) != 0) GTEST_SKIP() << "tmux is not installed (apt-get install tmux)";
        if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
        // A server of the test's own, with tmux's defaults: the status line on.
        run.emplace(TerminalRun::kConfig, std::vector<std::string>{}, kTerminalRows,
                    std::vector<std::string>{kTmux, "-S", socket(), "-f", "/dev/null", "new-session",
                                             programPath().string()});
    }
    void TearDown() override {
        if (run) tmuxSays(socket(), "kill-server");
    }

    // Where the server listens: a folder of the test's own, apart from the program's.
    std::string socket() const { return (folder.path() / "tmux").string(); }

    static constexpr int kTerminalRows = 24;
    TempDir folder{TempDir::Enter::No};
    std::optional<TerminalRun> run;
};

TEST_F(InTmux, AnEightyByTwentyFourTerminalRunsTheProgramInTheTwentyThreeRowsOfItsPane) {
    const Shade kShadow{0, 7};
    ASSERT_TRUE(run->see({{18, 17, "Vantrel Quoinware Trade Group, Inc. Presents...", Shade{10, 0}},
                          {22, 1, "Press any key to continue...", Shade{15, 1, true}}}));
    EXPECT_EQ(tmuxSays(socket(), "display-message -p '#{pane_height} #{status}'"), "23 on\n");
    run->type("   ");
    ASSERT_TRUE(run->seeMenu());
    EXPECT_NE(run->screen.text(kTerminalRows, 1, 80).find("[0] 0:"), std::string::npos)
        << "tmux's status line below the pane:\n"
        << run->screen.dump();

    const std::string pane = tmuxSays(socket(), "capture-pane -p");
    std::vector<std::string> rows;
    for (std::size_t at = 0, end; (end = pane.find('\n', at)) != std::string::npos; at = end + 1)
        rows.push_back(pane.substr(at, end - at));
    ASSERT_EQ(rows.size(), 23u) << pane;
    EXPECT_EQ(rows[17].substr(32, 15), " Enter option: ") << pane;
    EXPECT_EQ(pane.find("needs a terminal"), std::string::npos);

    // A list made and viewed, as anywhere else.
    const Today today = Today::now();
    run->type("1" + today.typed + "\rBuy milk\rAt the corner shop\rn");
    ASSERT_TRUE(run->seeMenu());
    run->type("2" + today.typed + "\r");
    ASSERT_TRUE(run->see({{8, 7, "Buy milk", Shade{15, 2}},
                          {9, 7, "At the corner shop", Shade{15, 2}},
                          {20, 5, " End of list.  Press any key. ", Shade{15, 5}},
                          {20, 35, "▄", kShadow}}));
    run->type(" 5  ");
    ASSERT_TRUE(run->process.waitForExit().has_value()) << "the session ends with the program";
    EXPECT_EQ(run->folder.read(today.listFile()), "\"Buy milk\",\"At the corner shop\"\r\n");
}

}  // namespace
}  // namespace erkp::testing
