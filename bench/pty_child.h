// A program run on a pseudo-terminal of its own, 80 columns by 25 rows, as
// a user's terminal runs it; everything it writes is kept.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace erkp::bench {

class PtyChild {
public:
    using Clock = std::chrono::steady_clock;

    // Starts the program in the folder, with TERM and a UTF-8 locale set.
    // Throws std::system_error when no pseudo-terminal can be had.
    PtyChild(const std::string& program, const std::filesystem::path& folder, const std::vector<std::string>& arguments = {});
    // Ends the program if it still runs, and waits for it.
    ~PtyChild();
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    pid_t pid() const { return pid_; }
    // Just before the process was made.
    Clock::time_point started() const { return started_; }
    const std::string& output() const { return output_; }

    // Reads until the output from offset `from` on holds the text (any output
    // at all for an empty text); false when the time runs out or the program
    // closes the terminal first.
    bool waitFor(std::string_view text, std::size_t from, int timeoutMs);
    // Reads until nothing has come for quietMs; the bytes that came.
    std::size_t settle(int quietMs);
    // Reads for that long; the bytes that came.
    std::size_t watch(int ms);
    void type(std::string_view bytes);

private:
    // One read of what is waiting, waiting up to timeoutMs; false at the end.
    bool readSome(int timeoutMs);

    int master_ = -1;
    pid_t pid_ = -1;
    Clock::time_point started_;
    std::string output_;
    bool ended_ = false;
};

}  // namespace erkp::bench
