// The calls that only some systems have, each beside the portable way the
// host takes where they are missing.  The rest of the host calls these and
// never the system's own, so a port to another system adds its calls here
// and changes no other file.  Built with ERKP_PORTABLE_POSIX, every one
// takes the portable way, as on a system that has none of them.
//
// (libstdc++ needs _GNU_SOURCE, which declares them all on glibc: this
// file, not the feature macros, is what keeps them out of the rest.)
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#if defined(__linux__) && !defined(ERKP_PORTABLE_POSIX)
#define ERKP_LINUX_CALLS 1
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#else
#define ERKP_LINUX_CALLS 0
#endif

#if !defined(ERKP_PORTABLE_POSIX) && (ERKP_LINUX_CALLS || defined(__FreeBSD__) || defined(__NetBSD__) || \
                                      defined(__OpenBSD__) || defined(__DragonFly__))
#define ERKP_PIPE2 1
#else
#define ERKP_PIPE2 0
#endif

namespace erkp::platform::posix::calls {

// ---------------------------------------------------------------- locks

// Whether the system locks an open file as such: a lock that belongs to the
// open file rather than to the process, so that two opens in one process
// keep each other out as two programs would.  Without it, writers hold a
// lock file beside the list and readers go unlocked (files.h).
inline constexpr bool kOpenFileLocks = ERKP_LINUX_CALLS;

// Locks the whole file, however far it grows, shared or exclusive, without
// waiting: 0, or -1 with errno (EAGAIN or EACCES: a conflict).  Where the
// system has no such lock, -1 with ENOLCK, as a file system that refuses
// locks answers.
inline int lockOpenFile(int fd, bool exclusive) {
#if ERKP_LINUX_CALLS
    struct flock request {};
    request.l_type = exclusive ? F_WRLCK : F_RDLCK;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    request.l_len = 0;
    return ::fcntl(fd, F_OFD_SETLK, &request);
#else
    (void)fd;
    (void)exclusive;
    errno = ENOLCK;
    return -1;
#endif
}

// ---------------------------------------------------------------- room

// Finds disk room for the file's bytes up to the length before they are
// written, so that a full disk fails now, without changing the file's size:
// it reads as before until they are written.  0, or -1 with errno; -1 with
// EOPNOTSUPP where the system cannot.
inline int reserveKeepingSize(int fd, std::uint64_t length) {
#if ERKP_LINUX_CALLS
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length));
#else
    (void)fd;
    (void)length;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// ---------------------------------------------------------------- names

// Gives the file the new name unless a file has it already (EEXIST then):
// renameat2 with RENAME_NOREPLACE; where the system or its file system has
// none, a link under the new name and the old name removed.  -1 with ENOSYS
// where neither can be had (a file system without links): the caller then
// renames as rename does.
inline int renameNoReplace(const char* from, const char* to) {
#if ERKP_LINUX_CALLS
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    if (::link(from, to) != 0) {
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) errno = ENOSYS;
        return -1;
    }
    // Both names stand until this goes; the old one is the temporary's, which
    // the caller still removes should this fail.
    return ::unlink(from) == 0 || errno == ENOENT ? 0 : -1;
}

// ---------------------------------------------------------------- pipes

// A pipe whose two ends never block and are closed on exec: 0, or -1 with errno.
inline int nonBlockingPipe(int ends[2]) {
#if ERKP_PIPE2
    return ::pipe2(ends, O_CLOEXEC | O_NONBLOCK);
#else
    // The program's one thread makes it: nothing can exec between the calls.
    if (::pipe(ends) != 0) return -1;
    for (int i = 0; i < 2; ++i) {
        if (::fcntl(ends[i], F_SETFD, FD_CLOEXEC) != 0 ||
            ::fcntl(ends[i], F_SETFL, ::fcntl(ends[i], F_GETFL) | O_NONBLOCK) != 0) {
            const int error = errno;
            ::close(ends[0]);
            ::close(ends[1]);
            errno = error;
            return -1;
        }
    }
    return 0;
#endif
}

// ---------------------------------------------------------------- attributes

// Whether the system gives an open file's extended attributes, its access
// ACL among them (system.posix_acl_access).  Without them a one-step save
// keeps none it cannot see, as where the file system has none.
inline constexpr bool kExtendedAttributes = ERKP_LINUX_CALLS;

// The names of the open file's extended attributes, each ended by a NUL
// (with no room given, how much they need): the length, or -1 with errno;
// -1 with ENOTSUP where the system has none.
inline ssize_t listAttributes(int fd, char* names, std::size_t room) {
#if ERKP_LINUX_CALLS
    return ::flistxattr(fd, names, room);
#else
    (void)fd;
    (void)names;
    (void)room;
    errno = ENOTSUP;
    return -1;
#endif
}

// The value of one (with no room given, its length), as listAttributes.
inline ssize_t getAttribute(int fd, const char* name, void* value, std::size_t room) {
#if ERKP_LINUX_CALLS
    return ::fgetxattr(fd, name, value, room);
#else
    (void)fd;
    (void)name;
    (void)value;
    (void)room;
    errno = ENOTSUP;
    return -1;
#endif
}

// Gives the open file the attribute, made or replaced: 0, or -1 with errno.
inline int setAttribute(int fd, const char* name, const void* value, std::size_t size) {
#if ERKP_LINUX_CALLS
    return ::fsetxattr(fd, name, value, size, 0);
#else
    (void)fd;
    (void)name;
    (void)value;
    (void)size;
    errno = ENOTSUP;
    return -1;
#endif
}

inline int removeAttribute(int fd, const char* name) {
#if ERKP_LINUX_CALLS
    return ::fremovexattr(fd, name);
#else
    (void)fd;
    (void)name;
    errno = ENOTSUP;
    return -1;
#endif
}

// ---------------------------------------------------------------- randomness

// Fills the bytes from the system's source of random numbers: whether it
// could.  The portable way reads /dev/urandom.
inline bool randomBytes(void* into, std::size_t size) {
#if ERKP_LINUX_CALLS
    return ::getrandom(into, size, 0) == static_cast<ssize_t>(size);
#else
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool filled = ::read(fd, into, size) == static_cast<ssize_t>(size);
    ::close(fd);
    return filled;
#endif
}

// ---------------------------------------------------------------- printer ports

// The status lines of a parallel port as the port's status register holds
// them, which is how the lp driver reports them too.
inline constexpr int kPortPaperOut = 0x20;
inline constexpr int kPortSelected = 0x10;
inline constexpr int kPortNoError = 0x08;  // active low: clear on a fault

// Whether the device is a printer port that reports its status lines: the
// lp driver's parallel ports and USB printers.
inline bool reportsPortStatus(const struct stat& st) {
#if ERKP_LINUX_CALLS
    static_assert(LP_POUTPA == kPortPaperOut && LP_PSELECD == kPortSelected && LP_PERRORP == kPortNoError);
    constexpr unsigned kParallelPortMajor = 6, kUsbPrinterMajor = 180;
    return S_ISCHR(st.st_mode) && (major(st.st_rdev) == kParallelPortMajor || major(st.st_rdev) == kUsbPrinterMajor);
#else
    (void)st;
    return false;
#endif
}

// The port's status lines into lines: whether the port told them.
inline bool portStatus(int fd, int& lines) {
#if ERKP_LINUX_CALLS
    return ::ioctl(fd, LPGETSTATUS, &lines) == 0;
#else
    (void)fd;
    (void)lines;
    return false;
#endif
}

}  // namespace erkp::platform::posix::calls
