// The real terminal driven through a pseudo-terminal: raw mode and its
// restoring, keys as the terminal's reads bring them, the frames written, a
// screen too small, and a hang-up.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <array>
#include <ostream>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/posix/terminal.h"

namespace erkp::platform {

// Drives a PosixTerminal on the slave end of a pseudo-terminal while the test plays the user at
// the master end, typing bytes, changing the size and collecting what was drawn. The pair is not
// the process's controlling terminal, so a new size is announced by raising SIGWINCH by hand.
// Where present() waits for room, a second thread acts as the user and is joined before its
// results are read. GoogleTest finds PrintTo through the namespace of Key and uses it to show keys
// in failures.
void PrintTo(const Key& key, std::ostream* os);

namespace {

using namespace std::chrono_literals;

// Owns both ends and closes them; -1 stands for an end that is not open.
class Pty {
public:
    Pty() {
        // O_NOCTTY keeps the pair from becoming the controlling terminal of the test process, so
        // closing the master later does not send it a SIGHUP.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        // The slave can be opened only after grantpt and unlockpt have succeeded. If an earlier
        // step fails, slave stays -1 and ok() is false.
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        resize(80, 25);
    }
    ~Pty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    bool ok() const { return master >= 0 && slave >= 0; }

    // Both ends share one size, so setting it at the master is what the terminal finds when it
    // asks at the slave.
    void resize(int columns, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ::ioctl(master, TIOCSWINSZ, &size);
    }
    void type(std::string_view bytes) {
        if (::write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            ADD_FAILURE() << "the keys did not all go in";
    }
    // What the program wrote, once it has been quiet for a moment.
    std::string output() {
        std::string out;
        char buffer[4096];
        // Gathers until nothing has come for 100 ms, so every call lasts at least that long. What
        // it returns is used up: the next call shows only later output.
        pollfd fd{master, POLLIN, 0};
        while (::poll(&fd, 1, 100) > 0) {
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    void hangUp() {
        ::close(master);
        // Keeps the destructor from closing the same number again.
        master = -1;
    }
    // Read at the slave, where the terminal under test sets its modes.
    termios modes() const {
        termios t{};
        ::tcgetattr(slave, &t);
        return t;
    }

    int master = -1;
    int slave = -1;
};

// The slave serves for input and output alike, and the Esc timeout is left at its default.
PosixTerminal::Options on(const Pty& pty) { return {pty.slave, pty.slave, ColourDepth::Sixteen}; }

// An Esc timeout no machine's scheduling can outlast, so that the tests, not
// the clock, decide which bytes arrive in which read.
PosixTerminal::Options patient(const Pty& pty) { return {pty.slave, pty.slave, ColourDepth::Sixteen, 60'000}; }

class PosixTerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test's body from running, so the tests may take both ends as
        // open.
        if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    }
    Pty pty;
};

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST_F(PosixTerminalTest, RawModeWhileItLivesAndTheUsersModesAfter) {
    const termios before = pty.modes();
    // The pair must start in line mode, or finding it raw afterwards would prove nothing.
    ASSERT_TRUE(before.c_lflag & ICANON);
    {
        PosixTerminal terminal(on(pty));
        const termios raw = pty.modes();
        // With ISIG off, Ctrl+C arrives as a byte instead of a signal; with ICRNL off, Enter stays
        // a carriage return.
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
        // A blocking read then returns as soon as one byte is there.
        EXPECT_EQ(raw.c_cc[VMIN], 1);
    }
    const termios after = pty.modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(pty.output(), "") << "nothing drawn, nothing to hand back";
}

TEST_F(PosixTerminalTest, KeysAsTheReadsBringThem) {
    PosixTerminal terminal(on(pty));
    EXPECT_EQ(terminal.pollKey(), std::nullopt);

    // Three keys in one go: the escape sequence is Up, q is itself, and 0x7f, which many terminals
    // send for Backspace, becomes character 8.
    pty.type("\x1b[Aq\x7f");
    EXPECT_EQ(terminal.waitKey(), Key::extended(scan::Up));
    EXPECT_EQ(terminal.pollKey(), Key::character('q'));
    EXPECT_EQ(terminal.waitKey(), Key::character(8));

    // A lone Esc is the Esc key once the short timeout has passed.
    pty.type("\x1b");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(terminal.waitKey(), Key::character(27));
    // The wait must last as long as the timeout, less 5 ms of allowance. A shorter one would break
    // up sequences that arrive in pieces.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kEscTimeoutMs - 5));

    // The rest of a sequence a moment later, within the timeout, still belongs to it.
    pty.type("\x1b[1;");
    std::thread rest([&] {
        // Must stay well below the Esc timeout, or the first part would be settled without its
        // ending.
        std::this_thread::sleep_for(10ms);
        pty.type("5D");
    });
    EXPECT_EQ(terminal.waitKey(), Key::extended(scan::CtrlLeft));
    rest.join();

    pty.type("abc");
    std::this_thread::sleep_for(20ms);
    // Taking one key leaves b and c typed ahead, and discardTypeahead must drop both.
    EXPECT_EQ(terminal.pollKey(), Key::character('a'));
    terminal.discardTypeahead();
    EXPECT_EQ(terminal.pollKey(), std::nullopt) << "the keys typed ahead are gone";
}

TEST_F(PosixTerminalTest, FramesAndTheHandBack) {
    {
        PosixTerminal terminal(on(pty));
        TextBuffer cells{};
        // The second value is a PC text attribute: 0x1F is bright white (15) on blue (1), which
        // the check below expects as 97 and 44.
        cells[cellIndex(1, 1)] = {'H', 0x1F};
        cells[cellIndex(1, 2)] = {'i', 0x1F};
        terminal.present(cells, {false, 12, 5});
        const std::string first = pty.output();
        // rfind with position 0 looks only at the start, so this tests for a prefix.
        EXPECT_EQ(first.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "the first frame clears and draws it all";
        EXPECT_TRUE(contains(first, "\x1b[0;97;44mHi\x1b[37;40m "));

        cells[cellIndex(3, 3)] = {'!', 0x07};
        terminal.present(cells, {false, 12, 5});
        // The second frame sends only what changed: a move to row 3, column 3 and the one
        // character. No colour code is needed, since 0x07 is the colour already in force.
        EXPECT_EQ(pty.output(), "\x1b[3;3H!");
        terminal.bell();
        EXPECT_EQ(pty.output(), "\a");
    }
    // On leaving, colours are reset, line wrap is turned on, the cursor goes to row 12, where the
    // frame had put it, then to a new line, and is shown again.
    EXPECT_EQ(pty.output(), "\x1b[0m\x1b[?7h\x1b[12H\r\n\x1b[?25h");
}

TEST_F(PosixTerminalTest, PlainTextBeforeTheFirstFrameGoesWhereTheCursorIs) {
    {
        PosixTerminal terminal(on(pty));
        // 0x82 is e-acute in code page 437 and goes out as the two UTF-8 bytes C3 A9.
        terminal.plain("File not found\r\nHit any key \x82");
        EXPECT_EQ(pty.output(), "File not found\r\nHit any key \xc3\xa9");
    }
    // No frame was drawn, so there are no colours or cursor to put back and a line end is enough.
    EXPECT_EQ(pty.output(), "\r\n") << "the shell's prompt starts on a line of its own";
}

TEST_F(PosixTerminalTest, ATooSmallTerminalWaitsWithANoticeAndDropsTheKeysTypedAtIt) {
    // One row short of the 23 that are needed.
    pty.resize(80, 22);
    PosixTerminal terminal(on(pty));
    TextBuffer cells{};
    cells[cellIndex(2, 2)] = {'#', 0x07};

    // Written by the second thread and read only after the join.
    std::string whileSmall;
    std::thread user([&] {
        whileSmall = pty.output();
        // A whole key and the beginning of a sequence. Both must be forgotten: if the begun part
        // were kept, the A typed at the end would complete it and come out as Up.
        pty.type("x\x1b[");
        std::this_thread::sleep_for(100ms);  // read at the notice
        // The size is changed before the signal, so that the terminal finds the new one when it
        // looks.
        pty.resize(80, 23);
        ::raise(SIGWINCH);
    });
    // Does not return until the window is large enough, which is why the user needs a thread.
    terminal.present(cells, {});
    user.join();
    EXPECT_TRUE(contains(whileSmall, "Errandkeeper Today needs a terminal of at least 80 columns by 23 rows."));
    EXPECT_FALSE(contains(whileSmall, "#"));

    const std::string after = pty.output();
    EXPECT_EQ(after.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "drawn again from the model";
    EXPECT_TRUE(contains(after, "#"));
    EXPECT_EQ(terminal.pollKey(), std::nullopt) << "typed at the notice, dropped";
    pty.type("A");
    EXPECT_EQ(terminal.waitKey(), Key::character('A')) << "no sequence left begun";
}

// Wrapped by the program, not at the window's edge, so that no word is cut.
TEST_F(PosixTerminalTest, TheNoticeWrapsAtWordsInANarrowWindow) {
    // There are rows enough; only the width is short.
    pty.resize(40, 30);
    PosixTerminal terminal(on(pty));
    std::string whileSmall;
    std::thread user([&] {
        whileSmall = pty.output();
        pty.resize(80, 25);
        ::raise(SIGWINCH);
    });
    terminal.present(TextBuffer{}, {});
    user.join();
    // The first line has 38 characters. Adding " at" would make 41, one more than the window's 40
    // columns, so the line breaks there.
    EXPECT_TRUE(contains(whileSmall, "\x1b[2J\x1b[?25lErrandkeeper Today needs a terminal of\r\nat least 80 columns by "
                                     "23 rows.\r\nMake it larger, or press Ctrl+C to\r\nleave."))
        << ::testing::PrintToString(whileSmall);
}

// A window that stays too small but changes its width gets the notice
// wrapped anew, whether the program waits for room or only looks for a key;
// the lines wrapped for the old width would break at its edge.
TEST_F(PosixTerminalTest, TheNoticeIsWrappedAnewForAnotherWidth) {
    // At 60 columns the first line ends after "columns" with 58 characters, as " by" would make
    // 61.
    constexpr std::string_view at60 = "\x1b[2J\x1b[?25lErrandkeeper Today needs a terminal of at least 80 columns\r\nby 23";
    constexpr std::string_view at40 = "\x1b[2J\x1b[?25lErrandkeeper Today needs a terminal of\r\nat least 80";

    pty.resize(60, 20);
    PosixTerminal terminal(on(pty));
    std::string wide, narrow;
    std::thread user([&] {
        // output() returns only after a quiet moment, so the first notice is complete before the
        // width changes and the two do not mix.
        wide = pty.output();
        pty.resize(40, 20);
        ::raise(SIGWINCH);
        narrow = pty.output();
        pty.resize(80, 25);
        ::raise(SIGWINCH);
    });
    terminal.present(TextBuffer{}, {});
    user.join();
    EXPECT_TRUE(contains(wide, at60)) << ::testing::PrintToString(wide);
    EXPECT_TRUE(contains(narrow, at40)) << "waiting for room: " << ::testing::PrintToString(narrow);
    // Empties the pipe of the frame drawn once there was room, so that the checks below see only
    // new output.
    pty.output();

    pty.resize(60, 20);
    ::raise(SIGWINCH);
    // With no key to report, pollKey still notices the new size, draws the notice and returns at
    // once, where present() would wait.
    EXPECT_EQ(terminal.pollKey(), std::nullopt);
    EXPECT_TRUE(contains(pty.output(), at60));
    pty.resize(40, 20);
    ::raise(SIGWINCH);
    EXPECT_EQ(terminal.pollKey(), std::nullopt);
    // Kept in a variable because output() can be read only once, and the failure message shows it
    // too.
    const std::string polled = pty.output();
    EXPECT_TRUE(contains(polled, at40)) << "at a key poll: " << ::testing::PrintToString(polled);
}

TEST_F(PosixTerminalTest, TwentyFourRowsShowTheScreenAndTheTwentyFifthIsDrawnWhereThereIsOne) {
    pty.resize(80, 24);
    PosixTerminal terminal(on(pty));
    TextBuffer cells{};
    cells[cellIndex(24, 1)] = {'L', 0x07};
    cells[cellIndex(25, 80)] = {'Z', 0x07};
    terminal.present(cells, {});
    const std::string shown = pty.output();
    EXPECT_TRUE(contains(shown, "L"));
    EXPECT_FALSE(contains(shown, "Z")) << "row 25 would land on row 24";
    // Not even a cursor move to row 25 may go out: a terminal of 24 rows would stop at its last
    // row and overwrite it.
    EXPECT_FALSE(contains(shown, "\x1b[25")) << ::testing::PrintToString(shown);

    pty.resize(80, 25);
    ::raise(SIGWINCH);
    // No second present() is needed: looking for a key is enough for the terminal to draw its
    // stored frame at the new size.
    EXPECT_EQ(terminal.pollKey(), std::nullopt);
    EXPECT_TRUE(contains(pty.output(), "Z")) << "the whole screen once there is room";
}

// Lets the terminal read what was typed so far, and nothing more, and finds
// that it makes no key yet.
void readsAlone(const Pty& pty, PosixTerminal& terminal) {
    // Waits at the slave until the bytes can be read, without taking them. The pollKey that
    // follows then reads this part before the test types the next one, so the split is real.
    pollfd fd{pty.slave, POLLIN, 0};
    ASSERT_EQ(::poll(&fd, 1, 10'000), 1) << "the typed bytes never arrived";
    EXPECT_EQ(terminal.pollKey(), std::nullopt) << "a key from the first part alone";
}

// The next key, or none when no key comes within a generous while: a
// sequence the terminal swallowed fails the test rather than hanging it.
std::optional<Key> keyWithin(const Pty& pty, PosixTerminal& terminal) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        // Asks the terminal before waiting, because bytes it has already read no longer show at
        // the slave.
        if (std::optional<Key> key = terminal.pollKey()) return key;
        // Waits at most 50 ms at a time. A lone Esc is settled by time and not by new bytes, so
        // the terminal must be asked again even when nothing arrives.
        pollfd fd{pty.slave, POLLIN, 0};
        ::poll(&fd, 1, 50);
    }
    return std::nullopt;
}

TEST_F(PosixTerminalTest, EscAndAKeyWithinTheTimeoutIsAltWithTheKeyAndAfterItTwoKeys) {
    {
        // With a timeout of 60 seconds the Esc is still undecided when x comes, so the two make
        // Alt+X, scan code 45.
        PosixTerminal terminal(patient(pty));
        pty.type("\x1b");
        readsAlone(pty, terminal);
        pty.type("x");
        EXPECT_EQ(keyWithin(pty, terminal), Key::extended(45));
    }
    {
        // With the default timeout the Esc is delivered first. What follows then stands alone, so
        // even [A gives two characters and not Up.
        PosixTerminal terminal(on(pty));
        pty.type("\x1b");
        EXPECT_EQ(keyWithin(pty, terminal), Key::character(27)) << "settled by the timeout alone";
        pty.type("x");
        EXPECT_EQ(keyWithin(pty, terminal), Key::character('x'));
        pty.type("\x1b");
        EXPECT_EQ(keyWithin(pty, terminal), Key::character(27));
        pty.type("[A");
        EXPECT_EQ(keyWithin(pty, terminal), Key::character('['));
        EXPECT_EQ(keyWithin(pty, terminal), Key::character('A'));
    }
}

// What each terminal sends for the keys the program uses.  Sequences come
// whole or split across two reads at any byte; either way they are one key.
TEST_F(PosixTerminalTest, EachTerminalsKeysWholeAndSplitAcrossReads) {
    // Static, so that the struct below may take its size.
    static constexpr Key pcKeys[] = {
        Key::extended(59),  Key::extended(60),  Key::extended(61),  Key::extended(62),  Key::extended(63),
        Key::extended(64),  Key::extended(65),  Key::extended(66),  Key::extended(67),  Key::extended(68),
        Key::extended(133), Key::extended(134), Key::extended(72),  Key::extended(80),  Key::extended(77),
        Key::extended(75),  Key::extended(71),  Key::extended(79),  Key::extended(82),  Key::extended(83),
        Key::silent(73),    Key::silent(81),    Key::extended(115), Key::extended(116), Key::extended(119),
        Key::extended(117), Key::extended(118), Key::silent(15),    Key::extended(45),  Key::character(8),
        Key::character(130),
    };
    struct Terminal {
        const char* name;
        // Entry k is what this terminal sends for pcKeys[k]. The array takes its length from
        // pcKeys, 31 keys, so a new key needs a new entry at the same place in each row.
        std::array<const char*, std::size(pcKeys)> sends;  // nullptr: the terminal has no such key
    };
    // clang-format off
    //  F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 | Up Down Right Left Home End Ins Del PgUp PgDn |
    //  Ctrl+Left Ctrl+Right Ctrl+Home Ctrl+End Ctrl+PgDn | Shift+Tab Alt+X Backspace e-acute
    const Terminal terminals[] = {
        {"xterm", {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~",
                   "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[H", "\x1b[F", "\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~",
                   "\x1b[1;5D", "\x1b[1;5C", "\x1b[1;5H", "\x1b[1;5F", "\x1b[6;5~", "\x1b[Z", "\x1bx", "\x7f", "\xc3\xa9"}},
        {"xterm, application cursor keys", {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~",
                   "\x1bOA", "\x1bOB", "\x1bOC", "\x1bOD", "\x1bOH", "\x1bOF", "\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~",
                   "\x1b[1;5D", "\x1b[1;5C", "\x1b[1;5H", "\x1b[1;5F", "\x1b[6;5~", "\x1b[Z", "\x1bx", "\x7f", "\xc3\xa9"}},
        {"VTE", {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~",
                 "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[H", "\x1b[F", "\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~",
                 "\x1b[1;5D", "\x1b[1;5C", "\x1b[1;5H", "\x1b[1;5F", "\x1b[6;5~", "\x1b[Z", "\x1bx", "\x7f", "\xc3\xa9"}},
        {"Konsole", {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~",
                     "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[H", "\x1b[F", "\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~",
                     "\x1b[1;5D", "\x1b[1;5C", "\x1b[1;5H", "\x1b[1;5F", "\x1b[6;5~", "\x1b[Z", "\x1bx", "\x7f", "\xc3\xa9"}},
        {"rxvt", {"\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~",
                  "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[7~", "\x1b[8~", "\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~",
                  "\x1bOd", "\x1bOc", "\x1b[7^", "\x1b[8^", "\x1b[6^", "\x1b[Z", "\x1bx", "\b", "\xc3\xa9"}},
        {"the Linux console", {"\x1b[[A", "\x1b[[B", "\x1b[[C", "\x1b[[D", "\x1b[[E", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~",
                               "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[1~", "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~",
                               nullptr, nullptr, nullptr, nullptr, nullptr, "\x1b\t", "\x1bx", "\x7f", "\xc3\xa9"}},
        {"tmux", {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~",
                  "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[1~", "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~",
                  "\x1b[1;5D", "\x1b[1;5C", "\x1b[1;5H", "\x1b[1;5F", "\x1b[6;5~", "\x1b[Z", "\x1bx", "\x7f", "\xc3\xa9"}},
        {"screen", {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~",
                    "\x1bOA", "\x1bOB", "\x1bOC", "\x1bOD", "\x1b[1~", "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~",
                    "\x1b[1;5D", "\x1b[1;5C", "\x1b[1;5H", "\x1b[1;5F", "\x1b[6;5~", "\x1b[Z", "\x1bx", "\x7f", "\xc3\xa9"}},
    };
    // clang-format on
    PosixTerminal terminal(patient(pty));
    // One PosixTerminal reads all the rows, so a byte left over from one sequence would show up as
    // a wrong key in the next.
    for (const Terminal& t : terminals) {
        for (std::size_t k = 0; k < std::size(pcKeys); ++k) {
            if (t.sends[k] == nullptr) continue;
            const std::string_view bytes = t.sends[k];
            // Split 0 sends the sequence whole; the others cut it after that many bytes. The three
            // bytes of Up give three runs: whole, 1 and 2, 2 and 1. A single byte is sent only
            // whole.
            for (std::size_t split = 0; split < bytes.size(); ++split) {
                SCOPED_TRACE(std::string(t.name) + ", " + ::testing::PrintToString(std::string(bytes)) + " split after " +
                             std::to_string(split));
                if (split > 0) {
                    pty.type(bytes.substr(0, split));
                    // The first part must not produce a key by itself, whether it is a bare Esc or
                    // the first byte of e-acute.
                    readsAlone(pty, terminal);
                }
                pty.type(bytes.substr(split));
                EXPECT_EQ(keyWithin(pty, terminal), pcKeys[k]);
            }
        }
    }
    EXPECT_EQ(terminal.pollKey(), std::nullopt) << "no key left over";
}

TEST_F(PosixTerminalTest, AHangUpEndsTheProgram) {
    PosixTerminal terminal(on(pty));
    // Closing the master makes reads at the slave report the end of the terminal.
    pty.hangUp();
    try {
        terminal.waitKey();
        // Coming back with any key at all is wrong, as nobody is left to type it.
        ADD_FAILURE() << "waitKey returned after the hang-up";
    } catch (const ProgramEnd& end) {
        // The usual shell form for an end by signal: SIGHUP is 1, so the status is 129.
        EXPECT_EQ(end.status(), 128 + SIGHUP);
    }
}

}  // namespace
}  // namespace erkp::platform
