// What the terminal shares with its signal handlers, and the handlers
// themselves: the hand-back on the signals that end, crash or stop the
// process, raw mode again after a stop, and the wake-up on a resize.
//
// A signal handler can reach only static data, and only what is safe to
// touch at any moment: the saved modes, and the bytes that hand the terminal
// back, prepared in advance after every update in one of two slots so that a
// handler never sees a half-written one.
#pragma once

#include <array>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <string_view>
#include <termios.h>

namespace erkp::platform::terminal_signals {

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
extern Shared shared;

// Writes every byte, or stops where the terminal is gone.  Async-signal-safe.
void writeRaw(int fd, const char* bytes, std::size_t length);

// Writes the farewell bytes and puts the saved modes back, once.
// Async-signal-safe: write() and tcsetattr() only.
void handBack();

// Makes these the bytes that the next hand-back writes (at most 64).
void setFarewell(std::string_view bytes);

// Empties the wake pipe.
void drainWakes();

// Ends the process as this signal does when it comes from outside: the
// terminal handed back, and the status 128 + the signal's number.
[[noreturn]] void endAs(int sig);

void installHandlers();
void restoreHandlers();

// Holds back the signals that write to the terminal while a frame goes out,
// so that no hand-back lands inside an escape sequence.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

}  // namespace erkp::platform::terminal_signals
