// A program run in a pseudo-terminal of its own, the way a terminal window
// runs it: the test or the benchmark plays the terminal, typing keys and
// reading every byte the program writes.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace erkp::testing {

// How long any one step of a program run in a terminal may take: generous,
// for machines under load and builds with sanitizers.
inline constexpr std::chrono::seconds kPatience{30};

// The program built alongside the tests.
std::filesystem::path programPath();

class PtyProcess {
public:
    using Clock = std::chrono::steady_clock;

    // How the process is made.  A fork copies the page tables of this whole
    // process, which a benchmark run has made large, and that would be
    // counted as the program's start: a benchmark timing the start spawns.
    enum class Start { Fork, Spawn };

    struct Options {
        std::filesystem::path program = programPath();
        std::vector<std::string> arguments;
        std::filesystem::path folder;  // the current directory
        std::vector<std::string> environment;  // NAME=value, nothing else is passed
        int columns = 80;
        int rows = 25;
        Start start = Start::Fork;
        // Where standard error goes; the terminal when empty.
        std::filesystem::path errors;
        // Called in the child just before the program starts (Start::Fork
        // only), to change what it may do: async-signal-safe calls only.
        void (*beforeStart)() = nullptr;
    };

    // Whether this machine gives out pseudo-terminals at all.
    static bool available();

    // The environment the program needs on a UTF-8 terminal, plus the
    // sanitizers' settings when the tests run with them.
    static std::vector<std::string> baseEnvironment();

    // Starts the program; throws std::system_error when it cannot.
    explicit PtyProcess(Options options);
    // Ends the program by its pid if it still runs.
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Just before the process was made.
    Clock::time_point started() const { return started_; }

    // Each chunk of output as it arrives, besides keeping it.
    void onOutput(std::function<void(std::string_view)> sink) { sink_ = std::move(sink); }

    void type(std::string_view bytes);
    void signal(int sig) const;

    // Reads output until done() holds; false when it never did in time or the
    // program ended first.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds timeout = kPatience);
    bool untilOutputHas(std::string_view text, std::chrono::milliseconds timeout = kPatience);
    // ... until the output past offset `from` holds the text (any output at
    // all past it, for an empty text).
    bool untilOutputAfter(std::size_t from, std::string_view text, std::chrono::milliseconds timeout = kPatience);
    // Reads until nothing has come for the quiet time; the bytes that came.
    std::size_t settle(std::chrono::milliseconds quiet);
    // Reads for that long; the bytes that came.
    std::size_t watch(std::chrono::milliseconds span);

    // Waits for the end of the program and reads all it wrote; while it
    // waits, sends `nudge` every so often (a key for a prompt that throws
    // away keys typed too early).  The exit status, or 128 + the signal that
    // ended it; none when it did not end in time.
    std::optional<int> waitForExit(std::string_view nudge = {}, std::chrono::milliseconds timeout = kPatience);

    // Everything the program wrote so far.
    const std::string& output() const { return output_; }
    // The terminal's modes as the program left them (the pty's own termios).
    termios modes() const;
    // The modes the terminal had before the program started.
    const termios& originalModes() const { return original_; }
    bool running() const { return !status_; }

private:
    // Reads what the program wrote within the wait; false at the end of output.
    bool pump(std::chrono::milliseconds wait);
    void reap(bool block);
    void startByFork(const std::string& slave, const Options& options, char* const argv[], char* const envp[]);
    void startBySpawn(const std::string& slave, const Options& options, char* const argv[], char* const envp[]);

    int master_ = -1;
    // Kept open here so that the modes can be read after the program ended.
    int slave_ = -1;
    pid_t pid_ = -1;
    Clock::time_point started_;
    std::optional<int> status_;
    termios original_{};
    termios final_{};
    std::string output_;
    std::function<void(std::string_view)> sink_;
};

// True when the last cursor visibility sequence in the output shows the
// cursor (or none hid it).
bool cursorLeftVisible(std::string_view output);

}  // namespace erkp::testing
