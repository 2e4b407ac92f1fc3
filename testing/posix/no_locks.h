// A file system that refuses every lock, where a list is held by a lock file
// beside it: the fcntl F_OFD_SETLK of a process fails with ENOLCK, as on a
// share whose lock service is down.
#pragma once

#include <functional>
#include <sys/types.h>

namespace erkp::testing {

// From now on, for this process and every program it starts; false when this
// machine cannot refuse them.  Async-signal-safe, for a child about to start
// a program.
bool refuseLocks();

// What a call run without locks gives back, besides its own result.
inline constexpr int kNoFilter = 200;  // this machine cannot refuse locks
inline constexpr int kThrew = 201;     // the call threw

// Runs the call in a child process that refuses every lock, once a byte can
// be read from waitFor when it is given; outcome() is then what it returned.
pid_t startWithoutLocks(const std::function<int()>& call, int waitFor = -1);
// The child's result, -1 when it did not end by returning one.
int outcome(pid_t pid);
inline int withoutLocks(const std::function<int()>& call) { return outcome(startWithoutLocks(call)); }

}  // namespace erkp::testing
