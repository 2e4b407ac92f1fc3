#include "platform/posix/files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

#include "platform/cp437.h"
#include "platform/dos_name.h"
#include "platform/failure.h"
#include "platform/leftovers.h"
#include "platform/posix/names.h"

namespace erkp::platform {

namespace {

// O_NONBLOCK keeps a FIFO under a list file's name from hanging the open.
// It changes nothing for a regular file, so it is left set on one.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// How often an open starts over when the file is replaced or removed between
// finding it and locking it, before it gives up as if the file were locked.
constexpr int kAttempts = 16;

// How long a lock file or a temporary file may stand before it counts as
// left behind whoever made it: far longer than any operation on a list.
constexpr std::time_t kLeftBehindAfter = 10 * 60;
// A lock file that names no holder yet is being written this very moment;
// one that still names none after this was made by a copy that died then.
constexpr std::time_t kUnwrittenLockAfter = 10;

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

// The error of a write of every byte at the offset, 0 when there is none.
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

// The error of putting the file on the disk, 0 when there is none.
int syncError(int fd) {
    if (::fsync(fd) == 0) return 0;
    // EINVAL: a file system that cannot sync has nothing deferred to report.
    return errno == EINVAL || errno == EROFS ? 0 : errno;
}

void syncFile(int fd) {
    if (int error = syncError(fd)) fail(error);
}

void syncDirectory(const std::string& dir) {
    Descriptor d(openHost(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Some file systems refuse to sync a directory; the entry stands anyway.
    if (d) (void)::fsync(d.get());
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// ---------------------------------------------------------------- names

bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The directory entry that holds the file, as DOS finds a file whatever the
// case of its name.
std::optional<std::string> locate(const std::string& host) { return entryIgnoringCase("", host); }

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

// A path cut into the folder that holds it and the name in that folder.
struct Place {
    std::string dir;     // for opening the folder: "." when the path has none
    std::string prefix;  // put before a name to reach that folder: "" or "dir/"
    std::string base;
};

Place placeOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return {".", "", path};
    return {path.substr(0, slash == 0 ? 1 : slash), path.substr(0, slash + 1), path.substr(slash + 1)};
}

// ---------------------------------------------------------------- left behind

bool processAlive(long pid) {
    if (pid <= 0 || static_cast<pid_t>(pid) != pid) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

const std::string& hostName() {
    static const std::string name = [] {
        char buffer[256] = {};
        if (::gethostname(buffer, sizeof buffer - 1) != 0) return std::string("localhost");
        return std::string(buffer);
    }();
    return name;
}

bool olderThan(const struct stat& st, std::time_t seconds) {
    return std::time(nullptr) - st.st_mtime > seconds;
}

std::optional<long> numberAt(std::string_view text) {
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// ---------------------------------------------------------------- lock files

std::string lockFilePath(const std::string& target) {
    Place place = placeOf(target);
    return place.prefix + "." + place.base + ".lock";
}

// Whether the lock file at the path was left by a copy that can no longer
// remove it: one on this host that has ended, or one made too long ago.
bool lockFileLeftBehind(const std::string& path, struct stat& seen) {
    Descriptor fd(openHost(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!fd || ::fstat(fd.get(), &seen) != 0 || !S_ISREG(seen.st_mode)) return false;
    char buffer[320];
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    std::string_view text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (olderThan(seen, kLeftBehindAfter)) return true;
    // "pid host\n", as takeLockFile writes it.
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

// A lock file of this copy, removed when the list is let go.
class LockFile {
public:
    // Refused with 70, as a lock held elsewhere is, when the name is taken by
    // a copy at work or cannot be made at all.
    explicit LockFile(std::string path) : path_(std::move(path)) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            Descriptor fd(openHost(path_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644));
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
    ~LockFile() {
        leftover_.reset();
        ::unlink(path_.c_str());
    }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

private:
    std::string path_;
    std::optional<Leftover> leftover_;
};

namespace {

// ---------------------------------------------------------------- locks

enum class Lock { Shared, Exclusive };

Lock lockFor(Access access, Sharing sharing) {
    if (access == Access::Read) return Lock::Shared;
    if (access == Access::Write) return Lock::Exclusive;
    return sharing == Sharing::DenyWrite ? Lock::Shared : Lock::Exclusive;
}

// Whether the file system took the lock; a conflict is failure 70.
bool kernelLock(int fd, Lock kind) {
    struct flock request {};
    request.l_type = kind == Lock::Shared ? F_RDLCK : F_WRLCK;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    request.l_len = 0;  // the whole file, however far it grows
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &request) == 0) return true;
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

// ---------------------------------------------------------------- replacing

// Removes the temporary file unless it has become the target; an ending
// signal removes it too.
class Temporary {
public:
    explicit Temporary(std::string path) : path_(std::move(path)), leftover_(path_) {}
    ~Temporary() {
        if (!committed_) ::unlink(path_.c_str());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    const std::string& path() const { return path_; }
    void commit() {
        leftover_.forget();
        committed_ = true;
    }

private:
    std::string path_;
    Leftover leftover_;
    bool committed_ = false;
};

std::string temporaryPrefix(const Place& place) { return "." + place.base + "."; }

// The temporary files of the list's earlier saves that their copies left
// behind when they were killed: ".NAME.<pid>.<n>.new" of a process gone from
// this host, or written to too long ago.  Only called with the list locked,
// so that no save of it is at work anywhere.
void removeLeftBehindTemporaries(const Place& place) {
    const std::string prefix = temporaryPrefix(place);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(place.dir.c_str()), ::closedir);
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string_view name = entry->d_name;
        constexpr std::string_view kSuffix = ".new";
        if (name.size() <= prefix.size() + kSuffix.size() || !name.starts_with(prefix) || !name.ends_with(kSuffix))
            continue;
        std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
        std::string_view::size_type dot = middle.find('.');
        if (dot == std::string_view::npos || !numberAt(middle.substr(dot + 1))) continue;
        std::optional<long> pid = numberAt(middle.substr(0, dot));
        if (!pid) continue;
        const std::string path = place.prefix + std::string(name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (*pid == ::getpid() || !processAlive(*pid) || olderThan(st, kLeftBehindAfter)) ::unlink(path.c_str());
    }
}

// Errors that say the folder has no room or no permission for a second
// copy of the list: the list is then rewritten where it stands.
bool noSecondCopy(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
        case EMLINK: return true;
        default: return false;
    }
}

// Room for the new length, found before a byte of the old list is overwritten.
int reserve(int fd, std::uint64_t oldSize, std::uint64_t newSize) {
    if (newSize == 0) return 0;
    if (::fallocate(fd, 0, 0, static_cast<off_t>(newSize)) == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return errno;
    // No fallocate here: zeros after the old end take the room instead, put
    // on the disk so that a deferred "full" shows now.  (The emulation in
    // posix_fallocate would also write into the old content's holes.)
    if (newSize <= oldSize) return 0;
    static const std::uint8_t zeros[4096] = {};
    for (std::uint64_t at = oldSize; at < newSize;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof zeros, newSize - at));
        if (int error = writeAllAt(fd, {zeros, n}, at)) return error;
        at += n;
    }
    return syncError(fd);
}

int truncateError(int fd, std::uint64_t length) {
    while (::ftruncate(fd, static_cast<off_t>(length)) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- held files

struct PosixFiles::Held {
    int fd = -1;
    std::optional<std::uint64_t> size;
    std::unique_ptr<LockFile> lockFile;

    ~Held() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

// A file found (or made) under a name, open, locked, and known to be still
// under that name: a replace may have put a new file there meanwhile, and a
// write to the old one would be lost.
struct Found {
    std::string path;
    Descriptor fd;
    struct stat st {};
    std::unique_ptr<LockFile> lockFile;
};

enum class Next { Done, StartOver };

Next lockAndCheck(Found& found, Lock kind) {
    found.lockFile = lock(found.fd.get(), found.path, kind);
    if (::fstat(found.fd.get(), &found.st) != 0) fail(errno);
    // Only a regular file holds a list.
    if (!S_ISREG(found.st.st_mode)) throw Failure(kPathFileAccessError);
    struct stat named {};
    if (::stat(found.path.c_str(), &named) != 0 || !sameFile(named, found.st)) return Next::StartOver;
    return Next::Done;
}

// The errors of opening a file that was there a moment ago.
[[noreturn]] void failOpening(int error) {
    if (error == ENXIO || error == ENODEV) throw Failure(kPathFileAccessError);
    fail(error);
}

}  // namespace

// ---------------------------------------------------------------- PosixFiles

PosixFiles::PosixFiles() {
    // A file size limit then fails the write with EFBIG, a full disk, instead
    // of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
}

PosixFiles::~PosixFiles() = default;

int PosixFiles::open(std::string_view name, Access access, Sharing sharing, IfMissing ifMissing) {
    checkDosName(name);
    const std::string host = toUtf8(name);
    const int accessFlags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Find: the name as given is the usual case and costs one call.
        Found found;
        bool created = false;
        found.path = host;
        found.fd = Descriptor(openHost(host, accessFlags | kOpenFlags));
        if (!found.fd) {
            if (errno != ENOENT) failOpening(errno);
            if (std::optional<std::string> other = locate(host)) {
                found.path = *other;
                found.fd = Descriptor(openHost(found.path, accessFlags | kOpenFlags));
                if (!found.fd) {
                    if (errno != ENOENT) failOpening(errno);
                    if (isLink(found.path))
                        throw Failure(ifMissing == IfMissing::Fail ? kFileNotFound : kPathFileAccessError);
                    continue;  // removed since it was found
                }
            } else {
                if (ifMissing == IfMissing::Fail) failMissing();
                found.path = upperCase(host);
                found.fd = Descriptor(openHost(found.path, accessFlags | kOpenFlags | O_CREAT | O_EXCL, 0666));
                if (!found.fd) {
                    if (errno == EEXIST) continue;  // made since it was looked for
                    failCreating(errno);
                }
                created = true;
            }
        }
        // Lock, and check that it is still the file under the name.
        if (lockAndCheck(found, lockFor(access, sharing)) == Next::StartOver) continue;
        // A new file's name is on the disk before anything is written to it.
        if (created) syncDirectory(placeOf(found.path).dir);

        auto held = std::make_unique<Held>();
        held->fd = found.fd.release();
        held->size = static_cast<std::uint64_t>(found.st.st_size);
        held->lockFile = std::move(found.lockFile);
        int number = 1;
        while (open_.count(number)) ++number;
        open_.emplace(number, std::move(held));
        return number;
    }
    throw Failure(kPermissionDenied);
}

PosixFiles::Held& PosixFiles::held(int file) const {
    auto it = open_.find(file);
    if (it == open_.end()) throw Failure(kDeviceIoError);
    return *it->second;
}

std::size_t PosixFiles::read(int file, std::span<std::uint8_t> into) {
    int fd = held(file).fd;
    for (;;) {
        ssize_t n = ::read(fd, into.data(), into.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) fail(errno);
    }
}

void PosixFiles::write(int file, std::span<const std::uint8_t> bytes) {
    Held& h = held(file);
    h.size.reset();
    writeAll(h.fd, bytes);
}

void PosixFiles::seek(int file, std::uint64_t offset) {
    if (::lseek(held(file).fd, static_cast<off_t>(offset), SEEK_SET) < 0) fail(errno);
}

std::uint64_t PosixFiles::size(int file) {
    Held& h = held(file);
    // Known from the open while the lock keeps other writers out.
    if (h.size) return *h.size;
    struct stat st {};
    if (::fstat(h.fd, &st) != 0) fail(errno);
    return static_cast<std::uint64_t>(st.st_size);
}

void PosixFiles::truncate(int file, std::uint64_t length) {
    Held& h = held(file);
    h.size.reset();
    // EINVAL: the file is not open for writing.
    if (int error = truncateError(h.fd, length)) fail(error == EINVAL ? EBADF : error);
}

void PosixFiles::flush(int file) { syncFile(held(file).fd); }

void PosixFiles::close(int file) {
    auto it = open_.find(file);
    if (it == open_.end()) throw Failure(kDeviceIoError);
    std::unique_ptr<Held> h = std::move(it->second);
    open_.erase(it);
    const int fd = std::exchange(h->fd, -1);
    // The descriptor is gone even when close reports EINTR; the lock file
    // goes after it, with h.
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

// ---------------------------------------------------------------- replace
//
// A save in three steps: find and lock the list; write the new content to a
// temporary file beside it; commit, by renaming the temporary over the list.
// Where that would fail or lose something, the list is rewritten where it
// stands instead (files.h says when).

namespace {

// The list a replace works on, held for the whole of it: the old file stays
// open and locked until the new content has taken its name, so that nobody
// reads it meanwhile.
struct Target {
    std::string path;  // a link resolved to the file it leads to
    Place place;
    Found found;       // no descriptor: there is no list yet
    bool readable = false;
    bool exists() const { return static_cast<bool>(found.fd); }
};

std::optional<Target> findAndLock(const std::string& host) {
    Target target;
    std::optional<std::string> found = locate(host);
    target.path = found ? resolvedTarget(*found) : upperCase(host);
    target.place = placeOf(target.path);
    target.found.path = target.path;
    // No list yet, nothing to lock: the commit will not replace one made meanwhile.
    if (!found) return target;
    target.readable = true;
    target.found.fd = Descriptor(openHost(target.path, O_RDWR | kOpenFlags));
    if (!target.found.fd && errno == EACCES) {
        target.readable = false;
        target.found.fd = Descriptor(openHost(target.path, O_WRONLY | kOpenFlags));
    }
    if (!target.found.fd) {
        if (errno == ENOENT) return std::nullopt;
        failOpening(errno);
    }
    if (lockAndCheck(target.found, Lock::Exclusive) == Next::StartOver) return std::nullopt;
    removeLeftBehindTemporaries(target.place);
    return target;
}

// The new content in a temporary file beside the list, ready to be renamed;
// none when a second copy cannot be had (no room, no permission) or would
// lose the list's owner or group: the list is then rewritten in place.
std::unique_ptr<Temporary> writeTemporary(const Target& target, std::span<const std::uint8_t> content,
                                          std::uint64_t& counter) {
    std::unique_ptr<Temporary> written;
    Descriptor out;
    while (!out) {
        // Held for removal before it exists: the name is this process's own.
        auto temporary = std::make_unique<Temporary>(target.place.prefix + temporaryPrefix(target.place) +
                                                     std::to_string(::getpid()) + "." + std::to_string(++counter) +
                                                     ".new");
        out = Descriptor(openHost(temporary->path(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        if (out) {
            written = std::move(temporary);
            break;
        }
        const int error = errno;
        temporary->commit();  // not made here: not to be removed
        if (error == EEXIST) continue;
        if (target.exists() && noSecondCopy(error)) return nullptr;
        failCreating(error);
    }
    if (target.exists()) {
        // The list keeps its owner, group and mode.
        const struct stat& old = target.found.st;
        struct stat made {};
        if (::fstat(out.get(), &made) != 0) fail(errno);
        if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
            ::fchown(out.get(), old.st_uid, old.st_gid) != 0) {
            if (errno == EPERM) return nullptr;
            fail(errno);
        }
        if (::fchmod(out.get(), old.st_mode & 07777) != 0) fail(errno);
    }
    int error = writeAllAt(out.get(), content, 0);
    if (error == 0) error = syncError(out.get());
    if (error == 0 && ::close(out.release()) != 0 && errno != EINTR) error = errno;
    if (error != 0) {
        if (target.exists() && noSecondCopy(error)) return nullptr;
        fail(error);
    }
    return written;
}

// The old list, whole, for putting back should the rewrite fail part-way.
std::string oldContent(const Target& target) {
    std::string old;
    if (!target.readable) return old;
    old.resize(static_cast<std::size_t>(target.found.st.st_size));
    std::size_t got = 0;
    while (got < old.size()) {
        ssize_t n = ::pread(target.found.fd.get(), old.data() + got, old.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    old.resize(got);
    return old;
}

// Rewrites the list where it stands: room first, then the content, synced,
// then the cut to the new length.  Not to be cut short by an ending signal.
void rewriteInPlace(const Target& target, std::span<const std::uint8_t> content) {
    EndingSignalsHeld held;
    const int fd = target.found.fd.get();
    const std::uint64_t oldSize = static_cast<std::uint64_t>(target.found.st.st_size);
    const std::string old = oldContent(target);

    if (int error = reserve(fd, oldSize, content.size())) {
        (void)truncateError(fd, oldSize);
        fail(error);
    }
    int error = writeAllAt(fd, content, 0);
    if (error == 0) error = syncError(fd);
    if (error == 0) error = truncateError(fd, content.size());
    if (error == 0) error = syncError(fd);
    if (error != 0) {
        // Best effort: the old list back as it was.
        if (old.size() == oldSize &&
            writeAllAt(fd, {reinterpret_cast<const std::uint8_t*>(old.data()), old.size()}, 0) == 0) {
            (void)truncateError(fd, oldSize);
            (void)syncError(fd);
        }
        fail(error);
    }
}

enum class Renamed { Done, TargetAppeared };

Renamed commit(const Target& target, Temporary& temporary) {
    if (!target.exists()) {
        // A file made under the name since it was looked for must be locked
        // like any other before it is replaced.
        if (::renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, target.path.c_str(), RENAME_NOREPLACE) == 0) {
            temporary.commit();
            syncDirectory(target.place.dir);
            return Renamed::Done;
        }
        if (errno == EEXIST) return Renamed::TargetAppeared;
        if (errno != EINVAL && errno != ENOSYS) fail(errno);
    }
    if (::rename(temporary.path().c_str(), target.path.c_str()) != 0) fail(errno);
    temporary.commit();
    syncDirectory(target.place.dir);
    return Renamed::Done;
}

}  // namespace

void PosixFiles::replace(std::string_view name, std::span<const std::uint8_t> content) {
    checkDosName(name);
    const std::string host = toUtf8(name);

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::optional<Target> target = findAndLock(host);
        if (!target) continue;  // replaced or removed meanwhile
        // A second hard link would keep the old content.
        if (target->exists() && target->found.st.st_nlink > 1) {
            rewriteInPlace(*target, content);
            return;
        }
        std::unique_ptr<Temporary> written = writeTemporary(*target, content, temporaries_);
        if (!written) {
            rewriteInPlace(*target, content);
            return;
        }
        if (commit(*target, *written) == Renamed::TargetAppeared) continue;
        return;
    }
    throw Failure(kPermissionDenied);
}

}  // namespace erkp::platform
