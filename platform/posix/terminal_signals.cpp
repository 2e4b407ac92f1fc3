/*
 * Hands the terminal back when a signal ends, crashes or stops the process, and sets raw mode
 * again when it continues. installHandlers() records the earlier actions that restoreHandlers()
 * puts back; between the two, the handlers work from the static shared state, which must be filled
 * in first. The ways out meet in handBack(), which writes the bytes last prepared by
 * setFarewell(). Redrawing is not done in a handler: a flag is set and a byte written to the wake
 * pipe, for ordinary code to find.
 */
#include "platform/posix/terminal_signals.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/leftovers.h"
#include "platform/posix/ending_signals.h"

namespace erkp::platform::terminal_signals {

Shared shared;

static_assert(std::atomic<int>::is_always_lock_free);

namespace {

// Neither install() nor SignalsHeld adds these to its mask, so a crash hands the terminal back at
// once, even in the middle of a frame.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The order matters: installHandlers() saves the old actions by fixed index, 0 to 2, and
// restoreHandlers() walks this array.
constexpr int kScreenSignals[] = {SIGWINCH, SIGCONT, SIGTSTP};

// Raw mode again after a stop, set even when it seems in force: a shell may
// have put its own modes back while the process was stopped.
void takeAgain() {
    // After release() the terminal may be another program's, so its modes are left alone.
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

// Handed back, then ended by the signal itself once the handler returns.
void onOtherEnding(int sig) {
    handBack();
    removeLeftovers();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void onCrash(int sig) {
    handBack();
    removeLeftovers();
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered with the default action once this handler returns
}

void onResize(int) {
    const int savedErrno = errno;
    // Set before the wake byte is written, so that whoever drains the pipe and then reads the
    // flags misses no resize.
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
    // SIGTSTP is blocked while its own handler runs; without the unblocking, the raise would stay
    // pending and not stop the process here.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGTSTP);
    // Stopped until continued; then the terminal is ours again.
    struct sigaction action {};
    // The default action is in force since the stop; left so, the next stop would skip the
    // hand-back.
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTSTP, &action, nullptr);
    takeAgain();
    errno = savedErrno;
}

struct SavedActions {
    struct sigaction ending[std::size(kEndingSignals)];
    struct sigaction otherEnding[std::size(kOtherEndingSignals)];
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
    for (int s : kOtherEndingSignals) sigaddset(&action.sa_mask, s);
    for (int s : kScreenSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = flags;
    ::sigaction(sig, &action, previous);
}

}  // namespace

void writeRaw(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the terminal is gone; nothing more to do
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void handBack() {
    // Makes a second call harmless, such as the one in endAs() after a handler has already done
    // the work.
    if (!shared.rawActive) return;
    const Farewell& f = shared.farewell[static_cast<std::size_t>(shared.currentFarewell.load())];
    writeRaw(shared.output, f.bytes.data(), f.length);
    ::tcsetattr(shared.input, TCSANOW, &shared.saved);
    shared.rawActive = 0;
}

void setFarewell(std::string_view bytes) {
    // The slot not in use is filled, then published by the store: with 0 current, slot 1 is
    // written, and a handler that interrupts the copy still reads slot 0.
    const int next = 1 - shared.currentFarewell.load();
    Farewell& f = shared.farewell[static_cast<std::size_t>(next)];
    f.length = std::min(bytes.size(), f.bytes.size());
    std::memcpy(f.bytes.data(), bytes.data(), f.length);
    shared.currentFarewell.store(next);
}

void drainWakes() {
    char drain[64];
    // Ends when a read finds nothing, which needs a non-blocking read end; 100 waiting bytes take
    // reads of 64 and 36, then one that fails.
    while (::read(shared.wakeRead, drain, sizeof drain) > 0) {
    }
}

void endAs(int sig) {
    // Through the handler, so that whatever it does on the way out is done.
    sigset_t set;
    // The signal may be blocked by the caller, and the raise would then not reach the handler.
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    // Reached only if the raise returned; the process still ends, for SIGINT with 128 + 2 = 130.
    handBack();
    ::_exit(128 + sig);
}

void installHandlers() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        install(kEndingSignals[i], onEndingSignal, 0, &savedActions.ending[i]);
    for (std::size_t i = 0; i < std::size(kOtherEndingSignals); ++i)
        install(kOtherEndingSignals[i], onOtherEnding, SA_RESETHAND, &savedActions.otherEnding[i]);
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
        install(kCrashSignals[i], onCrash, SA_RESETHAND, &savedActions.crash[i]);
    // SA_RESTART resumes an interrupted read or write, but poll still returns EINTR, so its
    // callers must allow for that.
    install(SIGWINCH, onResize, SA_RESTART, &savedActions.screen[0]);
    install(SIGCONT, onContinue, SA_RESTART, &savedActions.screen[1]);
    install(SIGTSTP, onStop, SA_RESTART, &savedActions.screen[2]);
}

void restoreHandlers() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        ::sigaction(kEndingSignals[i], &savedActions.ending[i], nullptr);
    for (std::size_t i = 0; i < std::size(kOtherEndingSignals); ++i)
        ::sigaction(kOtherEndingSignals[i], &savedActions.otherEnding[i], nullptr);
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
        ::sigaction(kCrashSignals[i], &savedActions.crash[i], nullptr);
    for (std::size_t i = 0; i < std::size(kScreenSignals); ++i)
        ::sigaction(kScreenSignals[i], &savedActions.screen[i], nullptr);
}

SignalsHeld::SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals) sigaddset(&set, s);
    for (int s : kOtherEndingSignals) sigaddset(&set, s);
    for (int s : kScreenSignals) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

// The earlier mask is put back rather than the signals unblocked, so an inner hold does not end an
// outer one. Signals that came meanwhile are delivered now.
SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace erkp::platform::terminal_signals
