// The Windows terminal on a stand-in console: the modes and code pages taken
// and handed back on every ending, Ctrl+C and Ctrl+Break, the cells written,
// the small-window notice, and drawing with sequences where the console
// takes them.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/windows/terminal.h"

namespace erkp::platform {
namespace {

// What a user's console might be set to. The terminal has to clear some of these bits, keep others
// such as quick edit, and put back the whole value at the end. Windows heeds the quick edit and
// insert bits only together with ENABLE_EXTENDED_FLAGS.
constexpr DWORD kUserInputMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                 ENABLE_MOUSE_INPUT | ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE |
                                 ENABLE_EXTENDED_FLAGS;
constexpr DWORD kUserOutputMode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
// Differs from the 437 the terminal sets, so taking the console and handing it back both show in
// the code pages.
constexpr UINT kUserCodePage = 850;
// The buffer is larger than the windows the tests lay on it, so cells written outside a window
// land where a test can look at them.
constexpr SHORT kBufferWidth = 120, kBufferHeight = 60;

// Thrown by FakeConsole::wait when nothing is queued and the wake event is not set. A read that
// would block for ever on a real console ends the test's call instead.
struct NoMoreInput {};

// A console as the terminal sees it through ConsoleDevice: modes, a screen
// buffer of cells, a window on it, an input queue and the control handler.
class FakeConsole : public ConsoleDevice {
public:
    Modes current{kUserInputMode, kUserOutputMode, kUserCodePage, kUserCodePage};
    bool takesSequences = false;
    // Both ends are inclusive: columns 0 to 79 and rows 10 to 34 make 80 by 25. Starting at row 10
    // tells window rows from buffer rows, since mixing them up would miss by ten.
    SMALL_RECT window{0, 10, 79, 34};
    std::vector<CHAR_INFO> buffer = std::vector<CHAR_INFO>(kBufferWidth * kBufferHeight, blank());
    std::vector<int> cellsWritten;  // the cells of each write
    std::vector<std::wstring> rowsWritten;  // the first row of each write, as text
    std::wstring text;
    COORD cursor{0, 0};
    CONSOLE_CURSOR_INFO cursorShape{25, TRUE};
    std::deque<INPUT_RECORD> input;
    // The window each resize record brings, applied as it is read.
    std::deque<SMALL_RECT> resizes;
    PHANDLER_ROUTINE handler = nullptr;
    int flushes = 0;
    // Typed while the program waits with nothing left to read; called once.
    std::function<void()> whileWaiting;

    // A dot is neither the space the terminal clears with nor a letter the tests draw, so a cell
    // still showing a dot has not been written.
    static CHAR_INFO blank() {
        CHAR_INFO c{};
        c.Char.UnicodeChar = L'.';
        c.Attributes = 0x07;
        return c;
    }

