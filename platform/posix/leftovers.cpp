// The POSIX half of the leftover files: unlinked from a signal handler, and
// the ending signals blocked while a list is written.
#include "platform/leftovers.h"
#include "platform/posix/ending_signals.h"

#include <cerrno>
#include <signal.h>
#include <unistd.h>

namespace erkp::platform {

namespace {

void unlinkPath(const char* path) noexcept { ::unlink(path); }

// The mask found when the thread's outermost hold began, put back when it ends.
thread_local int holds = 0;
thread_local sigset_t previous;

}  // namespace

void removeLeftovers() noexcept {
    const int savedErrno = errno;
    forEachLeftover(unlinkPath);
    errno = savedErrno;
}

EndingSignalsHeld::EndingSignalsHeld() {
    if (holds++ > 0) return;
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    for (int sig : kOtherEndingSignals) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &previous);
}

EndingSignalsHeld::~EndingSignalsHeld() {
    if (--holds > 0) return;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace erkp::platform
