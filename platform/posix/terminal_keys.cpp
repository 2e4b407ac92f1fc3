// The key reader: the terminal's bytes read as they come and turned into PC
// keys, an Esc settled by the short timeout when nothing follows it.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/posix/terminal.h"
#include "platform/posix/terminal_signals.h"

namespace erkp::platform {

using terminal_signals::shared;

namespace {

// The monotonic clock is used because setting the system time must not stretch or cut a timeout.
long long monotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace

std::optional<Key> PosixTerminal::pollKey() { return nextKey(false); }

// The dereference holds because nextKey() returns empty only when wait is false.
Key PosixTerminal::waitKey() { return *nextKey(true); }

void PosixTerminal::discardTypeahead() {
    ::tcflush(options_.input, TCIFLUSH);
    // The flush empties only the kernel's queue; bytes already read are held in keys_.
    keys_.reset();
}

std::optional<Key> PosixTerminal::nextKey(bool wait) {
    for (;;) {
        if (std::optional<Key> key = keys_.next()) return key;
        if (keys_.pending()) {
            // The rest of a sequence comes at once or not at all.
            const long long left = options_.escTimeoutMs - (monotonicMs() - lastInputMs_);
            // With a timeout of 50 ms and the last input 20 ms ago, a waiting caller waits 30 ms
            // more, a polling one not at all.
            if (awaitInput(wait ? static_cast<int>(std::max(0LL, left)) : 0, wait)) {
                readInput();
                continue;
            }
            // A poll leaves the unfinished sequence pending, and a later call settles it once the
            // time is up.
            if (left > 0 && !wait) return std::nullopt;
            keys_.timeout();
            continue;
        }
        if (awaitInput(wait ? -1 : 0, wait)) {
            readInput();
            continue;
        }
        if (!wait) return std::nullopt;
    }
}

bool PosixTerminal::awaitInput(int timeoutMs, bool mayWaitForRoom) {
    // Fixed once, so that interruptions and wake-ups do not extend the wait.
    const long long deadline = timeoutMs < 0 ? 0 : monotonicMs() + timeoutMs;
    for (;;) {
        // The wake pipe is drained before the flags are read, so a resize after this leaves a byte
        // that ends the poll at once.
        handleScreenEvents(mayWaitForRoom);
        pollfd fds[2] = {{options_.input, POLLIN, 0}, {shared.wakeRead, POLLIN, 0}};
        int wait = -1;
        if (timeoutMs >= 0) wait = static_cast<int>(std::max(0LL, deadline - monotonicMs()));
        const int ready = ::poll(fds, 2, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (ready == 0) return false;
        // A wake goes before input: the screen is brought up to date before a key is taken.
        if (fds[1].revents != 0) continue;
        if (!notice_.shown()) return true;
        dropKeysAtNotice();
    }
}

void PosixTerminal::readInput() {
    for (;;) {
        const std::span<std::uint8_t> room = keys_.room();
        const ssize_t n = ::read(options_.input, room.data(), room.size());
        if (n > 0) {
            keys_.filled(static_cast<std::size_t>(n));
            // The Esc timeout counts from here.
            lastInputMs_ = monotonicMs();
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        // The terminal hung up: end as its hang-up signal would.
        throw ProgramEnd(128 + SIGHUP);
    }
}

}  // namespace erkp::platform
