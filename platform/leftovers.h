// Files the program makes for a moment and must not leave behind however it
// ends: the temporary copy of a list being saved, the lock file beside a
// list being written.  A failure removes them as it unwinds; an ending
// signal does not unwind, so its handler calls removeLeftovers(), which
// unlinks every path held here and is safe to call from a signal handler.
//
// The paths are relative to the current directory, which does not change
// while a list file is in use.  The table of paths is the same on every
// host; removing them and holding the endings back are the host's.
#pragma once

#include <string_view>

namespace erkp::platform {

// Holds one path for removal at an ending signal while it lives.  A path too
// long, or one more than the few slots hold, is simply not held: what the
// signal leaves behind is then found stale and removed by the next save.
class Leftover {
public:
    explicit Leftover(std::string_view path);
    ~Leftover() { forget(); }
    Leftover(const Leftover&) = delete;
    Leftover& operator=(const Leftover&) = delete;

    // The path is no longer ours to remove (renamed into place, or about to
    // be removed by its owner).
    void forget();

private:
    int slot_ = -1;
};

// Calls remove with every path held; async-signal-safe where remove is.
void forEachLeftover(void (*remove)(const char* path) noexcept) noexcept;

// Unlinks every path held; async-signal-safe.  Each host defines it: on
// Windows, where the endings come on a thread of their own, it first waits
// for the ending held back by EndingSignalsHeld, if any.
void removeLeftovers() noexcept;

// Holds back the signals that end the program for the length of the object,
// where being cut short would leave a list half written.  On Windows it
// holds back the console's endings (the window closed, the session ended)
// the same way: their handler waits for it.  Holds nest; only the program's
// own thread takes them.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
};

}  // namespace erkp::platform
