// The file services: opening a list under its DOS name and the calls on a
// file held open.  A replace has a file of its own (saving.cpp).
#include "platform/posix/files.h"

#include <cerrno>
#include <csignal>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/cp437.h"
#include "platform/dos_name.h"
#include "platform/failure.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/file_io.h"
#include "platform/posix/opening.h"

namespace erkp::platform {

using namespace posix;

struct PosixFiles::Held {
    Descriptor fd;
    std::optional<std::uint64_t> size;
    std::unique_ptr<LockFile> lockFile;
};

PosixFiles::PosixFiles() {
    // A file size limit then fails the write with EFBIG, a full disk, instead
    // of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
}

PosixFiles::~PosixFiles() = default;

int PosixFiles::open(std::string_view name, Access access, Sharing sharing, IfMissing ifMissing) {
    checkDosName(name);
    const std::string host = toUtf8(name);

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::optional<Found> found = findFile(host, access, ifMissing);
        if (!found || lockAndCheck(*found, lockFor(access, sharing)) == Next::StartOver) continue;
        // A new file's name is on the disk before anything is written to it.
        if (found->created) syncDirectory(placeOf(found->path).dir);

        auto held = std::make_unique<Held>();
        held->fd = std::move(found->fd);
        held->size = static_cast<std::uint64_t>(found->st.st_size);
        held->lockFile = std::move(found->lockFile);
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
    int fd = held(file).fd.get();
    for (;;) {
        ssize_t n = ::read(fd, into.data(), into.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) fail(errno);
    }
}

void PosixFiles::write(int file, std::span<const std::uint8_t> bytes) {
    Held& h = held(file);
    h.size.reset();
    writeAll(h.fd.get(), bytes);
}

void PosixFiles::seek(int file, std::uint64_t offset) {
    if (::lseek(held(file).fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) fail(errno);
}

std::uint64_t PosixFiles::size(int file) {
    Held& h = held(file);
    // Known from the open while the lock keeps other writers out.
    if (h.size) return *h.size;
    struct stat st {};
    if (::fstat(h.fd.get(), &st) != 0) fail(errno);
    return static_cast<std::uint64_t>(st.st_size);
}

void PosixFiles::truncate(int file, std::uint64_t length) {
    Held& h = held(file);
    h.size.reset();
    // EINVAL: the file is not open for writing.
    if (int error = truncateError(h.fd.get(), length)) fail(error == EINVAL ? EBADF : error);
}

void PosixFiles::flush(int file) { syncFile(held(file).fd.get()); }

void PosixFiles::close(int file) {
    auto it = open_.find(file);
    if (it == open_.end()) throw Failure(kDeviceIoError);
    std::unique_ptr<Held> h = std::move(it->second);
    open_.erase(it);
    // The descriptor is gone even when close reports EINTR; the lock file
    // goes after it, with h.
    if (::close(h->fd.release()) != 0 && errno != EINTR) fail(errno);
}

}  // namespace erkp::platform