    bool modes(Modes& out) override {
        out = current;
        return true;
    }
    bool setInputMode(DWORD mode) override {
        current.input = mode;
        return true;
    }
    bool setOutputMode(DWORD mode) override {
        // A refusal leaves the mode in force unchanged, as a console without sequences does. The
        // terminal learns from the false result that it has to draw with cells.
        if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) && !takesSequences) return false;
        current.output = mode;
        return true;
    }
    void setCodePages(UINT in, UINT out) override {
        current.inputCodePage = in;
        current.outputCodePage = out;
    }
    bool screen(CONSOLE_SCREEN_BUFFER_INFO& out) override {
        out = {};
        out.dwSize = {kBufferWidth, kBufferHeight};
        out.srWindow = window;
        return true;
    }
    void writeCells(const CHAR_INFO* cells, COORD size, SMALL_RECT region) override {
        int n = 0;
        std::wstring first;
        // region is in buffer coordinates with inclusive ends, while cells starts at the region's
        // top left corner and has size.X cells to a row. With Top 21 and Left 39, the cell for row
        // 22, column 41 is number size.X + 2.
        for (SHORT y = region.Top; y <= region.Bottom; ++y)
            for (SHORT x = region.Left; x <= region.Right; ++x) {
                const CHAR_INFO& c = cells[(y - region.Top) * size.X + (x - region.Left)];
                if (y == region.Top) first.push_back(c.Char.UnicodeChar);
                if (x < kBufferWidth && y < kBufferHeight) buffer[y * kBufferWidth + x] = c;
                // Cells outside the buffer are counted too, though not stored, so cellsWritten
                // tells how much the terminal asked for.
                ++n;
            }
        cellsWritten.push_back(n);
        rowsWritten.push_back(first);
    }
    void writeText(std::wstring_view t) override { text += t; }
    void setCursorPosition(COORD at) override { cursor = at; }
    bool cursorInfo(CONSOLE_CURSOR_INFO& out) override {
        out = cursorShape;
        return true;
    }
    void setCursorInfo(const CONSOLE_CURSOR_INFO& info) override { cursorShape = info; }
    Ready wait(HANDLE wake, DWORD) override {
        // The exchange empties whileWaiting before the call, which makes it run once only. It
        // comes before the check of the queue so that the input it adds ends this same wait.
        if (input.empty() && whileWaiting) std::exchange(whileWaiting, nullptr)();
        if (!input.empty()) return Ready::Input;
        // The zero timeout only asks whether the event is set. The caller's own timeout is
        // ignored, so no test waits for real time to pass.
        if (::WaitForSingleObject(wake, 0) == WAIT_OBJECT_0) return Ready::Wake;
        throw NoMoreInput{};
    }
    bool readInput(INPUT_RECORD* records, DWORD count, DWORD& got) override {
        got = 0;
        while (!input.empty() && got < count) {
            // The window changes when its record is read and not when it is queued, so until then
            // the terminal sees the old size. One read can take several records, and the last of
            // their windows is then in force.
            if (input.front().EventType == WINDOW_BUFFER_SIZE_EVENT && !resizes.empty()) {
                window = resizes.front();
                resizes.pop_front();
            }
            records[got++] = input.front();
            input.pop_front();
        }
        return true;
    }
    void flushInput() override {
        input.clear();
        ++flushes;
    }
    // The handler is kept so that a test can call it directly, as the system would on a Ctrl+Break
    // or a closed window. Null means that none is installed.
    void setControlHandler(PHANDLER_ROUTINE h, bool add) override { handler = add ? h : nullptr; }

    // Queues the press alone, with no release after it. Letters have their capital's code as
    // virtual key, so a plain a is 'A' with the character L'a'.
    void key(WORD virtualKey, wchar_t character, DWORD state = 0) {
        INPUT_RECORD r{};
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = TRUE;
        r.Event.KeyEvent.wRepeatCount = 1;
        r.Event.KeyEvent.wVirtualKeyCode = virtualKey;
        r.Event.KeyEvent.uChar.UnicodeChar = character;
        r.Event.KeyEvent.dwControlKeyState = state;
        input.push_back(r);
    }
    // The record carries the buffer's size, which stays the same. The window goes into resizes,
    // one for each record and in the same order, and readInput pairs them up again.
    void resize(SMALL_RECT to) {
        INPUT_RECORD r{};
        r.EventType = WINDOW_BUFFER_SIZE_EVENT;
        r.Event.WindowBufferSizeEvent.dwSize = {kBufferWidth, kBufferHeight};
        input.push_back(r);
        resizes.push_back(to);
    }
    // What the buffer shows at row and column of the window, from 1.
    const CHAR_INFO& at(int row, int column) const {
        // Row 1, column 1 of the starting window is cell 10 * 120 + 0 = 1200. Nothing keeps row
        // within the window: one row past its end reads the buffer below it, which the tests of
        // small windows use.
        return buffer[(window.Top + row - 1) * kBufferWidth + window.Left + column - 1];
    }
    std::wstring windowRow(int row, int columns = 80) const {
        std::wstring out;
        for (int c = 1; c <= columns; ++c) out.push_back(at(row, c).Char.UnicodeChar);
        return out;
    }
};

TextBuffer screenOf(char ch, std::uint8_t attr) {
    TextBuffer cells;
    cells.fill(Cell{static_cast<std::uint8_t>(ch), attr});
    return cells;
}

