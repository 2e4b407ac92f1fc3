// Names on a file system that tells case apart, found the way DOS finds
// them, whatever their case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace erkp::platform {

// True when the two names differ at most in the case of the letters a to z.
bool sameIgnoringCase(std::string_view a, std::string_view b);

// The entry of the folder that is this name: the name itself when there is
// such an entry, else its upper-case form, else the first in byte order of
// those that differ from it only in case; none when there is no such entry.
std::optional<std::string> entryIgnoringCase(const std::string& folder, std::string_view name);

}  // namespace erkp::platform
