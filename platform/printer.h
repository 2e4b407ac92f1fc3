#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/failure.h"

namespace erkp::platform {

// Where printouts go: a port, a device, a file, or a print service's queue.
//
// A printout is one job, named by begin().  The printer is opened by the
// first byte written after the previous printout ended; finish() ends a
// printout that is whole (after its form feed) and cancel() one that a
// failure cut short.  Nothing is held open between printouts, so a printer
// switched on, plugged in or set up while the program runs is found by the
// next printout.
//
// A print service holds a job until it is finished: finish() is where the
// sheet is handed over to print, and cancel() takes back what was sent, so
// that no half sheet comes out before the whole one of the retry.  A file is
// cut back to where the printout began.  A port cannot take bytes back: it
// keeps what it was sent, and cancel() only closes it.
//
// Every printer, on every host, follows the same order: begin(), write() as
// often as the printout needs, then exactly one of finish() or cancel();
// cancel() with no printout open does nothing, so a recovery may call it
// whatever failed.
class Printer {
public:
    virtual ~Printer() = default;

    // The next printout's name, where the printer keeps a name for a job
    // (a print service's queue shows it): the list file it shows,
    // TD122493.DAT.  Opens nothing.
    virtual void begin(std::string_view title) = 0;

    // Sends bytes of the printout, opening it at its first byte.  A refusal
    // is thrown as Failure once the bytes before the failing one have gone
    // out: 24 not ready (nothing taken within the printer's patience), 25
    // fault, 27 paper out, 57 other device error, 68 no such printer, and
    // the file failures (61, 67, 70, 75) for a file.
    virtual void write(std::span<const std::uint8_t> bytes) = 0;

    // The printout is whole: it prints.  Throws Failure as write() does when
    // the printer refuses it at the end; the printout is then still open,
    // for cancel().
    virtual void finish() = 0;

    // The printout was cut short: it is dropped where the printer can drop
    // it, and closed.  Never fails.
    virtual void cancel() noexcept = 0;

    // Why the printer last refused, for a line on standard error once the
    // terminal is handed back: which printer and the cause, in words, as
    // `to CUPS queue "office": no such queue` or `to /dev/lp0: Permission
    // denied`.  Empty when it refused nothing since it was last asked.
    virtual std::string takeRefusal() = 0;
};

// What a printer keeps of its last refusal, for takeRefusal().
class Refusal {
public:
    // Keeps `to WHERE: CAUSE` and throws the failure.
    [[noreturn]] void raise(int failure, std::string_view where, std::string_view cause) {
        text_ = "to ";
        text_ += where;
        text_ += ": ";
        text_ += cause;
        throw Failure(failure);
    }
    std::string take() { return std::exchange(text_, {}); }

private:
    std::string text_;
};

// A printer's patience in words: "5 s", "0.3 s".
std::string patienceText(std::chrono::milliseconds patience);

}  // namespace erkp::platform
