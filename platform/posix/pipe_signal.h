// Writes to a pipe or a socket without being ended by SIGPIPE.
#pragma once

#include <cerrno>
#include <csignal>
#include <ctime>

namespace erkp::platform {

// A write to a pipe or a socket whose reader has gone raises SIGPIPE, which
// would end the program: the signal is held back while the printer writes,
// and one that the write raised is taken before it is let through again.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~PipeSignalHeld() {
        if (raised_ && !pendingBefore_) {
            timespec none{};
            while (sigtimedwait(&pipe_, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

    void raised() { raised_ = true; }

private:
    sigset_t pipe_;
    sigset_t previous_;
    bool pendingBefore_ = false;
    bool raised_ = false;
};

}  // namespace erkp::platform