struct WindowsTerminalTest : ::testing::Test {
    FakeConsole console;
};

TEST_F(WindowsTerminalTest, TakesTheConsoleAndHandsItBackWithItsCodePages) {
    {
        WindowsTerminal terminal(console, {});
        EXPECT_EQ(console.current.input & (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                           ENABLE_MOUSE_INPUT),
                  0u)
            << "no line input, no echo, Ctrl+C a key";
        EXPECT_NE(console.current.input & ENABLE_WINDOW_INPUT, 0u) << "resizes reported";
        EXPECT_NE(console.current.input & ENABLE_QUICK_EDIT_MODE, 0u) << "the user's quick edit kept";
        EXPECT_EQ(console.current.inputCodePage, 437u);
        EXPECT_EQ(console.current.outputCodePage, 437u);
        EXPECT_NE(console.handler, nullptr);
        EXPECT_FALSE(terminal.drawsWithSequences());
    }
    // The destructor has run by now, so these are the user's modes and code pages put back, bit
    // for bit.
    EXPECT_EQ(console.current.input, kUserInputMode);
    EXPECT_EQ(console.current.output, kUserOutputMode);
    EXPECT_EQ(console.current.inputCodePage, kUserCodePage);
    EXPECT_EQ(console.current.outputCodePage, kUserCodePage);
    EXPECT_EQ(console.handler, nullptr);
}

TEST_F(WindowsTerminalTest, CtrlCIsAKeyAndCtrlBreakThePcsBreak) {
    WindowsTerminal terminal(console, {});
    console.key('C', 3, LEFT_CTRL_PRESSED);
    // Ctrl+C arrives as character 3, since processed input is off and the console no longer turns
    // it into a signal.
    EXPECT_EQ(terminal.waitKey(), Key::character(3));

    console.key('A', L'a');
    console.key('B', L'b');
    ASSERT_NE(console.handler, nullptr);
    // TRUE tells the system that the event is dealt with, so it does not end the program. The
    // break is then read as a key by the next waitKey, ahead of the a and b typed before it.
    EXPECT_TRUE(console.handler(CTRL_BREAK_EVENT));
    EXPECT_EQ(terminal.waitKey(), Key::ctrlBreak());
    EXPECT_EQ(terminal.pollKey(), std::nullopt) << "the keys typed before it are gone";
    EXPECT_GE(console.flushes, 1);
}

TEST_F(WindowsTerminalTest, ABreakWakesAWaitingRead) {
    WindowsTerminal terminal(console, {});
    // The exception passes through waitKey and leaves the terminal usable. The break that follows
    // is found by a fresh call with the input queue still empty, so only the handler can have
    // brought it.
    EXPECT_THROW(terminal.waitKey(), NoMoreInput) << "with nothing typed the read waits";
    console.handler(CTRL_BREAK_EVENT);
    EXPECT_EQ(terminal.waitKey(), Key::ctrlBreak());
}

TEST_F(WindowsTerminalTest, ClosingTheWindowHandsTheConsoleBackAtOnce) {
    WindowsTerminal terminal(console, {});
    TextCursor cursor{true, 5, 10};
    terminal.present(screenOf('x', 0x1F), cursor);
    EXPECT_FALSE(console.handler(CTRL_CLOSE_EVENT)) << "the system goes on to end the program";
    // The terminal still exists here, so it is the handler that has put the modes back. After a
    // close the system ends the process, and no destructor could be counted on.
    EXPECT_EQ(console.current.input, kUserInputMode);
    EXPECT_EQ(console.current.outputCodePage, kUserCodePage);
    // Screen rows count from 1 and buffer rows from 0: row 5 in a window starting at 10 is buffer
    // row 14. From its first column the line end then moves below it.
    EXPECT_EQ(console.cursor.Y, console.window.Top + 4);
    EXPECT_EQ(console.cursor.X, 0);
    EXPECT_EQ(console.text, L"\r\n") << "the line below the cursor's";
    EXPECT_TRUE(console.cursorShape.bVisible);
}

