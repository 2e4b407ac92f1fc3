#include "platform/windows/terminal.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/windows/console_keys.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/leftovers.h"
#include "platform/terminal/screen_room.h"
#include "platform/windows/text.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef DISABLE_NEWLINE_AUTO_RETURN
#define DISABLE_NEWLINE_AUTO_RETURN 0x0008
#endif

namespace erkp::platform {

namespace {

// How the program ends when Ctrl+C or Ctrl+Break leaves the size notice: as
// the console's own handling of them ends a program.
constexpr int kInterruptedStatus = static_cast<int>(STATUS_CONTROL_C_EXIT);

// Code page 437 while the program runs: the cells are written in Unicode, but
// a console drawing with a raster font shows only the glyphs of its code page.
constexpr UINT kCodePage = 437;

// The attribute bits of a console cell are the PC's, but for bit 7: blink on
// the PC, a bright background on the console.
constexpr WORD kAttributeBits = 0x7F;

// ------------------------------------------------- what the handlers share
//
// Ctrl+Break, closing the window and a crash reach the program on another
// thread (or none it can wait for): they find here what hands the console
// back, kept up to date after every change under the lock.

struct Farewell {
    // Where the cursor goes, and whether a line end follows there.
    std::optional<COORD> at;
    bool lineEnd = false;
    // Sequences written instead, when they draw.
    std::wstring sequences;
};

struct Shared {
    std::recursive_mutex lock;
    bool inUse = false;
    ConsoleDevice* console = nullptr;
    ConsoleDevice::Modes saved{};
    ConsoleDevice::Modes ours{};
    std::optional<CONSOLE_CURSOR_INFO> savedCursor;
    // Whether the program's modes are in force, and whether another program
    // has the console.
    std::atomic<bool> owned{false};
    std::atomic<bool> released{false};
    std::atomic<int> breaks{0};
    HANDLE wake = nullptr;
    Farewell farewell;
    LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
    void (*previousAbort)(int) = SIG_DFL;
};
Shared shared;

void handBack() {
    std::unique_lock<std::recursive_mutex> held(shared.lock, std::try_to_lock);
    // A crash while another thread writes: the console is handed back all the same.
    if (!shared.owned) return;
    ConsoleDevice& console = *shared.console;
    const Farewell& f = shared.farewell;
    if (!f.sequences.empty()) console.writeText(f.sequences);
    if (f.at) console.setCursorPosition(*f.at);
    if (f.lineEnd) console.writeText(L"\r\n");
    if (shared.savedCursor) console.setCursorInfo(*shared.savedCursor);
    console.setInputMode(shared.saved.input);
    console.setOutputMode(shared.saved.output);
    console.setCodePages(shared.saved.inputCodePage, shared.saved.outputCodePage);
    shared.owned = false;
}

void takeModes() {
    std::lock_guard<std::recursive_mutex> held(shared.lock);
    ConsoleDevice& console = *shared.console;
    console.setInputMode(shared.ours.input);
    console.setOutputMode(shared.ours.output);
    console.setCodePages(kCodePage, kCodePage);
    shared.owned = true;
}

BOOL WINAPI onControl(DWORD event) {
    switch (event) {
        case CTRL_BREAK_EVENT:
            // While the launcher runs, Ctrl+Break is its own.
            if (shared.released) return TRUE;
            ++shared.breaks;
            ::SetEvent(shared.wake);
            return TRUE;
        case CTRL_C_EVENT:
            // Typed Ctrl+C is a key; this one was sent by another program,
            // and ends this one as it would any other.
            if (shared.released) return TRUE;
            removeLeftovers();
            handBack();
            return FALSE;
        default:
            // The window closes, or the session ends: the system ends the
            // process once this returns.
            removeLeftovers();
            handBack();
            return FALSE;
    }
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
    removeLeftovers();
    handBack();
    return shared.previousFilter ? shared.previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

void onAbort(int) {
    removeLeftovers();
    handBack();
}

DWORD inputModeOf(DWORD saved) {
    // No line input, no echo, and no Ctrl+C signal: every key comes as a key.
    // Quick edit and insert stay as the user set them.
    return (saved & (ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE)) | ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT;
}

CHAR_INFO cellOf(const Cell& cell) {
    CHAR_INFO out{};
    out.Char.UnicodeChar = static_cast<WCHAR>(unicodeOf(cell.ch));
    out.Attributes = static_cast<WORD>(cell.attr & kAttributeBits);
    return out;
}

}  // namespace

// ------------------------------------------------------------- life cycle

// Windows Terminal and the console's own sequences erase in the current
// colours, as xterm does.
WindowsTerminal::WindowsTerminal(ConsoleDevice& console, Options options)
    : console_(console), ansi_(false), renderer_(options.depth, Erasing::InColour) {
    std::lock_guard<std::recursive_mutex> held(shared.lock);
    if (shared.inUse) throw std::logic_error("the console is already taken");
    ConsoleDevice::Modes saved{};
    if (!console.modes(saved)) throw std::runtime_error("standard input and output must both be a console.");
    HANDLE wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!wake) throw std::runtime_error("cannot make an event");

