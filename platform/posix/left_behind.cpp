/*
 * Tells whether a process still runs, names this host, and judges file ages and number texts.
 */
#include "platform/posix/left_behind.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <unistd.h>

namespace erkp::platform::posix {

bool processAlive(long pid) {
    // To kill, zero and negative numbers mean process groups; the cast rejects a number too large
    // for pid_t.
    if (pid <= 0 || static_cast<pid_t>(pid) != pid) return false;
    // Signal 0 only tests for the process; EPERM means it exists but may not be signalled.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

const std::string& hostName() {
    static const std::string name = [] {
        char buffer[256] = {};
        if (::gethostname(buffer, sizeof buffer - 1) != 0) return std::string("localhost");
        return std::string(buffer);
    }();
    return name;
}

bool olderThan(const struct stat& st, std::time_t seconds) {
    return std::time(nullptr) - st.st_mtime > seconds;
}

std::optional<long> numberAt(std::string_view text) {
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace erkp::platform::posix
