// The screen's size: a resize or a continue draws the screen again from the
// model, and a terminal too small for it shows a notice instead.
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/terminal/key_decoder.h"
#include "platform/posix/terminal.h"
#include "platform/posix/terminal_signals.h"
#include "platform/terminal/screen_room.h"

namespace erkp::platform {

using terminal_signals::shared;

// A terminal that tells no size is taken to have room for the whole screen.
bool PosixTerminal::fits() {
    winsize size{};
    if (::ioctl(options_.output, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        window_.setRows(kRows);
        renderer_.setRows(kRows);
        renderer_.setTerminalSize(0, 0);
        return true;
    }
    window_.setRows(size.ws_row);
    renderer_.setRows(window_.rows());
    renderer_.setTerminalSize(size.ws_col, size.ws_row);
    return roomFor(size.ws_col, size.ws_row);
}

void PosixTerminal::handleScreenEvents(bool mayWaitForRoom) {
    terminal_signals::drainWakes();
    const bool resized = shared.resized != 0;
    const bool continued = shared.continued != 0;
    shared.resized = 0;
    shared.continued = 0;
    if (!resized && !continued) return;
    renderer_.invalidate();
    if (!taken_ || released_) return;
    switch (notice_.afterChange(fits(), mayWaitForRoom, continued, noticeColumns())) {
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

// The width the notice is wrapped to: the window's, where it tells one.
int PosixTerminal::noticeColumns() const {
    winsize size{};
    const bool known = ::ioctl(options_.output, TIOCGWINSZ, &size) == 0 && size.ws_col != 0;
    return known ? size.ws_col : kColumns;
}

void PosixTerminal::showNotice() {
    std::string notice = "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
    const int columns = noticeColumns();
    const std::vector<std::string_view> lines = tooSmallNoticeLines(columns);
    for (std::size_t n = 0; n < lines.size(); ++n) notice.append(n == 0 ? "" : "\r\n").append(lines[n]);
    writeAll(notice);
    notice_.noticeDrawn(columns);
    updateFarewell();
}

// The keys typed meanwhile are read and dropped, so that none of them acts
// on a screen the user could not see; Ctrl+C and Ctrl+\ leave.  A window
// still too small but of another width gets the notice wrapped for it.
void PosixTerminal::waitForRoom() {
    bool show = true;
    while (!fits()) {
        if (show || shared.continued || !notice_.standsFor(noticeColumns())) {
            shared.continued = 0;
            showNotice();
            show = false;
        }
        pollfd fds[2] = {{options_.input, POLLIN, 0}, {shared.wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) > 0) {
            if (fds[1].revents != 0) terminal_signals::drainWakes();
            if (fds[0].revents != 0) dropKeysAtNotice();
        }
        shared.resized = 0;
    }
    // What came in up to the moment the screen returned was typed at the notice too.
    for (pollfd input{options_.input, POLLIN, 0}; ::poll(&input, 1, 0) > 0;) dropKeysAtNotice();
    renderer_.invalidate();
}

// Ctrl+C and Ctrl+\ end the program the way their signals do where the
// terminal makes them signals; any other byte is dropped, and with it any
// sequence begun before.
void PosixTerminal::dropKeysAtNotice() {
    std::uint8_t bytes[256];
    const ssize_t n = ::read(options_.input, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) throw ProgramEnd(128 + SIGHUP);  // the terminal hung up
    for (ssize_t i = 0; i < n; ++i) {
        if (bytes[i] == kInterruptByte) terminal_signals::endAs(SIGINT);
        if (bytes[i] == kBreakByte) terminal_signals::endAs(SIGQUIT);
    }
    keys_.reset();
}

}  // namespace erkp::platform
