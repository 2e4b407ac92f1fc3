#include "platform/posix/lock_file.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/file_io.h"
#include "platform/posix/left_behind.h"

namespace erkp::platform::posix {

namespace {

// A lock file that names no holder yet is being written this very moment;
// one that still names none after this was made by a copy that died then.
constexpr std::time_t kUnwrittenLockAfter = 10;

// Whether the lock file at the path was left by a copy that can no longer
// remove it: one on this host that has ended, or one made too long ago.
bool lockFileLeftBehind(const std::string& path, struct stat& seen) {
    Descriptor fd = Descriptor::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (!fd || ::fstat(fd.get(), &seen) != 0 || !S_ISREG(seen.st_mode)) return false;
    char buffer[320];
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    std::string_view text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (olderThan(seen, kLeftBehindAfter)) return true;
    // "pid host\n", as the LockFile writes it.
    std::string_view::size_type blank = text.find(' ');
    if (blank == std::string_view::npos || text.empty() || text.back() != '\n')
        return olderThan(seen, kUnwrittenLockAfter);
    std::optional<long> pid = numberAt(text.substr(0, blank));
    if (!pid) return olderThan(seen, kUnwrittenLockAfter);
    std::string_view host = text.substr(blank + 1, text.size() - blank - 2);
    return host == hostName() && !processAlive(*pid);
}

// Removes a lock file left behind, unless another copy has put a new one in
// its place meanwhile.  Whether the name is free to be taken now.
bool clearLeftBehindLock(const std::string& path) {
    struct stat seen {}, now {};
    if (!lockFileLeftBehind(path, seen)) return ::lstat(path.c_str(), &now) != 0 && errno == ENOENT;
    if (::lstat(path.c_str(), &now) == 0 && sameFile(now, seen)) ::unlink(path.c_str());
    return true;
}

}  // namespace

std::string lockFilePath(const std::string& target) {
    Place place = placeOf(target);
    return place.prefix + "." + place.base + ".lock";
}

LockFile::LockFile(std::string path) : path_(std::move(path)) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        Descriptor fd = Descriptor::open(path_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd) {
            leftover_.emplace(path_);
            const std::string holder = std::to_string(::getpid()) + " " + hostName() + "\n";
            // A holder it failed to name is found left behind by its age.
            (void)writeAllAt(fd.get(), {reinterpret_cast<const std::uint8_t*>(holder.data()), holder.size()}, 0);
            return;
        }
        if (errno != EEXIST || !clearLeftBehindLock(path_)) break;
    }
    throw Failure(kPermissionDenied);
}

LockFile::~LockFile() {
    leftover_.reset();
    ::unlink(path_.c_str());
}

}  // namespace erkp::platform::posix
