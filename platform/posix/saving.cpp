// A replace: a save in four steps.  Find the list; lock it; write the new
// content to a temporary file beside it; commit, by renaming the temporary
// over the list.  Where that would fail or lose something, the list is
// rewritten where it stands instead (files.h says when).
#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_name.h"
#include "platform/failure.h"
#include "platform/leftovers.h"
#include "platform/posix/attributes.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/file_io.h"
#include "platform/posix/files.h"
#include "platform/posix/left_behind.h"
#include "platform/posix/opening.h"
#include "platform/posix/system_calls.h"

namespace erkp::platform {

using namespace posix;

namespace {

// ---------------------------------------------------------------- the temporary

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

// ---------------------------------------------------------------- find and lock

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

// The list under the name, open to be written; none when it went between
// the looks.
std::optional<Target> findList(const std::string& host) {
    Target target;
    std::optional<std::string> found = locate(host);
    target.path = found ? resolvedTarget(*found) : upperCase(host);
    target.place = placeOf(target.path);
    target.found.path = target.path;
    // No list yet, nothing to open: the commit will not replace one made meanwhile.
    if (!found) return target;
    target.readable = true;
    target.found.fd = Descriptor::open(target.path, O_RDWR | kOpenFlags);
    if (!target.found.fd && errno == EACCES) {
        target.readable = false;
        target.found.fd = Descriptor::open(target.path, O_WRONLY | kOpenFlags);
    }
    if (!target.found.fd) {
        if (errno == ENOENT) return std::nullopt;
        failOpening(errno);
    }
    return target;
}

// Locks the list against every other user, and clears what killed saves of
// it left behind.
Next lockList(Target& target) {
    if (!target.exists()) return Next::Done;
    if (lockAndCheck(target.found, Lock::Exclusive) == Next::StartOver) return Next::StartOver;
    removeLeftBehindTemporaries(target.place);
    return Next::Done;
}

// A second hard link would keep the old content.
bool mustStayInPlace(const Target& target) { return target.exists() && target.found.st.st_nlink > 1; }

// ---------------------------------------------------------------- write the temporary

// The list's owner and group, its extended attributes (its ACL among them)
// and its mode, given to the temporary; false where one cannot be.
bool takeTheListsPlace(const Target& target, int fd) {
    const struct stat& old = target.found.st;
    struct stat made {};
    if (::fstat(fd, &made) != 0) fail(errno);
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno == EPERM) return false;
        fail(errno);
    }
    // Whatever keeps an attribute from being copied, the rewrite in place
    // keeps every one.
    if (copyAttributes(target.found.fd.get(), fd) != 0) return false;
    if (::fchmod(fd, old.st_mode & 07777) != 0) fail(errno);
    return true;
}