    shared.inUse = true;
    shared.console = &console;
    shared.saved = saved;
    shared.wake = wake;
    shared.breaks = 0;
    shared.released = false;
    shared.farewell = {};
    CONSOLE_CURSOR_INFO cursor{};
    shared.savedCursor.reset();
    if (console.cursorInfo(cursor)) shared.savedCursor = cursor;

    shared.ours = saved;
    shared.ours.input = inputModeOf(saved.input);
    shared.ours.output = saved.output | ENABLE_PROCESSED_OUTPUT;
    if (options.ansi) {
        const DWORD sequences = shared.ours.output | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
        // A console that does not take them draws with cells.
        if (console.setOutputMode(sequences)) {
            shared.ours.output = sequences;
            ansi_ = true;
            // With no carriage return added to it.
            renderer_.setPlainLineFeed(true);
        }
        console.setOutputMode(saved.output);
    }
    frame_.reserve(32 * 1024);

    console.setControlHandler(onControl, true);
    shared.previousFilter = ::SetUnhandledExceptionFilter(onCrash);
    shared.previousAbort = std::signal(SIGABRT, onAbort);
    takeModes();
}

WindowsTerminal::~WindowsTerminal() {
    release();
    std::lock_guard<std::recursive_mutex> held(shared.lock);
    console_.setControlHandler(onControl, false);
    ::SetUnhandledExceptionFilter(shared.previousFilter);
    std::signal(SIGABRT, shared.previousAbort == SIG_ERR ? SIG_DFL : shared.previousAbort);
    ::CloseHandle(shared.wake);
    shared.wake = nullptr;
    shared.console = nullptr;
    shared.inUse = false;
}

void WindowsTerminal::release() {
    std::lock_guard<std::recursive_mutex> held(shared.lock);
    shared.released = true;
    handBack();
    released_ = true;
}

void WindowsTerminal::retake() {
    std::lock_guard<std::recursive_mutex> held(shared.lock);
    takeModes();
    shared.released = false;
    released_ = false;
    drawn_.reset();
    drawnCursor_.reset();
    renderer_.invalidate();
    updateFarewell();
}

// ---------------------------------------------------------------- output

void WindowsTerminal::updateFarewell() {
    std::lock_guard<std::recursive_mutex> held(shared.lock);
    Farewell f;
    if (notice_.shown()) {
        f.at = COORD{left_, static_cast<SHORT>(top_ + tooSmallNoticeLines(width_).size())};
    } else if (taken_ && ansi_) {
        std::string bytes;
        AnsiRenderer::appendFarewell(window_.cursorOf(cursor_), bytes);
        f.sequences = wideOfUtf8(bytes);
    } else if (taken_) {
        // As on a terminal: column 1 of the cursor's row, or of the row below
        // when the cursor stands further right.
        const TextCursor cursor = window_.cursorOf(cursor_);
        f.at = COORD{left_, static_cast<SHORT>(top_ + cursor.row - 1)};
        f.lineEnd = cursor.column != 1;
    } else if (!plainAtLineStart_) {
        f.lineEnd = true;
    }
    shared.farewell = std::move(f);
}

void WindowsTerminal::present(const TextBuffer& cells, const TextCursor& cursor) {
    cells_ = cells;
    cursor_ = cursor;
    if (!taken_) {
        taken_ = true;
        readWindow();
        invalidate();
    } else if (readWindow()) {
        // The window moved or changed size without a word.
        invalidate();
    }
    handleScreenEvents(true);
    if (!fits()) waitForRoom();
    draw();
}

void WindowsTerminal::invalidate() {
    drawn_.reset();
    drawnCursor_.reset();
    renderer_.invalidate();
}

void WindowsTerminal::draw() {
    std::lock_guard<std::recursive_mutex> held(shared.lock);
    window_.view(cells_, cursor_, shown_);
    shownCursor_ = window_.cursorOf(cursor_);
    if (ansi_) {
        frame_.clear();
        renderer_.render(shown_, shownCursor_, frame_);
        if (!frame_.empty()) console_.writeText(wideOfUtf8(frame_));
    } else {
        drawCells();
    }
    notice_.screenDrawn();
    updateFarewell();
}

void WindowsTerminal::drawCells() {
    if (!drawn_) {
        // The whole window blank first: it may be larger than the screen.
        const SHORT w = std::max<SHORT>(width_, kColumns), h = std::max<SHORT>(height_, static_cast<SHORT>(window_.rows()));
        std::vector<CHAR_INFO> blank(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), cellOf(Cell{}));
        console_.writeCells(blank.data(), COORD{w, h},
                            SMALL_RECT{left_, top_, static_cast<SHORT>(left_ + w - 1), static_cast<SHORT>(top_ + h - 1)});
    }
    std::array<CHAR_INFO, kColumns> row{};
    for (int r = 1; r <= window_.rows(); ++r) {
        int first = 1, last = kColumns;
        if (drawn_) {
            while (first <= kColumns && shown_[cellIndex(r, first)] == (*drawn_)[cellIndex(r, first)]) ++first;
            if (first > kColumns) continue;
            while (shown_[cellIndex(r, last)] == (*drawn_)[cellIndex(r, last)]) --last;
        }
        const int n = last - first + 1;
        for (int c = 0; c < n; ++c) row[static_cast<std::size_t>(c)] = cellOf(shown_[cellIndex(r, first + c)]);
        const SHORT y = static_cast<SHORT>(top_ + r - 1);
        console_.writeCells(row.data(), COORD{static_cast<SHORT>(n), 1},
                            SMALL_RECT{static_cast<SHORT>(left_ + first - 1), y, static_cast<SHORT>(left_ + last - 1), y});
    }
    drawn_ = shown_;

