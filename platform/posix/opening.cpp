#include "platform/posix/opening.h"

#include <cerrno>

#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/file_io.h"
#include "platform/posix/system_calls.h"

namespace erkp::platform::posix {

namespace {

// Whether the file system took the lock; a conflict is failure 70.
bool kernelLock(int fd, Lock kind) {
    for (;;) {
        if (calls::lockOpenFile(fd, kind == Lock::Exclusive) == 0) return true;
        switch (errno) {
            case EINTR: continue;
            case EAGAIN:
            case EACCES: throw Failure(kPermissionDenied);
            // A file system without locks (a share whose lock service is down).
            case ENOLCK:
            case EINVAL:
            case EOPNOTSUPP: return false;
            default: fail(errno);
        }
    }
}

// Holds the file at the path the way the lock asks: with the file system's
// lock, or, where it refuses locks, a writer with a lock file beside the list.
std::unique_ptr<LockFile> lock(int fd, const std::string& path, Lock kind) {
    if (kernelLock(fd, kind) || kind == Lock::Shared) return nullptr;
    return std::make_unique<LockFile>(lockFilePath(resolvedTarget(path)));
}

}  // namespace

Lock lockFor(Access access, Sharing sharing) {
    if (access == Access::Read) return Lock::Shared;
    if (access == Access::Write) return Lock::Exclusive;
    return sharing == Sharing::DenyWrite ? Lock::Shared : Lock::Exclusive;
}

std::optional<Found> findFile(const std::string& host, Access access, IfMissing ifMissing) {
    const int accessFlags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    // The name as given is the usual case and costs one call.
    Found found;
    found.path = host;
    found.fd = Descriptor::open(host, accessFlags | kOpenFlags);
    if (found.fd) return found;
    if (errno != ENOENT) failOpening(errno);
    if (std::optional<std::string> other = locate(host)) {
        found.path = *other;
        found.fd = Descriptor::open(found.path, accessFlags | kOpenFlags);
        if (found.fd) return found;
        if (errno != ENOENT) failOpening(errno);
        if (isLink(found.path)) throw Failure(ifMissing == IfMissing::Fail ? kFileNotFound : kPathFileAccessError);
        return std::nullopt;  // removed since it was found
    }
    if (ifMissing == IfMissing::Fail) failMissing();
    found.path = upperCase(host);
    found.fd = Descriptor::open(found.path, accessFlags | kOpenFlags | O_CREAT | O_EXCL, 0666);
    if (!found.fd) {
        if (errno == EEXIST) return std::nullopt;  // made since it was looked for
        failCreating(errno);
    }
    found.created = true;
    return found;
}

Next lockAndCheck(Found& found, Lock kind) {
    found.lockFile = lock(found.fd.get(), found.path, kind);
    if (::fstat(found.fd.get(), &found.st) != 0) fail(errno);
    // Only a regular file holds a list.
    if (!S_ISREG(found.st.st_mode)) throw Failure(kPathFileAccessError);
    struct stat named {};
    if (::stat(found.path.c_str(), &named) != 0 || !sameFile(named, found.st)) return Next::StartOver;
    return Next::Done;
}

}  // namespace erkp::platform::posix