// The new content in a temporary file beside the list, ready to be renamed;
// none when a second copy cannot be had (no room, no permission) or would
// lose something of the list (its owner or group, an attribute): the list is
// then rewritten in place.  Until its content is complete the temporary is
// its owner's alone, and never more readable than the list: made 0600, or
// with the list's mode where that is narrower, and only then given the
// list's owner, attributes and mode.  (Made with 0600, it gets no access
// from an ACL it inherits from the folder either.)
std::unique_ptr<Temporary> writeTemporary(const Target& target, std::span<const std::uint8_t> content,
                                          std::uint64_t& counter) {
    // A new list is made as any new file: the umask or the folder's default
    // ACL says who may read it, the temporary included.
    const mode_t mode = target.exists() ? target.found.st.st_mode & 0600 : 0666;
    std::unique_ptr<Temporary> written;
    Descriptor out;
    while (!out) {
        // Held for removal before it exists: the name is this process's own.
        auto temporary = std::make_unique<Temporary>(target.place.prefix + temporaryPrefix(target.place) +
                                                     std::to_string(::getpid()) + "." + std::to_string(++counter) +
                                                     ".new");
        out = Descriptor::open(temporary->path(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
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
    int error = writeAllAt(out.get(), content, 0);
    if (error == 0 && target.exists() && !takeTheListsPlace(target, out.get())) return nullptr;
    if (error == 0) error = syncError(out.get());
    if (error == 0 && ::close(out.release()) != 0 && errno != EINTR) error = errno;
    if (error != 0) {
        if (target.exists() && noSecondCopy(error)) return nullptr;
        fail(error);
    }
    return written;
}

// ---------------------------------------------------------------- commit

enum class Committed { Done, TargetAppeared };

Committed commit(const Target& target, Temporary& temporary) {
    if (!target.exists()) {
        // A file made under the name since it was looked for must be locked
        // like any other before it is replaced.
        if (calls::renameNoReplace(temporary.path().c_str(), target.path.c_str()) == 0) {
            temporary.commit();
            syncDirectory(target.place.dir);
            return Committed::Done;
        }
        if (errno == EEXIST) return Committed::TargetAppeared;
        if (errno != ENOSYS) fail(errno);
    }
    if (::rename(temporary.path().c_str(), target.path.c_str()) != 0) fail(errno);
    temporary.commit();
    syncDirectory(target.place.dir);
    return Committed::Done;
}

// ---------------------------------------------------------------- in place
//
// The list rewritten where it stands, so that a kill at any moment leaves it
// reading as the old list or as the new one, whole, and what a kill leaves
// behind it is what files.h says the next append and save remove:
//   1. Room, with the list still reading as the old one: for a longer list
//      reserved without changing the size, or, where the system cannot,
//      end-of-file marks after the old end, which read as nothing.  For a
//      list shorter by more than an append looks back, marks after the old
//      end too.  Either run of marks is longer than an append looks back,
//      which no list ends in: it tells the next append to look for the
//      list's end at the file's first mark.
//   2. The new content in one write, followed, where the old list is longer,
//      by a mark: the list reads as the new one from that write on.  A write
//      of up to a page is never cut short by a kill.
//   3. Put on the disk, cut to the new length, put on the disk again.

// More marks than an append looks back over.
constexpr std::uint64_t kLeftBehindMarks = kMarkWindow + 1;

// Marks from the offset up to the end, put on the disk so that a deferred
// "full" shows now: the error, or 0.
int writeMarks(int fd, std::uint64_t from, std::uint64_t to) {
    static const auto marks = [] {
        std::array<std::uint8_t, 4096> bytes{};
        bytes.fill(kEndOfFileMark);
        return bytes;
    }();
    for (std::uint64_t at = from; at < to;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(marks.size(), to - at));
        if (int error = writeAllAt(fd, {marks.data(), n}, at)) return error;
        at += n;
    }
    return syncError(fd);
}

// Room for a longer list, found before a byte of the old one is overwritten.
int reserve(int fd, std::uint64_t oldSize, std::uint64_t newSize) {
    if (newSize <= oldSize) return 0;
    if (calls::reserveKeepingSize(fd, newSize) == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return errno;
    // Marks take the room instead, as far beyond the new end as keeps them
    // known for what they are until the cut.  (The emulation in
    // posix_fallocate would write zeros, which read as a broken entry, and
    // into the old content's holes too.)
    return writeMarks(fd, oldSize, newSize + kLeftBehindMarks);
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

// What the one write puts over the old list: the content, and where
// the old list is longer a mark, after which the old list's bytes read as
// nothing.
std::vector<std::uint8_t> contentOverOld(int fd, std::span<const std::uint8_t> content, std::uint64_t oldSize) {
    std::vector<std::uint8_t> bytes(content.begin(), content.end());
    if (content.size() >= oldSize) return bytes;
    bytes.push_back(kEndOfFileMark);
    if (oldSize - content.size() <= kMarkWindow) return bytes;
    // The mark falls before the bytes an append looks at: the marks after
    // the old end tell it to look further.
    if (writeMarks(fd, oldSize, oldSize + kLeftBehindMarks) != 0) {
        // No room for them: the old bytes become marks themselves, in the
        // same write (which a kill may cut short where it is over a page).
        (void)truncateError(fd, oldSize);
        bytes.resize(static_cast<std::size_t>(oldSize), kEndOfFileMark);
    }
    return bytes;
}

// Not to be cut short by an ending signal.
void rewriteInPlace(const Target& target, std::span<const std::uint8_t> content) {
    EndingSignalsHeld held;
    const int fd = target.found.fd.get();
    const std::uint64_t oldSize = static_cast<std::uint64_t>(target.found.st.st_size);
    const std::string old = oldContent(target);

    if (int error = reserve(fd, oldSize, content.size())) {
        (void)truncateError(fd, oldSize);
        fail(error);
    }
    int error = writeAllAt(fd, contentOverOld(fd, content, oldSize), 0);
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

}  // namespace

void PosixFiles::replace(std::string_view name, std::span<const std::uint8_t> content) {
    checkDosName(name);
    const std::string host = toUtf8(name);

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::optional<Target> target = findList(host);
        // Replaced or removed meanwhile: start over.
        if (!target || lockList(*target) == Next::StartOver) continue;
        std::unique_ptr<Temporary> written;
        if (!mustStayInPlace(*target)) written = writeTemporary(*target, content, temporaries_);
        if (!written) {
            rewriteInPlace(*target, content);
            return;
        }
        if (commit(*target, *written) == Committed::TargetAppeared) continue;
        return;
    }
    throw Failure(kPermissionDenied);
}

}  // namespace erkp::platform