    const TextCursor& cursor = shownCursor_;
    if (!drawnCursor_ || drawnCursor_->row != cursor.row || drawnCursor_->column != cursor.column)
        console_.setCursorPosition(
            COORD{static_cast<SHORT>(left_ + cursor.column - 1), static_cast<SHORT>(top_ + cursor.row - 1)});
    if (!drawnCursor_ || drawnCursor_->visible != cursor.visible) {
        CONSOLE_CURSOR_INFO info = shared.savedCursor.value_or(CONSOLE_CURSOR_INFO{25, TRUE});
        info.bVisible = cursor.visible ? TRUE : FALSE;
        console_.setCursorInfo(info);
    }
    drawnCursor_ = cursor;
}

void WindowsTerminal::plain(std::string_view cp437Text) {
    std::wstring text;
    text.reserve(cp437Text.size());
    for (char c : cp437Text) {
        const auto code = static_cast<std::uint8_t>(c);
        // Line ends and the bell act as a teletype's; every other code is its glyph.
        if (code == '\r' || code == '\n' || code == '\a' || code == '\b' || code == '\t') text.push_back(c);
        else text.push_back(static_cast<wchar_t>(unicodeOf(code)));
    }
    if (text.empty()) return;
    std::lock_guard<std::recursive_mutex> held(shared.lock);
    console_.writeText(text);
    plainAtLineStart_ = text.back() == L'\n';
    // Whatever was on the screen is no longer what was drawn.
    if (taken_) invalidate();
    updateFarewell();
}

void WindowsTerminal::bell() {
    std::lock_guard<std::recursive_mutex> held(shared.lock);
    console_.writeText(L"\a");
}

// ---------------------------------------------------------------- the window

bool WindowsTerminal::readWindow() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!console_.screen(info)) return false;
    const SHORT left = info.srWindow.Left, top = info.srWindow.Top;
    const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
    const SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
    const bool changed = left != left_ || top != top_ || width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    window_.setRows(height);
    renderer_.setRows(window_.rows());
    renderer_.setTerminalSize(width, height);
    return changed;
}

bool WindowsTerminal::fits() const { return roomFor(width_, height_); }

void WindowsTerminal::handleScreenEvents(bool mayWaitForRoom) {
    if (!resized_) return;
    resized_ = false;
    readWindow();
    invalidate();
    if (!taken_ || released_) return;
    // A window that changed size has lost the notice's cells.
    switch (notice_.afterChange(fits(), mayWaitForRoom, true, width_)) {
    case SizeNotice::Step::WaitForRoom:
        waitForRoom();
        [[fallthrough]];
    case SizeNotice::Step::DrawScreen:
        draw();
        break;
    case SizeNotice::Step::ShowNotice:
        showNotice();
        break;
    case SizeNotice::Step::KeepNotice:
        break;
    }
}

