// The screen's size: a resize or a continue draws the screen again from the
// model, and a terminal too small for it shows a notice instead.
#include <poll.h>
#include <string>
#include <sys/ioctl.h>

#include "platform/posix_terminal.h"
#include "platform/posix_terminal_signals.h"

namespace erkp::platform {

using terminal_signals::shared;

namespace {

constexpr std::string_view kTooSmall = "Errandkeeper Today needs a terminal of at least 80 columns by 25 rows.";

}  // namespace

bool PosixTerminal::fits() const {
    winsize size{};
    if (::ioctl(options_.output, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return true;
    return size.ws_col >= kColumns && size.ws_row >= kRows;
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
    if (fits()) {
        draw();
    } else if (mayWaitForRoom) {
        waitForRoom();
        draw();
    } else if (!noticeShown_ || continued) {
        showNotice();
    }
}

void PosixTerminal::showNotice() {
    writeAll(std::string("\x1b[0m\x1b[H\x1b[2J\x1b[?25l").append(kTooSmall));
    noticeShown_ = true;
    updateFarewell();
}

// Nothing is read from the keyboard meanwhile: what the user types waits in
// the terminal's queue until the screen can be seen again.
void PosixTerminal::waitForRoom() {
    bool show = true;
    while (!fits()) {
        if (show || shared.continued) {
            shared.continued = 0;
            showNotice();
            show = false;
        }
        pollfd wake{shared.wakeRead, POLLIN, 0};
        if (::poll(&wake, 1, -1) > 0) terminal_signals::drainWakes();
        shared.resized = 0;
    }
    noticeShown_ = false;
    renderer_.invalidate();
}

}  // namespace erkp::platform
