#include "platform/posix/prompt.h"

#include <cerrno>

namespace erkp::platform {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::optional<std::string> PosixPrompt::ask(std::string_view question) {
    writeAll(output_, question);
    // A byte at a time, so that nothing past the line is taken from a pipe
    // that holds the next answer too.
    std::string line;
    bool any = false;
    for (char c; ;) {
        const ssize_t n = ::read(input_, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        any = true;
        if (c == '\n') break;
        if (line.size() < kLongestAnswer) line.push_back(c);
    }
    // Without a terminal's echo of the line end (none comes from a pipe, nor
    // at Ctrl+D) what follows would stand on this line.
    if (!any || !::isatty(input_)) writeAll(output_, "\n");
    if (!any) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool PosixPrompt::say(std::string_view text) { return writeAll(output_, text); }

void PosixPrompt::complain(std::string_view line) {
    std::string whole(line);
    whole.push_back('\n');
    writeAll(error_, whole);
}

}  // namespace erkp::platform
