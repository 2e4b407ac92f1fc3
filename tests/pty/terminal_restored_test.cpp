// However the built program ends at a real terminal, the terminal is handed
// back as it was: cooked mode with echo, and the cursor visible.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <termios.h>

#include "testing/posix/pty_process.h"
#include "testing/temp_dir.h"

namespace erkp::testing {
namespace {

namespace fs = std::filesystem;

struct Ending {
    const char* name;
    bool config;            // an ERKP.CFG in the folder
    const char* launcher;   // a launcher the exit can start, under the drive's root, or none
    std::string_view keys;  // typed once the program has taken the terminal
    std::string_view ready; // output that shows it is where the ending is provoked
    int signal;             // then sent to it, or 0
    std::string_view nudge; // typed again and again until it ends
    int status;
    int rows = 25;
};

const Ending kEndings[] = {
    {"the quiet end of the exit", true, nullptr, "   5  ", "", 0, "", 0},
    {"the launcher started by the exit", true, "VQTMENU/VQTMENU.EXE", "   5  ", "", 0, "", 0},
    {"the launcher in lower case", true, "vqtmenu/vqtmenu.exe", "   5  ", "", 0, "", 0},
    {"the fatal error report of a missing ERKP.CFG", false, nullptr, "", "Hit any key to return to system", 0, " ",
     53},
    {"Ctrl+C in line input", true, nullptr, "   112/2\x03", "*Break*", 0, " ", 0},
    {"SIGTERM at the menu", true, nullptr, "   ", " Enter option: ", SIGTERM, "", 128 + SIGTERM},
    {"SIGHUP at the menu", true, nullptr, "   ", " Enter option: ", SIGHUP, "", 128 + SIGHUP},
    // The other signals that end a program: handed back, then ended by the signal itself.
    {"SIGPIPE at the menu", true, nullptr, "   ", " Enter option: ", SIGPIPE, "", 128 + SIGPIPE},
    {"SIGUSR1 at the menu", true, nullptr, "   ", " Enter option: ", SIGUSR1, "", 128 + SIGUSR1},
    {"SIGUSR2 at the menu", true, nullptr, "   ", " Enter option: ", SIGUSR2, "", 128 + SIGUSR2},
    {"SIGALRM at the menu", true, nullptr, "   ", " Enter option: ", SIGALRM, "", 128 + SIGALRM},
    {"SIGXCPU at the menu", true, nullptr, "   ", " Enter option: ", SIGXCPU, "", 128 + SIGXCPU},
    {"SIGVTALRM at the menu", true, nullptr, "   ", " Enter option: ", SIGVTALRM, "", 128 + SIGVTALRM},
    {"SIGPROF at the menu", true, nullptr, "   ", " Enter option: ", SIGPROF, "", 128 + SIGPROF},
    {"SIGIO at the menu", true, nullptr, "   ", " Enter option: ", SIGIO, "", 128 + SIGIO},
    {"SIGSYS at the menu", true, nullptr, "   ", " Enter option: ", SIGSYS, "", 128 + SIGSYS},
    {"SIGTRAP at the menu", true, nullptr, "   ", " Enter option: ", SIGTRAP, "", 128 + SIGTRAP},
#ifdef SIGPWR
    {"SIGPWR at the menu", true, nullptr, "   ", " Enter option: ", SIGPWR, "", 128 + SIGPWR},
#endif
#ifdef SIGSTKFLT
    {"SIGSTKFLT at the menu", true, nullptr, "   ", " Enter option: ", SIGSTKFLT, "", 128 + SIGSTKFLT},
#endif
    // Keys typed at the notice are dropped; Ctrl+C and Ctrl+\ end the program as their signals would.
    {"Ctrl+C at the notice of a window too small", true, nullptr, "", "at least 80 columns by 23 rows", 0, "x\x03",
     128 + SIGINT, 22},
    {"Ctrl+\\ at the notice of a window too small", true, nullptr, "", "at least 80 columns by 23 rows", 0, "x\x1c",
     128 + SIGQUIT, 22},
};

// The words of `stty -a`, which name each mode that is on and put a minus
// before each that is off.
std::set<std::string> modeWords(const std::string& stty) {
    std::set<std::string> words;
    std::istringstream in(stty);
    for (std::string word; in >> word;) {
        if (!word.empty() && word.back() == ';') word.pop_back();
        words.insert(word);
    }
    return words;
}

// A signal set of /proc/PID/status, such as "SigIgn:\t0000000001001000".
std::uint64_t signalSet(const std::string& status, std::string_view field) {
    const std::size_t at = status.find(field);
    if (at == std::string::npos) return ~std::uint64_t{0};
    return std::stoull(status.substr(at + field.size()), nullptr, 16);
}

std::uint64_t bit(int sig) { return std::uint64_t{1} << (sig - 1); }

TEST(TerminalRestored, AfterEveryEnding) {
    if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    for (const Ending& ending : kEndings) {
        SCOPED_TRACE(ending.name);
        TempDir folder{TempDir::Enter::No};
        if (ending.config) folder.write("ERKP.CFG", "Jane Doe\r\nDoe Plumbing\r\n");
        fs::create_directories(folder / "root");
        if (ending.launcher) {
            const fs::path launcher = folder / "root" / ending.launcher;
            fs::create_directories(launcher.parent_path());
            std::ofstream(launcher) << "#!/bin/sh\nstty -a > '" << (folder / "launcher-saw").string() << "'\n"
                                    // exec: the launcher's own process, with what it was started with
                                    << "exec grep '^Sig' /proc/self/status > '"
                                    << (folder / "launcher-signals").string() << "'\n";
            fs::permissions(launcher, fs::perms::owner_all);
        }
        PtyProcess::Options options;
        options.folder = folder.path();
        options.rows = ending.rows;
        options.errors = folder / "errors";
        options.environment = PtyProcess::baseEnvironment();
        options.environment.push_back("ERKP_ROOT=" + (folder / "root").string());
        options.environment.push_back("ERKP_PRINTER=" + (folder / "printout.prn").string());
        PtyProcess program(options);

        if (!ending.keys.empty()) {
            // Once the first frame is out, raw mode is in force and no key is echoed.
            ASSERT_TRUE(program.untilOutputHas("\x1b[2J")) << program.output();
            program.type(ending.keys);
        }
        if (!ending.ready.empty()) {
            ASSERT_TRUE(program.untilOutputHas(ending.ready)) << program.output();
        }
        if (ending.signal != 0) program.signal(ending.signal);
        EXPECT_EQ(program.waitForExit(ending.nudge), ending.status) << program.output();

        const termios modes = program.modes();
        const termios& before = program.originalModes();
        EXPECT_TRUE((modes.c_lflag & ICANON) && (modes.c_lflag & ECHO) && (modes.c_lflag & ISIG));
        EXPECT_EQ(modes.c_lflag, before.c_lflag);
        EXPECT_EQ(modes.c_iflag, before.c_iflag);
        EXPECT_EQ(modes.c_oflag, before.c_oflag);
        EXPECT_EQ(modes.c_cflag, before.c_cflag);
        EXPECT_TRUE(cursorLeftVisible(program.output())) << ::testing::PrintToString(program.output());
        if (ending.launcher) {
            // The launcher found the terminal already handed back.
            const std::set<std::string> words = modeWords(folder.read("launcher-saw"));
            EXPECT_TRUE(words.count("icanon") && words.count("echo")) << folder.read("launcher-saw");
            // Nothing ignored or held back that the program changed: the
            // files ignore SIGXFSZ, the terminal holds back its signals
            // while it writes a frame.
            const std::string signals = folder.read("launcher-signals");
            const std::uint64_t ignored = signalSet(signals, "SigIgn:"), blocked = signalSet(signals, "SigBlk:");
            EXPECT_EQ(ignored & bit(SIGXFSZ), 0u) << signals;
            for (int sig : {SIGXFSZ, SIGPIPE, SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGWINCH, SIGCONT, SIGTSTP})
                EXPECT_EQ(blocked & bit(sig), 0u) << sig << "\n" << signals;
        }
        if (!ending.config) {
            EXPECT_NE(program.output().find("File not found"), std::string::npos);
            EXPECT_EQ(folder.read("errors"),
                      "erkp: ERKP.CFG not found in " + folder.path().string() + "; see erkp(1)\n");
        } else {
            EXPECT_EQ(folder.read("errors"), "") << "nothing to say on standard error";
        }
    }
}

}  // namespace
}  // namespace erkp::testing
