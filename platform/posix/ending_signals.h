// The signals whose default action ends the program, which must not leave
// the terminal raw or a temporary file behind.
#pragma once

#include <csignal>

namespace erkp::platform {

// Those the program ends on itself, with the status 128 + the signal's
// number: the user's ways of ending a program at a terminal.
inline constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};

// Every other one: after the hand-back the signal itself ends the program,
// so that the status still says which.  SIGPIPE is held back while the
// printer writes (pipe_signal.h); SIGXFSZ is ignored by the files, which
// report a file too large themselves.
inline constexpr int kOtherEndingSignals[] = {
    SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGSYS, SIGTRAP,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

}  // namespace erkp::platform
