// The Windows build's typical run under wine in an 80x25 pseudo-terminal:
// wine's console draws the program's cells on the terminal and reads its
// keys, so what a user at a Windows console sees is checked as on Linux.
// The opening screens, the menu in its colours, a list created and viewed,
// and the exit with status 0.  (Wine ends the process itself on a Ctrl+C from
// the terminal, so Ctrl+C and Break are left to the tests on a stand-in
// console; and nothing here reaches a printer of the machine.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <termios.h>
#include <unistd.h>

#include "testing/today.h"
#include "tests/emulator/terminal_run.h"

namespace erkp::testing {
namespace {

namespace fs = std::filesystem;

// ERKP_WINDOWS_PROGRAM names erkp.exe, and then it must be there (make
// test-windows sets it to the one it has just built); unset, the tests say
// why they skip, since an erkp.exe left in build-windows/ may be older than
// the sources.
std::optional<fs::path> windowsProgram(bool& required) {
    const char* named = std::getenv("ERKP_WINDOWS_PROGRAM");
    required = named != nullptr && *named != '\0';
    if (!required) return std::nullopt;
    fs::path program(named);
    if (!fs::exists(program)) return std::nullopt;
    return program;
}

// wine, found on the PATH as a shell would find it.
std::optional<fs::path> wine() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t end = rest.find(':');
        const fs::path candidate = fs::path(std::string(rest.substr(0, end))) / "wine";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// The wine prefix of the run, or the build's own; and the HOME wine wants.
std::vector<std::string> wineSettings() {
    std::vector<std::string> settings = {"WINEDEBUG=-all"};
    const char* prefix = std::getenv("WINEPREFIX");
    const fs::path own = fs::path(ERKP_WINDOWS_BUILD) / "wine";
    if (prefix && *prefix) settings.push_back(std::string("WINEPREFIX=") + prefix);
    else if (fs::exists(own / "system.reg")) settings.push_back("WINEPREFIX=" + own.string());
    if (const char* home = std::getenv("HOME")) settings.push_back(std::string("HOME=") + home);
    return settings;
}

// erkp.exe and wine, or why the test cannot run.
std::optional<std::string> missing(std::vector<std::string>& command) {
    bool required = false;
    const std::optional<fs::path> program = windowsProgram(required);
    const std::optional<fs::path> runner = wine();
    if (!program || !runner) {
        if (required) return "ERKP_WINDOWS_PROGRAM is set, but erkp.exe or wine is missing";
        return "";
    }
    if (!PtyProcess::available()) return "";
    command = {runner->string(), program->string()};
    return std::nullopt;
}

const Shade kShadow{0, 7}, kGreenBar{15, 2};
// Wine's console gives a black background as the terminal's own.
constexpr int kBlackBackground = -1;

class WineTypicalRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> command;
        if (const std::optional<std::string> why = missing(command)) {
            if (!why->empty()) FAIL() << *why;
            GTEST_SKIP() << "ERKP_WINDOWS_PROGRAM unset, or no wine or pseudo-terminal (make test-windows runs this)";
        }
        run.emplace(TerminalRun::kConfig, wineSettings(), platform::kRows, command);
    }

    bool menu() { return run->seeMenu(); }

    bool listDate() {
        if (!run->see({{6, 5, " List Date ", Shade{15, 1}}, {6, 16, " MM/DD/YY ", kGreenBar}})) return false;
        run->type(dayTyped + "\r");
        return true;
    }

    const std::string dayTyped = "12/24/" + Today::now().year();
    const std::string listFile = "TD1224" + Today::now().year() + ".DAT";
    std::optional<TerminalRun> run;
};

