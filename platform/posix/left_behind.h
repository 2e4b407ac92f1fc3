// How a copy of the program tells what another copy left behind when it
// was killed (a lock file, a temporary file) from what a copy at work holds.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace erkp::platform::posix {

// How long a lock file or a temporary file may stand before it counts as
// left behind whoever made it: far longer than any operation on a list.
constexpr std::time_t kLeftBehindAfter = 10 * 60;

// Whether a process of this number runs on this host.
bool processAlive(long pid);

const std::string& hostName();

// Whether the file was last written more than the seconds ago.
bool olderThan(const struct stat& st, std::time_t seconds);

// The whole text as a decimal number; none when it is anything else.
std::optional<long> numberAt(std::string_view text);

}  // namespace erkp::platform::posix
