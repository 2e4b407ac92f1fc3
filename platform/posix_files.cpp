#include "platform/posix_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/failure.h"

namespace erkp::platform {

using console::Failure;

namespace {

[[noreturn]] void fail(int error) {
    switch (error) {
        case ENOENT: throw Failure(console::kFileNotFound);
        case ENOTDIR: throw Failure(console::kPathNotFound);
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: throw Failure(console::kPathFileAccessError);
        case EWOULDBLOCK: throw Failure(console::kPermissionDenied);
        case ENOSPC:
        case EDQUOT:
        case EFBIG: throw Failure(console::kDiskFull);
        case EMFILE:
        case ENFILE: throw Failure(console::kTooManyFiles);
        case EIO: throw Failure(console::kDiskMediaError);
        case ENAMETOOLONG: throw Failure(console::kBadFileName);
        default: throw Failure(console::kDeviceIoError);
    }
}

}  // namespace

PosixFiles::~PosixFiles() {
    for (auto& [number, fd] : open_) ::close(fd);
}

int PosixFiles::open(std::string_view name, Access access, Sharing, IfMissing ifMissing) {
    int flags = O_CLOEXEC;
    flags |= access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    if (ifMissing == IfMissing::Create) flags |= O_CREAT;
    std::string path(name);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) fail(errno);
    int number = 1;
    while (open_.count(number)) ++number;
    open_[number] = fd;
    return number;
}

int PosixFiles::descriptor(int file) const {
    auto it = open_.find(file);
    if (it == open_.end()) throw Failure(console::kDeviceIoError);
    return it->second;
}

std::size_t PosixFiles::read(int file, std::span<std::uint8_t> into) {
    for (;;) {
        ssize_t n = ::read(descriptor(file), into.data(), into.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) fail(errno);
    }
}

void PosixFiles::write(int file, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(descriptor(file), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

void PosixFiles::seek(int file, std::uint64_t offset) {
    if (::lseek(descriptor(file), static_cast<off_t>(offset), SEEK_SET) < 0) fail(errno);
}

std::uint64_t PosixFiles::size(int file) {
    struct stat st {};
    if (::fstat(descriptor(file), &st) != 0) fail(errno);
    return static_cast<std::uint64_t>(st.st_size);
}

void PosixFiles::truncate(int file, std::uint64_t length) {
    if (::ftruncate(descriptor(file), static_cast<off_t>(length)) != 0) fail(errno);
}

void PosixFiles::close(int file) {
    int fd = descriptor(file);
    open_.erase(file);
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

void PosixFiles::replace(std::string_view name, std::span<const std::uint8_t> content) {
    int file = open(name, Access::Write, Sharing::DenyRead, IfMissing::Create);
    truncate(file, 0);
    write(file, content);
    close(file);
}

}  // namespace erkp::platform
