// Opening a file under a DOS name and locking it the way its sharing mode
// asks, sure that it is still the file under that name once locked.
#pragma once

#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/lock_file.h"

namespace erkp::platform::posix {

// O_NONBLOCK keeps a FIFO under a list file's name from hanging the open.
// It changes nothing for a regular file, so it is left set on one.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// How often an open starts over when the file is replaced or removed between
// finding it and locking it, before it gives up as if the file were locked.
constexpr int kAttempts = 16;

enum class Lock { Shared, Exclusive };

Lock lockFor(Access access, Sharing sharing);

// A file found (or made) under a name, open, locked, and known to be still
// under that name: a replace may have put a new file there meanwhile, and a
// write to the old one would be lost.
struct Found {
    std::string path;
    Descriptor fd;
    struct stat st {};
    std::unique_ptr<LockFile> lockFile;
    bool created = false;  // made by this open
};

// The file under the name, opened for the access, found whatever the case of
// its name, or made under the upper-case name where it may be; none when it
// went or came between the looks, and the open is to start over.
std::optional<Found> findFile(const std::string& host, Access access, IfMissing ifMissing);

enum class Next { Done, StartOver };

// Locks the file, and checks that it is still the one under its name.
Next lockAndCheck(Found& found, Lock kind);

}  // namespace erkp::platform::posix
