#include "platform/posix_files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/failure.h"
#include "platform/cp437.h"
#include "platform/dos_name.h"

namespace erkp::platform {


namespace {

// O_NONBLOCK keeps a FIFO under a list file's name from hanging the open; it
// is cleared again once the file is known to be a regular one.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// How often an open starts over when the file is replaced or removed between
// finding it and locking it, before it gives up as if the file were locked.
constexpr int kAttempts = 16;

// ---------------------------------------------------------------- failures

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

[[noreturn]] void fail(int error) {
    if (error == ENOMEM) throw std::bad_alloc();
    throw Failure(failureOf(error));
}

// A name without a directory part is missing: the file, unless the current
// directory itself has been removed.
[[noreturn]] void failMissing() {
    struct stat here {};
    if (::stat(".", &here) != 0 || here.st_nlink == 0) throw Failure(kPathNotFound);
    throw Failure(kFileNotFound);
}

[[noreturn]] void failCreating(int error) {
    if (error == ENOENT) throw Failure(kPathNotFound);
    // No room for one more directory entry.
    if (error == ENOSPC) throw Failure(kTooManyFiles);
    fail(error);
}

// ---------------------------------------------------------------- descriptors

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    explicit operator bool() const { return fd_ >= 0; }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

int openHost(const std::string& path, int flags, mode_t mode = 0) {
    for (;;) {
        int fd = ::open(path.c_str(), flags, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

// Only a regular file holds a list; the open may go on blocking from here.
struct stat regularFile(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(errno);
    if (!S_ISREG(st.st_mode)) throw Failure(kPathFileAccessError);
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) fail(errno);
    return st;
}

void writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        // A write that takes nothing would go round for ever.
        if (n == 0) fail(ENOSPC);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

void syncFile(int fd) {
    // EINVAL: a file system that cannot sync has nothing deferred to report.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) fail(errno);
}

// ---------------------------------------------------------------- names

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && upperCase(a) == upperCase(b);
}

// Anything but a clear "no such entry" counts as present, so that the open
// reports what is wrong with it.
bool present(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The directory entry that holds the file, as DOS finds a file whatever the
// case of its name.  Several names that differ only in case: the first in
// byte order, so that it is always the same one.
std::optional<std::string> locate(const std::string& host) {
    if (present(host)) return host;
    std::string upper = upperCase(host);
    if (upper != host && present(upper)) return upper;

    std::optional<std::string> found;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("."), ::closedir);
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string_view candidate = entry->d_name;
        if (sameIgnoringCase(candidate, host) && (!found || candidate < *found)) found = std::string(candidate);
    }
    return found;
}

// A link is replaced at its target, so that the link stays a link.
std::string resolvedTarget(const std::string& path) {
    if (!isLink(path)) return path;
    std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
    if (!real) {
        // Nothing is created through a link that leads nowhere.
        if (errno == ENOENT) throw Failure(kPathFileAccessError);
        fail(errno);
    }
    return real.get();
}

// ---------------------------------------------------------------- locks

enum class Lock { Shared, Exclusive };

Lock lockFor(Access access, Sharing sharing) {
    if (access == Access::Read) return Lock::Shared;
    if (access == Access::Write) return Lock::Exclusive;
    return sharing == Sharing::DenyWrite ? Lock::Shared : Lock::Exclusive;
}

void lock(int fd, Lock kind) {
    struct flock request {};
    request.l_type = kind == Lock::Shared ? F_RDLCK : F_WRLCK;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    request.l_len = 0;  // the whole file, however far it grows
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &request) == 0) return;
        switch (errno) {
            case EINTR: continue;
            case EAGAIN:
            case EACCES: throw Failure(kPermissionDenied);
            case ENOLCK:
            case EINVAL:
            case EOPNOTSUPP:
                // A file system without locks (a share whose lock service is
                // down) still holds the lists; the one-step replace keeps
                // them whole, so the program goes on without the lock.
                return;
            default: fail(errno);
        }
    }
}

