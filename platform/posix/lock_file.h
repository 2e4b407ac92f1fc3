// The lock file that stands in for the file system's lock where it refuses
// locks: ".NAME.lock" beside the list, as files.h describes it.
#pragma once

#include <optional>
#include <string>

#include "platform/ending.h"
#include "platform/leftovers.h"
#include "platform/posix/descriptor.h"

namespace erkp::platform::posix {

// The lock file's path for the list at the path.
std::string lockFilePath(const std::string& target);

// A lock file of this copy, removed when the list is let go.
class LockFile {
public:
    // Refused with 70, as a lock held elsewhere is, when the name is taken by
    // a copy that may be at work, when it cannot be made at all, or when
    // what was left behind under it may not be removed (which is then
    // noted, see noteStuckLockFilesIn).
    explicit LockFile(std::string path);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

private:
    // Makes the lock file; false, with errno telling why, when it cannot.
    bool take();

    std::string path_;
    Descriptor fd_;
    std::optional<Leftover> leftover_;
};

// Where each lock file left behind that keeps a list locked because the
// program may not remove it is noted, named for whoever may remove it; none
// (as at the start): not noted.
void noteStuckLockFilesIn(Notes* notes);

// The steps of taking over a lock file left behind.  A test may pause a copy
// at each to show that no two copies ever hold a list at once; nothing in
// the program sets a pause.
enum class TakeoverStep { TicketMade, Alone, Judged, Removed, kCount };
void pauseTakeoversAt(void (*pause)(TakeoverStep));

}  // namespace erkp::platform::posix
