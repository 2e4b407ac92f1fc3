// A printer that is a queue of CUPS, the print service of Linux and macOS.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/printer.h"
#include "platform/utf8_printout.h"

namespace erkp::platform {

struct CupsLibrary;
// Gives libcups' functions, or none where it is not installed.
using CupsLoader = const CupsLibrary* (*)();
const CupsLibrary* cupsLibrary();

// What a printer says of itself: its make and model, its device (for a CUPS
// queue) and the document formats it takes, where it was asked for them.
struct PrinterTraits {
    std::string makeAndModel;
    std::string deviceUri;
    std::optional<std::vector<std::string>> formats;
};

// What the printout is sent as to such a printer: its code page 437 bytes,
// UTF-8 text, or whatever the printer at its device takes, which is asked.
enum class Takes { Raw, Text, FarEnd };
Takes whatItTakes(const PrinterTraits& printer);

// Each printout is one job on a CUPS destination, named by begin(): the job
// is created at the printout's first byte and printed by finish(); cancel()
// cancels it.  The server is the one libcups finds for the user
// (CUPS_SERVER, client.conf, else the local one), looked up afresh for each
// printout.  Where libcups is not installed there is no server.
//
// A raw queue, one with no driver, gets the printout's code page 437 bytes
// as they are, as a PC text printer takes them.  A queue with a driver gets
// the same sheet as UTF-8 text (text/plain), which CUPS draws itself, box
// glyphs included, on whatever printer the queue drives.  A queue without a
// driver that passes its jobs on to another IPP printer (CUPS calls it a
// "Remote Printer") gets what that printer takes: it is asked, and where it
// cannot be asked it gets the text, which every queue can print.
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
    bool takesRaw(const Job& job) const;
    // What the printer at this URI says of itself; none when it cannot be
    // asked within the patience.
    static std::optional<PrinterTraits> askPrinter(const CupsLibrary& cups, const std::string& uri,
                                                   std::chrono::milliseconds patience);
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
