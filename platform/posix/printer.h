// The printer on Linux.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/posix/descriptor.h"
#include "platform/printer.h"

namespace erkp::platform {

// A port, another device such as /dev/usb/lp0, or a file that each
// printout is appended to (created when missing).  A name under /dev/ is a
// device and is never created.  It is opened at the first byte of each
// printout and closed at its end.  A cancelled printout is cut from a file
// again (unless another program wrote to the file meanwhile); a port, another
// device or a pipe keeps what it was sent.
//
// No write waits for ever: a printer that takes no byte for the patience
// given is not ready (24).  A missing port is 68, paper out 27, a fault 25,
// any other device error 57; a file the user may not write is 70, a folder
// in place of the file 75, a full disk 61.
class DevicePrinter : public Printer {
public:
    static constexpr std::chrono::milliseconds kPatience{5000};
    static constexpr const char* kFirstPort = "/dev/lp0";

    explicit DevicePrinter(std::string path, std::chrono::milliseconds patience = kPatience);
    ~DevicePrinter() override;
    DevicePrinter(const DevicePrinter&) = delete;
    DevicePrinter& operator=(const DevicePrinter&) = delete;

    void begin(std::string_view title) override;
    void write(std::span<const std::uint8_t> bytes) override;
    void finish() override;
    void cancel() noexcept override;
    std::string takeRefusal() override;

    const std::string& path() const { return path_; }

private:
    enum class Kind { Device, File, Pipe };
    using Deadline = std::chrono::steady_clock::time_point;

    void open(Deadline deadline);
    void close();
    // The port's status lines, where the device reports them.
    std::optional<int> status() const;
    [[noreturn]] void notReady();
    [[noreturn]] void writeFailed(int error);
    [[noreturn]] void refuse(int failure, std::string_view cause);

    std::string path_;
    bool devicePath_;
    std::chrono::milliseconds patience_;
    Descriptor fd_;
    Kind kind_ = Kind::Device;
    bool statusLines_ = false;
    // A file's length when the printout began, and what the printout added.
    off_t start_ = 0;
    off_t written_ = 0;
    Refusal refusal_;
};

// The cause a port's status failure gives: "out of paper", "off line".
std::string_view statusCause(int failure);

// The failure a parallel port's status lines tell of (the bits of its status
// register); none when they show a printer on line with paper and no fault.
std::optional<int> portStatusFailure(int status);

}  // namespace erkp::platform
