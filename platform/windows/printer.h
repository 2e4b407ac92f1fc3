// The printer on Windows.
#pragma once

#include <chrono>
#include <string>

#include "platform/printer.h"

namespace erkp::platform {

// Where the printout goes, from ERKP_PRINTER:
//   unset or empty       the default printer of the Windows spooler, else the
//                        first parallel port \\.\LPT1;
//   \\.\NAME             that device (\\.\LPT2, \\.\COM1, a pipe);
//   PRN, LPT1-9, COM1-9  the port of that name, as DOS named them;
//   \\server\name        that printer of another machine, through the spooler;
//   holding \ / or :     a file or device path (C:\out.prn, .\out.prn,
//                        \\server\share\out.prn), a file appended to and made
//                        when missing;
//   any other name       a printer of the spooler ("HP LaserJet").
// A spooler printer gets one RAW document (the sheet's code page 437 bytes,
// as a PC text printer takes them) for each printout, named by begin():
// begun at its first byte, printed by finish(), thrown away by cancel().  A
// device or file is opened at the first byte of each printout and closed at
// its end.  A cancelled printout is cut from a file again (unless another
// program wrote to the file meanwhile); a device keeps what it was sent.
//
// No write waits for ever: a device that takes no byte for the patience
// given is not ready (24).  A missing port or unknown printer is 68, paper
// out 27, a fault 25, any other device error 57; a file the user may not
// write is 70, a folder in place of the file 75, a full disk 61.
class WindowsPrinter : public Printer {
public:
    static constexpr std::chrono::milliseconds kPatience{5000};

    enum class Kind { Spooler, Path };
    struct Destination {
        Kind kind;
        std::wstring name;
        friend bool operator==(const Destination&, const Destination&) = default;
    };
    // Where a value of ERKP_PRINTER sends the printout; for an empty one, the
    // default printer where the spooler has one.
    static Destination destinationOf(const std::wstring& value);

    explicit WindowsPrinter(std::chrono::milliseconds patience = kPatience);
    ~WindowsPrinter() override;
    WindowsPrinter(const WindowsPrinter&) = delete;
    WindowsPrinter& operator=(const WindowsPrinter&) = delete;

    void begin(std::string_view title) override;
    void write(std::span<const std::uint8_t> bytes) override;
    void finish() override;
    void cancel() noexcept override;
    std::string takeRefusal() override;

    const Destination& destination() const { return destination_; }

private:
    void begin();
    void send(std::span<const std::uint8_t> bytes);
    void closePrinter() noexcept;
    void openPath();
    void writePath(std::span<const std::uint8_t> bytes);
    void closePath() noexcept;
    void cutBack() noexcept;
    [[noreturn]] void refuse(int failure, std::string_view cause);
    [[noreturn]] void refuse(int failure, unsigned long error);

    Destination destination_;
    std::chrono::milliseconds patience_;
    // The spooler's printer handle and whether a document is open in it.
    void* printer_ = nullptr;
    bool document_ = false;
    // The device or file.
    void* path_ = nullptr;
    bool file_ = false;
    // A file's length when the printout began (-1 when unknown), and what
    // the printout added.
    long long start_ = -1;
    long long written_ = 0;
    std::wstring title_;
    Refusal refusal_;
};

}  // namespace erkp::platform