TEST_F(WineTypicalRun, OpeningScreensMenuCreateViewAndTheExit) {
    // The logo screen: no blink on a Windows console, so the prompt is steady.
    ASSERT_TRUE(run->see({{5, 33, "█             █", Shade{9, kBlackBackground}},
                          {18, 17, "Vantrel Quoinware Trade Group, Inc. Presents...", Shade{10, kBlackBackground}},
                          {22, 1, "Press any key to continue...", Shade{15, 1}}}));
    run->type(" ");
    ASSERT_TRUE(run->see({{9, 30, " ERRANDKEEPER TODAY ", Shade{15, 4}}, {10, 31, times(20, "▀"), kShadow}}));
    run->type(" ");
    ASSERT_TRUE(run->see({{10, 13, " Exclusively used by ", Shade{15, 1}},
                          {10, 36, "Jane Doe", kGreenBar},
                          {12, 17, "Doe Plumbing", kGreenBar}}));
    run->type(" ");

    ASSERT_TRUE(menu());
    run->type("1");
    ASSERT_TRUE(listDate());
    ASSERT_TRUE(run->see({{6, 17, dayTyped, kGreenBar}, {8, 6, std::string(68, ' '), kGreenBar}}));
    ASSERT_TRUE(run->cursorAt(8, 7));
    run->type("first line\r");
    ASSERT_TRUE(run->cursorAt(9, 7));
    run->type("second line\r");
    ASSERT_TRUE(run->see({{11, 29, " Another entry [Y/N]? ", Shade{15, 5}}}));
    run->type("n");
    ASSERT_TRUE(menu());
    const std::string record = "\"first line\",\"second line\"\r\n";
    EXPECT_TRUE(run->process.until([&] { return run->folder.read(listFile) == record; }))
        << listFile << " holds \"" << run->folder.read(listFile) << "\"";

    run->type("2");
    ASSERT_TRUE(listDate());
    ASSERT_TRUE(run->see({{8, 7, "first line", kGreenBar},
                          {9, 7, "second line", kGreenBar},
                          {11, 6, std::string(68, ' '), kGreenBar},
                          {20, 5, " End of list.  Press any key. ", Shade{15, 5}}}));
    run->type(" ");

    ASSERT_TRUE(menu());
    run->type("5");
    ASSERT_TRUE(run->see({{11, 9, " Thank you for using a Vantrel Quoinware Trade Group program! ", Shade{15, 1}}}));
    run->type(" ");
    ASSERT_TRUE(run->see({{18, 22, " Vantrel Quoinware Trade Group, Inc. ", Shade{15, 2}}}));
    run->type(" ");
    EXPECT_EQ(run->process.waitForExit(), 0);
    EXPECT_EQ(run->folder.read(listFile), record) << "the exit leaves the list as it was";
}

// erkp --setup in the console: the answers read in Unicode whatever the
// console's code page, and written in code page 437.
TEST(WineSetup, AsksInTheConsoleAndWritesCodePage437) {
    std::vector<std::string> command;
    if (const std::optional<std::string> why = missing(command)) {
        if (!why->empty()) FAIL() << *why;
        GTEST_SKIP() << "ERKP_WINDOWS_PROGRAM unset, or no wine or pseudo-terminal (make test-windows runs this)";
    }
    command.push_back("--setup");
    TerminalRun setup(std::nullopt, wineSettings(), platform::kRows, command);
    ASSERT_TRUE(setup.see({{1, 1, "Owner's name: "}}));
    // Wine's console takes the terminal over at its first read; what is typed
    // before would meet the terminal's own line editing.
    ASSERT_TRUE(setup.process.until([&] { return (setup.process.modes().c_lflag & ICANON) == 0; }));
    setup.type("Zo€\r");
    ASSERT_TRUE(setup.see({{2, 1, "erkp: the owner's name holds \"€\", which ERKP.CFG (code page 437) cannot hold"},
                           {3, 1, "Owner's name: "}}));
    setup.type("Zoë Doe\r");
    ASSERT_TRUE(setup.see({{4, 1, "Company: "}}));
    setup.type("Doe Plumbing, Inc.\r");
    EXPECT_EQ(setup.process.waitForExit(), 0);
    EXPECT_EQ(setup.folder.read("ERKP.CFG"), "Zo\x89 Doe\r\n\"Doe Plumbing, Inc.\"\r\n");
}

}  // namespace
}  // namespace erkp::testing
