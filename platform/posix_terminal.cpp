#include "platform/posix_terminal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/cp437.h"
#include "platform/leftovers.h"

namespace erkp::platform {

namespace {

constexpr std::string_view kTooSmall = "Errandkeeper Today needs a terminal of at least 80 columns by 25 rows.";

// ------------------------------------------------- what the handlers share
//
// A signal handler can reach only static data, and only what is safe to touch
// at any moment: the saved modes, and the bytes that hand the terminal back,
// prepared in advance after every update in one of two slots so that a
// handler never sees a half-written one.

struct Farewell {
    std::array<char, 64> bytes{};
    std::size_t length = 0;
};

struct Shared {
    bool inUse = false;
    int input = -1;
    int output = -1;
    termios saved{};
    termios raw{};
    // Whether raw mode is in force, and whether it should be (false once released).
    volatile std::sig_atomic_t rawActive = 0;
    volatile std::sig_atomic_t owned = 0;
    std::array<Farewell, 2> farewell{};
    std::atomic<int> currentFarewell{0};
    // The handlers wake the key wait through this pipe.
    int wakeRead = -1;
    int wakeWrite = -1;
    volatile std::sig_atomic_t resized = 0;
    volatile std::sig_atomic_t continued = 0;
};
Shared shared;

static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kScreenSignals[] = {SIGWINCH, SIGCONT, SIGTSTP};

void writeRaw(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the terminal is gone; nothing more to do
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Async-signal-safe: write() and tcsetattr() only.
void handBack() {
    if (!shared.rawActive) return;
    const Farewell& f = shared.farewell[static_cast<std::size_t>(shared.currentFarewell.load())];
    writeRaw(shared.output, f.bytes.data(), f.length);
    ::tcsetattr(shared.input, TCSANOW, &shared.saved);
    shared.rawActive = 0;
}

// Raw mode again after a stop, set even when it seems in force: a shell may
// have put its own modes back while the process was stopped.
void takeAgain() {
    if (!shared.owned) return;
    ::tcsetattr(shared.input, TCSANOW, &shared.raw);
    shared.rawActive = 1;
    shared.continued = 1;
    const char wake = 'c';
    [[maybe_unused]] ssize_t ignored = ::write(shared.wakeWrite, &wake, 1);
}

void onEndingSignal(int sig) {
    handBack();
    removeLeftovers();
    ::_exit(128 + sig);
}

void onCrash(int sig) {
    handBack();
    removeLeftovers();
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered with the default action once this handler returns
}

void onResize(int) {
    const int savedErrno = errno;
    shared.resized = 1;
    const char wake = 'w';
    [[maybe_unused]] ssize_t ignored = ::write(shared.wakeWrite, &wake, 1);
    errno = savedErrno;
}

void onContinue(int) {
    const int savedErrno = errno;
    takeAgain();
    errno = savedErrno;
}

void onStop(int) {
    const int savedErrno = errno;
    handBack();
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGTSTP);
    // Stopped until continued; then the terminal is ours again.
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTSTP, &action, nullptr);
    takeAgain();
    errno = savedErrno;
}

struct SavedActions {
    struct sigaction ending[std::size(kEndingSignals)];
    struct sigaction crash[std::size(kCrashSignals)];
    struct sigaction screen[std::size(kScreenSignals)];
};
SavedActions savedActions;

void install(int sig, void (*handler)(int), int flags, struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // The ending signals wait while a handler of the others runs, so that
    // one hand-back never interrupts another.
    for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);
    for (int s : kScreenSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = flags;
    ::sigaction(sig, &action, previous);
}

void installHandlers() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        install(kEndingSignals[i], onEndingSignal, 0, &savedActions.ending[i]);
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
        install(kCrashSignals[i], onCrash, SA_RESETHAND, &savedActions.crash[i]);
    install(SIGWINCH, onResize, SA_RESTART, &savedActions.screen[0]);
    install(SIGCONT, onContinue, SA_RESTART, &savedActions.screen[1]);
    install(SIGTSTP, onStop, SA_RESTART, &savedActions.screen[2]);
}

void restoreHandlers() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        ::sigaction(kEndingSignals[i], &savedActions.ending[i], nullptr);
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
        ::sigaction(kCrashSignals[i], &savedActions.crash[i], nullptr);
    for (std::size_t i = 0; i < std::size(kScreenSignals); ++i)
        ::sigaction(kScreenSignals[i], &savedActions.screen[i], nullptr);
}

// Holds back the signals that write to the terminal while a frame goes out,
// so that no hand-back lands inside an escape sequence.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kEndingSignals) sigaddset(&set, s);
        for (int s : kScreenSignals) sigaddset(&set, s);
        ::sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

long long monotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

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