TEST_F(WindowsTerminalTest, CtrlCSentByAnotherProgramEndsItWithTheConsoleHandedBack) {
    WindowsTerminal terminal(console, {});
    EXPECT_FALSE(console.handler(CTRL_C_EVENT));
    EXPECT_EQ(console.current.input, kUserInputMode);
}

TEST_F(WindowsTerminalTest, WritesCellsAndThenOnlyTheCellsThatChanged) {
    WindowsTerminal terminal(console, {});
    TextBuffer cells = screenOf(' ', 0x07);
    // Character 201 is the double top left corner in code page 437, which the terminal has to turn
    // into Unicode for the console.
    cells[cellIndex(1, 1)] = Cell{201, 0x1F};
    // 0x9E is the blink bit 0x80, blue background 0x10 and yellow 0x0E. Without the blink bit 0x1E
    // is left, the same colours drawn steady.
    cells[cellIndex(25, 80)] = Cell{'Z', 0x9E};  // blinking yellow on blue
    terminal.present(cells, {});
    EXPECT_EQ(console.at(1, 1).Char.UnicodeChar, L'╔');
    EXPECT_EQ(console.at(1, 1).Attributes, 0x1F);
    EXPECT_EQ(console.at(25, 80).Char.UnicodeChar, L'Z');
    EXPECT_EQ(console.at(25, 80).Attributes, 0x1E) << "the console has no blink: steady";
    EXPECT_FALSE(console.cursorShape.bVisible);

    console.cellsWritten.clear();
    cells[cellIndex(12, 40)] = Cell{'q', 0x4F};
    cells[cellIndex(12, 44)] = Cell{'r', 0x4F};
    terminal.present(cells, {true, 12, 45});
    // Columns 40 to 44 go out as one piece of five cells, the three unchanged ones between the two
    // letters included.
    EXPECT_EQ(console.cellsWritten, std::vector<int>{5}) << "one row, from the first change to the last";
    // Offset 39 in the text is column 40, as columns count from 1.
    EXPECT_EQ(console.windowRow(12).substr(39, 5), L"q   r");
    EXPECT_EQ(console.cursor.X, 44);
    EXPECT_EQ(console.cursor.Y, console.window.Top + 11);
    EXPECT_TRUE(console.cursorShape.bVisible);

    console.cellsWritten.clear();
    terminal.present(cells, {true, 12, 45});
    EXPECT_TRUE(console.cellsWritten.empty()) << "nothing changed, nothing written";
}

TEST_F(WindowsTerminalTest, AWindowLargerThanTheScreenIsClearedAroundIt) {
    // 100 columns by 40 rows. The screen fills only the first 80 by 25, and the rest has to turn
    // from dots to spaces.
    console.window = {0, 0, 99, 39};
    WindowsTerminal terminal(console, {});
    terminal.present(screenOf('x', 0x07), {});
    EXPECT_EQ(console.at(30, 90).Char.UnicodeChar, L' ');
    EXPECT_EQ(console.at(25, 80).Char.UnicodeChar, L'x');
    EXPECT_EQ(console.at(26, 1).Char.UnicodeChar, L' ');
}

TEST_F(WindowsTerminalTest, ASmallWindowShowsTheNoticeUntilItIsLargeEnough) {
    // 60 columns by 20 rows, too small both ways, so present stays at the notice until a resize
    // lets it go on.
    console.window = {0, 10, 59, 29};
    WindowsTerminal terminal(console, {});
    console.key('A', L'a');
    console.resize({0, 10, 69, 29});  // still too small
    // The window that fits is queued only once the terminal has read everything and waits. Queued
    // beside the first resize, it could be taken in the same read, and the notice at 70 columns
    // would never be drawn.
    console.whileWaiting = [&] { console.resize({0, 10, 79, 34}); };
    terminal.present(screenOf('x', 0x07), {});
    int notices = 0;
    // Only the first 49 characters are compared, which fit on one row even at 60 columns, however
    // the rest is broken into lines.
    for (const std::wstring& row : console.rowsWritten)
        if (row.starts_with(L"Errandkeeper Today needs a terminal of at least 8")) ++notices;
    EXPECT_EQ(notices, 2) << "once, and again at the new size";
    EXPECT_EQ(console.windowRow(1), std::wstring(80, L'x')) << "the screen once the window fits";
    console.key('B', L'b');
    EXPECT_EQ(terminal.waitKey(), Key::character('b')) << "the key typed at the notice was dropped";
}

