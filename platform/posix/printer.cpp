#include "platform/posix/printer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "platform/failure.h"
#include "platform/posix/pipe_signal.h"
#include "platform/posix/system_calls.h"

namespace erkp::platform {

using std::chrono::steady_clock;

namespace {

// How often a printer that cannot be reached yet is tried again.
constexpr std::chrono::milliseconds kRetryPause{20};

bool underDev(const std::string& path) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error).lexically_normal();
    return full.string().rfind("/dev/", 0) == 0;
}

bool isFifo(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

int openFailure(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV:
        case ELOOP:
        case ENAMETOOLONG: return kDeviceUnavailable;
        // Most often a user outside the group lp; "Permission denied" says so.
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY: return kPermissionDenied;
        case EISDIR: return kPathFileAccessError;
        case EMFILE:
        case ENFILE: return kTooManyFiles;
        case ENOSPC:
        case EDQUOT: return kDiskFull;
        default: return kDeviceIoError;
    }
}

int millisecondsUntil(steady_clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void pauseBefore(steady_clock::time_point deadline) {
    std::this_thread::sleep_for(std::min<steady_clock::duration>(kRetryPause, deadline - steady_clock::now()));
}

}  // namespace

std::string_view statusCause(int failure) {
    switch (failure) {
        case kOutOfPaper: return "out of paper";
        case kDeviceTimeout: return "off line";
        case kDeviceFault: return "the printer reports a fault";
        default: return "device error";
    }
}

std::optional<int> portStatusFailure(int status) {
    // In the order the lp driver tells them apart; the error line is active low.
    if (status & posix::calls::kPortPaperOut) return kOutOfPaper;
    if (!(status & posix::calls::kPortSelected)) return kDeviceTimeout;
    if (!(status & posix::calls::kPortNoError)) return kDeviceFault;
    return std::nullopt;
}

DevicePrinter::DevicePrinter(std::string path, std::chrono::milliseconds patience)
    : path_(std::move(path)), devicePath_(underDev(path_)), patience_(patience) {}

DevicePrinter::~DevicePrinter() { close(); }

// A device has no name for a job.
void DevicePrinter::begin(std::string_view) {}

// Bytes written have gone out already: a whole printout only closes.
void DevicePrinter::finish() { close(); }

// A file is cut back to where the printout began, unless another program
// has written to it since; a device keeps what it took.
void DevicePrinter::cancel() noexcept {
    struct stat info {};
    if (fd_ && kind_ == Kind::File && ::fstat(fd_.get(), &info) == 0 && info.st_size == start_ + written_)
        (void)::ftruncate(fd_.get(), start_);
    close();
}

std::string DevicePrinter::takeRefusal() { return refusal_.take(); }

void DevicePrinter::refuse(int failure, std::string_view cause) { refusal_.raise(failure, path_, cause); }

void DevicePrinter::close() { fd_.reset(); }

void DevicePrinter::open(Deadline deadline) {
    // Non-blocking, since the lp driver otherwise waits for ever on a
    // printer that is off line.
    int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (!devicePath_) flags |= O_CREAT;
    for (;;) {
        Descriptor fd = Descriptor::open(path_, flags, 0644);
        if (fd) {
            struct stat info {};
            ::fstat(fd.get(), &info);
            kind_ = S_ISREG(info.st_mode) ? Kind::File : S_ISFIFO(info.st_mode) ? Kind::Pipe : Kind::Device;
            statusLines_ = posix::calls::reportsPortStatus(info);
            start_ = info.st_size;
            written_ = 0;
            fd_ = std::move(fd);
            return;
        }
        int error = errno;
        // A port in use by another program, or a pipe with no reader yet:
        // there is a printer, it just takes nothing now.
        const bool busy = error == EBUSY, unread = error == ENXIO && isFifo(path_);
        if (busy || unread) {
            if (steady_clock::now() >= deadline)
                refuse(kDeviceTimeout, (busy ? "in use by another program for " : "nothing read from it for ") +
                                           patienceText(patience_));
            pauseBefore(deadline);
            continue;
        }
        refuse(openFailure(error), std::strerror(error));
    }
}

void DevicePrinter::write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    Deadline deadline = steady_clock::now() + patience_;
    if (!fd_) open(deadline);

    std::optional<PipeSignalHeld> held;
    if (kind_ == Kind::Pipe) held.emplace();
    bool refusedWhenReady = false;
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            written_ += n;
            deadline = steady_clock::now() + patience_;
            refusedWhenReady = false;
            continue;
        }
        int error = n < 0 ? errno : EAGAIN;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            if (steady_clock::now() >= deadline) notReady();
            // The lp driver has no poll and always answers ready: pause
            // rather than spin.
            if (refusedWhenReady) pauseBefore(deadline);
            pollfd wanted{fd_.get(), POLLOUT, 0};
            refusedWhenReady = ::poll(&wanted, 1, millisecondsUntil(deadline)) > 0;
            continue;
        }
        if (error == EPIPE && held) held->raised();
        writeFailed(error);
    }
}

std::optional<int> DevicePrinter::status() const {
    int lines = 0;
    if (statusLines_ && posix::calls::portStatus(fd_.get(), lines)) return lines;
    return std::nullopt;
}

void DevicePrinter::notReady() {
    if (auto lines = status()) {
        if (auto failure = portStatusFailure(*lines)) refuse(*failure, statusCause(*failure));
    }
    refuse(kDeviceTimeout, "took nothing for " + patienceText(patience_));
}

// The descriptor is kept where the device is still there and may come back
// (paper, a full disk, an off-line printer); otherwise it is given up, and
// the next write opens the printer anew.
void DevicePrinter::writeFailed(int error) {
    const char* cause = std::strerror(error);
    switch (error) {
        case ENOSPC:
            if (kind_ == Kind::Device) refuse(kOutOfPaper, statusCause(kOutOfPaper));
            refuse(kDiskFull, cause);
        case EDQUOT:
        case EFBIG:
            if (kind_ == Kind::File) refuse(kDiskFull, cause);
            break;
        // The lp driver's answer to a printer off line or in error.
        case EIO:
            if (auto lines = status()) {
                const int failure = portStatusFailure(*lines).value_or(kDeviceIoError);
                refuse(failure, failure == kDeviceIoError ? cause : statusCause(failure));
            }
            break;
        // The reader of the pipe has gone: nobody takes the bytes.
        case EPIPE: close(); refuse(kDeviceTimeout, cause);
        // A USB printer that was unplugged.
        case ENODEV:
        case ENXIO: close(); refuse(kDeviceUnavailable, cause);
        default: break;
    }
    // A file is kept open, to be cut back by cancel().
    if (kind_ != Kind::File) close();
    refuse(kDeviceIoError, cause);
}

}  // namespace erkp::platform
