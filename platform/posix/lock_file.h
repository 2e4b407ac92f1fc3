// The lock file that stands in for the file system's lock where it refuses
// locks: ".NAME.lock" beside the list, as files.h describes it.
#pragma once

#include <optional>
#include <string>

#include "platform/leftovers.h"

namespace erkp::platform::posix {

// The lock file's path for the list at the path.
std::string lockFilePath(const std::string& target);

// A lock file of this copy, removed when the list is let go.
class LockFile {
public:
    // Refused with 70, as a lock held elsewhere is, when the name is taken by
    // a copy at work or cannot be made at all.
    explicit LockFile(std::string path);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

private:
    std::string path_;
    std::optional<Leftover> leftover_;
};

}  // namespace erkp::platform::posix