PosixTerminal::PosixTerminal(Options options) : options_(options), renderer_(options.depth) {
    if (shared.inUse) throw std::logic_error("the terminal is already taken");
    termios saved{};
    if (::tcgetattr(options.input, &saved) != 0) throw std::system_error(errno, std::generic_category(), "tcgetattr");
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe");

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

    installHandlers();
    shared.owned = 1;
    // TCSANOW, not TCSAFLUSH: keys typed before the start are kept.
    if (::tcsetattr(options.input, TCSANOW, &shared.raw) != 0) {
        const int error = errno;
        shared.owned = 0;
        restoreHandlers();
        ::close(wake[0]);
        ::close(wake[1]);
        shared.inUse = false;
        throw std::system_error(error, std::generic_category(), "tcsetattr");
    }
    shared.rawActive = 1;
}

PosixTerminal::~PosixTerminal() {
    release();
    restoreHandlers();
    ::close(shared.wakeRead);
    ::close(shared.wakeWrite);
    shared.inUse = false;
}

void PosixTerminal::release() {
    SignalsHeld held;
    shared.owned = 0;
    handBack();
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
    writeRaw(options_.output, bytes.data(), bytes.size());
}

void PosixTerminal::updateFarewell() {
    std::string bytes;
    if (noticeShown_) bytes = "\x1b[0m\x1b[?7h\r\n\x1b[?25h";
    else if (taken_) AnsiRenderer::appendFarewell(cursor_, bytes);
    else if (!plainAtLineStart_) bytes = "\r\n";

    const int next = 1 - shared.currentFarewell.load();
    Farewell& f = shared.farewell[static_cast<std::size_t>(next)];
    f.length = std::min(bytes.size(), f.bytes.size());
    std::memcpy(f.bytes.data(), bytes.data(), f.length);
    shared.currentFarewell.store(next);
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
    renderer_.render(cells_, cursor_, frame_);
    if (!frame_.empty()) writeAll(frame_);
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

// ---------------------------------------------------------------- screen size

bool PosixTerminal::fits() const {
    winsize size{};
    if (::ioctl(options_.output, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return true;
    return size.ws_col >= kColumns && size.ws_row >= kRows;
}

void PosixTerminal::handleScreenEvents(bool mayWaitForRoom) {
    char drain[64];
    while (::read(shared.wakeRead, drain, sizeof drain) > 0) {
    }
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
        if (::poll(&wake, 1, -1) > 0) {
            char drain[64];
            while (::read(shared.wakeRead, drain, sizeof drain) > 0) {
            }
        }
        shared.resized = 0;
    }
    noticeShown_ = false;
    renderer_.invalidate();
}

// ---------------------------------------------------------------- input

std::optional<Key> PosixTerminal::pollKey() { return nextKey(false); }

Key PosixTerminal::waitKey() { return *nextKey(true); }

void PosixTerminal::discardTypeahead() {
    ::tcflush(options_.input, TCIFLUSH);
    decoder_.reset();
    inputPos_ = inputEnd_ = 0;
    keyCount_ = 0;
}

void PosixTerminal::queue(const KeyDecoder::Keys& keys) {
    for (const Key& key : keys) {
        keys_[(keyHead_ + keyCount_) % keys_.size()] = key;
        ++keyCount_;
    }
}

std::optional<Key> PosixTerminal::nextKey(bool wait) {
    for (;;) {
        if (keyCount_ > 0) {
            Key key = keys_[keyHead_];
            keyHead_ = (keyHead_ + 1) % keys_.size();
            --keyCount_;
            return key;
        }
        if (inputPos_ < inputEnd_) {
            queue(decoder_.feed(input_[inputPos_++]));
            continue;
        }
        if (decoder_.pending()) {
            // The rest of a sequence comes at once or not at all.
            const long long left = options_.escTimeoutMs - (monotonicMs() - lastInputMs_);
            if (awaitInput(wait ? static_cast<int>(std::max(0LL, left)) : 0, wait)) {
                readInput();
                continue;
            }
            if (left > 0 && !wait) return std::nullopt;
            queue(decoder_.timeout());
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
    const long long deadline = timeoutMs < 0 ? 0 : monotonicMs() + timeoutMs;
    for (;;) {
        handleScreenEvents(mayWaitForRoom);
        // While the notice shows, the keys stay queued for the screen's return.
        const bool readKeys = !noticeShown_;
        pollfd fds[2] = {{options_.input, static_cast<short>(readKeys ? POLLIN : 0), 0}, {shared.wakeRead, POLLIN, 0}};
        int wait = -1;
        if (timeoutMs >= 0) wait = static_cast<int>(std::max(0LL, deadline - monotonicMs()));
        const int ready = ::poll(fds, 2, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (ready == 0) return false;
        if (fds[1].revents != 0) continue;
        if (readKeys && fds[0].revents != 0) return true;
        // A hang-up with the notice on screen: reading tells.
        if (fds[0].revents & (POLLHUP | POLLERR)) return true;
    }
}

void PosixTerminal::readInput() {
    for (;;) {
        const ssize_t n = ::read(options_.input, input_.data(), input_.size());
        if (n > 0) {
            inputPos_ = 0;
            inputEnd_ = static_cast<std::size_t>(n);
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
