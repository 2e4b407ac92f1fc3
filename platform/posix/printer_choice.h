// Which printer the printouts go to.
#pragma once

#include <chrono>
#include <memory>

#include "platform/printer.h"

namespace erkp::platform {

// The printer ERKP_PRINTER names.  A value with a '/' in it is a device or
// a file (./out.prn, /dev/usb/lp0); any other value is a CUPS destination,
// a queue; unset or empty, the user's default CUPS destination when there
// is one, else the first parallel port.  Built without libcups, a queue is
// a printer that is not there.
std::unique_ptr<Printer> chosenPrinter(std::chrono::milliseconds patience = std::chrono::milliseconds{5000});

}  // namespace erkp::platform