TEST_F(WindowsTerminalTest, CtrlCAtTheNoticeEndsTheProgramWithTheConsoleHandedBack) {
    console.window = {0, 0, 59, 19};
    {
        WindowsTerminal terminal(console, {});
        console.key('C', 3, LEFT_CTRL_PRESSED);
        try {
            // present throws out of its wait at the notice, and the console is handed back when
            // the terminal goes out of scope during the unwinding.
            terminal.present(screenOf('x', 0x07), {});
            ADD_FAILURE() << "the notice was left";
        } catch (const ProgramEnd& end) {
            EXPECT_NE(end.status(), 0);
        }
    }
    EXPECT_EQ(console.current.input, kUserInputMode);
    // The window starts at buffer row 0, so the notice takes rows 0 to 2 and row 3 is the first
    // one free.
    EXPECT_EQ(console.cursor.Y, 3) << "below the notice, three lines at 60 columns";
}

TEST_F(WindowsTerminalTest, A24RowWindowShowsTheScreenButItsLastRow) {
    console.window = {0, 0, 79, 23};
    WindowsTerminal terminal(console, {});
    TextBuffer cells = screenOf('x', 0x07);
    // Row 25 gets a letter of its own, so it would be noticed if it took the place of row 24 or
    // were written past the window.
    for (int c = 1; c <= 80; ++c) cells[cellIndex(25, c)] = Cell{'z', 0x07};
    terminal.present(cells, {});
    EXPECT_EQ(console.windowRow(24), std::wstring(80, L'x'));
    // Row 25 of a 24-row window is the buffer row just below it, and it still holds the dots it
    // began with.
    EXPECT_EQ(console.windowRow(25), std::wstring(80, L'.')) << "nothing written below the window";
}

// tmux's pane on a terminal of 24 rows, or a console window made that small.
TEST_F(WindowsTerminalTest, A23RowWindowShowsRowsOneTo23UntilTheProgramWritesBelowThem) {
    console.window = {0, 0, 79, 22};
    WindowsTerminal terminal(console, {});
    TextBuffer cells = screenOf(' ', 0x07);
    // Each row starts with its own letter, which tells the rows in view: row 1 is A, row 23 is W
    // and row 24 is X.
    for (int r = 1; r <= kRows; ++r) cells[cellIndex(r, 1)] = Cell{static_cast<std::uint8_t>('A' + r - 1), 0x07};
    terminal.setLowestWritten(23);
    terminal.present(cells, {});
    EXPECT_EQ(console.at(1, 1).Char.UnicodeChar, L'A');
    EXPECT_EQ(console.at(23, 1).Char.UnicodeChar, L'W');

    terminal.setLowestWritten(24);
    terminal.present(cells, {true, 24, 5});
    EXPECT_EQ(console.at(1, 1).Char.UnicodeChar, L'B') << "the bottom rows, down to row 24";
    EXPECT_EQ(console.at(23, 1).Char.UnicodeChar, L'X');
    EXPECT_EQ(console.at(24, 1).Char.UnicodeChar, L'.') << "nothing written below the window";
    EXPECT_EQ(console.cursor.Y, console.window.Top + 22);
    EXPECT_EQ(console.cursor.X, 4);

    // Zero takes the view back to the top: no row has been written that the first 23 would leave
    // out.
    terminal.setLowestWritten(0);
    terminal.present(cells, {});
    EXPECT_EQ(console.at(1, 1).Char.UnicodeChar, L'A') << "rows 1 to 23 again after a clear";
}