void WindowsTerminal::showNotice() {
    std::lock_guard<std::recursive_mutex> held(shared.lock);
    const SHORT w = std::max<SHORT>(width_, 1), h = std::max<SHORT>(height_, 1);
    std::vector<CHAR_INFO> screen(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), cellOf(Cell{}));
    // A row for each line.
    std::size_t at = 0;
    std::wstring sequences = L"\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
    const std::vector<std::string_view> lines = tooSmallNoticeLines(w);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line = lines[n];
        for (std::size_t i = 0; i < line.size() && at + i < screen.size(); ++i)
            screen[at + i].Char.UnicodeChar = static_cast<wchar_t>(line[i]);
        at += static_cast<std::size_t>(w);
        if (n > 0) sequences += L"\r\n";
        sequences += wideOfUtf8(line);
    }
    if (ansi_) {
        console_.writeText(sequences);
    } else {
        console_.writeCells(screen.data(), COORD{w, h},
                            SMALL_RECT{left_, top_, static_cast<SHORT>(left_ + w - 1), static_cast<SHORT>(top_ + h - 1)});
        CONSOLE_CURSOR_INFO info = shared.savedCursor.value_or(CONSOLE_CURSOR_INFO{25, TRUE});
        info.bVisible = FALSE;
        console_.setCursorInfo(info);
    }
    notice_.noticeDrawn(w);
    invalidate();
    updateFarewell();
}

// The keys typed meanwhile are read and dropped, so that none of them acts
// on a screen the user could not see; Ctrl+C and Ctrl+Break leave.
void WindowsTerminal::waitForRoom() {
    bool show = true;
    while (!fits()) {
        if (show) {
            showNotice();
            show = false;
        }
        console_.wait(shared.wake, INFINITE);
        dropKeysAtNotice();
        if (resized_) {
            resized_ = false;
            if (readWindow()) show = true;
        }
    }
    // What came in up to the moment the screen returned was typed at the notice too.
    dropKeysAtNotice();
    invalidate();
}

void WindowsTerminal::dropKeysAtNotice() {
    readInput();
    const bool interrupted = shared.breaks > 0 || std::find(keys_.begin(), keys_.end(), Key::character(3)) != keys_.end();
    keys_.clear();
    shared.breaks = 0;
    if (interrupted) throw ProgramEnd(kInterruptedStatus);
}

// ---------------------------------------------------------------- input

std::optional<Key> WindowsTerminal::pollKey() { return nextKey(false); }

Key WindowsTerminal::waitKey() { return *nextKey(true); }

void WindowsTerminal::discardTypeahead() {
    console_.flushInput();
    keys_.clear();
}

std::optional<Key> WindowsTerminal::nextKey(bool wait) {
    for (;;) {
        handleScreenEvents(wait);
        if (shared.breaks > 0) {
            --shared.breaks;
            // As the PC's Ctrl+Break, which empties the keyboard's buffer first.
            keys_.clear();
            console_.flushInput();
            return Key::ctrlBreak();
        }
        if (!keys_.empty()) {
            Key key = keys_.front();
            keys_.pop_front();
            return key;
        }
        if (readInput()) continue;
        if (!wait) return std::nullopt;
        console_.wait(shared.wake, INFINITE);
    }
}

bool WindowsTerminal::readInput() {
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (!console_.readInput(records, static_cast<DWORD>(std::size(records)), got))
        // The console is gone: end as closing its window would.
        throw ProgramEnd(static_cast<int>(STATUS_CONTROL_C_EXIT));
    for (DWORD i = 0; i < got; ++i) {
        const INPUT_RECORD& record = records[i];
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            resized_ = true;
        } else if (record.EventType == KEY_EVENT) {
            const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
            ConsoleKeyEvent event{k.bKeyDown != FALSE, k.wVirtualKeyCode, k.wVirtualScanCode,
                                  static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState};
            if (auto key = pcKeyOf(event)) {
                // A held key's repeats, as many as the keyboard's buffer took.
                const int repeats = std::clamp<int>(k.wRepeatCount, 1, 16);
                for (int n = 0; n < repeats; ++n) keys_.push_back(*key);
            }
        }
    }
    return got > 0;
}

}  // namespace erkp::platform
