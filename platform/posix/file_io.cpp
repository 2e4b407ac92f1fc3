/*
 * Wraps the system calls that file operations share, repeating writes and cuts that a signal
 * interrupts. writeAllAt(), syncError() and truncateError() return an errno value for the caller
 * to judge, while writeAll(), syncFile() and resolvedTarget() throw the failure.
 */
#include "platform/posix/file_io.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/names.h"

namespace erkp::platform::posix {

// pwrite leaves the file position alone. After a short write both the span and the offset move on:
// of 100 bytes at offset 0, with 60 taken, 40 remain for offset 60.
int writeAllAt(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write that takes nothing would go round for ever.
        if (n == 0) return ENOSPC;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return 0;
}

void writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (n == 0) fail(ENOSPC);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

int syncError(int fd) {
    if (::fsync(fd) == 0) return 0;
    // EINVAL: a file system that cannot sync has nothing deferred to report.
    return errno == EINVAL || errno == EROFS ? 0 : errno;
}

void syncFile(int fd) {
    if (int error = syncError(fd)) fail(error);
}

void syncDirectory(const std::string& dir) {
    Descriptor d = Descriptor::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Some file systems refuse to sync a directory; the entry stands anyway.
    if (d) (void)::fsync(d.get());
}

int truncateError(int fd, std::uint64_t length) {
    while (::ftruncate(fd, static_cast<off_t>(length)) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

// An inode number is unique only within its device, so both must match.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool isLink(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it; a path that cannot be examined
    // counts as no link.
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<std::string> locate(const std::string& host) { return entryIgnoringCase("", host); }

std::string resolvedTarget(const std::string& path) {
    if (!isLink(path)) return path;
    // Given no buffer, realpath allocates the result with malloc, so free must release it.
    std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
    if (!real) {
        // Nothing is created through a link that leads nowhere.
        if (errno == ENOENT) throw Failure(kPathFileAccessError);
        fail(errno);
    }
    return real.get();
}

Place placeOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return {".", "", path};
    // The root keeps its slash as the folder: "/b" gives "/", "/" and "b", while "a/b" gives "a",
    // "a/" and "b".
    return {path.substr(0, slash == 0 ? 1 : slash), path.substr(0, slash + 1), path.substr(slash + 1)};
}

}  // namespace erkp::platform::posix
