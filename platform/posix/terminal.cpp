// The terminal's life cycle and its modes, and the output: raw mode taken at
// the start and handed back on every way out, frames and plain text written.
// The signal handlers, the screen size and the key reader have files of
// their own (terminal_signals.cpp, terminal_size.cpp,
// terminal_keys.cpp).
#include "platform/posix/terminal.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <termios.h>
#include <unistd.h>
#include <utility>

#include "platform/cp437.h"
#include "platform/posix/system_calls.h"
#include "platform/posix/terminal_signals.h"

namespace erkp::platform {

using terminal_signals::shared;
using terminal_signals::SignalsHeld;

namespace {

termios rawModeOf(termios t) {
    // No signals from Ctrl+C or Ctrl+\, no flow control: they are keys here.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

}  // namespace

// ------------------------------------------------------------- life cycle

PosixTerminal::PosixTerminal(Options options) : options_(options), renderer_(options.depth, options.erasing) {
    if (shared.inUse) throw std::logic_error("the terminal is already taken");
    termios saved{};
    if (::tcgetattr(options.input, &saved) != 0) throw std::system_error(errno, std::generic_category(), "tcgetattr");
    int wake[2];
    if (posix::calls::nonBlockingPipe(wake) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    Descriptor wakeRead(wake[0]), wakeWrite(wake[1]);

    shared.inUse = true;
    shared.input = options.input;
    shared.output = options.output;
    shared.saved = saved;
    shared.raw = rawModeOf(saved);
    shared.wakeRead = wake[0];
    shared.wakeWrite = wake[1];
    shared.resized = 0;
    shared.continued = 0;
    updateFarewell();
    frame_.reserve(32 * 1024);

    terminal_signals::installHandlers();
    shared.owned = 1;
    // TCSANOW, not TCSAFLUSH: keys typed before the start are kept.
    if (::tcsetattr(options.input, TCSANOW, &shared.raw) != 0) {
        const int error = errno;
        shared.owned = 0;
        terminal_signals::restoreHandlers();
        shared.inUse = false;
        throw std::system_error(error, std::generic_category(), "tcsetattr");
    }
    shared.rawActive = 1;
    wakeRead_ = std::move(wakeRead);
    wakeWrite_ = std::move(wakeWrite);
    // The output is the same terminal, or one of its own with its output
    // processing off too: a line feed then only moves down.
    termios output{};
    renderer_.setPlainLineFeed(::tcgetattr(options.output, &output) == 0 && (output.c_oflag & OPOST) == 0);
}

PosixTerminal::~PosixTerminal() {
    release();
    terminal_signals::restoreHandlers();
    shared.inUse = false;
    // The wake pipe closes after this, with its handlers gone.
}

void PosixTerminal::release() {
    SignalsHeld held;
    shared.owned = 0;
    terminal_signals::handBack();
    released_ = true;
}

void PosixTerminal::retake() {
    {
        SignalsHeld held;
        shared.owned = 1;
        if (!shared.rawActive && ::tcsetattr(shared.input, TCSANOW, &shared.raw) == 0) shared.rawActive = 1;
    }
    released_ = false;
    renderer_.invalidate();
    updateFarewell();
}

// ---------------------------------------------------------------- output

void PosixTerminal::writeAll(std::string_view bytes) {
    SignalsHeld held;
    terminal_signals::writeRaw(options_.output, bytes.data(), bytes.size());
}

void PosixTerminal::updateFarewell() {
    std::string bytes;
    if (notice_.shown()) bytes = "\x1b[0m\x1b[?7h\r\n\x1b[?25h";
    else if (taken_) AnsiRenderer::appendFarewell(window_.cursorOf(cursor_), bytes);
    else if (!plainAtLineStart_) bytes = "\r\n";
    terminal_signals::setFarewell(bytes);
}

void PosixTerminal::present(const TextBuffer& cells, const TextCursor& cursor) {
    cells_ = cells;
    cursor_ = cursor;
    if (!taken_) {
        taken_ = true;
        renderer_.invalidate();
    }
    handleScreenEvents(true);
    if (!fits()) waitForRoom();
    draw();
}

void PosixTerminal::draw() {
    frame_.clear();
    window_.view(cells_, cursor_, shown_);
    renderer_.render(shown_, window_.cursorOf(cursor_), frame_);
    if (!frame_.empty()) writeAll(frame_);
    notice_.screenDrawn();
    updateFarewell();
}

void PosixTerminal::plain(std::string_view cp437Text) {
    std::string text;
    text.reserve(cp437Text.size());
    for (char c : cp437Text) {
        const auto code = static_cast<std::uint8_t>(c);
        // Line ends and the bell act as a teletype's; every other code is its glyph.
        if (code == '\r' || code == '\n' || code == '\a' || code == '\b' || code == '\t') text.push_back(c);
        else appendUtf8(text, unicodeOf(code));
    }
    if (text.empty()) return;
    writeAll(text);
    plainAtLineStart_ = text.back() == '\n';
    // Whatever was on the screen is no longer what the renderer drew.
    if (taken_) renderer_.invalidate();
    updateFarewell();
}

void PosixTerminal::bell() { writeAll("\a"); }

}  // namespace erkp::platform