// Whether the name still leads to the file that was locked: a replace may
// have put a new file under it meanwhile, and a write to the old one would
// be lost.
bool stillNamed(int fd, const std::string& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// ---------------------------------------------------------------- replacing

// Removes the temporary file unless it has become the target.
class Temporary {
public:
    explicit Temporary(std::string path) : path_(std::move(path)) {}
    ~Temporary() {
        if (!committed_) ::unlink(path_.c_str());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    const std::string& path() const { return path_; }
    void commit() { committed_ = true; }

private:
    std::string path_;
    bool committed_ = false;
};

void syncDirectory(const std::string& dir) {
    Descriptor d(openHost(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Some file systems refuse to sync a directory; the rename stands anyway.
    if (d) (void)::fsync(d.get());
}

enum class Renamed { Done, TargetAppeared };

Renamed renameOver(const std::string& from, const std::string& to, bool mustBeNew) {
    if (mustBeNew) {
        // A file made under the name since it was looked for must be locked
        // like any other before it is replaced.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Renamed::Done;
        if (errno == EEXIST) return Renamed::TargetAppeared;
        if (errno != EINVAL && errno != ENOSYS) fail(errno);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) fail(errno);
    return Renamed::Done;
}

}  // namespace

// ---------------------------------------------------------------- PosixFiles

PosixFiles::PosixFiles() {
    // A file size limit then fails the write with EFBIG, a full disk, instead
    // of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
}

PosixFiles::~PosixFiles() {
    for (auto& [number, fd] : open_) ::close(fd);
}

int PosixFiles::open(std::string_view name, Access access, Sharing sharing, IfMissing ifMissing) {
    checkDosName(name);
    const std::string host = toUtf8(name);
    const int accessFlags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::optional<std::string> found = locate(host);
        std::string path;
        Descriptor fd;
        if (found) {
            path = *found;
            fd = Descriptor(openHost(path, accessFlags | kOpenFlags));
            if (!fd) {
                int error = errno;
                if (error == ENXIO || error == ENODEV) throw Failure(kPathFileAccessError);
                if (error != ENOENT) fail(error);
                if (isLink(path))
                    throw Failure(ifMissing == IfMissing::Fail ? kFileNotFound
                                                               : kPathFileAccessError);
                continue;  // removed since it was found
            }
        } else {
            if (ifMissing == IfMissing::Fail) failMissing();
            path = upperCase(host);
            fd = Descriptor(openHost(path, accessFlags | kOpenFlags | O_CREAT | O_EXCL, 0666));
            if (!fd) {
                if (errno == EEXIST) continue;  // made since it was looked for
                failCreating(errno);
            }
        }
        regularFile(fd.get());
        lock(fd.get(), lockFor(access, sharing));
        if (!stillNamed(fd.get(), path)) continue;

        int number = 1;
        while (open_.count(number)) ++number;
        open_.emplace(number, fd.get());
        fd.release();
        return number;
    }
    throw Failure(kPermissionDenied);
}

int PosixFiles::descriptor(int file) const {
    auto it = open_.find(file);
    if (it == open_.end()) throw Failure(kDeviceIoError);
    return it->second;
}

std::size_t PosixFiles::read(int file, std::span<std::uint8_t> into) {
    int fd = descriptor(file);
    for (;;) {
        ssize_t n = ::read(fd, into.data(), into.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) fail(errno);
    }
}

void PosixFiles::write(int file, std::span<const std::uint8_t> bytes) { writeAll(descriptor(file), bytes); }

void PosixFiles::seek(int file, std::uint64_t offset) {
    if (::lseek(descriptor(file), static_cast<off_t>(offset), SEEK_SET) < 0) fail(errno);
}

std::uint64_t PosixFiles::size(int file) {
    struct stat st {};
    if (::fstat(descriptor(file), &st) != 0) fail(errno);
    return static_cast<std::uint64_t>(st.st_size);
}

void PosixFiles::truncate(int file, std::uint64_t length) {
    int fd = descriptor(file);
    while (::ftruncate(fd, static_cast<off_t>(length)) != 0) {
        if (errno == EINTR) continue;
        // EINVAL: the file is not open for writing.
        fail(errno == EINVAL ? EBADF : errno);
    }
}

void PosixFiles::flush(int file) { syncFile(descriptor(file)); }

void PosixFiles::close(int file) {
    int fd = descriptor(file);
    open_.erase(file);
    // The descriptor is gone even when close reports EINTR.
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

void PosixFiles::replace(std::string_view name, std::span<const std::uint8_t> content) {
    checkDosName(name);
    const std::string host = toUtf8(name);

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The old file stays open, locked, until the new one has taken its
        // name, so that nobody reads it while it is being replaced.
        std::optional<std::string> found = locate(host);
        std::string target;
        Descriptor old;
        std::optional<mode_t> mode;
        if (found) {
            target = resolvedTarget(*found);
            old = Descriptor(openHost(target, O_WRONLY | kOpenFlags));
            if (!old) {
                int error = errno;
                if (error == ENOENT) continue;
                if (error == ENXIO || error == ENODEV) throw Failure(kPathFileAccessError);
                fail(error);
            }
            mode = regularFile(old.get()).st_mode & 07777;
            lock(old.get(), Lock::Exclusive);
            if (!stillNamed(old.get(), target)) continue;
        } else {
            target = upperCase(host);
        }

        std::string::size_type slash = target.rfind('/');
        std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
        std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

        Descriptor out;
        std::unique_ptr<Temporary> temporary;
        while (!out) {
            std::string path = prefix + "." + base + "." + std::to_string(::getpid()) + "." +
                               std::to_string(++temporaries_) + ".new";
            out = Descriptor(openHost(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
            if (out) temporary = std::make_unique<Temporary>(path);
            else if (errno != EEXIST) failCreating(errno);
        }
        if (mode && ::fchmod(out.get(), *mode) != 0) fail(errno);
        writeAll(out.get(), content);
        syncFile(out.get());
        if (::close(out.release()) != 0 && errno != EINTR) fail(errno);

        if (renameOver(temporary->path(), target, !found) == Renamed::TargetAppeared) continue;
        temporary->commit();
        syncDirectory(dir);
        return;
    }
    throw Failure(kPermissionDenied);
}

}  // namespace erkp::platform
