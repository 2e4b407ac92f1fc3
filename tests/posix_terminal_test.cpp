// The real terminal driven through a pseudo-terminal: raw mode and its
// restoring, keys as the terminal's reads bring them, the frames written, a
// screen too small, and a hang-up.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "console/failure.h"
#include "platform/posix_terminal.h"

namespace erkp::platform {
namespace {

using namespace std::chrono_literals;

// Holds both ends of a pseudo-terminal. The test plays the user on the master, typing, resizing
// and reading what was drawn, while the PosixTerminal under test works on the slave.
class Pty {
public:
    Pty() {
        // O_NOCTTY keeps the pair from becoming the test process's controlling terminal. Otherwise
        // closing the master could send the test itself a SIGHUP.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        // An early return leaves slave at -1, so ok() is false and the fixture skips the test.
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        resize(80, 25);
    }
    ~Pty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    bool ok() const { return master >= 0 && slave >= 0; }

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
        pollfd fd{master, POLLIN, 0};
        // Ends after 100 ms without output. poll also reports a closed other end, and then the
        // read brings nothing and the break keeps the loop from spinning.
        while (::poll(&fd, 1, 100) > 0) {
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    void hangUp() {
        ::close(master);
        // Keeps the destructor from closing the same number twice, as it may by then belong to
        // another open file.
        master = -1;
    }
    termios modes() const {
        termios t{};
        ::tcgetattr(slave, &t);
        return t;
    }

    int master = -1;
    int slave = -1;
};

// One descriptor serves for input and output. Sixteen colours are fixed because the tests compare
// the colour sequences exactly.
PosixTerminal::Options on(const Pty& pty) { return {pty.slave, pty.slave, ColourDepth::Sixteen}; }

class PosixTerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    }
    Pty pty;
};

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST_F(PosixTerminalTest, RawModeWhileItLivesAndTheUsersModesAfter) {
    const termios before = pty.modes();
    // The comparison at the end means something only if the terminal starts in line mode, which
    // raw mode then turns off.
    ASSERT_TRUE(before.c_lflag & ICANON);
    {
        PosixTerminal terminal(on(pty));
        const termios raw = pty.modes();
        // With ISIG off, Ctrl+C arrives as a byte and raises no signal. With ICRNL off below,
        // Enter stays a carriage return.
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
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

    // Three keys in one write: the Up sequence, q, and byte 7F, which is read as Backspace,
    // character 8. What one read brings beyond the first key has to be kept for the next calls.
    pty.type("\x1b[Aq\x7f");
    EXPECT_EQ(terminal.waitKey(), Key::extended(scan::Up));
    EXPECT_EQ(terminal.pollKey(), Key::character('q'));
    EXPECT_EQ(terminal.waitKey(), Key::character(8));

    // A lone Esc is the Esc key once the short timeout has passed.
    pty.type("\x1b");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(terminal.waitKey(), Key::character(27));
    // Five milliseconds are allowed for clocks and timers that do not agree exactly.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kEscTimeoutMs - 5));

    // The rest of a sequence a moment later, within the timeout, still belongs to it.
    pty.type("\x1b[1;");
    // Typed from a second thread because waitKey blocks this one. The two pieces make ESC [ 1 ; 5
    // D, which is Ctrl+Left.
    std::thread rest([&] {
        std::this_thread::sleep_for(10ms);
        pty.type("5D");
    });
    EXPECT_EQ(terminal.waitKey(), Key::extended(scan::CtrlLeft));
    rest.join();

    pty.type("abc");
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(terminal.pollKey(), Key::character('a'));
    // b and c may already have been read along with a, so the terminal's own store has to be
    // emptied as well as the system's queue.
    terminal.discardTypeahead();
    EXPECT_EQ(terminal.pollKey(), std::nullopt) << "the keys typed ahead are gone";
}

TEST_F(PosixTerminalTest, FramesAndTheHandBack) {
    {
        PosixTerminal terminal(on(pty));
        TextBuffer cells{};
        cells[cellIndex(1, 1)] = {'H', 0x1F};
        cells[cellIndex(1, 2)] = {'i', 0x1F};
        terminal.present(cells, {false, 12, 5});
        const std::string first = pty.output();
        EXPECT_EQ(first.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "the first frame clears and draws it all";
        // 0x1F becomes 97;44, bright white on blue, sent once for both letters. The next cell
        // sends only its new colours, 37;40.
        EXPECT_TRUE(contains(first, "\x1b[0;97;44mHi\x1b[37;40m "));

        cells[cellIndex(3, 3)] = {'!', 0x07};
        terminal.present(cells, {false, 12, 5});
        // Only the changed cell is sent. No colour goes with it, as 0x07 is the colour the first
        // frame ended in.
        EXPECT_EQ(pty.output(), "\x1b[3;3H!");
        terminal.bell();
        EXPECT_EQ(pty.output(), "\a");
    }
    // Colours reset, line wrap on, then a new line below row 12, where the last frame had its
    // cursor, and the cursor shown.
    EXPECT_EQ(pty.output(), "\x1b[0m\x1b[?7h\x1b[12H\r\n\x1b[?25h");
}

TEST_F(PosixTerminalTest, PlainTextBeforeTheFirstFrameGoesWhereTheCursorIs) {
    {
        PosixTerminal terminal(on(pty));
        // \x82 is é in code page 437 and goes out as the two bytes of its UTF-8 form.
        terminal.plain("File not found\r\nHit any key \x82");
        EXPECT_EQ(pty.output(), "File not found\r\nHit any key \xc3\xa9");
    }
    EXPECT_EQ(pty.output(), "\r\n") << "the shell's prompt starts on a line of its own";
}

TEST_F(PosixTerminalTest, ATooSmallTerminalWaitsWithANoticeAndLosesNoKey) {
    // One column short of the 80 needed, with rows enough.
    pty.resize(79, 25);
    PosixTerminal terminal(on(pty));
    TextBuffer cells{};
    cells[cellIndex(2, 2)] = {'M', 0x07};

    std::string whileSmall;
    // present does not return while the terminal is too small, so the user acts from a thread.
    // output() waits for quiet first, so the notice is complete before the key and the new size
    // arrive.
    std::thread user([&] {
        whileSmall = pty.output();
        pty.type("x");
        // This is not the process's controlling terminal, so the system sends no SIGWINCH for the
        // new size and the test raises it itself.
        pty.resize(100, 30);
        ::raise(SIGWINCH);
    });
    terminal.present(cells, {});
    // whileSmall belongs to the thread until this join and may be read only after it.
    user.join();
    EXPECT_TRUE(contains(whileSmall, "Errandkeeper Today needs a terminal of at least 80 columns by 25 rows."));
    EXPECT_FALSE(contains(whileSmall, "M"));

    const std::string after = pty.output();
    EXPECT_EQ(after.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "drawn again from the model";
    EXPECT_TRUE(contains(after, "M"));
    EXPECT_EQ(terminal.waitKey(), Key::character('x')) << "typed while the notice showed, read after";
}

TEST_F(PosixTerminalTest, AHangUpEndsTheProgram) {
    PosixTerminal terminal(on(pty));
    pty.hangUp();
    try {
        terminal.waitKey();
        ADD_FAILURE() << "waitKey returned after the hang-up";
    } catch (const console::ProgramEnd& end) {
        // The shells' way of reporting an end by signal: SIGHUP is 1, so the status is 129.
        EXPECT_EQ(end.status(), 128 + SIGHUP);
    }
}

}  // namespace
}  // namespace erkp::platform
