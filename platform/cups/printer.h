// A printer that is a queue of CUPS, the print service of Linux and macOS.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/printer.h"
#include "platform/utf8_printout.h"

namespace erkp::platform {

struct CupsLibrary;
// Gives libcups' functions, or none where it is not installed.
using CupsLoader = const CupsLibrary* (*)();
const CupsLibrary* cupsLibrary();

// Each printout is one job on a CUPS destination, named by begin(): the job
// is created at the printout's first byte and printed by finish(); cancel()
// cancels it.  The server is the one libcups finds for the user
// (CUPS_SERVER, client.conf, else the local one), looked up afresh for each
// printout.  Where libcups is not installed there is no server.
//
// A raw queue, one with no driver, gets the printout's code page 437 bytes
// as they are, as a PC text printer takes them.  A queue with a driver gets
// the same sheet as UTF-8 text (text/plain), which CUPS draws itself, box
// glyphs included, on whatever printer the queue drives.  CUPS marks a queue
// that has no driver (no PPD) with the make and model "Local Raw Printer",
// or "Remote Printer" for one that passes jobs on to another server as they
// are.
//
// A printout is finished only when the server has answered every request of
// its job with success, and the job is neither aborted nor cancelled once
// its document is closed.  Each request has the patience from its start,
// however slowly its answer comes; past it the job is cancelled.  The job is
// held until its document is whole and taken, so that one given up on never
// prints, even where the server takes it after all.
//
// Every refusal is a Failure: a server that cannot be reached or an unknown
// destination 68, a server that does not answer within the patience or a
// queue that takes no jobs now (rejecting, busy) 24, a user the server
// refuses 70, and a job refused or not finished for any other reason 57.
class CupsPrinter : public Printer {
public:
    static constexpr std::chrono::milliseconds kPatience{5000};

    // A named destination ("queue" or "queue/instance"), or with an empty
    // name the user's default destination (lpstat -d).  Where there is no
    // default, or no server at all, printouts go to `otherwise` instead.
    CupsPrinter(std::string destination, std::unique_ptr<Printer> otherwise,
                std::chrono::milliseconds patience = kPatience, CupsLoader library = cupsLibrary);
    ~CupsPrinter() override;
    CupsPrinter(const CupsPrinter&) = delete;
    CupsPrinter& operator=(const CupsPrinter&) = delete;

    void begin(std::string_view title) override;
    void write(std::span<const std::uint8_t> bytes) override;
    void finish() override;
    void cancel() noexcept override;
    std::string takeRefusal() override;

private:
    struct Job;

    void open();
    [[noreturn]] void refused();
    [[noreturn]] void refuse(int failure, std::string_view cause);
    std::string where() const;
    std::string noAnswer() const;

    std::string destination_;
    std::unique_ptr<Printer> otherwise_;
    std::chrono::milliseconds patience_;
    CupsLoader library_;
    std::string title_ = "Errandkeeper Today";
    std::unique_ptr<Job> job_;
    // The printout in progress went to `otherwise_`.
    bool elsewhere_ = false;
    Utf8Printout text_;
    // The server as the messages name it, and the default destination's
    // name once it is known.
    std::string server_;
    std::string defaultName_;
    // Jobs given up on whose cancelling got no answer: held, they print
    // nothing, and are cancelled at the next printout to their server.
    struct GivenUp {
        std::string server;
        std::string printer;
        int id;
    };
    std::vector<GivenUp> givenUp_;
    Refusal refusal_;
};

}  // namespace erkp::platform
