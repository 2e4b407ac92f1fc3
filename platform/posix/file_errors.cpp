#include "platform/posix/file_errors.h"

#include <cerrno>
#include <new>
#include <sys/stat.h>

#include "platform/failure.h"

namespace erkp::platform::posix {

int failureOf(int error) {
    switch (error) {
        case ENOENT: return kFileNotFound;
        case ENOTDIR: return kPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ELOOP:
        case ETXTBSY:
        case EBADF:  // reading a file opened to write, or the other way round
            return kPathFileAccessError;
        // DOS calls a write-protected disk a refusal of permission.
        case EROFS:
        case EAGAIN: return kPermissionDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return kDiskFull;
        case EMFILE:
        case ENFILE: return kTooManyFiles;
        case EIO: return kDiskMediaError;
        case ENAMETOOLONG: return kBadFileName;
        default: return kDeviceIoError;
    }
}

void fail(int error) {
    if (error == ENOMEM) throw std::bad_alloc();
    throw Failure(failureOf(error));
}

void failMissing() {
    struct stat here {};
    if (::stat(".", &here) != 0 || here.st_nlink == 0) throw Failure(kPathNotFound);
    throw Failure(kFileNotFound);
}

void failCreating(int error) {
    if (error == ENOENT) throw Failure(kPathNotFound);
    // No room for one more directory entry.
    if (error == ENOSPC) throw Failure(kTooManyFiles);
    fail(error);
}

void failOpening(int error) {
    if (error == ENXIO || error == ENODEV) throw Failure(kPathFileAccessError);
    fail(error);
}

}  // namespace erkp::platform::posix