TEST_F(WindowsTerminalTest, AResizeWhileWaitingRedrawsEverything) {
    WindowsTerminal terminal(console, {});
    terminal.present(screenOf('x', 0x07), {});
    console.cellsWritten.clear();
    // The size stays 80 by 25, but the window moves from buffer row 10 up to row 0. Its first ten
    // rows show dots until all is drawn again.
    console.resize({0, 0, 79, 24});
    console.key('A', L'a');
    EXPECT_EQ(terminal.waitKey(), Key::character('a'));
    EXPECT_EQ(console.windowRow(25), std::wstring(80, L'x')) << "drawn again where the window now is";
    // Cells go out row by row, so a whole screen takes at least 25 writes.
    EXPECT_GE(console.cellsWritten.size(), 25u);
}

TEST_F(WindowsTerminalTest, TheLauncherHasTheConsoleAndItsKeysWhileItRuns) {
    WindowsTerminal terminal(console, {});
    terminal.present(screenOf('x', 0x07), {});
    terminal.release();
    EXPECT_EQ(console.current.input, kUserInputMode);
    EXPECT_EQ(console.current.inputCodePage, kUserCodePage);
    // While released, the handler still claims both events. Returning FALSE would let the system
    // end this program while the launcher is running.
    EXPECT_TRUE(console.handler(CTRL_C_EVENT)) << "its Ctrl+C does not end this program";
    EXPECT_TRUE(console.handler(CTRL_BREAK_EVENT));

    terminal.retake();
    EXPECT_EQ(console.current.inputCodePage, 437u);
    console.key('A', L'a');
    // The break that came during the release must not be kept: otherwise this read would return it
    // instead of the a.
    EXPECT_EQ(terminal.waitKey(), Key::character('a')) << "the launcher's Ctrl+Break is not this program's";
    console.cellsWritten.clear();
    // These are the same cells as before the release. Usually that writes nothing, but the
    // launcher may have changed the screen, so retake has to make the terminal forget what it
    // drew.
    terminal.present(screenOf('x', 0x07), {});
    int cells = 0;
    for (int n : console.cellsWritten) cells += n;
    EXPECT_GE(cells, 80 * 25) << "everything drawn again";
}

TEST_F(WindowsTerminalTest, PlainTextGoesOutAsTextBeforeAnyScreen) {
    {
        WindowsTerminal terminal(console, {});
        // \xB3 is the vertical line in code page 437 and reaches the console as its Unicode
        // character.
        terminal.plain("\r\nFile not found \xB3 ERKP");
        terminal.bell();
        EXPECT_EQ(console.text, L"\r\nFile not found │ ERKP\a");
    }
    // The text stopped in the middle of a line, so the destructor adds a line end. No screen was
    // drawn, so there is nothing else to add.
    EXPECT_EQ(console.text, L"\r\nFile not found │ ERKP\a\r\n") << "the line ended at the end";
}

TEST_F(WindowsTerminalTest, DrawsWithSequencesWhereTheConsoleTakesThem) {
    // Has to be set before the terminal is built, since the constructor tries the output mode and
    // settles the way of drawing.
    console.takesSequences = true;
    {
        WindowsTerminal terminal(console, {true});
        EXPECT_TRUE(terminal.drawsWithSequences());
        EXPECT_NE(console.current.output & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
        TextBuffer cells = screenOf(' ', 0x07);
        cells[cellIndex(3, 3)] = Cell{'B', 0x9E};
        terminal.present(cells, {});
        // Attribute 0x9E becomes 93 for yellow, 44 for the blue background and 5 for blink, the
        // bit that drawing with cells has to drop.
        EXPECT_NE(console.text.find(L"93;44;5m"), std::wstring::npos) << "blink shows this way";
        EXPECT_TRUE(console.cellsWritten.empty());
    }
    EXPECT_EQ(console.current.output, kUserOutputMode);
}

TEST_F(WindowsTerminalTest, AConsoleWithoutSequencesIsDrawnWithCells) {
    // Sequences are asked for, but setOutputMode refuses them here, and the terminal falls back to
    // cells without failing.
    WindowsTerminal terminal(console, {true});
    EXPECT_FALSE(terminal.drawsWithSequences());
    terminal.present(screenOf('x', 0x07), {});
    EXPECT_FALSE(console.cellsWritten.empty());
}

}  // namespace
}  // namespace erkp::platform
